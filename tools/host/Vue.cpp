/*
 * On Windows, loads a bundle's module and finds its first class in the audio effect category. It
 * builds that component and its edit controller with no host context, connects the two to each
 * other, and attaches the controller's editor view to a plain desktop window. The view's size is
 * read once just after attaching and again after the message loop has run for the seconds asked,
 * while Cadre counts the resize requests in between. Everything is then taken down in reverse
 * order: the view is detached, then the connection is undone and the controller and component are
 * terminated. Elsewhere the function only throws.
 */
#include "Vue.h"
#include "Erreur.h"

#ifdef _WIN32
    #include "Fabrique.h"
    #include "Hote.h"

    #include <pluginterfaces/base/ipluginbase.h>
    #include <pluginterfaces/gui/iplugview.h>
    #include <pluginterfaces/vst/ivstaudioprocessor.h>
    #include <pluginterfaces/vst/ivstcomponent.h>
    #include <pluginterfaces/vst/ivsteditcontroller.h>
    #include <pluginterfaces/vst/ivstmessage.h>

    #include <cstring>

using namespace Steinberg;

namespace
{
// The SDK's interfaces have no virtual destructor: their objects are released, never deleted.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/** Our side of the view: it takes every size the view asks for. */
class Cadre : public IPlugFrame
{
public:
    // Every request is granted by handing the size straight to the view's onSize, and the view's
    // own result is returned to it.
    tresult PLUGIN_API resizeView (IPlugView* vue, ViewRect* taille) override
    {
        if (vue == nullptr || taille == nullptr)
            return kInvalidArgument;
        ++demandes;
        return vue->onSize (taille);
    }

    tresult PLUGIN_API queryInterface (const TUID id, void** objet) override
    {
        if (FUnknownPrivate::iidEqual (id, IPlugFrame_iid) || FUnknownPrivate::iidEqual (id, FUnknown_iid))
        {
            *objet = this;
            return kResultOk;
        }
        *objet = nullptr;
        return kNoInterface;
    }
    // The frame lives on the stack, so reference counting is a no-op and nothing is ever freed
    // through release.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int demandes = 0;
};
    #pragma GCC diagnostic pop

/** A reference the plug-in gave us, released when done. */
template<typename Interface>
struct Reference
{
    // Filled by the SDK through adresse() and released when the Reference leaves scope. Locals are
    // destroyed in the reverse of their declaration order.
    Interface* p = nullptr;
    Reference() = default;
    Reference (const Reference&) = delete;
    Reference& operator= (const Reference&) = delete;
    ~Reference()
    {
        if (p != nullptr)
            p->release();
    }
    Interface* operator->() const { return p; }
    void** adresse() { return reinterpret_cast<void**> (&p); }
};

/** The parent window, a plain black one of the host's. */
struct Parent : juce::Component
{
    Parent()
    {
        setOpaque (true);
        setSize (1040, 680);
        setTopLeftPosition (40, 40);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

void lireTaille (IPlugView& vue, int& largeur, int& hauteur)
{
    ViewRect r;
    if (vue.getSize (&r) != kResultOk)
        throw Erreur ("the view gives no size");
    largeur = r.getWidth();
    hauteur = r.getHeight();
}
} // namespace

TaillesVue ouvrirVueSansEchelle (const std::string& bundle, double secondes)
{
    // Declared first so that it is destroyed last, after every Reference obtained from it has been
    // released.
    const Module module (moduleDuBundle (bundle));
    Reference<IPluginFactory> fabrique;
    fabrique.p = module.fabrique();
    if (fabrique.p == nullptr)
        throw Erreur ("the module has no factory");

    TUID classe {};
    bool trouvee = false;
    // Stops at the first class whose category matches; classes whose info cannot be read are
    // skipped.
    for (int32 i = 0; i < fabrique->countClasses() && ! trouvee; ++i)
    {
        PClassInfo info;
        if (fabrique->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (classe, info.cid, sizeof (TUID));
            trouvee = true;
        }
    }
    if (! trouvee)
        throw Erreur ("the module has no audio effect class");

    // The component and its controller, initialised with no host context and connected to each
    // other directly, as a host that puts them in one process may.
    Reference<Vst::IComponent> composant;
    if (fabrique->createInstance (classe, Vst::IComponent_iid, composant.adresse()) != kResultOk
        || composant.p == nullptr || composant->initialize (nullptr) != kResultOk)
        throw Erreur ("the component does not start");
    TUID classeControleur {};
    Reference<Vst::IEditController> controleur;
    if (composant->getControllerClassId (classeControleur) != kResultOk
        || fabrique->createInstance (classeControleur, Vst::IEditController_iid, controleur.adresse()) != kResultOk
        || controleur.p == nullptr || controleur->initialize (nullptr) != kResultOk)
        throw Erreur ("the controller does not start");
    Reference<Vst::IConnectionPoint> pointComposant, pointControleur;
    // The return codes are not checked; a missing interface shows up as a null pointer in the test
    // below.
    composant->queryInterface (Vst::IConnectionPoint_iid, pointComposant.adresse());
    controleur->queryInterface (Vst::IConnectionPoint_iid, pointControleur.adresse());
    if (pointComposant.p == nullptr || pointControleur.p == nullptr)
        throw Erreur ("the component and its controller cannot be connected");
    pointComposant->connect (pointControleur.p);
    pointControleur->connect (pointComposant.p);

    TaillesVue tailles;
    {
        // The window and the frame outlive the view.
        Parent parent;
        Cadre cadre;
        Reference<IPlugView> vue;
        vue.p = controleur->createView (Vst::ViewType::kEditor);
        if (vue.p == nullptr || vue->isPlatformTypeSupported (kPlatformTypeHWND) != kResultTrue)
            throw Erreur ("the plug-in has no view for a window of Windows");
        vue->setFrame (&cadre);
        if (vue->attached (parent.getPeer()->getNativeHandle(), kPlatformTypeHWND) != kResultOk)
            throw Erreur ("the view does not attach to our window");
        lireTaille (*vue.p, tailles.largeur, tailles.hauteur);
        // secondes is turned into milliseconds: 2.5 gives 2500.
        Hote::pomper ((int) (secondes * 1000.0));
        lireTaille (*vue.p, tailles.largeurApres, tailles.hauteurApres);
        tailles.demandes = cadre.demandes;
        // The view is detached and loses its frame before the block ends, and only then are the
        // frame and the window destroyed.
        vue->removed();
        vue->setFrame (nullptr);
    }

    // The two halves are disconnected in the reverse of the connection order, then both are
    // terminated before their references are released.
    pointControleur->disconnect (pointComposant.p);
    pointComposant->disconnect (pointControleur.p);
    controleur->terminate();
    composant->terminate();
    return tailles;
}
#else
TaillesVue ouvrirVueSansEchelle (const std::string&, double)
{
    throw Erreur ("this command runs on Windows only: on Linux a view's scale comes from the host alone");
}
#endif

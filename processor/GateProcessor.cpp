#include "GateProcessor.h"

#include "EtatSauve.h"
#include "Parametres.h"
#include "Statistiques.h"
#include "autosetting/AnalysePiste.h"
#include "autosetting/ResultatAnalyse.h"
#include "editor/GateEditor.h"
#include "network/FilMesures.h"
#include "network/Messages.h"

#include <immintrin.h>

#include <cmath>
#include <limits>

namespace
{
bool monoOuStereo (const juce::AudioChannelSet& canaux)
{
    return canaux == juce::AudioChannelSet::mono() || canaux == juce::AudioChannelSet::stereo();
}

void sansTexte (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* enfant : element.getChildIterator())
        sansTexte (*enfant);
}
} // namespace

juce::AudioProcessor::BusesProperties GateProcessor::bus()
{
    return BusesProperties()
        .withInput ("Entree", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Sortie", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

GateProcessor::GateProcessor()
    : AudioProcessor (bus()),
      apvts (*this, nullptr, "DORMELLA", creerParametres())
{
    GateProcessor::processorLayoutsChanged(); // the base's constructor could not call ours
    for (size_t i = 0; i < idsParametres.size(); ++i)
        pointeursParametres[i] = apvts.getRawParameterValue (idsParametres[i]);
    preparerEntrees (0); // no delay before the engine is prepared

    for (int i = 0; i < tailleHistorique; ++i)
    {
        historiqueEntree[(size_t) i].store (0.0f);
        historiqueSortie[(size_t) i].store (0.0f);
        historiqueCle[(size_t) i].store (0.0f);
        historiqueGain[(size_t) i].store (1.0f);
        historiqueOuvert[(size_t) i].store (0.0f);
    }

    filMesures = std::make_unique<FilMesures> (*this);
    filMesures->startThread (juce::Thread::Priority::low);
    demarrerReseau (membre, apvts);
    reglageAuto.analyse = [this] (const juce::AudioBuffer<float>& capture, double frequence) {
        return analyserCapture (capture, frequence);
    };
    ecouteChef.mesure = [this] (const juce::AudioBuffer<float>& capture, double frequence, const juce::var& demande) {
        return mesurerCapture (capture, frequence, demande);
    };
    membre.autreMessage = [this] (const juce::var& message) { recevoirMessage (message); };
}

GateProcessor::~GateProcessor()
{
    // That thread reads the statistics, the member and ecouteChef: it goes first.
    filMesures->stopThread (2000);
}

const juce::String GateProcessor::getName() const { return "Dormella"; }

void GateProcessor::prepareToPlay (double sampleRate, int)
{
    porte.preparer (sampleRate);

    const auto latence = porte.latence.load();
    if (latence != getLatencySamples())
        setLatencySamples (latence);

    remettreColonne();
    echantillonsParColonne = std::max (1, juce::roundToInt (sampleRate * 0.005));
    preparerEntrees (latence);

    const int canaux = getBusCount (true) > 0 ? juce::jlimit (1, 2, getChannelCountOfBus (true, 0)) : 1;
    reglageAuto.preparer (sampleRate, canaux);
    ecouteChef.autoChef.preparer (sampleRate, canaux);
}

void GateProcessor::releaseResources() {}

void GateProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals sansDenormaux;

    auto principal = vuePrincipale (buffer);
    if (principal.getNumChannels() == 0)
        return;
    const int n = principal.getNumSamples();
    const int numChannels = std::min (principal.getNumChannels(), 2);

    bool hoteArrete = false;
    if (auto* tete = getPlayHead())
        if (const auto position = tete->getPosition())
            hoteArrete = ! position->getIsPlaying() && ! position->getIsRecording();

    // The block's peak, taken once for the histograms, the captures and the statistics. Any
    // channel after the second is silent, so the captures' peak over all of them is the same.
    float magnitudes[2] {};
    float crete = 0.0f;
    for (int c = 0; c < numChannels; ++c)
    {
        magnitudes[c] = principal.getMagnitude (c, 0, n);
        crete = std::max (crete, magnitudes[c]);
    }

    histogrammeAuto.ajouter (magnitudes, numChannels, n, reglageAuto.ecouteEnCours(), hoteArrete);
    histogrammeChef.ajouter (magnitudes, numChannels, n, ecouteChef.autoChef.ecouteEnCours(), hoteArrete);
    reglageAuto.pousser (principal, crete);
    ecouteChef.autoChef.pousser (principal, crete);

    const float* cles[2] {};
    const int nbCles = canauxCle (buffer, principal.getNumChannels(), cles);

    if (crete > 0.001f)
        dernierSonMs.store (juce::Time::getMillisecondCounterHiRes());
    if (std::isfinite (crete))
        maxAtomique (creteEntree, crete);

    traiterBloc (principal, numChannels, lireReglages(), cles, nbCles);
}

void GateProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals sansDenormaux;

    auto principal = vuePrincipale (buffer);
    if (principal.getNumChannels() == 0)
        return;
    const int numChannels = std::min (principal.getNumChannels(), 2);

    // The captures go on while bypassed; the histograms pause.
    reglageAuto.pousser (principal);
    ecouteChef.autoChef.pousser (principal);

    const float* cles[2] {};
    const int nbCles = canauxCle (buffer, principal.getNumChannels(), cles);

    // The engine keeps running dry, so the latency stays and the display keeps moving.
    auto reglages = lireReglages();
    reglages.mix = 0.0f;
    reglages.sortie = 0.0f;
    reglages.ecoute = false;
    traiterBloc (principal, numChannels, reglages, cles, nbCles);
}

juce::AudioBuffer<float> GateProcessor::vuePrincipale (juce::AudioBuffer<float>& buffer)
{
    // The main bus's channels come first in the block, as getBusBuffer would take them.
    const int n = buffer.getNumSamples();
    const int canaux = std::min (canauxPrincipauxDisposition.load (std::memory_order_relaxed), buffer.getNumChannels());
    if (n == 0 || canaux <= 0)
        return {};

    juce::AudioBuffer<float> principal (buffer.getArrayOfWritePointers(), canaux, n);
    for (int c = 2; c < canaux; ++c) // no accepted layout has any
        principal.clear (c, 0, n);
    return principal;
}

int GateProcessor::canauxCle (juce::AudioBuffer<float>& buffer, int canauxPrincipaux,
                              const float* (&cles)[2]) const noexcept
{
    // The block bounds what the layout says: while a host switches the bus, the two may differ.
    const int enTampon = buffer.getNumChannels() - canauxPrincipaux;
    const int nb = juce::jlimit (0, 2, std::min (enTampon, canauxCleDisposition.load (std::memory_order_relaxed)));
    cles[0] = cles[1] = nullptr;
    for (int c = 0; c < nb; ++c)
        cles[c] = buffer.getReadPointer (canauxPrincipaux + c);
    return nb;
}

void GateProcessor::processorLayoutsChanged()
{
    canauxPrincipauxDisposition.store (getChannelCountOfBus (true, 0), std::memory_order_relaxed);
    canauxCleDisposition.store (getChannelCountOfBus (true, 1), std::memory_order_relaxed);
}

void GateProcessor::remettreColonne() noexcept
{
    echantillonsColonne = 0;
    maxSortieColonne = maxCleColonne = 0.0f;
    minGainColonne = 1.0f;
    sommeOuvertColonne = sommeGainColonne = 0.0;
}

void GateProcessor::preparerEntrees (int latence)
{
    // The input runs ahead of the column in progress by the delay and at most a chunk.
    const int c = echantillonsParColonne;
    entreesColonnes.assign ((size_t) ((latence + tailleMorceau) / c + 3), 0.0f);
    colonneSortie = 0;
    colonneEntree = latence / c;
    echantillonsEntree = latence % c;
}

void GateProcessor::entrer (const float* gauche, const float* droite, int longueur) noexcept
{
    const int c = echantillonsParColonne;
    for (int j = 0; j < longueur;)
    {
        const int fin = j + std::min (longueur - j, c - echantillonsEntree);
        auto& entree = entreesColonnes[(size_t) colonneEntree];
        entree = std::max (entree, crete (gauche, droite, j, fin));
        echantillonsEntree += fin - j;
        j = fin;
        if (echantillonsEntree == c)
        {
            echantillonsEntree = 0;
            colonneEntree = colonneEntree + 1 == (int) entreesColonnes.size() ? 0 : colonneEntree + 1;
        }
    }
}

// The same as crete's four lanes, eight at a time: from j on while eight samples remain, folded
// into four lanes at the end.
__attribute__ ((target ("avx"))) __m128 GateProcessor::creteHuit (const float* gauche, const float* droite, int& j,
                                                                  int fin) const noexcept
{
    const auto absolu = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto plusGrand = _mm256_set1_ps (std::numeric_limits<float>::max());
    auto m = _mm256_setzero_ps();
    for (; j + 8 <= fin; j += 8)
    {
        auto x = _mm256_and_ps (_mm256_loadu_ps (gauche + j), absolu);
        if (droite != nullptr)
            x = _mm256_max_ps (_mm256_and_ps (_mm256_loadu_ps (droite + j), absolu), x);
        m = _mm256_max_ps (m, _mm256_and_ps (x, _mm256_cmp_ps (x, plusGrand, _CMP_LE_OS)));
    }
    return _mm_max_ps (_mm256_castps256_ps128 (m), _mm256_extractf128_ps (m, 1));
}

float GateProcessor::crete (const float* gauche, const float* droite, int debut, int fin) const noexcept
{
    // max_ps (|d|, |g|) gives |g| when either is NaN or both are equal, as std::max (|g|, |d|)
    // does. The peaks kept are never NaN, so their maximum does not depend on the order.
    const auto absolu = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto plusGrand = _mm_set1_ps (std::numeric_limits<float>::max());
    auto m = _mm_setzero_ps();
    int j = debut;
    if (porte.avecAvx)
        m = creteHuit (gauche, droite, j, fin);
    for (; j + 4 <= fin; j += 4)
    {
        auto x = _mm_and_ps (_mm_loadu_ps (gauche + j), absolu);
        if (droite != nullptr)
            x = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (droite + j), absolu), x);
        m = _mm_max_ps (m, _mm_and_ps (x, _mm_cmple_ps (x, plusGrand)));
    }

    alignas (16) float l[4];
    _mm_store_ps (l, m);
    auto resultat = std::max (std::max (l[0], l[1]), std::max (l[2], l[3]));
    for (; j < fin; ++j)
    {
        const auto x =
            droite != nullptr ? std::max (std::fabs (gauche[j]), std::fabs (droite[j])) : std::fabs (gauche[j]);
        resultat = std::max (resultat, x <= std::numeric_limits<float>::max() ? x : 0.0f);
    }
    return resultat;
}

// The same as accumuler's four lanes, eight at a time: from j on while eight samples remain,
// folded into the four-lane values at the end.
__attribute__ ((target ("avx"))) void GateProcessor::accumulerHuit (const float* gauche, const float* droite, int& j,
                                                                    int fin, __m128& sortie, __m128& cle,
                                                                    __m128& gainMin, __m128& ouvert) const noexcept
{
    const auto absolu = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto plusGrand = _mm256_set1_ps (std::numeric_limits<float>::max());
    // Lambdas do not take the AVX target: the lanes are spelt out.
    auto so = _mm256_insertf128_ps (_mm256_castps128_ps256 (sortie), sortie, 1);
    auto k = _mm256_insertf128_ps (_mm256_castps128_ps256 (cle), cle, 1);
    auto g = _mm256_insertf128_ps (_mm256_castps128_ps256 (gainMin), gainMin, 1);
    auto o = _mm256_setzero_ps();
    for (; j + 8 <= fin; j += 8)
    {
        auto y = _mm256_and_ps (_mm256_loadu_ps (gauche + j), absolu);
        if (droite != nullptr)
            y = _mm256_max_ps (y, _mm256_and_ps (_mm256_loadu_ps (droite + j), absolu));
        so = _mm256_max_ps (so, _mm256_and_ps (y, _mm256_cmp_ps (y, plusGrand, _CMP_LE_OS)));
        k = _mm256_max_ps (k, _mm256_loadu_ps (tamponCle.data() + j));
        g = _mm256_min_ps (g, _mm256_loadu_ps (tamponGain.data() + j));
        o = _mm256_add_ps (o, _mm256_loadu_ps (tamponOuvert.data() + j));
    }
    sortie = _mm_max_ps (_mm256_castps256_ps128 (so), _mm256_extractf128_ps (so, 1));
    cle = _mm_max_ps (_mm256_castps256_ps128 (k), _mm256_extractf128_ps (k, 1));
    gainMin = _mm_min_ps (_mm256_castps256_ps128 (g), _mm256_extractf128_ps (g, 1));
    ouvert = _mm_add_ps (ouvert, _mm_add_ps (_mm256_castps256_ps128 (o), _mm256_extractf128_ps (o, 1)));
}

double GateProcessor::accumuler (const float* gauche, const float* droite, int debut, int fin) noexcept
{
    // Maxima and minima of values that are never NaN (a non-finite output counts as 0) do not
    // depend on their order, so four lanes take them at once; the gain sum stays in order.
    const auto absolu = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto plusGrand = _mm_set1_ps (std::numeric_limits<float>::max());
    const auto fini = [plusGrand] (__m128 v) { return _mm_and_ps (v, _mm_cmple_ps (v, plusGrand)); };

    auto sortie = _mm_set1_ps (maxSortieColonne);
    auto cle = _mm_set1_ps (maxCleColonne), gainMin = _mm_set1_ps (minGainColonne);
    auto ouvert = _mm_setzero_ps(); // whole numbers of samples: exact in any order

    int j = debut;
    if (porte.avecAvx)
        accumulerHuit (gauche, droite, j, fin, sortie, cle, gainMin, ouvert);
    for (; j + 4 <= fin; j += 4)
    {
        auto y = _mm_and_ps (_mm_loadu_ps (gauche + j), absolu);
        if (droite != nullptr)
            y = _mm_max_ps (y, _mm_and_ps (_mm_loadu_ps (droite + j), absolu));
        sortie = _mm_max_ps (sortie, fini (y));
        cle = _mm_max_ps (cle, _mm_loadu_ps (tamponCle.data() + j));
        gainMin = _mm_min_ps (gainMin, _mm_loadu_ps (tamponGain.data() + j));
        ouvert = _mm_add_ps (ouvert, _mm_loadu_ps (tamponOuvert.data() + j));
    }

    const auto reduire = [] (__m128 v, auto op) {
        alignas (16) float l[4];
        _mm_store_ps (l, v);
        return op (op (l[0], l[1]), op (l[2], l[3]));
    };
    const auto maxi = [] (float a, float b) { return std::max (a, b); };
    const auto mini = [] (float a, float b) { return std::min (a, b); };
    const auto finiScalaire = [] (float v) { return v <= std::numeric_limits<float>::max() ? v : 0.0f; };

    auto so = reduire (sortie, maxi), k = reduire (cle, maxi), g = reduire (gainMin, mini);
    auto o = static_cast<double> (reduire (ouvert, [] (float a, float b) { return a + b; }));
    for (; j < fin; ++j)
    {
        const auto y =
            droite != nullptr ? std::max (std::fabs (gauche[j]), std::fabs (droite[j])) : std::fabs (gauche[j]);
        so = std::max (so, finiScalaire (y));
        k = std::max (k, tamponCle[(size_t) j]);
        g = std::min (g, tamponGain[(size_t) j]);
        o += tamponOuvert[(size_t) j];
    }

    auto somme = sommeGainColonne; // in order, one sample after the other
#pragma GCC unroll 8
    for (int i = debut; i < fin; ++i)
        somme += tamponGain[(size_t) i];

    maxSortieColonne = so;
    maxCleColonne = k;
    minGainColonne = g;
    sommeOuvertColonne += o;
    sommeGainColonne = somme;
    return o;
}

void GateProcessor::traiterBloc (juce::AudioBuffer<float>& principal, int numChannels, const Reglages& reglages,
                                 const float* const (&cles)[2], int nbCles) noexcept
{
    const int n = principal.getNumSamples();
    const int c = echantillonsParColonne;
    float* const gauche = principal.getWritePointer (0);
    float* const droite = numChannels > 1 ? principal.getWritePointer (1) : nullptr;
    double reductionBloc = 0.0, ouvertBloc = 0.0;
    float creteReductionBloc = 0.0f;
    std::int64_t colonnesBloc = 0;

    for (int debut = 0; debut < n; debut += tailleMorceau)
    {
        const int longueur = std::min (tailleMorceau, n - debut);

        entrer (gauche + debut, droite != nullptr ? droite + debut : nullptr, longueur);

        float* canaux[2] { gauche + debut, droite != nullptr ? droite + debut : nullptr };
        const float* clesMorceau[2] { cles[0] != nullptr ? cles[0] + debut : nullptr,
                                      cles[1] != nullptr ? cles[1] + debut : nullptr };
        const Porte::Releves releves { tamponGain.data(), tamponCle.data(), tamponOuvert.data(), nullptr };
        porte.traiter (canaux, numChannels, longueur, reglages, nbCles > 0 ? clesMorceau : nullptr, nbCles, &releves);

        // The output into the columns, in runs that end with a column or with the chunk.
        for (int j = 0; j < longueur;)
        {
            const int fin = j + std::min (longueur - j, c - echantillonsColonne);
            ouvertBloc += accumuler (gauche + debut, droite != nullptr ? droite + debut : nullptr, j, fin);
            echantillonsColonne += fin - j;
            j = fin;

            if (echantillonsColonne < c)
                break;

            const auto colonne = colonnesEcrites.load (std::memory_order_relaxed);
            const auto i = entreeDeColonne (colonne);
            auto& entree = entreesColonnes[(size_t) colonneSortie];
            historiqueEntree[i].store (entree, std::memory_order_relaxed);
            entree = 0.0f;
            colonneSortie = colonneSortie + 1 == (int) entreesColonnes.size() ? 0 : colonneSortie + 1;
            historiqueSortie[i].store (maxSortieColonne, std::memory_order_relaxed);
            historiqueCle[i].store (maxCleColonne, std::memory_order_relaxed);
            historiqueGain[i].store (minGainColonne, std::memory_order_relaxed);
            historiqueOuvert[i].store ((float) (sommeOuvertColonne / c), std::memory_order_relaxed);
            colonnesEcrites.store (colonneSuivante (colonne), std::memory_order_release);

            reductionBloc += std::min (-20.0 * std::log10 (std::max (sommeGainColonne / c, 0.00001)), 100.0);
            creteReductionBloc = std::max (
                creteReductionBloc, std::min (-20.0f * std::log10 (std::max (minGainColonne, 0.00001f)), 100.0f));
            ++colonnesBloc;
            remettreColonne();
        }
    }

    if (! std::isfinite (reductionBloc))
        return;

    ajouterAtomique (sommeReduction, reductionBloc);
    ajouterAtomique (sommeOuvert, ouvertBloc);
    maxAtomique (reductionCrete, creteReductionBloc);
    colonnesMesurees.fetch_add (colonnesBloc);
    echantillonsMesures.fetch_add (n);
}

double GateProcessor::getTailLengthSeconds() const { return 0.0; }

bool GateProcessor::acceptsMidi() const { return false; }

bool GateProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* GateProcessor::createEditor() { return new GateEditor (*this); }

bool GateProcessor::hasEditor() const { return true; }

int GateProcessor::getNumPrograms() { return 1; }

int GateProcessor::getCurrentProgram() { return 0; }

void GateProcessor::setCurrentProgram (int) {}

const juce::String GateProcessor::getProgramName (int) { return {}; }

void GateProcessor::changeProgramName (int, const juce::String&) {}

void GateProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto etat = apvts.copyState();

    if (const auto xml = etat.createXml())
        copyXmlToBinary (*xml, destData);
}

void GateProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = etatSauve::lire (data, sizeInBytes);

    // The root's name in any case; the tree keeps the processor's own type.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    sansTexte (*xml); // a ValueTree holds no text
    juce::ValueTree etat (apvts.state.getType());
    etat.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    etatSauve::remplacerValeursIllisibles (etat, apvts);
    apvts.replaceState (etat);
}

void GateProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (properties.name.isNotEmpty()) // JUCE 7 gives no name as an empty one
        membre.changerPiste (properties.name);
}

juce::String GateProcessor::pisteActuelle()
{
    const std::lock_guard<std::mutex> garde (membre.verrou);
    return membre.piste;
}

brivane::autoreglage::Resultat GateProcessor::analyserCapture (const juce::AudioBuffer<float>& capture,
                                                               double frequence)
{
    TramesSilences silences {};
    histogrammeAuto.enTrames (frequence, silences);
    return creerResultat (analyserPiste (capture, frequence, pisteActuelle(), &silences, nullptr));
}

juce::var GateProcessor::mesurerCapture (const juce::AudioBuffer<float>& capture, double frequence,
                                         const juce::var& demande)
{
    TramesSilences silences {};
    histogrammeChef.enTrames (frequence, silences);
    return mesurerPourChef (capture, frequence, pisteActuelle(), demande, silences);
}

void GateProcessor::recevoirMessage (const juce::var& message) { ecouteChef.recevoirMessage (message, apvts); }

bool GateProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto entree = layouts.getMainInputChannelSet();
    const auto sortie = layouts.getMainOutputChannelSet();

    if (entree != sortie || entree.isDisabled() || ! monoOuStereo (entree))
        return false;

    if (layouts.inputBuses.size() > 1 && ! layouts.inputBuses[1].isDisabled())
        return monoOuStereo (layouts.inputBuses[1]);

    return true;
}

Reglages GateProcessor::lireReglages() const noexcept
{
    using namespace rangParametre;
    const auto brute = [this] (std::size_t i) { return pointeursParametres[i]->load(); };
    // Steps as single-precision constants; roundf rounds halves away from zero.
    const auto surPas = [&] (std::size_t i) {
        return std::roundf (brute (i) / fichesParametres[i].pas) * fichesParametres[i].pas;
    };

    Reglages r;
    r.seuil = surPas (seuil);
    r.plage = surPas (plage);
    r.ratio = surPas (ratio);
    r.attaque = surPas (attaque);
    r.maintien = surPas (maintien);
    r.relache = surPas (relache);
    r.hysteresis = surPas (hysteresis);
    r.anticipation = surPas (anticipation);
    r.detection = juce::jlimit (0, (int) fichesParametres[detection].max, juce::roundToInt (brute (detection)));
    r.hpf = surPas (hpf);
    r.lpf = surPas (lpf);
    r.ecoute = brute (ecoute) > 0.5f;
    r.externe = brute (externe) > 0.5f;
    r.mix = surPas (mix);
    r.sortie = surPas (sortie);
    return r;
}

/*
 * Runs the reference gate over a block one sample at a time: each key channel goes through four
 * filter sections into a ring, then comes peak or RMS detection, the open/close decision, two gain
 * smoothers and the delayed output. traiter lets preparationPorte::commencerAppel vet the call and
 * choose the key and output channel counts, then dispatches to one of four boucle instantiations.
 * All running state lives in EtatPorte, so each call carries on from where the last one stopped.
 */
#include "PorteReference.h"

#include "processor/PreparationPorte.h"
#include "processor/ReglesPorte.h"

#include <algorithm>
#include <cmath>

namespace
{
// One section of the trapezoidal state-variable filter, its states bounded after every step;
// returns {band-pass, low-pass}.
struct Sorties
{
    double bp, lp;
};

// Writes the new states back and bounds them before returning, so the next sample always starts
// from bounded states.
inline Sorties section (const EtatPorte::Section& s, double (&etat)[2], double x) noexcept
{
    const auto pas = reglesPorte::section (x, etat[0], etat[1], s.a1, s.a2, s.a3);
    etat[0] = pas.s1;
    etat[1] = pas.s2;
    reglesPorte::bornerEtats (etat[0], etat[1]);
    return { pas.bp, pas.lp };
}
} // namespace

void PorteReference::preparer (double f) { preparationPorte::preparer (*this, f); }

void PorteReference::traiter (float* const* canaux, int nbCanaux, int nbEchantillons, const Reglages& reglages,
                              const float* const* canauxCle, int nbCanauxCle, const Releves* releves) noexcept
{
    preparationPorte::Appel appel;
    if (! preparationPorte::commencerAppel (*this, appel, canaux, nbCanaux, nbEchantillons, reglages, canauxCle,
                                            nbCanauxCle))
        return;
    const auto nbCle = appel.nbCle, nbSorties = appel.nbSorties;
    const auto* const cles = appel.cles;

    // With null releves the loop still gets a Releves, and it tests each pointer before writing.
    const Releves aucun;
    const auto& sortiesParEchantillon = releves != nullptr ? *releves : aucun;

    // Turning the channel counts into template arguments fixes the inner loop bounds at compile
    // time.
    if (nbCle == 1)
    {
        if (nbSorties == 1)
            boucle<1, 1> (canaux, cles, nbEchantillons, sortiesParEchantillon);
        else
            boucle<1, 2> (canaux, cles, nbEchantillons, sortiesParEchantillon);
    }
    else
    {
        if (nbSorties == 1)
            boucle<2, 1> (canaux, cles, nbEchantillons, sortiesParEchantillon);
        else
            boucle<2, 2> (canaux, cles, nbEchantillons, sortiesParEchantillon);
    }

    // The open state is published once per block, not per sample.
    ouvert.store (etatOuvert, std::memory_order_relaxed);
}

template<int nbCle, int nbSorties>
void PorteReference::boucle (float* const* sorties, const float* const* cles, int nbEchantillons,
                             const Releves& releves) noexcept
{
    const auto l = latence.load (std::memory_order_relaxed);
    const auto d = retardDetecteur;

    for (int k = 0; k < nbEchantillons; ++k)
    {
        if (enGlissement)
            preparationPorte::glisser (*this);

        // r is d samples behind posCle in a ring of l+1 slots, and adding l+1 keeps it
        // non-negative: l=4, posCle=1, d=3 gives (1-3+5)%5=3. o is the slot after posCle, which
        // still holds what was written l samples ago.
        const auto r = (posCle - d + l + 1) % (l + 1);
        const auto o = posCle + 1 == l + 1 ? 0 : posCle + 1;

        // Key path: four filter sections per key channel, then the rings.
        float detectes[2] {}, anciens[2] {};
        for (int j = 0; j < nbCle; ++j)
        {
            auto x = reglesPorte::garderEntree (static_cast<double> (cles[j][k]));

            // The first two sections act as high-pass stages, with passeHaut combining band- and
            // low-pass using the damping; the last two keep only the low-pass output.
            for (int s = 0; s < 2; ++s)
            {
                const auto [bp, lp] = section (sections[s], etats[s][j], x);
                x = reglesPorte::passeHaut (x, sections[s].amortissement, bp, lp);
            }
            for (int s = 2; s < 4; ++s)
                x = section (sections[s], etats[s][j], x).lp;

            auto& anneau = anneauxCle[j];
            anneau[static_cast<size_t> (posCle)] = reglesPorte::versAnneau (x);
            detectes[j] = anneau[static_cast<size_t> (r)];
            anciens[j] = anneau[static_cast<size_t> (o)];
        }
        const auto detecte0 = static_cast<double> (detectes[0]), detecte1 = static_cast<double> (detectes[1]);
        const auto p = reglesPorte::creteCle<nbCle> (detecte0, detecte1);
        const auto q = reglesPorte::carreMoyen<nbCle> (detecte0, detecte1);
        const auto niveauCle = reglesPorte::creteCle<nbCle> (anciens[0], anciens[1]);

        // Peak over the last W samples: a monotonic queue where an equal older level gives way.
        while (tailleFile > 0 && p >= valeursFile[static_cast<size_t> ((teteFile + tailleFile - 1) % capaciteFile)])
            --tailleFile;
        // Every back entry no higher than p has been dropped, so the values stay decreasing from
        // the head and the head holds the window's peak.
        const auto place = static_cast<size_t> ((teteFile + tailleFile) % capaciteFile);
        valeursFile[place] = p;
        indicesFile[place] = compteur;
        ++tailleFile;
        // Drops the head once its index is fenetre or more samples old: with fenetre=3 at compteur
        // 5, index 2 goes.
        while (indicesFile[static_cast<size_t> (teteFile)] <= compteur - fenetre)
        {
            teteFile = teteFile + 1 == capaciteFile ? 0 : teteFile + 1;
            --tailleFile;
        }
        ++compteur;
        const auto crete = valeursFile[static_cast<size_t> (teteFile)];

        // The mean square advances every sample in both modes, so switching to RMS starts from a
        // settled value.
        moyenneCarree = reglesPorte::plancherMoyenne (reglesPorte::avancerMoyenne (moyenneCarree, q, coefRms));
        const auto niveau = modeRms ? std::sqrt (moyenneCarree) : crete;

        // Gate decision.
        reglesPorte::decider (etatOuvert, compteMaintien, niveau, seuilOuverture, seuilFermeture, echantillonsMaintien);
        // decider has already updated etatOuvert and the hold count, so the target follows this
        // sample's decision.
        const auto cible =
            reglesPorte::cibleGain (etatOuvert, niveau, seuilOuverture, exposant, plancher, porteFranche);

        // Two cascaded one-pole stages.
        reglesPorte::avancerGains (gain1, gain2, cible, coefAttaque, coefRelache);

        // Output.
        const auto posR = static_cast<size_t> (posRetard);
        for (int i = 0; i < nbSorties; ++i)
        {
            // The delay line is read before it is overwritten, which delays the audio by l samples
            // to line up with the key ring's slot o.
            const auto x = reglesPorte::garderEntree (sorties[i][k]);
            auto& ligne = retards[i];
            const auto retarde = static_cast<double> (ligne[posR]);
            ligne[posR] = x;

            // Output i listens to key channel i, or to the only key channel when one feeds two
            // outputs.
            const auto cle = static_cast<double> (anneauxCle[std::min (i, nbCle - 1)][static_cast<size_t> (o)]);
            const auto sortie = reglesPorte::ecouter (
                reglesPorte::sortieGatee (retarde, gain2, courants.mix, gainSortie), cle, courants.ecoute);
            sorties[i][k] = static_cast<float> (sortie);
        }

        // The audio line wraps at l and the key ring at l+1.
        posRetard = posRetard + 1 == l ? 0 : posRetard + 1;
        posCle = posCle + 1 == l + 1 ? 0 : posCle + 1;

        if (releves.gain != nullptr)
            releves.gain[k] = static_cast<float> (gain2);
        if (releves.cle != nullptr)
            releves.cle[k] = static_cast<float> (niveauCle);
        if (releves.ouvert != nullptr)
            releves.ouvert[k] = etatOuvert ? 1.0f : 0.0f;
        if (releves.detecteur != nullptr)
            releves.detecteur[k] = static_cast<float> (niveau);
    }
}

#include "Mesure.h"

#include "Statistiques.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One vocabulary for both widths: GCC's vector types. The eight-lane bodies become AVX where they
// are inlined into the functions compiled for AVX below; the four-lane ones are SSE anywhere.
template<int n>
struct Voies
{
    typedef float Reels __attribute__ ((vector_size (4 * n)));
    typedef std::int32_t Entiers __attribute__ ((vector_size (4 * n)));
};
using Quatre = Voies<4>::Reels;

// Results by reference: an eight-lane value returned from a function built without AVX would
// change the ABI.
template<class V>
[[gnu::always_inline]] inline void charger (V& v, const float* p) noexcept
{
    std::memcpy (&v, p, sizeof v);
}

template<int n>
[[gnu::always_inline]] inline void absolu (typename Voies<n>::Reels& v, const float* p) noexcept
{
    using E = typename Voies<n>::Entiers;
    charger (v, p);
    v = (typename Voies<n>::Reels) ((E) v & 0x7fffffff);
}

// The comparisons below are those of max_ps (a, b) and min_ps (a, b): b when either is NaN.

/** Which channel's magnitude the comparison of the two keeps where either is NaN; a parameter,
    since swapping either loop's order would change what its columns show. */
enum class GardeSurNan
{
    gauche, // the input peak, as the one-sample remainder's std::max (|g|, |d|)
    droite  // the output column's lanes; only an engine not yet prepared lets a NaN through
};

/** The larger magnitude of the two channels at i in every lane (the left one alone in mono), 0
    where it is not finite. */
template<int n, GardeSurNan garde>
[[gnu::always_inline]] inline void magnitudeFinie (typename Voies<n>::Reels& m, const float* gauche,
                                                   const float* droite, int i) noexcept
{
    using V = typename Voies<n>::Reels;
    const V plusGrand = V {} + std::numeric_limits<float>::max();
    V x;
    absolu<n> (x, gauche + i);
    if (droite != nullptr)
    {
        V d;
        absolu<n> (d, droite + i);
        if constexpr (garde == GardeSurNan::gauche)
            x = d > x ? d : x;
        else
            x = x > d ? x : d;
    }
    m = x <= plusGrand ? x : V {};
}

/** crete's lanes from j on while n samples remain, gathered into the four lanes m. */
template<int n>
[[gnu::always_inline]] inline void creteVoies (const float* gauche, const float* droite, int& j, int fin,
                                               Quatre& m) noexcept
{
    using V = typename Voies<n>::Reels;
    V v;
    if constexpr (n == 8)
        v = __builtin_shufflevector (m, m, 0, 1, 2, 3, 0, 1, 2, 3);
    else
        v = m;
    int i = j; // a local index, not stored back at every step
    for (; i + n <= fin; i += n)
    {
        V fini;
        magnitudeFinie<n, GardeSurNan::gauche> (fini, gauche, droite, i);
        v = v > fini ? v : fini;
    }
    j = i;
    if constexpr (n == 8)
    {
        const Quatre bas = __builtin_shufflevector (v, v, 0, 1, 2, 3),
                     haut = __builtin_shufflevector (v, v, 4, 5, 6, 7);
        m = bas > haut ? bas : haut;
    }
    else
        m = v;
}

/** accumuler's lanes from j on while n samples remain, gathered into the four-lane maxima, minimum
    and open sum. */
template<int n>
[[gnu::always_inline]] inline void
accumulerVoies (const float* gauche, const float* droite, const float* cles, const float* gains, const float* ouverts,
                int& j, int fin, Quatre& sortie, Quatre& cle, Quatre& gainMin, Quatre& ouvert) noexcept
{
    using V = typename Voies<n>::Reels;
    V so, k, g, o;
    if constexpr (n == 8)
    {
        so = __builtin_shufflevector (sortie, sortie, 0, 1, 2, 3, 0, 1, 2, 3);
        k = __builtin_shufflevector (cle, cle, 0, 1, 2, 3, 0, 1, 2, 3);
        g = __builtin_shufflevector (gainMin, gainMin, 0, 1, 2, 3, 0, 1, 2, 3);
        o = V {};
    }
    else
    {
        so = sortie;
        k = cle;
        g = gainMin;
        o = ouvert;
    }
    int i = j; // a local index, not stored back at every step
    for (; i + n <= fin; i += n)
    {
        V fini, kj, gj, oj;
        magnitudeFinie<n, GardeSurNan::droite> (fini, gauche, droite, i);
        so = so > fini ? so : fini;
        charger (kj, cles + i);
        charger (gj, gains + i);
        charger (oj, ouverts + i);
        k = k > kj ? k : kj;
        g = g < gj ? g : gj;
        o = o + oj;
    }
    j = i;
    if constexpr (n == 8)
    {
        // No lambdas here: they would not take the AVX target.
        const Quatre so0 = __builtin_shufflevector (so, so, 0, 1, 2, 3),
                     so1 = __builtin_shufflevector (so, so, 4, 5, 6, 7);
        const Quatre k0 = __builtin_shufflevector (k, k, 0, 1, 2, 3), k1 = __builtin_shufflevector (k, k, 4, 5, 6, 7);
        const Quatre g0 = __builtin_shufflevector (g, g, 0, 1, 2, 3), g1 = __builtin_shufflevector (g, g, 4, 5, 6, 7);
        const Quatre o0 = __builtin_shufflevector (o, o, 0, 1, 2, 3), o1 = __builtin_shufflevector (o, o, 4, 5, 6, 7);
        sortie = so0 > so1 ? so0 : so1;
        cle = k0 > k1 ? k0 : k1;
        gainMin = g0 < g1 ? g0 : g1;
        ouvert = ouvert + (o0 + o1);
    }
    else
    {
        sortie = so;
        cle = k;
        gainMin = g;
        ouvert = o;
    }
}

__attribute__ ((target ("avx"))) Quatre creteHuit (const float* gauche, const float* droite, int& j, int fin) noexcept
{
    Quatre m {};
    creteVoies<8> (gauche, droite, j, fin, m);
    return m;
}

__attribute__ ((target ("avx"))) void accumulerHuit (const float* gauche, const float* droite, const float* cles,
                                                     const float* gains, const float* ouverts, int& j, int fin,
                                                     Quatre& sortie, Quatre& cle, Quatre& gainMin,
                                                     Quatre& ouvert) noexcept
{
    accumulerVoies<8> (gauche, droite, cles, gains, ouverts, j, fin, sortie, cle, gainMin, ouvert);
}

float fini (float v) noexcept { return v <= std::numeric_limits<float>::max() ? v : 0.0f; }

float magnitude (const float* gauche, const float* droite, int j) noexcept
{
    return droite != nullptr ? std::max (std::fabs (gauche[j]), std::fabs (droite[j])) : std::fabs (gauche[j]);
}
} // namespace

Mesure::Mesure (const Cibles& c)
    : cibles (c)
{
    for (std::size_t i = 0; i < (std::size_t) tailleHistorique; ++i)
    {
        cibles.entree[i].store (0.0f);
        cibles.sortie[i].store (0.0f);
        cibles.cle[i].store (0.0f);
        cibles.gain[i].store (1.0f);
        cibles.ouvert[i].store (0.0f);
    }
    preparer (echantillonsParColonne, 0);
}

void Mesure::preparer (int colonne, int latence)
{
    remettreColonne();
    echantillonsParColonne = colonne;

    // The input runs ahead of the column in progress by the delay and at most a chunk.
    const int c = echantillonsParColonne;
    entreesColonnes.assign ((std::size_t) ((latence + tailleMorceau) / c + 3), 0.0f);
    colonneSortie = 0;
    colonneEntree = latence / c;
    echantillonsEntree = latence % c;
}

void Mesure::remettreColonne() noexcept
{
    echantillonsColonne = 0;
    maxSortieColonne = maxCleColonne = 0.0f;
    minGainColonne = 1.0f;
    sommeOuvertColonne = sommeGainColonne = 0.0;
}

void Mesure::entrer (const float* gauche, const float* droite, int longueur, bool avecAvx) noexcept
{
    const int c = echantillonsParColonne;
    for (int j = 0; j < longueur;)
    {
        const int fin = j + std::min (longueur - j, c - echantillonsEntree);
        auto& entree = entreesColonnes[(std::size_t) colonneEntree];
        entree = std::max (entree, crete (gauche, droite, j, fin, avecAvx));
        echantillonsEntree += fin - j;
        j = fin;
        if (echantillonsEntree == c)
        {
            echantillonsEntree = 0;
            colonneEntree = colonneEntree + 1 == (int) entreesColonnes.size() ? 0 : colonneEntree + 1;
        }
    }
}

float Mesure::crete (const float* gauche, const float* droite, int debut, int fin, bool avecAvx) const noexcept
{
    // max_ps (|d|, |g|) gives |g| when either is NaN or both are equal, as std::max (|g|, |d|)
    // does. The peaks kept are never NaN, so their maximum does not depend on the order.
    Quatre m {};
    int j = debut;
    if (avecAvx)
        m = creteHuit (gauche, droite, j, fin);
    creteVoies<4> (gauche, droite, j, fin, m);

    auto resultat = std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    for (; j < fin; ++j)
        resultat = std::max (resultat, fini (magnitude (gauche, droite, j)));
    return resultat;
}

double Mesure::accumuler (const float* gauche, const float* droite, int debut, int fin, bool avecAvx) noexcept
{
    // Maxima and minima of values that are never NaN (a non-finite output counts as 0) do not
    // depend on their order, so the lanes take them at once; the gain sum stays in order.
    const auto s = maxSortieColonne, k0 = maxCleColonne, g0 = minGainColonne;
    Quatre sortie { s, s, s, s }, cle { k0, k0, k0, k0 }, gainMin { g0, g0, g0, g0 };
    Quatre ouvert {}; // whole numbers of samples: exact in any order

    const float* const cles = tamponCle.data();
    const float* const gains = tamponGain.data();
    const float* const ouverts = tamponOuvert.data();
    int j = debut;
    if (avecAvx)
        accumulerHuit (gauche, droite, cles, gains, ouverts, j, fin, sortie, cle, gainMin, ouvert);
    accumulerVoies<4> (gauche, droite, cles, gains, ouverts, j, fin, sortie, cle, gainMin, ouvert);

    auto so = std::max (std::max (sortie[0], sortie[1]), std::max (sortie[2], sortie[3]));
    auto k = std::max (std::max (cle[0], cle[1]), std::max (cle[2], cle[3]));
    auto g = std::min (std::min (gainMin[0], gainMin[1]), std::min (gainMin[2], gainMin[3]));
    auto o = static_cast<double> ((ouvert[0] + ouvert[1]) + (ouvert[2] + ouvert[3]));
    for (; j < fin; ++j)
    {
        so = std::max (so, fini (magnitude (gauche, droite, j)));
        k = std::max (k, cles[j]);
        g = std::min (g, gains[j]);
        o += ouverts[j];
    }

    auto somme = sommeGainColonne; // in order, one sample after the other
#pragma GCC unroll 8
    for (int i = debut; i < fin; ++i)
        somme += gains[i];

    maxSortieColonne = so;
    maxCleColonne = k;
    minGainColonne = g;
    sommeOuvertColonne += o;
    sommeGainColonne = somme;
    return o;
}

void Mesure::sortir (const float* gauche, const float* droite, int longueur, bool avecAvx) noexcept
{
    // In runs that end with a column or with the chunk.
    const int c = echantillonsParColonne;
    for (int j = 0; j < longueur;)
    {
        const int fin = j + std::min (longueur - j, c - echantillonsColonne);
        ouvertBloc += accumuler (gauche, droite, j, fin, avecAvx);
        echantillonsColonne += fin - j;
        j = fin;

        if (echantillonsColonne < c)
            break;
        ecrireColonne();
    }
}

inline void Mesure::ecrireColonne() noexcept
{
    const int c = echantillonsParColonne;
    const auto colonne = cibles.colonnesEcrites.load (std::memory_order_relaxed);
    const auto i = entreeDeColonne (colonne);
    auto& entree = entreesColonnes[(std::size_t) colonneSortie];
    cibles.entree[i].store (entree, std::memory_order_relaxed);
    entree = 0.0f;
    colonneSortie = colonneSortie + 1 == (int) entreesColonnes.size() ? 0 : colonneSortie + 1;
    cibles.sortie[i].store (maxSortieColonne, std::memory_order_relaxed);
    cibles.cle[i].store (maxCleColonne, std::memory_order_relaxed);
    cibles.gain[i].store (minGainColonne, std::memory_order_relaxed);
    cibles.ouvert[i].store ((float) (sommeOuvertColonne / c), std::memory_order_relaxed);
    cibles.colonnesEcrites.store (colonneSuivante (colonne), std::memory_order_release);

    reductionBloc += std::min (-20.0 * std::log10 (std::max (sommeGainColonne / c, 0.00001)), 100.0);
    creteReductionBloc =
        std::max (creteReductionBloc, std::min (-20.0f * std::log10 (std::max (minGainColonne, 0.00001f)), 100.0f));
    ++colonnesBloc;
    remettreColonne();
}

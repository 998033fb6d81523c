// The engine's rules on lanes, included twice by ReglesPorte.h, each time in its own namespace
// and with its own PORTE_REGLE: no include guard.

// One sample is a lane of its own: its masks are bools.
PORTE_REGLE double abs (double x) noexcept { return std::fabs (x); }
PORTE_REGLE float abs (float x) noexcept { return std::fabs (x); }
PORTE_REGLE double max (double a, double b) noexcept { return std::max (a, b); }
PORTE_REGLE float max (float a, float b) noexcept { return std::max (a, b); }
template<typename T>
PORTE_REGLE bool inferieur (T a, T b) noexcept
{
    return a < b;
}
template<typename T>
PORTE_REGLE bool pasInferieur (T a, T b) noexcept
{
    return ! (a < b);
}
template<typename T>
PORTE_REGLE bool superieurOuEgal (T a, T b) noexcept
{
    return a >= b;
}
PORTE_REGLE bool et (bool a, bool b) noexcept { return a && b; }
PORTE_REGLE bool partoutVrai (bool masque) noexcept { return masque; }
template<typename T>
PORTE_REGLE T garder (T x, bool masque) noexcept
{
    return masque ? x : T {};
}
template<typename T>
PORTE_REGLE T choisir (bool masque, T a, T b) noexcept
{
    return masque ? a : b;
}

/** x in every lane of V. */
template<typename V>
PORTE_REGLE V partout (double x) noexcept
{
    if constexpr (std::is_arithmetic_v<V>)
        return static_cast<V> (x);
    else
        return V::partout (x);
}

/** A value for every lane, or one per lane, as lanes of V. */
template<typename V, typename E>
PORTE_REGLE V etendre (E x) noexcept
{
    if constexpr (std::is_same_v<V, E>)
        return x;
    else
        return partout<V> (x);
}

/** An input or key sample as the engine takes it: 0 unless its magnitude is in
    [entreeMin, entreeMax); NaN and infinities are 0. In float, the same test as in double. */
template<typename V>
PORTE_REGLE V garderEntree (V x) noexcept
{
    const auto a = abs (x);
    return garder (x, et (superieurOuEgal (a, partout<V> (entreeMin)), inferieur (a, partout<V> (entreeMax))));
}

/** A filtered key value as the rings keep it: 0 below cleMin in magnitude, narrowed to float. */
template<typename V>
PORTE_REGLE auto versAnneau (V x) noexcept
{
    const auto garde = garder (x, pasInferieur (abs (x), partout<V> (cleMin)));
    if constexpr (std::is_arithmetic_v<V>)
        return static_cast<float> (garde);
    else
        return garde.enFloats();
}

/** The largest magnitude of the key channels a and b (b unused with one channel): the
    detector's peak input and the displayed key level. */
template<int nbCle, typename V>
PORTE_REGLE V creteCle (V a, V b) noexcept
{
    if constexpr (nbCle > 1)
        return max (abs (a), abs (b));
    else
        return abs (a);
}

/** The mean of the key channels' squares (b unused with one channel). */
template<int nbCle, typename V>
PORTE_REGLE V carreMoyen (V a, V b) noexcept
{
    if constexpr (nbCle > 1)
        return (a * a + b * b) * partout<V> (0.5); // exactly / 2
    else
        return a * a;
}

template<typename V>
struct PasSection
{
    V s1, s2; // the new states
    V bp, lp; // the band-pass and low-pass outputs
};

/** One step of a section of the trapezoidal state-variable filter. */
template<typename V>
PORTE_REGLE PasSection<V> section (V x, V s1, V s2, V a1, V a2, V a3) noexcept
{
    const auto e = x - s2;
    const auto bp = a1 * s1 + a2 * e;
    const auto lp = s2 + a2 * s1 + a3 * e;
    return { bp + bp - s1, lp + lp - s2, bp, lp }; // 2 bp - s1, exactly
}

/** A high-pass section's output, k its damping. */
template<typename V>
PORTE_REGLE V passeHaut (V x, V k, V bp, V lp) noexcept
{
    return x - k * bp - lp;
}

/** A section's states after a step: both reset to 0 when either reaches etatMax (or is NaN),
    each flushed to 0 below etatMin. */
template<typename V>
PORTE_REGLE void bornerEtats (V& s1, V& s2) noexcept
{
    const auto a1 = abs (s1), a2 = abs (s2);
    const auto haut = partout<V> (etatMax), bas = partout<V> (etatMin);
    const auto sains = et (inferieur (a1, haut), inferieur (a2, haut));
    s1 = garder (s1, et (sains, pasInferieur (a1, bas)));
    s2 = garder (s2, et (sains, pasInferieur (a2, bas)));
}

/** What the bounds test reads of states: the sum of their magnitudes and the smallest one. */
template<typename V>
struct ResumeEtats
{
    V somme, minimum;
};

/** The summary of a section's two states. */
template<typename V>
PORTE_REGLE ResumeEtats<V> resumerEtats (V s1, V s2) noexcept
{
    const auto a1 = abs (s1), a2 = abs (s2);
    return { a1 + a2, min (a1, a2) };
}

/** The summary of two groups of states. */
template<typename V>
PORTE_REGLE ResumeEtats<V> joindre (ResumeEtats<V> a, ResumeEtats<V> b) noexcept
{
    return { a.somme + b.somme, min (a.minimum, b.minimum) };
}

/** True when states whose magnitudes sum to `somme`, the smallest being `minimum`, need no
    bounding: the sum reaches etatMax (or is NaN) when any of them does. */
template<typename V>
PORTE_REGLE bool etatsDansBornes (V somme, V minimum) noexcept
{
    return partoutVrai (et (inferieur (somme, partout<V> (etatMax)), pasInferieur (minimum, partout<V> (etatMin))));
}
template<typename V>
PORTE_REGLE bool etatsDansBornes (ResumeEtats<V> resume) noexcept
{
    return etatsDansBornes (resume.somme, resume.minimum);
}

/** The delayed sample through the gate's gain with the dry/wet mix, then the output gain. */
template<typename V>
PORTE_REGLE V sortieGatee (V retarde, V gain, V mix, V gainSortie) noexcept
{
    const auto un = partout<V> (1.0);
    return retarde * ((gain - un) * mix + un) * gainSortie;
}

/** Whether the key listen touches the output at all (per lane or for all lanes, like ecoute
    below), and whether it replaces it by the key alone. */
template<typename E>
PORTE_REGLE auto ecouteActive (E ecoute) noexcept
{
    return inferieur (partout<E> (0.0), ecoute);
}
template<typename E>
PORTE_REGLE auto cleSeule (E ecoute) noexcept
{
    return pasInferieur (ecoute, partout<E> (1.0));
}

/** The listened key over an output sample: nothing at a listen of 0, a crossfade toward the
    key up to 1, the key alone from 1 on. `ecoute` is one value per lane (of type V) or one for
    all lanes (a double). */
template<typename V, typename E>
PORTE_REGLE V ecouter (V sortie, V cle, E ecoute) noexcept
{
    const auto fondu = choisir (cleSeule (ecoute), cle, sortie + (cle - sortie) * etendre<V> (ecoute));
    return choisir (ecouteActive (ecoute), fondu, sortie);
}

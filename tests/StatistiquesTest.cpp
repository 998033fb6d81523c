/*
 * Checks the level-to-decibel conversion and the atomic add and maximum helpers, the latter with
 * four threads contending on the same two atomics.
 */
#include "processor/Statistiques.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

TEST (Statistiques, LevelsInDecibels)
{
    // Each pair is a linear level and its expected dB value; 1e-9 would be -180 dB but lands on
    // the -150 floor, as do zero, negative and NaN levels.
    const std::pair<float, double> cas[] = {
        { 1.0f, 0.0 },       { 0.5f, -6.0206 }, { 2.0f, 6.0206 },  { 1.0e-7f, -140.0 },
        { 1.0e-9f, -150.0 }, { 0.0f, -150.0 },  { -0.5f, -150.0 }, { std::numeric_limits<float>::quiet_NaN(), -150.0 },
    };
    for (const auto& [niveau, db] : cas)
        EXPECT_NEAR (niveauDb (niveau), db, 1.0e-3) << niveau;
}

TEST (Statistiques, AtomicAddAndMaxLoseNothingUnderContention)
{
    std::atomic<double> somme { 0.0 };
    std::atomic<float> plusGrand { 0.0f };
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f)
        fils.emplace_back ([&, f] {
            for (int i = 0; i < 10000; ++i)
            {
                ajouterAtomique (somme, 0.5);
                maxAtomique (plusGrand, (float) (f * 10000 + i));
            }
        });
    for (auto& f : fils)
        f.join();

    // Four threads each add 0.5 ten thousand times, so any lost update would leave the sum below
    // 20000.
    EXPECT_EQ (somme.load(), 20000.0);
    EXPECT_EQ (plusGrand.load(), 39999.0f);
    EXPECT_EQ (ajouterAtomique (somme, 1.5), 20001.5);

    maxAtomique (plusGrand, 5.0f); // never lowers
    EXPECT_EQ (plusGrand.load(), 39999.0f);
}

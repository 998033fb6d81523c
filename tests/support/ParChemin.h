#pragma once

#include <gtest/gtest.h>

#include <string>

/** A test run once per path of the engine and the metering: SSE2, which every x86-64 machine
    runs, and AVX, which is skipped, saying so, on a machine without it. */
class ParChemin : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (avx() && ! __builtin_cpu_supports ("avx"))
            GTEST_SKIP() << "no AVX on this machine: its path is not run";
    }

    bool avx() const { return GetParam(); }
};

/** The instances' names: Sse2 and Avx. */
inline std::string nomChemin (const ::testing::TestParamInfo<bool>& info) { return info.param ? "Avx" : "Sse2"; }

/** Instantiates a suite whose fixture is ParChemin (or derives from it) for both paths. */
#define PAR_CHEMIN(suite) INSTANTIATE_TEST_SUITE_P (Chemin, suite, ::testing::Values (false, true), nomChemin)

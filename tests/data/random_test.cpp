/*
 * Pins the exact number streams of three generators: the Mersenne Twister, the fast linear
 * congruential one and LarkRand. The expected values come from std::mt19937, from arithmetic done
 * in the test or from a fixed list, so a change to a step, a seed or a mask shows at once. The
 * global functions keep their state between calls, so their tests seed first and then depend on
 * the order of draws.
 */
#include <gtest/gtest.h>

#include <random>

#include "framework/data/Random.h"

namespace {

TEST(MersenneTwister, MatchesReferenceGeneratorMaskedTo31Bits)
{
    for (uint32_t seed : {4357u, 1u, 0xDEADBEEFu}) {
        MersenneTwister mt;
        mt.Seed(seed);
        std::mt19937 reference(seed);
        // Past one full regeneration of the table.
        for (int i = 0; i < 1500; ++i) {
            // Next gives the standard 32-bit output without its top bit, hence the mask on the
            // reference.
            const uint32_t v = mt.Next();
            ASSERT_EQ(v, reference() & 0x7FFFFFFFu) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(MersenneTwister, SeedZeroIsDefaultSeed)
{
    MersenneTwister fresh;
    MersenneTwister zero;
    zero.Seed(0);
    MersenneTwister explicitSeed;
    explicitSeed.Seed(4357);
    for (int i = 0; i < 50; ++i) {
        const uint32_t a = fresh.Next();
        EXPECT_EQ(a, zero.Next());
        EXPECT_EQ(a, explicitSeed.Next());
        EXPECT_LT(a, 0x80000000u);
    }
}

TEST(MersenneTwister, BelowAndFloatRanges)
{
    MersenneTwister mt;
    // The copy has its own state, so both objects make the same first draw and the modulo can be
    // checked against it.
    MersenneTwister copy = mt;
    EXPECT_EQ(mt.NextBelow(10), copy.Next() % 10);
    for (int i = 0; i < 200; ++i) {
        const float f = mt.NextFloat(2.5f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 2.5f);
    }
}

TEST(GlobalRandom, ZeroArgumentsDrawNothing)
{
    RandomSeed(99);
    EXPECT_EQ(RandomBelow(0), 0u);
    EXPECT_EQ(RandomFloat(0.0f), 0.0f);
    MersenneTwister expected;
    expected.Seed(99);
    EXPECT_EQ(RandomNext(), expected.Next());  // still the first draw
    EXPECT_EQ(RandomBelow(7), expected.Next() % 7);
}

TEST(FastRandom, LinearCongruentialStep)
{
    SeedFastRandom(0);  // replaced by a global draw, so never left at 0
    EXPECT_NE(GetFastRandomState(), 0u);

    SeedFastRandom(1);
    // From state 1 the next state is 1 * 214013 + 2531011.
    const float first = FastRandomRange(0.0f, 1.0f);
    EXPECT_EQ(GetFastRandomState(), 2745024u);
    // The top 16 bits of 2745024 are 41, and 41 * 65537 / 2^32 is about 0.000626.
    EXPECT_NEAR(first, (2745024u >> 16) * 65537.0 / 4294967296.0, 1e-7);

    // State 0 is reachable only by wrapping; start from the state before it.
    // 0 * 214013 + 2531011 = 2531011 -> top bits 38.
    const uint32_t beforeZero = 0u - 2531011u;
    uint32_t inverse = 1;  // modular inverse of 214013 by Newton iteration
    // Each pass doubles the number of correct low bits. The start value 1 is right in the lowest
    // bit for any odd number, so five passes give all 32.
    for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
    // Multiplying by the inverse undoes the factor, so the next step gives beforeZero + 2531011,
    // which wraps to 0.
    SeedFastRandom(beforeZero * inverse);
    FastRandomRange(0.0f, 1.0f);
    ASSERT_EQ(GetFastRandomState(), 0u);
    const float fromZero = FastRandomRange(0.0f, 1.0f);
    EXPECT_EQ(GetFastRandomState(), 2531011u);
    EXPECT_NEAR(fromZero, 38.0 * 65537.0 / 4294967296.0, 1e-7);
    EXPECT_NEAR(fromZero, 0.00058f, 1e-5f);

    for (int i = 0; i < 100; ++i) {
        const float f = FastRandomRange(-3.0f, 5.0f);
        EXPECT_GE(f, -3.0f);
        EXPECT_LE(f, 5.0f);
    }
}

TEST(LarkRand, ClassicSequenceAndRange)
{
    LarkSrand(1);
    // The first value, 41, is again 2745024 >> 16, the step from state 1.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected) {
        EXPECT_EQ(LarkRand(), e);
    }
    LarkSrand(12345);
    const int a = LarkRand();
    LarkSrand(12345);
    EXPECT_EQ(LarkRand(), a);
    for (int i = 0; i < 1000; ++i) {
        const int v = LarkRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, LARK_RAND_MAX);
    }
}

}  // namespace

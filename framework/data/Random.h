#pragma once

#include <cstdint>

// MT19937 with 31-bit results.
class MersenneTwister {
public:
    MersenneTwister() { Seed(4357); }

    // A seed of 0 is replaced by 4357.
    void Seed(uint32_t seed);
    // 0 to 0x7FFFFFFF.
    uint32_t Next();
    // Next() % n; n must not be 0.
    uint32_t NextBelow(uint32_t n) { return Next() % n; }
    // x * Next() / 2147483647, so in [0, x].
    float NextFloat(float x);

private:
    uint32_t state_[624] = {};
    uint32_t index_ = 624;
};

// The program-wide generator (seeded with 4357 until RandomSeed). Main thread
// only.
MersenneTwister& GlobalRandom();
uint32_t RandomNext();
// 0 when n is 0 (nothing drawn).
uint32_t RandomBelow(uint32_t n);
// 0 when x is 0 (nothing drawn).
float RandomFloat(float x);
void RandomSeed(uint32_t seed);

// The particle system's quick generator. A seed of 0 is replaced by
// RandomNext().
void SeedFastRandom(uint32_t seed);
// Advances the quick generator; a float from a to b (b itself included).
float FastRandomRange(float a, float b);
// The quick generator's state (tests).
uint32_t GetFastRandomState();

// The project's replacement for the C library's rand(): values 0 to
// LARK_RAND_MAX (32767), the classic linear congruential sequence (state *
// 214013 + 2531011, bits 16 to 30), starting from seed 1. Safe to call from
// any thread.
constexpr int LARK_RAND_MAX = 32767;
int LarkRand();
void LarkSrand(uint32_t seed);

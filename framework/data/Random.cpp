/*
 * Provides three generators with separate states: a Mersenne Twister behind GlobalRandom, a quick
 * linear congruential one and an atomic replacement for rand(). Drawing from one leaves the others
 * alone, except that SeedFastRandom(0) takes a draw from the twister.
 */
#include "framework/data/Random.h"

#include <atomic>

void MersenneTwister::Seed(uint32_t seed)
{
    if (seed == 0) {
        seed = 4357;
    }
    state_[0] = seed;
    for (uint32_t i = 1; i < 624; ++i) {
        state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
    }
    // Marks the block as used up, so the next draw generates a new one.
    index_ = 624;
}

uint32_t MersenneTwister::Next()
{
    constexpr uint32_t kUpper = 0x80000000u;
    constexpr uint32_t kLower = 0x7FFFFFFFu;
    constexpr uint32_t kMatrix = 0x9908B0DFu;
    if (index_ >= 624) {
        // Works in place and in ascending order: indices that wrap past 623 must read entries
        // already renewed.
        for (int i = 0; i < 624; ++i) {
            const uint32_t y = (state_[i] & kUpper) | (state_[(i + 1) % 624] & kLower);
            state_[i] = state_[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrix : 0u);
        }
        index_ = 0;
    }
    uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
}

float MersenneTwister::NextFloat(float x)
{
    // Computed in double, as a float cannot hold all 31-bit draws; the largest draw gives exactly
    // x.
    return static_cast<float>(static_cast<double>(x) * static_cast<double>(Next()) / 2147483647.0);
}

MersenneTwister& GlobalRandom()
{
    static MersenneTwister generator;
    return generator;
}

uint32_t RandomNext() { return GlobalRandom().Next(); }

uint32_t RandomBelow(uint32_t n) { return n == 0 ? 0 : GlobalRandom().NextBelow(n); }

float RandomFloat(float x) { return x == 0.0f ? 0.0f : GlobalRandom().NextFloat(x); }

void RandomSeed(uint32_t seed) { GlobalRandom().Seed(seed); }

namespace {

uint32_t g_fastState = 0;
std::atomic<uint32_t> g_randState{1};

}  // namespace

void SeedFastRandom(uint32_t seed) { g_fastState = seed != 0 ? seed : RandomNext(); }

float FastRandomRange(float a, float b)
{
    g_fastState = g_fastState * 214013u + 2531011u;
    // The top value 65535 gives 4294967295 / 4294967296, which rounding to float can turn into b.
    const double f = static_cast<double>(g_fastState >> 16) * 65537.0 / 4294967296.0;
    return static_cast<float>(a + (b - a) * f);
}

uint32_t GetFastRandomState() { return g_fastState; }

int LarkRand()
{
    uint32_t old = g_randState.load(std::memory_order_relaxed);
    uint32_t next = 0;
    // A failed exchange reloads old, so each call takes its own step. From state 1 the next is
    // 2745024, which returns 41.
    do {
        next = old * 214013u + 2531011u;
    } while (!g_randState.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFFu);
}

void LarkSrand(uint32_t seed) { g_randState.store(seed, std::memory_order_relaxed); }

#pragma once
// The C library's small random generator as stored seeds expect it: 15-bit results from
// state = state x 214013 + 2531011, one state per thread, seeded with 1 until CrtSRand.
// Callers divide by kCrtRandMax to get [0, 1].

#include <cstdint>

constexpr int32_t kCrtRandMax = 0x7FFF;

// The next value of the calling thread's sequence, 0 .. kCrtRandMax.
int32_t CrtRand();
// Restarts the calling thread's sequence from seed.
void CrtSRand(uint32_t seed);

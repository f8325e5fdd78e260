/*
 * Steps a per-thread 32-bit state modulo 2^32 and returns bits 16 to 30.
 */
#include "fulcrum/core/CrtRandom.h"

namespace {

thread_local uint32_t tState = 1;

} // namespace

int32_t CrtRand()
{
    tState = tState * 214013u + 2531011u;
    return int32_t((tState >> 16) & 0x7FFFu);
}

void CrtSRand(uint32_t seed)
{
    tState = seed;
}

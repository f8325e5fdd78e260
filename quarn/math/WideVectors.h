// Whether the processor runs the 256-bit vector paths of the ray tests and the mesh build (AVX2
// with FMA); every other x86-64 processor takes their SSE2 paths. Decided once.
#pragma once

inline bool WideVectorsAvailable()
{
#if defined(__x86_64__)
    static const bool available = [] {
        __builtin_cpu_init();  // may be asked from a static initialiser, before the runtime's own
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return available;
#else
    return false;
#endif
}

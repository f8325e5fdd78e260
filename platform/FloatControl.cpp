#include "platform/FloatControl.h"

#include <cfenv>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace platform {

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned kSseMasks = 0x1F80;   // the six exception masks of MXCSR
constexpr uint16_t kX87Masks = 0x003F;   // the six exception masks of the x87 control word
#endif

} // namespace

void ClearAndMaskFloatingPoint()
{
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr((_mm_getcsr() | kSseMasks) & ~0x3Fu);
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    cw |= kX87Masks;
    asm volatile("fldcw %0" : : "m"(cw));
#endif
}

bool FloatingPointMasked()
{
#if defined(__x86_64__) || defined(__i386__)
    return (_mm_getcsr() & kSseMasks) == kSseMasks;
#else
    return true;
#endif
}

} // namespace platform

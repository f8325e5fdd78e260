#pragma once
// One 32-bit word written over a stretch of memory: the pixel fills of the drawing surfaces and
// the memory pool's word fill.

#include <cstddef>
#include <cstdint>

namespace platform {

// value over the whole words of the first bytes at out (any byte alignment; a tail shorter than
// a word is left as it was), 32 bytes a store where the processor has AVX2, else 16.
void FillWords(void* out, uint32_t value, size_t bytes);

} // namespace platform

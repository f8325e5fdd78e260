/*
 * Manages the pixel memory of a float colour buffer, drawn from the shared data pool and given
 * back on disposal or reallocation.
 */
#include "quarn/scene/FloatColorBuffer.h"

#include "fulcrum/core/MemPool.h"

SFloatColorBuffer& SFloatColorBuffer::Allocate(int32_t w, int32_t h)
{
    Dispose();
    // The size is kept even when the allocation fails, so callers must test pixels.
    width = w;
    height = h;
    CMemPool* pool = CMemPool::Data();
    if (!pool || w < 0 || h < 0)
        return *this;
    // Both factors are below 2^31, so the pixel count holds in 64 bits; the byte count might not.
    const uint64_t count = uint64_t(uint32_t(w)) * uint32_t(h);
    // With 4-byte floats the limit is 268435455 pixels: 16384 x 16384 is one too many.
    if (count > UINT32_MAX / (kChannels * sizeof(float)))
        return *this;
    const uint64_t bytes = count * kChannels * sizeof(float);
    pixels = reinterpret_cast<float*>(pool->Allocate(uint32_t(bytes)));
    return *this;
}

void SFloatColorBuffer::Dispose()
{
    if (pixels) {
        if (CMemPool* pool = CMemPool::Data())
            pool->Dispose(reinterpret_cast<char*>(pixels));
        pixels = nullptr;
    }
}

void DeleteFloatColorBuffer(SFloatColorBuffer* buffer)
{
    delete buffer;
}

void ReplaceFloatColorBuffer(SFloatColorBuffer* buffer, SFloatColorBuffer*& holder)
{
    // Passing the buffer already held must not delete it.
    if (holder && holder != buffer)
        DeleteFloatColorBuffer(holder);
    holder = buffer;
}

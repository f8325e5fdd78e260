#pragma once
// Small routines shared by the document code, the editors, the previews and the renderer.

#include <cstdint>

// Owns an object while it is being built: released while armed, it destroys the object in its
// slot and clears the slot; a disarmed guard leaves the slot alone. Creation code arms it
// before the first step that may fail or throw, and disarms it once the object is complete.
template <class T>
struct SOwnerGuard {
    T** slot = nullptr;
    bool armed = false;

    SOwnerGuard(T** owned, bool arm) : slot(owned), armed(arm) {}
    ~SOwnerGuard();
    SOwnerGuard(const SOwnerGuard&) = delete;
    SOwnerGuard& operator=(const SOwnerGuard&) = delete;
};

template <class T>
void ReleaseOwnerGuard(SOwnerGuard<T>& guard)
{
    if (!guard.armed || !guard.slot)
        return;
    T* object = *guard.slot;
    *guard.slot = nullptr;
    delete object;
}

template <class T>
SOwnerGuard<T>::~SOwnerGuard()
{
    ReleaseOwnerGuard(*this);
}

// Writes value into buffer[0..3], most significant byte first: a colour word 0xAARRGGBB
// becomes its alpha, red, green and blue bytes.
void StoreBigEndian32(uint8_t* buffer, uint32_t value);

// A frame request of the document window's movie and preview code.
struct SFrameRequest {
    int32_t status = 0;
    int32_t index = 0;     // the frame asked for
    int32_t scale = 0;     // 1000 when filled
    int32_t count = 0;     // 1 when filled
    uint8_t flags[3] = {};
};

// Fills the request, in order: 0, the index, 1000, 1, and three flag bytes 0.
void InitFrameRequest(SFrameRequest& request, int32_t index);

// A large array of the renderer whose elements may live in a block allocated apart from it
// (the triangle cache and the light sampling code).
struct SLargeArrayRecord {
    void* elements = nullptr;
    uint8_t usesExternalBlock = 0; // set by the caller after SetExternalBlock
};

// Stores the address of a newly allocated element block; the record does not own it.
void SetExternalBlock(void* data, SLargeArrayRecord& record);

// The arc tangent of y / x in the quadrant of (x, y), taken in double precision and rounded
// to single precision.
float Atan2f(float y, float x);

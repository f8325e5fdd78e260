/*
 * Provides storage of velocity presets as resource entries, replacement of an HDR image's pixels,
 * thread deletion and a key time comparison. WriteVelocityPresets picks the presets to keep and
 * passes each to WriteVelocityPreset, sharing one buffer and one resource reference between them.
 */
#include "quarn/render/RenderUtilities.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/StoredTimeline.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ResourceEntries.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

constexpr uint32_t kVelocityFlagsOffset = 12;
constexpr uint32_t kVelocityIndexOffset = 16;
// Pixels an HDR image may hold: the count must stay below 2^30.
constexpr uint64_t kHdriPixelLimit = uint64_t(1) << 30;

} // namespace

int32_t WriteVelocityPreset(const SVelocityPreset& preset, std::vector<uint8_t>& block, C3dEntityStore& store,
                            CResRef& ref, int32_t index)
{
    if (!preset.curve)
        return kErrInvalidParameter;
    // The size is computed in 64 bits so that it cannot wrap before the test against the 32-bit
    // size the store takes.
    const uint64_t size =
        kEaseBlockHeaderSize + uint64_t(preset.curve->PointCount()) * kEasePointRecordSize;
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    try {
        // Zero-filled: the unused header words and point tails are written as zeros.
        block.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // The ease block goes in first, so the flags and index stand whatever it puts at their
    // offsets.
    stored_timeline::PutEaseBlock(block.data(), *preset.curve);
    stored_timeline::Put(block.data() + kVelocityFlagsOffset, preset.flags);
    stored_timeline::Put(block.data() + kVelocityIndexOffset, index);
    return StoreResourceEntry(store, block.data(), uint32_t(size), ref);
}

int32_t WriteVelocityPresets(const std::vector<SVelocityPreset>& table, C3dEntityStore& store)
{
    CResRef ref(kVelocityPresetType, 0);
    std::vector<uint8_t> block;
    for (size_t i = 0; i < table.size(); ++i) {
        const SVelocityPreset& preset = table[i];
        if (!preset.curve || !(preset.flags & SVelocityPreset::kKeep) || (preset.flags & SVelocityPreset::kNeverWrite))
            continue;
        // The table position is both the entry's identity and its stored index, so skipped presets
        // leave gaps: with preset 1 skipped, a table of four writes 0, 2 and 3. The first error
        // ends the loop, and entries already stored are not taken back here.
        ref.SetIdentity(int32_t(i));
        if (const int32_t err = WriteVelocityPreset(preset, block, store, ref, int32_t(i)))
            return err;
    }
    return kNoErr;
}

void DeleteThread(CFcThread* thread)
{
    // Null is allowed, as delete does nothing with it.
    delete thread;
}

int32_t SetHdriPixels(C3dHDRImage& image, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                      const uint8_t* exponent, int32_t width, int32_t height)
{
    // A negative side is turned into the limit itself and so fails like an oversized image. 32768
    // by 32768 is exactly 2^30 and is refused; 32768 by 32767 passes.
    const uint64_t count = width < 0 || height < 0 ? kHdriPixelLimit : uint64_t(width) * uint64_t(height);
    std::shared_ptr<C3dHDRImage::CPixels> pixels;
    if (count < kHdriPixelLimit) {
        try {
            pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(count));
        } catch (const std::bad_alloc&) {
            pixels.reset();
        }
    }
    if (!pixels) {
        // Failure also drops the image's previous pixels, so its size and array still agree.
        image.pixels.reset();
        image.width = image.height = 0;
        return kErrOutOfMemory;
    }
    // If any plane is missing, nothing is copied, but the new array and size are still set.
    if (red && green && blue && exponent) {
        C3dHDRIColor* out = pixels->data();
        for (uint64_t i = 0; i < count; ++i)
            out[i] = C3dHDRIColor{red[i], green[i], blue[i], exponent[i]};
    }
    // The old array goes when its last holder lets go of it.
    image.pixels = std::move(pixels);
    image.width = width;
    image.height = height;
    return kNoErr;
}

int CompareKeyTimes(const void* a, const void* b)
{
    const double ta = static_cast<const w3dCKeyframeBase*>(a)->time;
    const double tb = static_cast<const w3dCKeyframeBase*>(b)->time;
    // Compared rather than subtracted: a difference of 0.25 converted to int would be 0 and make
    // two distinct times look equal.
    if (ta < tb)
        return -1;
    return ta > tb ? 1 : 0;
}

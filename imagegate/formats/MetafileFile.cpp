/*
 * Plays a metafile picture into one 32-bit bitmap and serves rows from it. Parse asks OpenPicture
 * for the natural and the fitted rectangle, fixes the output size and, for a full read, renders at
 * once. ReadScanLines and ReadInScaledImage both go through CopyRows, which renders on demand, so
 * they share bitmap_, drawn_ and renderResult_. Parse must succeed before rows are read in strips;
 * the scaled read neither uses nor moves the strip position nextScanLine_.
 */
#include "imagegate/formats/MetafileFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/util/MemoryRoutines.h"
#include "fulcrum/core/SpoolMem.h"
#include "platform/ImagingComponents.h"

CImWMFFile::CImWMFFile(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize) : CImFile(spec, rowsPerStrip)
{
    fileType_ = kMetafileFileType;
    // A negative strip size or a failed open leaves valid_ unset, and Parse answers that with
    // kErrUnexpectedStatus.
    if (rowsPerStrip >= 0 && Open(kPermRead) == kNoErr) {
        valid_ = 1;
        largestSize_ = largestSize;
    }
}

CImWMFFile::~CImWMFFile() = default;

CImFile* NewEmfReader(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize)
{
    return new (std::nothrow) CImWMFFile(spec, rowsPerStrip, largestSize);
}

int32_t CImWMFFile::OpenPicture(const CiRect& bound, CiRect& native, CiRect& target, float& hdpi, float& vdpi,
                                int32_t& depth)
{
    // CiRect takes top, left, bottom, right: this one is 640 wide and 480 high.
    native = CiRect(0, 0, 480, 640);
    CiRect box = bound;
    int32_t result = kErrGeneric;
    platform::SMetafileFrame frame;
    if (platform::ReadEnhancedMetafileFrame(spec_.Path(), frame)) {
        enhanced_ = true;
        // The frame in hundredths of a millimetre, to the nearest point.
        const int64_t right = (int64_t(frame.right) - frame.left) * 72 + 1270;
        // An inch is 2540 units, so adding 1270 before the division rounds to nearest: a frame
        // 29700 high gives 2139670 / 2540 = 842 points, where plain truncation would give 841. The
        // 64-bit difference cannot overflow on extreme frame edges.
        const int64_t bottom = (int64_t(frame.bottom) - frame.top) * 72 + 1270;
        native = CiRect(0, 0, int32_t(std::clamp<int64_t>(bottom / 2540, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(right / 2540, INT32_MIN, INT32_MAX)));
        if ((native.Width() > 640 || native.Height() > 480) && box.Width() <= 0 && box.Height() <= 0)
            box = CiRect(0, 0, 480, 640);
        result = kNoErr;
    } else {
        // The older format is converted into an enhanced picture by the system's player; the
        // natural rectangle stays 640 x 480.
        CSpoolMem* block = nullptr;
        int64_t size = 0;
        if (const int32_t err = ReadFileIntoBlock(spec_, block, size))
            return err;
        const char* data = SpoolMemData(block);
        if (!data) {
            DeleteSpoolMem(block);
            return kErrOutOfMemory;
        }
        try {
            converted_.assign(data, data + size);
        } catch (const std::bad_alloc&) {
            ReleaseSpoolMem(block, false);
            DeleteSpoolMem(block);
            return kErrOutOfMemory;
        }
        ReleaseSpoolMem(block, false);
        DeleteSpoolMem(block);
        // Only the player can tell a picture of the older format from other bytes: without one
        // no picture exists.
        result = kErrGeneric;
    }
    target = native;
    // One positive side is enough to ask for a fit. The target keeps the box's top left corner and
    // takes only its size from FitSize.
    if (box.Width() > 0 || box.Height() > 0) {
        int32_t w = 0, h = 0;
        FitSize(native.Width(), native.Height(), box.Width(), box.Height(), w, h);
        target = CiRect(box.top, box.left, box.top + h, box.left + w);
    }
    hdpi = vdpi = 72.0f;
    depth = 24;
    return result;
}

int32_t CImWMFFile::Parse(uint8_t infoOnly)
{
    if (!valid_ || !IsOpen() || parsed_)
        return kErrUnexpectedStatus;
    infoOnly_ = infoOnly;
    // Only strip sizes 0 and 1 pass the largest size on. Larger strips pass an empty bound, which
    // leaves just OpenPicture's own 640 x 480 limit.
    const CiRect bound = rowsPerStrip_ < 2 ? CiRect(0, 0, largestSize_, largestSize_) : CiRect();
    CiRect native, target;
    int32_t depth = 0;
    if (OpenPicture(bound, native, target, hdpi_, vdpi_, depth) != kNoErr)
        return kErrGeneric;
    nativeWidth_ = native.Width(), nativeHeight_ = native.Height();
    width_ = target.Width(), height_ = target.Height();
    sourceBitDepth_ = depth;
    // A strip size of 0 means the whole picture in one strip, so it can be settled only once the
    // fitted height is known.
    if (rowsPerStrip_ == 0)
        rowsPerStrip_ = height_;
    if (width_ <= 0 || height_ <= 0)
        return kErrInvalidFormat;
    parsed_ = 1;
    // The result is dropped on purpose of the contract: the size is valid even if playing fails.
    // CopyRows tries again and reports the player's code.
    if (!infoOnly)
        RenderToBitmap();
    return kNoErr;
}

int32_t CImWMFFile::RenderToBitmap()
{
    if (drawn_)
        return kNoErr;
    try {
        bitmap_.assign(size_t(width_) * size_t(height_) * 4, 0);
    } catch (const std::bad_alloc&) {
        return renderResult_ = kErrGeneric;
    }
    // The window background (white) shows where the picture draws nothing.
    std::fill(bitmap_.begin(), bitmap_.end(), uint8_t(0xFF));
    const uint8_t* older = converted_.empty() ? nullptr : converted_.data();
    renderResult_ = platform::PlayMetafile(enhanced_ ? spec_.Path() : nullptr, older, uint32_t(converted_.size()),
                                           width_, height_, bitmap_.data(), width_ * 4);
    if (renderResult_ != kNoErr) {
        // A failed play gives the memory back and leaves drawn_ at 0, so the next CopyRows plays
        // the picture again.
        bitmap_.clear();
        bitmap_.shrink_to_fit();
        return renderResult_;
    }
    drawn_ = 1;
    return kNoErr;
}

int32_t CImWMFFile::CopyRows(uint8_t* destination, int32_t rowBytes, int32_t first, int32_t count)
{
    if (!drawn_ && RenderToBitmap() != kNoErr)
        return renderResult_;
    // Rows outside the bitmap are refused here because memcpy below has no check of its own. The
    // callers check that rowBytes holds a full line.
    if (first < 0 || count <= 0 || first + count > height_)
        return renderResult_ != kNoErr ? renderResult_ : kErrGeneric;
    const size_t line = size_t(width_) * 4;
    for (int32_t y = 0; y < count; ++y)
        std::memcpy(destination + size_t(y) * size_t(rowBytes), bitmap_.data() + size_t(first + y) * line, line);
    return kNoErr;
}

int32_t CImWMFFile::ReadScanLines(void* destination, int32_t rowBytes)
{
    if (infoOnly_ || !valid_ || !parsed_ || nextScanLine_ >= height_ || !destination ||
        int64_t(rowBytes) < int64_t(width_) * 4)
        return kErrUnexpectedStatus;
    // The last strip may be short: with 480 rows, strips of 100 and 400 already read, 80 are
    // copied. The position advances only after a successful copy.
    const int32_t count = std::min(rowsPerStrip_, height_ - nextScanLine_);
    if (const int32_t err = CopyRows(static_cast<uint8_t*>(destination), rowBytes, nextScanLine_, count))
        return err;
    nextScanLine_ += count;
    return kNoErr;
}

int32_t CImWMFFile::SkipScanLines(int32_t count)
{
    if (infoOnly_ || !valid_ || !parsed_ || nextScanLine_ >= height_)
        return kErrUnexpectedStatus;
    if (count <= 0)
        return kNoErr;
    // From row 470 of 480, skipping 20 stops at 480, and the next read answers
    // kErrUnexpectedStatus.
    nextScanLine_ = std::min(nextScanLine_ + count, height_);
    return kNoErr;
}

int32_t CImWMFFile::ReadInScaledImage(char* destination, int32_t rowBytes, int32_t, int32_t height)
{
    if (!destination)
        return kErrOutOfMemory;
    if (int64_t(rowBytes) < int64_t(width_) * 4)
        return kErrUnexpectedStatus;
    // The width argument is ignored because Parse has already fitted the picture. Copying starts
    // at row 0 each time, and rows beyond height_ are left untouched in the destination.
    return CopyRows(reinterpret_cast<uint8_t*>(destination), rowBytes, 0, std::min(height, height_));
}

int32_t RegisterEmfReader(sImageFormatEntry& entry)
{
    entry.types[0] = kMetafileFileType;
    ExtensionToCode(".emf", entry.extensions[0]);
    ReadLibraryText(entry.description, 129, 0, sizeof entry.description, nullptr);
    entry.readerPresent = 1;
    entry.reader = &NewEmfReader;
    return kNoErr;
}

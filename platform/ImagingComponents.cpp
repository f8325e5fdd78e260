/*
 * Gives fixed "absent" answers for the optional imaging components, with two exceptions that
 * callers can plug in: a picture file reader and a scanner manager entry. Each is a pointer that a
 * setter stores and later calls look up, so it must be supplied before the calls that need it.
 * Reading a metafile's frame works without either, directly from the file's header.
 */
#include "platform/ImagingComponents.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// The media layer's "not installed" result.
constexpr int32_t kMediaNotInstalled = -2093;

std::atomic<ScannerManagerEntry> gSuppliedScannerManager{nullptr};
std::atomic<const SPictureFileReader*> gPictureFileReader{nullptr};

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t ImagingLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int32_t StartMediaLayer(int32_t)
{
    return kMediaNotInstalled;
}

bool NextGraphicsImporter(uint32_t&, uint32_t&)
{
    return false;
}

int32_t DescribeMediaPicture(const char* path, bool pictureFile, SMediaPictureInfo& info)
{
    // Loaded once into a local, so withdrawing the reader meanwhile cannot turn it null between
    // the test and the call.
    const SPictureFileReader* reader = gPictureFileReader.load();
    if (pictureFile && reader && path)
        return reader->describe(path, info);
    return kMediaNotInstalled;
}

int32_t DrawMediaPicture(const char* path, bool pictureFile, int32_t width, int32_t height, uint8_t* pixels,
                         int32_t rowBytes, MediaProgressProc, void*)
{
    const SPictureFileReader* reader = gPictureFileReader.load();
    // The progress procedure is never called on this path, so a draw cannot be cancelled through
    // it.
    if (pictureFile && reader && path && pixels)
        return reader->draw(path, width, height, pixels, rowBytes);
    return kMediaNotInstalled;
}

void SetPictureFileReader(const SPictureFileReader* reader)
{
    gPictureFileReader.store(reader);
}

bool PictureFilesReadable()
{
    return gPictureFileReader.load() != nullptr;
}

bool ReadEnhancedMetafileFrame(const char* path, SMetafileFrame& frame)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    // The header record: type 1, size, bounds (16 bytes), frame (16 bytes), signature " EMF".
    uint8_t header[44];
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    // Closed before the checks so that each way out releases the file. A file shorter than 44
    // bytes is refused, and frame is written only on success.
    std::fclose(file);
    if (!read || ImagingLittle32(header) != 1 || ImagingLittle32(header + 40) != 0x464D4520u)
        return false;
    // The frame starts at 4 + 4 + 16 = 24. The casts restore the sign, so bytes FF FF FF FF give
    // -1.
    frame.left = int32_t(ImagingLittle32(header + 24));
    frame.top = int32_t(ImagingLittle32(header + 28));
    frame.right = int32_t(ImagingLittle32(header + 32));
    frame.bottom = int32_t(ImagingLittle32(header + 36));
    return true;
}

int32_t PlayMetafile(const char*, const uint8_t*, uint32_t, int32_t, int32_t, uint8_t*, int32_t)
{
    return 1;
}

void* LoadPresentationViewer(const char*)
{
    return nullptr;
}

const char* ScannerManagerFolder()
{
    return "/usr/lib/";
}

ScannerManagerEntry LoadScannerManager(const char*, void*& module)
{
    // No manager library of this system speaks the records the library sends: only a supplied
    // entry answers.
    module = nullptr;
    // The module stays null even when an entry is returned, so callers must judge success by the
    // entry.
    return gSuppliedScannerManager.load();
}

void FreeScannerManager(void*) {}

void SetScannerManager(ScannerManagerEntry entry)
{
    gSuppliedScannerManager.store(entry);
}

} // namespace platform

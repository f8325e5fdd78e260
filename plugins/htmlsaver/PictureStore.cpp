/*
 * Keeps pictures in one store file, each under a title. The file begins with a two-byte entry
 * count; an entry is a four-byte length, a 60-byte name and the picture's bytes, with numbers
 * stored high byte first. PackPicture appends an entry, and ExtractPicture walks the entries from
 * the front and copies out the first one whose name matches, so of two entries with the same name
 * the older is found.
 */
#include "plugins/htmlsaver/PictureStore.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kPictureStoreBlock = 8192;

struct PictureStoreFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using PictureStoreFile = std::unique_ptr<std::FILE, PictureStoreFileCloser>;

bool PictureStoreReadU32(std::FILE* f, uint32_t& value)
{
    unsigned char b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

bool PictureStoreReadCount(std::FILE* f, uint32_t& count)
{
    unsigned char b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    count = uint32_t(b[0]) << 8 | b[1];
    return true;
}

// A count of 258 is written as the bytes 1 and 2. The seek moves the file position to the front,
// so a caller that appends must seek to the end again.
bool PictureStoreWriteCount(std::FILE* f, uint32_t count)
{
    const unsigned char b[2] = {static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
    return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(b, 1, 2, f) == 2;
}

// The stored form of a title: cut to 58 characters, the rest of the 60 bytes zero.
void PictureStoreName(const char* title, char (&name)[kPictureStoreNameBytes])
{
    // For a longer title strncpy fills 58 bytes and adds no terminator; the zeroed field supplies
    // it.
    std::memset(name, 0, sizeof name);
    std::strncpy(name, title ? title : "", kPictureStoreTitleLength);
}

bool PictureStoreCopy(std::FILE* from, std::FILE* to, uint64_t length, unsigned char* block)
{
    while (length > 0) {
        // A length of 20000 is copied as 8192, 8192 and 3616 bytes; a short read or write fails
        // the copy.
        const size_t chunk = length < kPictureStoreBlock ? size_t(length) : kPictureStoreBlock;
        if (std::fread(block, 1, chunk, from) != chunk || std::fwrite(block, 1, chunk, to) != chunk)
            return false;
        length -= chunk;
    }
    return true;
}

long PictureStoreFileSize(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(f);
    // The file is left at its start, ready for reading; a failed ftell passes its -1 on.
    return std::fseek(f, 0, SEEK_SET) == 0 ? size : -1;
}

} // namespace

bool PackPicture(const char* storePath, const char* sourcePath, const char* title)
{
    if (!storePath || !sourcePath)
        return false;
    PictureStoreFile source(std::fopen(sourcePath, "rb"));
    if (!source)
        return false;
    const long sourceSize = PictureStoreFileSize(source.get());
    // The length field of an entry has four bytes, so a larger file cannot be stored.
    if (sourceSize < 0 || uint64_t(sourceSize) > 0xffffffffu)
        return false;

    PictureStoreFile store(std::fopen(storePath, "r+b"));
    uint32_t count = 0;
    if (store) {
        if (!PictureStoreReadCount(store.get(), count) || count >= kPictureStoreMaxEntries)
            return false;
    } else {
        store.reset(std::fopen(storePath, "w+b"));
        if (!store || !PictureStoreWriteCount(store.get(), 0))
            return false;
    }
    // C requires a seek between reading and writing on an update stream, and the new entry belongs
    // at the end.
    if (std::fseek(store.get(), 0, SEEK_END) != 0)
        return false;

    auto block = std::make_unique<unsigned char[]>(kPictureStoreBlock);
    const auto length = uint32_t(sourceSize);
    const unsigned char header[4] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    char name[kPictureStoreNameBytes];
    PictureStoreName(title, name);
    if (std::fwrite(header, 1, 4, store.get()) != 4 || std::fwrite(name, 1, sizeof name, store.get()) != sizeof name ||
        !PictureStoreCopy(source.get(), store.get(), length, block.get()) || std::fflush(store.get()) != 0)
        return false;
    // The count is raised only once the entry has been flushed, so an entry whose writing failed
    // is not counted.
    if (!PictureStoreWriteCount(store.get(), count + 1))
        return false;
    // Closed by hand because the deleter ignores what fclose returns, and a write error may show
    // only then.
    return std::fclose(store.release()) == 0;
}

bool ExtractPicture(const char* storePath, const char* title, const char* targetPath)
{
    if (!storePath || !targetPath)
        return false;
    PictureStoreFile store(std::fopen(storePath, "rb"));
    if (!store)
        return false;
    const long storeSize = PictureStoreFileSize(store.get());
    uint32_t count = 0;
    if (storeSize < 0 || !PictureStoreReadCount(store.get(), count))
        return false;
    char wanted[kPictureStoreNameBytes];
    PictureStoreName(title, wanted);

    // The offset just past the two count bytes; the first entry's picture bytes begin at 2 + 4 +
    // 60 = 66.
    uint64_t position = 2;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        char name[kPictureStoreNameBytes];
        if (!PictureStoreReadU32(store.get(), length) || std::fread(name, 1, sizeof name, store.get()) != sizeof name)
            return false;
        // The entry's length and name were read in full, so position stays within storeSize and
        // the subtraction below cannot wrap.
        position += 4 + sizeof name;
        // A length beyond the end of the file marks a damaged store.
        if (length > uint64_t(storeSize) - position)
            return false;
        name[kPictureStoreNameBytes - 1] = 0;
        if (std::strcmp(name, wanted) != 0) {
            position += length;
            if (std::fseek(store.get(), long(position), SEEK_SET) != 0)
                return false;
            continue;
        }
        // Removing also fails when there is no target yet, so only a file that can still be opened
        // counts as being in the way.
        if (std::remove(targetPath) != 0) {
            PictureStoreFile existing(std::fopen(targetPath, "rb"));
            if (existing)
                return false;
        }
        PictureStoreFile target(std::fopen(targetPath, "wb"));
        if (!target)
            return false;
        auto block = std::make_unique<unsigned char[]>(kPictureStoreBlock);
        if (!PictureStoreCopy(store.get(), target.get(), length, block.get()))
            return false;
        return std::fclose(target.release()) == 0;
    }
    return false;
}

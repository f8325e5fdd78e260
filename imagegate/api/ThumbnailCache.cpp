/*
 * Keeps small versions of pictures on disk in pairs of files, one pair per image folder: an .rcs
 * index with a header and fixed-size records, and a .pxl file with the raw pixel rows. A load
 * finds the index for the image's folder, looks the file name up in its records and reads the
 * block at the recorded offset; on a miss it can scale the picture and store the result. A store
 * first trims the cache folder, then appends pixels, writes the record and writes the header last.
 * Trimming and pruning clear records in memory, close the gaps in both files and rewrite the
 * index. Two globals, the remembered cache and the running byte total, span calls, so code that
 * changes the files must also forget the one and correct the other.
 */
#include "imagegate/api/ThumbnailCache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImLink.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/util/FileOps.h"
#include "imagegate/util/MemoryRoutines.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/Paths.h"
#include "imagegate/util/TextRoutines.h"

namespace {

constexpr int32_t kThumbMaxSide = 4096;    // no thumbnail is larger: a bigger record is damaged
// Differences of up to 4 pixels still count as the size asked for.
constexpr int32_t kThumbSizeSlack = 5;
constexpr int32_t kThumbNotFoundStatus = 3;
constexpr int32_t kThumbEmptyImage = 15;
constexpr uint32_t kThumbIndexType = 0x5A4F4252; // 'ZOBR'
constexpr uint32_t kThumbPixelType = 0x5A4F4250; // 'ZOBP'

// The cache last opened: its header with the records, and its index file.
struct SThumbRemembered {
    sThumbnailCacheHeader header;
    CFileSp index;
    // 1 means the remembered cache must not be used for a lookup. The folder walk in
    // FindCacheForImage stores its position here on a hit, and a store puts it back to 1.
    int32_t searchPosition = 1;
};
SThumbRemembered gThumbRemembered;

// The total is kept up to date by adding and subtracting, and replaced from time to time by a real
// count.
struct SThumbSize {
    int64_t total = -1; // bytes of the cache folder's files; -1 unknown
    // How many updates may still go by on arithmetic alone. ThumbRecount sets it to 1, so the
    // first UpdateCacheSize only adds and a second one walks the folder again.
    int32_t recount = 0;
};
SThumbSize gThumbSize;

void ThumbPut32(uint8_t* p, uint32_t v)
{
    // Lowest byte first whatever the host's byte order, so the files read the same everywhere:
    // 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t ThumbGet32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; otherwise a top byte of 0x80 or more
    // would be shifted into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The library's own image folders, base-relative, count as never changed.
bool ThumbIsOwnImageFolder(const char* folder)
{
    static const char* const kOwn[] = {"\\images", "\\zolkos\\data\\Backgrnd", "\\zolkos\\data\\Edges",
                                       "\\zolkos\\data\\Objects"};
    // Slashes are unified and one trailing separator is dropped, so "/images/" matches "\images".
    // A lone separator is kept, as removing it would leave an empty text.
    std::string text(folder);
    std::replace(text.begin(), text.end(), '/', '\\');
    if (text.size() > 1 && text.back() == '\\')
        text.pop_back();
    for (const char* own : kOwn)
        if (SamePathNoCase(text.c_str(), own))
            return true;
    return false;
}

void PixelFileSpecOf(const CFileSp& spec, CFileSp& out)
{
    out = spec;
    SetSpecExtension(out, ".pxl");
}

void IndexFileSpecOf(const CFileSp& spec, CFileSp& out)
{
    out = spec;
    SetSpecExtension(out, ".rcs");
}

// The header of an index file: true when the file spec is one and 800 bytes could be read.
bool ReadCacheHeader(const CFileSp& index, sThumbnailCacheHeader& header, bool& folderExists)
{
    // Set before the first return, so a caller that gets false also reads false here. A true
    // result says only that the header was read; whether the image folder is still there is
    // reported apart.
    folderExists = false;
    if (!IsIndexFile(index))
        return false;
    int64_t size = 0;
    if (FileSize(index, size) != kNoErr || size < int64_t(sThumbnailCacheHeader::kSize))
        return false;
    // One byte of room more than is asked for, because FileReadHead can write a byte past the
    // requested length.
    uint8_t bytes[sThumbnailCacheHeader::kSize + 1];
    int64_t count = 0;
    if (FileReadHead(index, bytes, 0, sThumbnailCacheHeader::kSize, count) != kNoErr)
        return false;
    DecodeThumbnailHeader(bytes, header);
    CFileSp folder;
    FolderOfInto(header.spec, folder);
    folderExists = IsFolder(folder);
    return true;
}

// Loads the whole index file, header bytes included, so slot n starts at the header size plus n
// record sizes. Decoding a header clears the records, so this has to come after ReadCacheHeader,
// never before it.
bool ThumbLoadRecords(sThumbnailCacheHeader& header, const CFileSp& index)
{
    header.records.clear();
    header.loaded = false;
    int64_t size = 0;
    // Files shorter than a header or above 2^31 bytes are refused before memory is asked for.
    if (FileSize(index, size) != kNoErr || size < int64_t(sThumbnailCacheHeader::kSize) || size > (int64_t(1) << 31))
        return false;
    try {
        // The spare byte takes what FileReadHead may write beyond the end; it is cut off again
        // once the read has succeeded, so that it does not count as record data.
        header.records.resize(size_t(size) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t count = 0;
    if (FileReadHead(index, header.records.data(), 0, uint64_t(size), count) != kNoErr) {
        header.records.clear();
        return false;
    }
    header.records.resize(size_t(size));
    header.loaded = true;
    return true;
}

// The slots the loaded records hold: the header's count, cut to the file.
int32_t ThumbLoadedSlots(const sThumbnailCacheHeader& header)
{
    if (!header.loaded || header.records.size() < sThumbnailCacheHeader::kSize)
        return 0;
    // Only whole records count. If a record takes 200 bytes, a file of 2100 bytes has room for
    // (2100 - 800) / 200 = 6, so a header that claims 10 slots yields 6. A negative count becomes
    // 0.
    const int64_t room = int64_t(header.records.size() - sThumbnailCacheHeader::kSize) / sThumbnailRecord::kSize;
    return int32_t(std::clamp<int64_t>(header.slots, 0, room));
}

bool ThumbRecordAt(const sThumbnailCacheHeader& header, int32_t slot, sThumbnailRecord& record)
{
    // The one bounds check for reading slots: it also fails when no records are loaded, and the
    // record is then left untouched.
    if (slot < 0 || slot >= ThumbLoadedSlots(header))
        return false;
    DecodeThumbnailRecord(header.records.data() + sThumbnailCacheHeader::kSize + size_t(slot) * sThumbnailRecord::kSize,
                          record);
    return true;
}

// 0 with the first slot in use of that name (any case); 1 for none.
int32_t FindRecordByName(const sThumbnailCacheHeader& header, const char* name, int32_t& slot,
                              sThumbnailRecord& record)
{
    // On a miss the record holds whichever slot was decoded last, so callers may use it only after
    // a 0.
    for (int32_t i = 0; i < ThumbLoadedSlots(header); ++i)
        if (ThumbRecordAt(header, i, record) && record.used && SamePathNoCase(record.name, name)) {
            slot = i;
            return 0;
        }
    return 1;
}

// Finds the first slot whose record was cleared, so that a store can fill the gap instead of
// lengthening the index.
int32_t FindFreeRecord(const sThumbnailCacheHeader& header, int32_t& slot)
{
    sThumbnailRecord record;
    for (int32_t i = 0; i < ThumbLoadedSlots(header); ++i)
        if (ThumbRecordAt(header, i, record) && !record.used) {
            slot = i;
            return 0;
        }
    return 1;
}

int32_t WriteCacheHeader(const CFileSp& index, sThumbnailCacheHeader& header)
{
    // Each header write renews the stamp, in the caller's copy too. FindOldestCache therefore
    // ranks caches by their last write; reading a thumbnail does not make a cache younger.
    header.stamp = ThumbnailTimeStamp();
    uint8_t bytes[sThumbnailCacheHeader::kSize];
    EncodeThumbnailHeader(header, bytes);
    int64_t position = 0;
    return FileWriteAt(index, 0, kThumbIndexType, bytes, position, sizeof bytes, true);
}

// The folder kept in the header decides, not the index file's name, since folders in different
// places can share a name.
bool ThumbIsCacheOf(const CFileSp& index, const CFileSp& image, sThumbnailCacheHeader& header)
{
    bool folderExists = false;
    return ReadCacheHeader(index, header, folderExists) && SameFolder(header.spec, image);
}

// Tries the remembered cache, then the index named after the image's folder, then each file in the
// cache folder. On success the header comes back with its records loaded.
bool FindCacheForImage(const CFileSp& image, CFileSp& index, sThumbnailCacheHeader& header)
{
    SThumbRemembered& memo = gThumbRemembered;
    if (memo.searchPosition != 1 && memo.index.Path()[0] && SameFolder(memo.header.spec, image) &&
        (memo.header.loaded || ThumbLoadRecords(memo.header, memo.index))) {
        // This copies the loaded records as well, so the caller can change its header without
        // touching the remembered one.
        header = memo.header;
        index = memo.index;
        return true;
    }
    CFileSp folder;
    if (ThumbnailCacheFolder(folder) != kNoErr)
        return false;
    char name[CFileSp::kMaxPath + 1];
    // The likely name is tried first: an image in a folder "Trip" leads to "Trip.rcs". A second
    // folder called "Trip" got a variant name when its cache was made, and only the walk below
    // finds that one.
    ParentFolderName(image, name, sizeof name);
    AppendText(".rcs", name, sizeof name);
    CFileSp candidate;
    CopySpecWithName(name, folder, candidate);
    bool found = ThumbIsCacheOf(candidate, image, header);
    if (!found) {
        FolderIterator it;
        FolderIteratorBegin(it, folder);
        int32_t position = 1;
        while (FolderIteratorNext(it, position, candidate) == kNoErr) {
            if (ThumbIsCacheOf(candidate, image, header)) {
                found = true;
                memo.searchPosition = position;
                break;
            }
        }
        FolderIteratorEnd(it);
        if (!found) {
            memo.searchPosition = 1;
            return false;
        }
    }
    // The old records are let go before the new ones load, so both sets are not held at once. If
    // loading fails, the memo stays without a header to match.
    memo.header = sThumbnailCacheHeader();
    if (!ThumbLoadRecords(header, candidate))
        return false;
    memo.header = header;
    memo.index = candidate;
    index = candidate;
    return true;
}

// Chooses the index file, the pixel file and the slot for one image, and brings the header's
// counts up to date in memory only. StoreThumbnail writes them after the pixels and the record.
int32_t OpenCacheForStore(const CFileSp& image, CFileSp& index, CFileSp& pixels, int32_t& slot,
                               sThumbnailCacheHeader& header)
{
    slot = 0;
    if (FindCacheForImage(image, index, header)) {
        char name[129];
        FileNameOf(image, name, sizeof name);
        sThumbnailRecord record;
        // An image already in the cache keeps its slot and the counts stay as they are. A new name
        // takes a cleared slot if there is one, or else a slot at the end: with 5 slots all in use
        // it gets slot 5 and the count becomes 6.
        if (FindRecordByName(header, name, slot, record) != 0) {
            if (FindFreeRecord(header, slot) != 0)
                slot = header.slots++;
            ++header.inUse;
        }
        // The loaded bytes go out of date with the coming write. Without forgetting the remembered
        // cache, a later lookup could answer from records that lack this thumbnail.
        header.records.clear();
        header.loaded = false;
        ForgetRememberedThumbnailCache();
    } else {
        header = sThumbnailCacheHeader();
        // A folder that cannot be expressed relative to the base is stored by its full path.
        // ThumbIsOwnImageFolder matches only the relative form.
        if (RelativeFolderOf(image, header.folder, sizeof header.folder) != kNoErr)
            FolderOf(image, header.folder, sizeof header.folder);
        header.spec = image;
        header.stamp = ThumbnailTimeStamp();
        header.slots = 1;
        header.inUse = 1;
        CFileSp folder;
        if (const int32_t err = ThumbnailCacheFolder(folder))
            return err;
        char name[CFileSp::kMaxPath + 1];
        ParentFolderName(image, name, sizeof name);
        AppendText(".rcs", name, sizeof name);
        CopySpecWithName(name, folder, index);
        // Another folder's cache may already have this name, so a free one is chosen; writing to
        // the taken name would mix two folders in one index.
        if (const int32_t err = MakeFreeVariantName(index))
            return err;
    }
    gThumbRemembered.searchPosition = 1;
    PixelFileSpecOf(index, pixels);
    return kNoErr;
}

// Reads the record's block into the queue's image of the block's size.
int32_t ReadThumbnailPixels(const sThumbnailRecord& record, const CFileSp& pixels, CImageQ* image)
{
    // Checked before anything is allocated, because the numbers come from disk. The largest block
    // let through is 4096 by 4096, which at 4 bytes a pixel is 67108864 bytes.
    if (record.blockWidth < 1 || record.blockHeight < 1 || record.blockWidth > kThumbMaxSide ||
        record.blockHeight > kThumbMaxSide)
        return 1;
    if (const int32_t err = image->AllocateImage(record.blockWidth, record.blockHeight, 0))
        return err;
    uint8_t* first = nullptr;
    int32_t rowBytes = 0;
    int32_t err = image->RowAddress(0, 0, 0, 0, first, rowBytes);
    // A block of another layout leaves the image as made.
    if (err == kNoErr && rowBytes == record.rowBytes && record.bytesPerPixel == 4 &&
        int64_t(record.size) == int64_t(record.blockHeight) * record.rowBytes) {
        int64_t fileSize = 0;
        if (FileSize(pixels, fileSize) != kNoErr) {
            err = kErrDamagedMedia;
        } else {
            // A block reaching past the file's end fills the rows it has.
            const int64_t available = std::max<int64_t>(0, fileSize - int64_t(record.offset));
            const uint64_t length = uint64_t(std::min<int64_t>(available, record.size));
            int64_t count = 0;
            if (length > 0 && length < record.size) {
                // FileReadHead reads one byte more when asked past the end: a buffer of its own.
                std::vector<uint8_t> part(size_t(length) + 1);
                err = FileReadHead(pixels, part.data(), int64_t(record.offset), length, count);
                if (err == kNoErr)
                    std::memcpy(first, part.data(), size_t(length));
            } else if (length > 0) {
                err = FileReadHead(pixels, first, int64_t(record.offset), length, count);
            }
        }
    }
    // Row access is ended on failures too, and before the image is freed.
    image->EndRowAccess();
    if (err != kNoErr)
        image->Main().FreeImage();
    return err;
}

// Adds up the index and pixel files as they are on disk and so replaces whatever error the running
// total has gathered. If the cache folder cannot be had, the old total stays.
int32_t ThumbRecount()
{
    CFileSp folder;
    if (ThumbnailCacheFolder(folder) != kNoErr)
        return 1;
    int64_t total = 0;
    FolderIterator it;
    FolderIteratorBegin(it, folder);
    int32_t position = 1;
    CFileSp file;
    while (FolderIteratorNext(it, position, file) == kNoErr) {
        int64_t size = 0;
        if (IsCacheFile(file) && FileSize(file, size) == kNoErr)
            total += size;
    }
    FolderIteratorEnd(it);
    gThumbSize.total = total;
    gThumbSize.recount = 1;
    return 0;
}

// Takes the bytes a store believes it added. That is an estimate, as a replaced record is counted
// again although the index did not grow; the next recount settles it.
void UpdateCacheSize(int64_t bytes)
{
    if (gThumbSize.total >= 0) {
        gThumbSize.total += bytes;
        // The counter is lowered even when the test fails; ThumbRecount below sets it to 1 again.
        if (gThumbSize.recount-- > 0)
            return;
    }
    ThumbRecount();
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------

void EncodeThumbnailHeader(const sThumbnailCacheHeader& h, uint8_t* out)
{
    // The zero fill supplies the terminators: strncpy copies at most 511 and 259 bytes, one less
    // than would fill the fields read back, and the unused bytes are written as zeros.
    std::memset(out, 0, sThumbnailCacheHeader::kSize);
    std::strncpy(reinterpret_cast<char*>(out), h.folder, 511);
    std::strncpy(reinterpret_cast<char*>(out + 520), h.spec.Path(), 259);
    ThumbPut32(out + 780, h.stamp);
    ThumbPut32(out + 784, uint32_t(h.slots));
    ThumbPut32(out + 788, uint32_t(h.inUse));
}

void DecodeThumbnailHeader(const uint8_t* in, sThumbnailCacheHeader& h)
{
    std::memcpy(h.folder, in, 511);
    // The file may hold text without an end, so both strings are terminated here before they are
    // used.
    h.folder[511] = '\0';
    char path[260];
    std::memcpy(path, in + 520, 259);
    path[259] = '\0';
    h.spec = CFileSp(path);
    h.stamp = ThumbGet32(in + 780);
    h.slots = int32_t(ThumbGet32(in + 784));
    h.inUse = int32_t(ThumbGet32(in + 788));
    // A decoded header starts without records, even if the same object had some loaded for another
    // index.
    h.records.clear();
    h.loaded = false;
}

void EncodeThumbnailRecord(const sThumbnailRecord& r, uint8_t* out)
{
    std::memset(out, 0, sThumbnailRecord::kSize);
    out[0] = r.used;
    out[1] = r.used2;
    ThumbPut32(out + 4, r.stamp);
    std::strncpy(reinterpret_cast<char*>(out + 8), r.name, 127);
    // The order is the file format: word i is stored at 136 + 4 * i, so the pixel offset, word 14,
    // lies at byte 192. The zeros at 2 and 6 keep their places and are skipped when decoding,
    // which must use the same positions.
    const uint32_t words[] = {r.created, r.modified, 0, r.fileType, r.creator, r.fileSize, 0,
                              uint32_t(r.width), uint32_t(r.height), uint32_t(r.bitsPerPixel),
                              uint32_t(r.blockWidth), uint32_t(r.blockHeight), uint32_t(r.bytesPerPixel),
                              uint32_t(r.rowBytes), r.offset, r.size};
    for (size_t i = 0; i < std::size(words); ++i)
        ThumbPut32(out + 136 + 4 * i, words[i]);
}

void DecodeThumbnailRecord(const uint8_t* in, sThumbnailRecord& r)
{
    r.used = in[0];
    r.used2 = in[1];
    r.stamp = ThumbGet32(in + 4);
    std::memcpy(r.name, in + 8, 127);
    r.name[127] = '\0';
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = ThumbGet32(in + 136 + 4 * i);
    r.created = w[0];
    r.modified = w[1];
    r.fileType = w[3];
    r.creator = w[4];
    r.fileSize = w[5];
    r.width = int32_t(w[7]);
    r.height = int32_t(w[8]);
    r.bitsPerPixel = int32_t(w[9]);
    r.blockWidth = int32_t(w[10]);
    r.blockHeight = int32_t(w[11]);
    r.bytesPerPixel = int32_t(w[12]);
    r.rowBytes = int32_t(w[13]);
    r.offset = w[14];
    r.size = w[15];
}

uint32_t ThumbnailTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Years count as 360 days of 86400 seconds and months as 30, so this is no calendar time and
    // should be compared only with stamps made here. The sum wraps in 32 bits: year 2000 alone
    // gives 62208000000, far above 4294967295. Unsigned arithmetic makes that wrap well defined.
    return uint32_t(utc.tm_year + 1900) * 31104000u + uint32_t(utc.tm_mon + 1) * 2592000u +
           uint32_t(utc.tm_mday) * 86400u + uint32_t(utc.tm_hour) * 3600u + uint32_t(utc.tm_min) * 60u +
           uint32_t(utc.tm_sec);
}

namespace {
CFileSp gThumbCacheFolder;
bool gThumbCacheResolved = false;
} // namespace

int32_t ThumbnailCacheFolder(CFileSp& out)
{
    // The name is worked out once and kept, or comes from SetThumbnailCacheFolder.
    if (!gThumbCacheResolved) {
        char library[64], cache[64];
        LibraryFolderName(library, sizeof library);
        ReadLibraryText(cache, 151, 5, sizeof cache, "Thumbnails");
        BaseSubfolderSpec(library, cache, gThumbCacheFolder);
        gThumbCacheResolved = true;
    }
    std::error_code ignored;
    // Runs on each call, so a folder deleted meanwhile is made again. The error code is ignored
    // because the IsFolder test that follows settles whether the folder can be used.
    std::filesystem::create_directories(gThumbCacheFolder.Path(), ignored);
    if (!IsFolder(gThumbCacheFolder))
        return kErrDamagedMedia;
    out = gThumbCacheFolder;
    return kNoErr;
}

void SetThumbnailCacheFolder(const CFileSp& folder)
{
    gThumbCacheFolder = folder;
    gThumbCacheResolved = true;
    // The remembered index and the byte total describe the previous folder. Left in place, lookups
    // could still answer from it and trimming would work with the wrong size.
    ForgetRememberedThumbnailCache();
    gThumbSize = SThumbSize();
}

bool IsIndexFile(const CFileSp& spec)
{
    return HasExtension(spec, ".rcs");
}

bool IsPixelFile(const CFileSp& spec)
{
    return HasExtension(spec, ".pxl");
}

bool IsCacheFile(const CFileSp& spec) { return IsIndexFile(spec) || IsPixelFile(spec); }

bool IsCacheFileName(const char* path)
{
    const size_t n = path ? std::strlen(path) : 0;
    // The length test keeps the pointer from stepping in front of a short path; a null path counts
    // as length 0 and matches neither ending.
    const auto endsWith = [&](const char* ending) { return n >= 4 && SamePathNoCase(path + n - 4, ending); };
    return endsWith(".rcs") || endsWith(".pxl");
}

void ForgetRememberedThumbnailCache()
{
    gThumbRemembered = SThumbRemembered();
}

// ---- Lookups and stores ---------------------------------------------------------------------------

int32_t ReadCachedThumbnail(const CFileSp& spec, int32_t size, CImageQ* image, uint8_t needOnline,
                            uint8_t needUnchanged, uint8_t needSize, int32_t& onlineStatus, uint8_t& unchanged,
                            uint8_t& sizeFits)
{
    CFileSp index;
    sThumbnailCacheHeader header;
    // Without a cache for the folder the three result values stay as the caller set them; they are
    // filled in only once an index has been found.
    if (!image || !FindCacheForImage(spec, index, header))
        return 1;
    char name[129];
    FileNameOf(spec, name, sizeof name);
    int32_t slot = 0;
    sThumbnailRecord record;
    if (FindRecordByName(header, name, slot, record) != 0) {
        onlineStatus = kThumbNotFoundStatus;
        unchanged = sizeFits = 0;
        return 1;
    }
    onlineStatus = DetermineOnlineStatus(spec);
    uint32_t modified = 0;
    // A modification date that cannot be read counts as unchanged, so an image that is out of
    // reach can still show its thumbnail.
    unchanged = FileModDosDate(spec, modified) != kNoErr || modified == record.modified ? 1 : 0;
    // One side within the slack is enough, since a scaled picture keeps its shape: for size 128 a
    // block of 128 by 96 fits by its width. A block of 123 by 92 does not, as 5 is already too far
    // off.
    sizeFits = std::abs(record.blockWidth - size) < kThumbSizeSlack || std::abs(record.blockHeight - size) < kThumbSizeSlack
                   ? 1
                   : 0;
    if (!unchanged && ThumbIsOwnImageFolder(header.folder))
        unchanged = 1;
    CFileSp pixels;
    PixelFileSpecOf(index, pixels);
    // The results are set before this test, so a caller that is refused can still see which
    // condition failed.
    if ((needOnline && onlineStatus != 0) || (needUnchanged && !unchanged) || (needSize && !sizeFits))
        return 1;
    return ReadThumbnailPixels(record, pixels, image);
}

namespace {

// The thumbnail's rows at the end of the pixel file (made when missing): the record takes the
// block's layout, position and size; on an error both are 0.
int32_t AppendThumbnailPixels(CImageQ& thumbnail, const CFileSp& pixels, int32_t width, int32_t height,
                              sThumbnailRecord& record)
{
    // The rows are written as one stretch from the first row's address, so the row length in
    // memory becomes part of the record. ReadThumbnailPixels copies the block back only if its own
    // image has the same row length.
    uint8_t* first = nullptr;
    int32_t rowBytes = 0;
    int32_t err = thumbnail.RowAddress(0, 0, 0, 0, first, rowBytes);
    if (err == kNoErr) {
        record.blockWidth = width;
        record.blockHeight = height;
        record.bytesPerPixel = 4;
        record.rowBytes = rowBytes;
        // Goes in as -1 to ask for the end of the file and comes back as the place where the block
        // was written, which becomes the record's offset.
        int64_t position = -1;
        const int64_t bytes = int64_t(height) * rowBytes;
        err = FileWriteAt(pixels, 0, kThumbPixelType, first, position, bytes, true);
        if (err == kNoErr) {
            record.offset = uint32_t(position);
            record.size = uint32_t(bytes);
        } else {
            record.offset = record.size = 0;
        }
    }
    thumbnail.EndRowAccess();
    return err;
}

} // namespace

int32_t StoreThumbnail(CImageQ* thumbnail, const CFileSp& spec)
{
    // Has to come before the cache is opened: trimming can renumber slots or delete this very
    // index, which would make a slot chosen earlier wrong. It starts above 36000000 bytes and aims
    // for 32000000, leaving about 4000000 bytes of room before the next trim.
    TrimThumbnailCache(1, 36000000, 32000000);
    int32_t width = 0, height = 0;
    if (!thumbnail)
        return kThumbEmptyImage;
    if (const int32_t err = thumbnail->Main().GetSize(width, height))
        return err;
    if (width == 0 || height == 0)
        return kThumbEmptyImage;
    CFileSp index, pixels;
    int32_t slot = 0;
    sThumbnailCacheHeader header;
    if (const int32_t err = OpenCacheForStore(spec, index, pixels, slot, header))
        return err;

    sThumbnailRecord record;
    record.used = record.used2 = 1;
    record.stamp = ThumbnailTimeStamp();
    FileNameOf(spec, record.name, sizeof record.name);
    (void)FileCreationDosDate(spec, record.created);
    (void)FileModDosDate(spec, record.modified);
    int64_t fileSize = 0;
    if (FileSize(spec, fileSize) == kNoErr)
        record.fileSize = uint32_t(fileSize);
    record.width = width;
    record.height = height;
    record.bitsPerPixel = 32;

    // Pixels first: if this fails the index is untouched and no record points at a block that was
    // never written. When an image is stored again, its former block stays in the pixel file until
    // CompactPixelFile closes the gap.
    int32_t err = AppendThumbnailPixels(*thumbnail, pixels, width, height, record);
    if (err != kNoErr)
        return err;
    int64_t added = record.size;

    uint8_t bytes[sThumbnailRecord::kSize];
    EncodeThumbnailRecord(record, bytes);
    int64_t position = int64_t(sThumbnailCacheHeader::kSize) + int64_t(slot) * sThumbnailRecord::kSize;
    err = FileWriteAt(index, 0, kThumbIndexType, bytes, position, sizeof bytes, true);
    if (err == kNoErr) {
        added += sThumbnailRecord::kSize;
        err = WriteCacheHeader(index, header);
        // A header with a single slot is taken as a new index file, so its own bytes are added
        // too.
        if (err == kNoErr && header.slots < 2)
            added += sThumbnailCacheHeader::kSize;
    }
    // Reached even if the record or the header could not be written, because the pixels are on
    // disk by then and take up room.
    UpdateCacheSize(added);
    return err;
}

// ---- Removing records and compacting a cache -------------------------------------------------------

namespace {

constexpr uint32_t kThumbCreator = 0x5A4F4C4B; // 'ZOLK'

// The slot must lie inside the loaded records; there is no check here. Only memory changes until
// RewriteIndexFile runs.
void ThumbPutRecord(sThumbnailCacheHeader& header, int32_t slot, const sThumbnailRecord& record)
{
    EncodeThumbnailRecord(record, header.records.data() + sThumbnailCacheHeader::kSize +
                                      size_t(slot) * sThumbnailRecord::kSize);
}

// The image a record stands for: the header's folder with the record's name.
std::string ThumbImagePath(const sThumbnailCacheHeader& header, const sThumbnailRecord& record)
{
    CFileSp folder;
    FolderOfInto(header.spec, folder);
    std::string path = folder.Path();
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + record.name;
}

int64_t ThumbFileBytes(const CFileSp& spec)
{
    int64_t size = 0;
    // A file whose size cannot be read counts as 0, so a pair with one half missing can still be
    // added up.
    return FileSize(spec, size) == kNoErr ? size : 0;
}

// Every index and pixel file of the cache folder, in the folder's order.
std::vector<CFileSp> ThumbCacheFiles()
{
    // The list is complete before the caller acts on it, so deleting files does not disturb a
    // running folder walk. A listed file may be gone by the time its turn comes.
    std::vector<CFileSp> files;
    CFileSp folder;
    if (ThumbnailCacheFolder(folder) != kNoErr)
        return files;
    FolderIterator it;
    FolderIteratorBegin(it, folder);
    int32_t position = 1;
    CFileSp file;
    while (FolderIteratorNext(it, position, file) == kNoErr)
        if (IsCacheFile(file))
            files.push_back(file);
    FolderIteratorEnd(it);
    return files;
}

} // namespace

// Gives space back in steps, the least costly loss first: files without a partner, then records
// whose image is gone, then the caches written longest ago. Returns 0 when the total is low
// enough, otherwise an error or 1 when it can get no further.
int32_t TrimThumbnailCache(int32_t, int64_t upper, int64_t lower)
{
    if (gThumbSize.total < 0 || gThumbSize.recount <= 0)
        ThumbRecount();
    // A reference to the shared total, so what the pruning helpers subtract through their own
    // parameter is recorded there at once.
    int64_t& total = gThumbSize.total;
    if (total <= upper)
        return 0;
    // Only the cache's own files go: regular files of this user (FileMayBeRemoved).
    const int64_t before = total;
    for (const CFileSp& file : ThumbCacheFiles()) {
        CFileSp partner;
        if (IsIndexFile(file))
            PixelFileSpecOf(file, partner);
        else
            IndexFileSpecOf(file, partner);
        // Half of a pair is of no use alone: pixels cannot be found without records, and records
        // have nothing to point to without pixels.
        if (!FileCanOpen(partner) && FileMayBeRemoved(file)) {
            const int64_t bytes = ThumbFileBytes(file);
            if (FileDelete(file) == kNoErr)
                total -= bytes;
        }
    }
    if (total <= lower)
        return 0;
    if (const int32_t err = PruneMissingImages(total, before - lower))
        return err;
    while (total > lower) {
        CFileSp index, pixels;
        sThumbnailCacheHeader header;
        bool folderExists = false;
        if (!FindOldestCache(index) || !ReadCacheHeader(index, header, folderExists))
            return 1;
        PixelFileSpecOf(index, pixels);
        const int64_t sizes = ThumbFileBytes(index) + ThumbFileBytes(pixels);
        // A whole pair goes only if the total does not fall below the goal. With 35000000 bytes
        // and a goal of 32000000, a pair of 2000000 is deleted, while one of 5000000 loses just
        // enough records to free about 3000000.
        if (total - sizes >= lower) {
            if (DeleteCachePair(index) != kNoErr)
                return 1;
            total -= sizes;
            continue;
        }
        const int64_t was = total;
        if (const int32_t err = TrimCacheToSize(header, index, total, total - lower))
            return err;
        // Without progress the loop would not end, so a round that freed nothing stops it.
        if (total >= was)
            return 1;  // nothing more can be given back
    }
    return 0;
}

// ---- The library's operations ---------------------------------------------------------------------

int32_t CImLink2::LoadThumbnailImage(CImLink* link, CImageQ* image, int32_t size, uint8_t needOnline,
                                     uint8_t needUnchanged, uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                     uint8_t make)
{
    // Only links to files qualify, since the cache is keyed by folder and file name.
    if (!link || !image || link->AcquireType() != CImLink::eAcquire_File)
        return kErrGeneric;
    uint8_t scratchUnchanged = 0, scratchFits = 0;
    // Callers may pass null for either result; the scratch values let the rest of the code write
    // without asking.
    uint8_t& isUnchanged = unchanged ? *unchanged : scratchUnchanged;
    uint8_t& fits = sizeFits ? *sizeFits : scratchFits;
    int32_t online = 0;
    const CFileSp spec = link->FileSpec();
    const int32_t cached =
        ReadCachedThumbnail(spec, size, image, needOnline, needUnchanged, needSize, online, isUnchanged, fits);
    // With make off, this is a pure lookup and the cache's answer is final, whether it is missing,
    // outdated or of another size.
    if (cached == kNoErr || !make)
        return cached;
    if (!FileCanOpen(spec))
        return cached;
    // Drops what the image held so that the new thumbnail replaces it.
    image->Main().FreeImage();
    // Read scaled on the way in: a large picture of rows is never held whole for its thumbnail.
    CImageQ scaled(nullptr, eImageIs_CImage, nullptr, nullptr);
    bool tryPlugIn = false;
    int32_t err = ReadScaledLinkedFile(link, &scaled, size, tryPlugIn);
    if (err != kNoErr && tryPlugIn) {
        // Whatever the failed read left behind is freed before the plug-in fills the same queue.
        // If the plug-in fails as well, the first error is the one returned.
        scaled.Main().FreeImage();
        if (ReadLinkedFileThroughPlugIn(link, &scaled) == kNoErr) {
            link->SetImageName(link->FileSpec());
            link->SetLinked(1);
            err = kNoErr;
        }
    }
    // A read that reports success but leaves no image is turned into an error before scaling.
    if (err == kNoErr && !scaled.Main().Image())
        err = kErrGeneric;
    if (err == kNoErr)
        err = scaled.MakeScaledCopy(size, size, image);
    scaled.Main().FreeImage();
    if (err != kNoErr)
        return err;
    // The image is already filled at this point, yet the result is that of the store, so a failed
    // write is reported as an error.
    return StoreThumbnail(image, spec);
}

int32_t CImLink2::LoadThumbnailImage_IntoType_FromCImLink(CImLink* link, eImageIs_What kind, void*& image,
                                                          int32_t size, uint8_t needOnline, uint8_t needUnchanged,
                                                          uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                                          uint8_t make)
{
    // The queue works on the caller's image when there is one. On success the main image is handed
    // out through the same pointer; on failure an image the queue made itself stays with the
    // queue.
    CImageQ queue(image, kind, nullptr, nullptr);
    const bool callers = image != nullptr;
    const int32_t err =
        LoadThumbnailImage(link, &queue, size, needOnline, needUnchanged, needSize, unchanged, sizeFits, make);
    if (err == kNoErr)
        image = CImageQ_External::HandOverMainImage_CImageQ(&queue);
    else if (callers)
        queue.DetachMainImage(); // the caller's image stays the caller's, not freed under it
    return err;
}

int32_t CImLink2::LoadThumbnailImage_IntoType_FromCFileSp(const CFileSp* file, eImageIs_What kind, void*& image,
                                                          int32_t size, uint8_t needOnline, uint8_t needUnchanged,
                                                          uint8_t needSize, uint8_t* unchanged, uint8_t* sizeFits,
                                                          uint8_t make)
{
    if (!file)
        return kErrGeneric;
    CImLink* link = nullptr;
    if (const int32_t err = CreateFileLink(*file, link))
        return err;
    const int32_t err = LoadThumbnailImage_IntoType_FromCImLink(link, kind, image, size, needOnline, needUnchanged,
                                                                needSize, unchanged, sizeFits, make);
    // The link belongs to this function and is deleted whether the load worked or not.
    delete link;
    return err;
}


bool LoadCacheRecords(sThumbnailCacheHeader& header, const CFileSp& index) { return ThumbLoadRecords(header, index); }

void ReleaseCacheRecords(sThumbnailCacheHeader& header)
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(header.records);
    header.loaded = false;
}

// Frees a slot in memory and returns the bytes its pixels take, or 0 if it was already free or out
// of range. Both files stay as they are until CompactCache runs.
int64_t ClearRecord(sThumbnailCacheHeader& header, int32_t slot)
{
    sThumbnailRecord r;
    if (!ThumbRecordAt(header, slot, r) || !r.used)
        return 0;
    // Worked out before the fields are zeroed: 96 rows of 512 bytes give 49152.
    const int64_t bytes = int64_t(r.blockHeight) * int64_t(r.rowBytes);
    r.used = r.used2 = 0;
    r.stamp = 0;
    r.blockWidth = r.blockHeight = r.bytesPerPixel = r.rowBytes = 0;
    r.offset = r.size = 0;
    ThumbPutRecord(header, slot, r);
    if (header.inUse > 0)
        --header.inUse;
    return bytes > 0 ? bytes : 0;
}

void DropMissingRecords(sThumbnailCacheHeader& header, int64_t& freed)
{
    sThumbnailRecord r;
    // The sum is added to what the caller passes in, so it must start at 0. Slots keep their
    // numbers here, which makes clearing during the loop harmless.
    for (int32_t i = 0; i < ThumbLoadedSlots(header); ++i)
        if (ThumbRecordAt(header, i, r) && r.used && !PathExists(ThumbImagePath(header, r).c_str()))
            freed += ClearRecord(header, i);
}

void DropRecordsFromEnd(sThumbnailCacheHeader& header, int64_t& freed, int64_t target)
{
    sThumbnailRecord r;
    // Stops only once more than the target is freed. With a target of 100000 and blocks of 49152
    // the sums are 49152, 98304 and 147456, so three records go.
    for (int32_t i = ThumbLoadedSlots(header); i-- > 0 && freed <= target;)
        if (ThumbRecordAt(header, i, r) && r.used)
            freed += ClearRecord(header, i);
}

// Moves the records in use to the front, keeping their order, and cuts the slot count. With slots
// 0, 2 and 5 in use they become 0, 1 and 2 and the count is 3; with none in use it is 0.
void CompactRecords(sThumbnailCacheHeader& header)
{
    const int32_t slots = ThumbLoadedSlots(header);
    sThumbnailRecord r;
    int32_t last = -1;
    for (int32_t i = 0; i < slots; ++i)
        if (ThumbRecordAt(header, i, r) && r.used)
            last = i;
    int32_t placed = 0;
    for (int32_t i = 0; i <= last; ++i) {
        if (!ThumbRecordAt(header, i, r) || !r.used)
            continue;
        if (i != placed) {
            // The target slot lies below the source by at least one whole record, so the two
            // ranges cannot overlap and memcpy is allowed.
            std::memcpy(header.records.data() + sThumbnailCacheHeader::kSize + size_t(placed) * sThumbnailRecord::kSize,
                        header.records.data() + sThumbnailCacheHeader::kSize + size_t(i) * sThumbnailRecord::kSize,
                        sThumbnailRecord::kSize);
            ThumbPutRecord(header, i, sThumbnailRecord{});
        }
        ++placed;
    }
    // Set only after the loop, because ThumbRecordAt refuses slots at or above this count.
    header.slots = placed;
}

// Closes the gaps in the pixel file by moving blocks towards its start and updates the offsets in
// the loaded records. The new offsets reach the disk only when the caller rewrites the index.
int32_t CompactPixelFile(int64_t& freed, sThumbnailCacheHeader& header, const CFileSp& index)
{
    freed = 0;
    CFileSp pixels;
    PixelFileSpecOf(index, pixels);
    FileHandleCell file = kNoFileHandle;
    int64_t length = 0;
    if (const int32_t err = FileOpenExisting(pixels, file, true))
        return err;
    if (const int32_t err = OpenFileSize(pixels, file, length)) {
        FileClose(pixels, file);
        return err;
    }
    // The blocks in use in the order they lie in the file; a block reaching past the file's end
    // is damaged and its record freed.
    struct Block {
        int32_t slot;
        int64_t offset, size;
    };
    std::vector<Block> blocks;
    sThumbnailRecord r;
    for (int32_t i = 0; i < ThumbLoadedSlots(header); ++i) {
        if (!ThumbRecordAt(header, i, r) || !r.used)
            continue;
        if (int64_t(r.offset) + int64_t(r.size) > length) {
            ClearRecord(header, i);
            continue;
        }
        blocks.push_back({i, int64_t(r.offset), int64_t(r.size)});
    }
    // Going through the blocks by offset lets each one slide down into space already passed,
    // without covering a block that has yet to move.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    int64_t end = 0;
    int32_t err = kNoErr;
    for (size_t k = 0; k < blocks.size() && !err;) {
        // A run of blocks that lie one after the other moves as one.
        size_t n = k + 1;
        while (n < blocks.size() && blocks[n].offset == blocks[n - 1].offset + blocks[n - 1].size)
            ++n;
        // Example: blocks of 100 bytes at 0 and of 50 at 300 and 350, in a file of 400. The first
        // stays, the other two move as one run of 100 bytes to 100 and get offsets 100 and 150.
        // The file is cut to 200 and 200 bytes are freed.
        const int64_t from = blocks[k].offset, runLength = blocks[n - 1].offset + blocks[n - 1].size - from;
        if (from != end)
            err = MoveFileRange(pixels, file, from, end, runLength);
        for (size_t j = k; j < n && !err; ++j) {
            ThumbRecordAt(header, blocks[j].slot, r);
            // The distance inside the run is kept, so only the start of the run changes.
            r.offset = uint32_t(end + (blocks[j].offset - from));
            ThumbPutRecord(header, blocks[j].slot, r);
        }
        end += runLength;
        k = n;
    }
    if (!err)
        err = FileSetLength(pixels, file, end);
    FileClose(pixels, file);
    if (err)
        return err;
    freed = length - end;
    // No block is left, so the empty file goes too; it is closed before it is deleted.
    if (end == 0)
        (void)FileDelete(pixels);
    return kNoErr;
}

int32_t RewriteIndexFile(const CFileSp& index, sThumbnailCacheHeader& header)
{
    // Deleted first because writing alone would not shorten the file, and old records would remain
    // behind the new end. With no slots left it is not made again.
    if (const int32_t err = FileDelete(index))
        return err;
    if (header.slots <= 0)
        return kNoErr;
    if (const int32_t err = WriteCacheHeader(index, header))
        return err;
    int64_t position = sThumbnailCacheHeader::kSize;
    // All records go out in one write from the loaded bytes. The header is encoded afresh above,
    // since the copy at the front of those bytes still has the old counts and stamp.
    return FileWriteAt(index, 0, kThumbIndexType, header.records.data() + sThumbnailCacheHeader::kSize, position,
                       int64_t(header.slots) * sThumbnailRecord::kSize, false);
}

// Expects the slot count from before records were cleared, and the bytes that clearing them would
// free. The order matters: records settle in their final slots, the pixel blocks then move and
// change the offsets, and the index is written last with both results.
int32_t CompactCache(int32_t oldSlots, sThumbnailCacheHeader& header, const CFileSp& index, int64_t& total,
                     int64_t freed)
{
    int32_t err = kNoErr;
    if (freed >= 1) {
        CompactRecords(header);
        if (header.slots < oldSlots) {
            int64_t given = 0;
            err = CompactPixelFile(given, header, index);
            // Subtracts what the pixel file really gave back, not the sum passed in; gaps left by
            // replaced thumbnails make it larger.
            total -= given;
            if (!err)
                err = RewriteIndexFile(index, header);
            // Going from 10 slots to 7 takes three record lengths off the total.
            if (!err)
                total -= int64_t(oldSlots - header.slots) * sThumbnailRecord::kSize;
        }
    }
    ReleaseCacheRecords(header);
    // The remembered cache may be the one just rewritten.
    ForgetRememberedThumbnailCache();
    return err;
}

int32_t PruneCacheRecords(sThumbnailCacheHeader& header, const CFileSp& index, int64_t& total)
{
    if (!ThumbLoadRecords(header, index))
        return 1;
    // Taken before anything is cleared, as CompactCache compares it with the count left
    // afterwards.
    const int32_t slots = ThumbLoadedSlots(header);
    int64_t freed = 0;
    DropMissingRecords(header, freed);
    return CompactCache(slots, header, index, total, freed);
}

int32_t TrimCacheToSize(sThumbnailCacheHeader& header, const CFileSp& index, int64_t& total, int64_t target)
{
    if (!ThumbLoadRecords(header, index))
        return 1;
    const int32_t slots = ThumbLoadedSlots(header);
    int64_t freed = 0;
    // Higher slots go first, so the records at the front of the index last longest.
    DropRecordsFromEnd(header, freed, target);
    return CompactCache(slots, header, index, total, freed);
}

int32_t PruneMissingImages(int64_t& total, int64_t target)
{
    const int64_t start = total;
    for (const CFileSp& index : ThumbCacheFiles()) {
        if (start - total >= target)
            break;
        sThumbnailCacheHeader header;
        bool folderExists = false;
        // A cache whose image folder is absent is passed over. Each of its images would look
        // missing, and the whole cache would be emptied; DeleteCachesOfMissingFolders handles such
        // caches instead.
        if (!IsIndexFile(index) || !FileMayBeRemoved(index) || !ReadCacheHeader(index, header, folderExists) ||
            !folderExists)
            continue;
        if (const int32_t err = PruneCacheRecords(header, index, total))
            return err;
    }
    return kNoErr;
}

bool FindOldestCache(CFileSp& index)
{
    const uint32_t now = ThumbnailTimeStamp();
    bool found = false;
    // Starting from the present with a strict comparison leaves out a cache stamped in this same
    // second or later, so false can be returned although index files exist.
    uint32_t oldest = now;
    for (const CFileSp& file : ThumbCacheFiles()) {
        if (!IsIndexFile(file) || !FileMayBeRemoved(file))
            continue;
        sThumbnailCacheHeader header;
        bool folderExists = false;
        // An index whose header cannot be read has no stamp to compare and is returned at once,
        // ahead of the rest.
        if (!ReadCacheHeader(file, header, folderExists)) {
            index = file;
            return true;
        }
        if (header.stamp < oldest) {
            oldest = header.stamp;
            index = file;
            found = true;
        }
    }
    return found;
}

int32_t DeleteCachePair(const CFileSp& index)
{
    CFileSp pixels;
    PixelFileSpecOf(index, pixels);
    const int32_t err = FileDelete(index);
    // The pixels are removed even if the index could not be, but the result tells only about the
    // index. The byte total is left to the caller.
    if (FileCanOpen(pixels))
        (void)FileDelete(pixels);
    ForgetRememberedThumbnailCache();
    return err;
}

int32_t DeleteAllThumbnailCaches()
{
    for (const CFileSp& file : ThumbCacheFiles())
        if (FileMayBeRemoved(file))
            (void)FileDelete(file);
    ForgetRememberedThumbnailCache();
    // Files may have been kept or failed to go, so the total is marked unknown and counted afresh
    // at the next trim or store.
    gThumbSize.total = -1;
    return kNoErr;
}

int32_t DeleteCachesOfMissingFolders()
{
    for (const CFileSp& file : ThumbCacheFiles()) {
        sThumbnailCacheHeader header;
        bool folderExists = false;
        // Only index files are examined, since they alone name the image folder; DeleteCachePair
        // takes the pixel file along.
        if (IsIndexFile(file) && FileMayBeRemoved(file) && ReadCacheHeader(file, header, folderExists) &&
            !folderExists)
            (void)DeleteCachePair(file);
    }
    gThumbSize.total = -1;
    return kNoErr;
}

int32_t ReadCacheSlotCount(const CFileSp& index, int32_t& slots)
{
    sThumbnailCacheHeader header;
    bool folderExists = false;
    if (!ReadCacheHeader(index, header, folderExists))
        return 1;
    // This is the count the header states, not cut to the file's length as ThumbLoadedSlots does.
    // On failure the caller's value stays.
    slots = header.slots;
    return kNoErr;
}

bool CacheBelongsToFolder(const CFileSp& index, const CFileSp& image)
{
    sThumbnailCacheHeader header;
    return ThumbIsCacheOf(index, image, header);
}

bool CheckCacheTypeAndCreator(uint32_t type, uint32_t creator, uint32_t applicationSignature)
{
    // Either file type is accepted, with this library's creator code or the calling application's
    // own.
    return (type == kThumbIndexType || type == kThumbPixelType) &&
           (creator == kThumbCreator || creator == applicationSignature);
}

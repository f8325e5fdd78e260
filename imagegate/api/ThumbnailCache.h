#pragma once
// Thumbnails of image files kept on disk: for every folder of images one index file (".rcs":
// an 800-byte header, then 200-byte records, one per image) and one pixel file (".pxl": the
// thumbnails' 32-bit rows one block after another), all in the library's cache folder. A
// lookup answers the cached thumbnail while it is still good; otherwise the image is read,
// scaled down, stored and answered. Integers are 32-bit little-endian.

#include <cstdint>
#include <vector>

#include "fulcrum/core/FileSp.h"

class CImageQ;

struct sThumbnailCacheHeader {
    static constexpr uint32_t kSize = 800;
    char folder[512] = {};   // the images' folder, base-relative when it lies under the base
    CFileSp spec;            // the first image stored: it names the folder
    uint32_t stamp = 0;      // time of the last write
    int32_t slots = 0;       // record slots
    int32_t inUse = 0;       // records in use
    // In memory only: the whole index file while its records are loaded.
    std::vector<uint8_t> records;
    bool loaded = false;
};

struct sThumbnailRecord {
    static constexpr uint32_t kSize = 200;
    uint8_t used = 0;
    uint8_t used2 = 0;
    uint32_t stamp = 0;
    char name[128] = {};
    uint32_t created = 0;    // DOS date in the high half, time in the low
    uint32_t modified = 0;
    uint32_t fileType = 0;
    uint32_t creator = 0;
    uint32_t fileSize = 0;
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t blockWidth = 0, blockHeight = 0;
    int32_t bytesPerPixel = 0;
    int32_t rowBytes = 0;
    uint32_t offset = 0;     // of the block in the pixel file
    uint32_t size = 0;       // bytes of the block
};

void EncodeThumbnailHeader(const sThumbnailCacheHeader& header, uint8_t* out);
void DecodeThumbnailHeader(const uint8_t* in, sThumbnailCacheHeader& header);
void EncodeThumbnailRecord(const sThumbnailRecord& record, uint8_t* out);
void DecodeThumbnailRecord(const uint8_t* in, sThumbnailRecord& record);
// year x 31,104,000 + month x 2,592,000 + day x 86,400 + hour x 3,600 + minute x 60 + second, UTC.
uint32_t ThumbnailTimeStamp();

// The library's cache folder (made when missing), resolved once: 0, else the error.
int32_t ThumbnailCacheFolder(CFileSp& out);
// Puts the cache folder elsewhere (tests, hosts with a folder of their own).
void SetThumbnailCacheFolder(const CFileSp& folder);
// By the extension (any case): .rcs index files, .pxl pixel files, either; a path's ending.
bool IsIndexFile(const CFileSp& spec);
bool IsPixelFile(const CFileSp& spec);
bool IsCacheFile(const CFileSp& spec);
bool IsCacheFileName(const char* path);

// 0 with the image's cached thumbnail in the queue; 1 when there is none or it does not meet
// what is needed (online, unchanged since stored, within 5 pixels of size); the read's error.
int32_t ReadCachedThumbnail(const CFileSp& spec, int32_t size, CImageQ* image, uint8_t needOnline,
                            uint8_t needUnchanged, uint8_t needSize, int32_t& onlineStatus, uint8_t& unchanged,
                            uint8_t& sizeFits);
// Stores the queue's image as the file's thumbnail: 0, 15 for an empty image, or the error.
int32_t StoreThumbnail(CImageQ* thumbnail, const CFileSp& spec);
// Keeps the cache folder's files between the bounds, removing only regular files of this user
// (FileMayBeRemoved): 0 when the total is at or below upper or was brought to lower, 1 when it
// could not be.
int32_t TrimThumbnailCache(int32_t unused, int64_t upper, int64_t lower);
// Forgets the remembered cache (tests, and when the cache folder changes).
void ForgetRememberedThumbnailCache();

// ---- Removing records and compacting a cache ----
// The header's records are those loaded with LoadCacheRecords.
bool LoadCacheRecords(sThumbnailCacheHeader& header, const CFileSp& index);
void ReleaseCacheRecords(sThumbnailCacheHeader& header);
// Frees the slot's record: the in-use bytes and store stamp cleared, its pixel block's six
// fields zeroed, one fewer in use. The block's bytes (height x row bytes); 0 for a free slot.
int64_t ClearRecord(sThumbnailCacheHeader& header, int32_t slot);
// Frees every record whose image (the header's folder with the record's name) is gone.
void DropMissingRecords(sThumbnailCacheHeader& header, int64_t& freed);
// Frees records from the last slot backwards until freed exceeds the target.
void DropRecordsFromEnd(sThumbnailCacheHeader& header, int64_t& freed, int64_t target);
// Moves the records in use into the first slots, in slot order; the slot count follows.
void CompactRecords(sThumbnailCacheHeader& header);
// Closes the gaps of the pixel file (the blocks keep their order in the file, so no block is
// written over before it has moved), records the new offsets, cuts the file and deletes it when
// empty; freed receives the bytes given back.
[[nodiscard]] int32_t CompactPixelFile(int64_t& freed, sThumbnailCacheHeader& header, const CFileSp& index);
// Writes the index file again: the time-stamped header and the slots' records; no file when the
// cache has no slots left.
[[nodiscard]] int32_t RewriteIndexFile(const CFileSp& index, sThumbnailCacheHeader& header);
// After records were freed: compacts records, pixel file and index file, the bytes given back
// taken off total; the records are released in every case.
[[nodiscard]] int32_t CompactCache(int32_t oldSlots, sThumbnailCacheHeader& header, const CFileSp& index,
                                   int64_t& total, int64_t freed);
[[nodiscard]] int32_t PruneCacheRecords(sThumbnailCacheHeader& header, const CFileSp& index, int64_t& total);
[[nodiscard]] int32_t TrimCacheToSize(sThumbnailCacheHeader& header, const CFileSp& index, int64_t& total,
                                      int64_t target);
// Prunes the caches of existing folders until target bytes were given back.
[[nodiscard]] int32_t PruneMissingImages(int64_t& total, int64_t target);
// The removable index file with the oldest header stamp (one whose header does not read counts).
bool FindOldestCache(CFileSp& index);
[[nodiscard]] int32_t DeleteCachePair(const CFileSp& index);
[[nodiscard]] int32_t DeleteAllThumbnailCaches();
[[nodiscard]] int32_t DeleteCachesOfMissingFolders();
[[nodiscard]] int32_t ReadCacheSlotCount(const CFileSp& index, int32_t& slots);
bool CacheBelongsToFolder(const CFileSp& index, const CFileSp& image);
// 'ZOBR' or 'ZOBP' made by 'ZOLK' or by the application.
bool CheckCacheTypeAndCreator(uint32_t type, uint32_t creator, uint32_t applicationSignature);

/*
 * Copies sky records with a separate pixel grid for each, and holds the table that serves as the
 * clipboard. Both table functions get their array from Allocate and then let CopyFrom fill it
 * record by record. Allocate does not touch count, so its callers must make count match the array.
 * Grids come from sAllocatePixels but are released with delete[], so a replacement allocator has
 * to use new[].
 */
#include "quarn/sky/SkyRecord.h"

#include <cstring>
#include <new>

namespace {

uint32_t* NewPixels(uint64_t count)
{
    // The cap keeps count times four bytes within size_t.
    if (count == 0 || count > SIZE_MAX / sizeof(uint32_t))
        return nullptr;
    return new (std::nothrow) uint32_t[size_t(count)];
}

SSkyRecordTable gClipboard;

} // namespace

SSkyRecord::CPixelAllocator SSkyRecord::sAllocatePixels = NewPixels;

uint64_t SSkyRecord::PixelCount() const
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    // Widening before the product avoids int overflow: 65536 x 65536 gives 4294967296.
    return uint64_t(width) * uint64_t(height);
}

void SSkyRecord::FreePixels()
{
    delete[] pixels;
    pixels = nullptr;
}

bool SSkyRecord::CopyFrom(const SSkyRecord& source)
{
    if (&source == this)
        return true;
    code = source.code;
    std::memcpy(values, source.values, sizeof values);
    FreePixels();
    width = height = 0;
    const uint64_t n = source.PixelCount();
    if (n == 0)
        return true;
    uint32_t* grid = sAllocatePixels(n);
    if (!grid)
        return false;
    std::memcpy(grid, source.pixels, size_t(n) * sizeof(uint32_t));
    pixels = grid;
    width = source.width;
    height = source.height;
    return true;
}

void SSkyRecordTable::Empty()
{
    delete[] records;
    records = nullptr;
    count = 0;
}

bool SSkyRecordTable::Allocate(int32_t n)
{
    delete[] records;
    records = n > 0 ? new (std::nothrow) SSkyRecord[size_t(n)] : nullptr;
    return records != nullptr;
}

SSkyRecordTable& SkyRecordClipboard() { return gClipboard; }

SSkyRecordTable* CopySkyRecordsToClipboard(const SSkyRecordTable* table)
{
    SSkyRecordTable& clip = gClipboard;
    if (table == &clip)
        return &clip;
    if (!table || table->count <= 0 || !table->records) {
        clip.Empty();
        return &clip;
    }
    // With an equal count the old array stays in use, and CopyFrom replaces each record's grid in
    // place.
    if (clip.count != table->count) {
        clip.Empty();
        clip.count = table->count;
    }
    if (!clip.records && !clip.Allocate(clip.count)) {
        clip.Empty();
        return &clip;
    }
    for (int32_t i = 0; i < clip.count; ++i)
        clip.records[i].CopyFrom(table->records[i]);
    return &clip;
}

bool CopySkyRecordTable(SSkyRecordTable& target, const SSkyRecordTable& source)
{
    if (&target == &source)
        return true;
    target.Empty();
    target.field = source.field;
    if (source.count <= 0 || !source.records)
        return true;
    if (!target.Allocate(source.count))
        return false;
    target.count = source.count;
    for (int32_t i = 0; i < target.count; ++i)
        target.records[i].CopyFrom(source.records[i]);
    return true;
}

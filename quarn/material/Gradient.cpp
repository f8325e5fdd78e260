/*
 * Keeps a gradient as two tables of colour and alpha pivots, edits them, and reads and writes them
 * as a binary record. Additions, whether from single pivots, copies, colour tables or stored
 * records, end in AppendSortedPivot_, which sorts the table after each one, so an index held by a
 * caller may name another pivot afterwards. Removal and look-up by value compare raw bytes.
 * Functions that add several pivots stop at the first error and keep those already added.
 */
#include "quarn/material/Gradient.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/RecordBytes.h"

namespace {

constexpr float kGradientByteScale = 0.003921569f;

// Orders by position; a NaN position (a damaged record) sorts after every number so that the
// order stays total. Pivots at one position are ordered by their other fields, so that sorting
// never swaps two different pivots at random (the gradient editor keeps rows in step with them).
int32_t ComparePivotPositions_(float a, float b)
{
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    // Ordinary comparisons with NaN are all false and would make it equal to every number. Here
    // NaN against 0.3 gives 1, 0.3 against NaN gives -1 and two NaNs give 0.
    if (aNan || bNan)
        return int32_t(aNan) - int32_t(bNan);
    // Gives -1, 0 or 1; a difference cast to an integer would turn 0.7 against 0.2 into 0.
    return (a > b) - (a < b);
}

int32_t CompareGradientColors_(const C3dGradient::SGradientColorEntry* a, const C3dGradient::SGradientColorEntry* b)
{
    // The arrays hold the fields that settle ties, in the order they are tried: red, green, blue,
    // midpoint. Two pivots at 0.5 with reds 0.2 and 0.8 are ordered by red.
    const float x[4] = {a->red, a->green, a->blue, a->midpoint}, y[4] = {b->red, b->green, b->blue, b->midpoint};
    int32_t order = ComparePivotPositions_(a->position, b->position);
    for (int32_t k = 0; k < 4 && order == 0; ++k)
        order = ComparePivotPositions_(x[k], y[k]);
    return order;
}

int32_t CompareGradientAlphas_(const C3dGradient::SGradientAlphaEntry* a, const C3dGradient::SGradientAlphaEntry* b)
{
    int32_t order = ComparePivotPositions_(a->position, b->position);
    if (order == 0)
        order = ComparePivotPositions_(a->alpha, b->alpha);
    if (order == 0)
        order = ComparePivotPositions_(a->midpoint, b->midpoint);
    return order;
}

// The first entry equal to entry in every byte; 1 when there is none.
template <class T>
int32_t FindEqualPivot_(const CDynTable<T>& table, const T& entry, uint32_t& at)
{
    for (uint32_t i = 0; i < table.Used(); ++i) {
        // The entries hold only floats, so there are no padding bytes to upset the comparison.
        // Bits decide: 0.0f does not match -0.0f, though the sort treats them as equal, and a NaN
        // matches one with the same bits.
        if (std::memcmp(table.GetEntry(i), &entry, sizeof(T)) == 0) {
            at = i;
            return kNoErr;
        }
    }
    return kErrGeneric;
}

// Entry i takes the new value; the table is sorted again and at is its new place.
template <class T>
int32_t ReplacePivot_(CDynTable<T>& table, uint32_t i, const T& entry, uint32_t& at,
                      int32_t (*compare)(const T*, const T*))
{
    // An index past the end leaves both the table and at unchanged.
    if (i >= table.Used())
        return kErrNotFound;
    *table.GetEntry(i) = entry;
    table.Sort(compare);
    // The sort may have moved the entry, so its place is searched for by value. With identical
    // duplicates, at is the first of them.
    return FindEqualPivot_(table, entry, at);
}

template <class T>
int32_t AppendSortedPivot_(CDynTable<T>& table, const T& entry, int32_t (*compare)(const T*, const T*))
{
    if (!table.Grow(entry, 1))
        return kErrOutOfMemory;
    table.Sort(compare);
    return kNoErr;
}

template <class T>
int32_t RemoveEqualPivot_(CDynTable<T>& table, const T& entry, int32_t (*compare)(const T*, const T*))
{
    for (uint32_t i = 0; i < table.Used(); ++i) {
        if (std::memcmp(table.GetEntry(i), &entry, sizeof(T)) == 0) {
            table.Remove(i, 1);
            table.Sort(compare);
            // Leaves after one removal, so further identical pivots stay; going on with i would
            // also walk a table that has just been re-sorted.
            return kNoErr;
        }
    }
    return kErrNotFound;
}

template <class T>
int32_t CopyPivots_(CDynTable<T>& to, const CDynTable<T>& from, int32_t (*compare)(const T*, const T*))
{
    if (&to == &from) {
        // A gradient copying its own table adds each of its original pivots once: the
        // insertions re-sort the table being read, so read a copy.
        const CDynTable<T> original(from);
        if (!original.IsValid())
            return kErrOutOfMemory;
        // original is another table, so this call goes straight to the loop below. On the live
        // table Used() would rise with each append, and i would not catch up with it.
        return CopyPivots_(to, original, compare);
    }
    for (uint32_t i = 0; i < from.Used(); ++i) {
        if (int32_t err = AppendSortedPivot_(to, *from.GetEntry(i), compare))
            return err;
    }
    return kNoErr;
}

} // namespace

C3dGradient::C3dGradient() : colors_(CDynParms(0, 32)), alphas_(CDynParms(0, 32)) { SetName("Gradient"); }

C3dGradient::~C3dGradient() = default;

bool C3dGradient::IsValid() const { return C3dBase::IsValid() && colors_.IsValid() && alphas_.IsValid(); }

uint32_t C3dGradient::FamilyCode() const { return FourCC("grad"); }

uint32_t C3dGradient::TypeCode() const { return FourCC("base"); }

bool C3dGradient::IsFamily(uint32_t code) const { return code == FourCC("grad"); }

void C3dGradient::SetDefaults()
{
    // Emptying first keeps a second call from adding the four default pivots again.
    ClearColorPivots();
    ClearAlphaPivots();
    firstSetting = 0;
    secondSetting = 0;
    // The first pivot that cannot be added stops the sequence.
    (void)(AddColorPivot(CImVector(uint8_t(255), uint8_t(255), uint8_t(255)), 0.0f, 0.5f) ||
           AddColorPivot(CImVector(uint8_t(0), uint8_t(0), uint8_t(0)), 1.0f, 0.5f) ||
           AddAlphaPivot(1.0f, 0.0f, 0.5f) || AddAlphaPivot(1.0f, 1.0f, 0.5f));
}

uint32_t C3dGradient::BlockSize() const
{
    return kBlockHeaderSize + kColorEntrySize * colors_.Used() + kAlphaEntrySize * alphas_.Used();
}

uint32_t C3dGradient::PersistentSize() const { return kHeaderSize + BlockSize(); }

int32_t C3dGradient::AddAlphaPivot(float alpha, float position, float midpoint)
{
    SGradientAlphaEntry entry;
    entry.alpha = alpha;
    entry.position = position;
    entry.midpoint = midpoint;
    return AddAlphaEntry(entry);
}

int32_t C3dGradient::AddColorPivot(CImVector colour, float position, float midpoint)
{
    const uint32_t w = colour.Get();
    SGradientColorEntry entry;
    entry.red = float(CImVector::R_(w)) * kGradientByteScale;
    entry.green = float(CImVector::G_(w)) * kGradientByteScale;
    entry.blue = float(CImVector::B_(w)) * kGradientByteScale;
    entry.position = position;
    entry.midpoint = midpoint;
    return AddColorEntry(entry);
}

int32_t C3dGradient::AddAlphaEntry(const SGradientAlphaEntry& entry)
{
    return AppendSortedPivot_(alphas_, entry, &CompareGradientAlphas_);
}

int32_t C3dGradient::AddColorEntry(const SGradientColorEntry& entry)
{
    return AppendSortedPivot_(colors_, entry, &CompareGradientColors_);
}

int32_t C3dGradient::RemoveAlphaEntry(const SGradientAlphaEntry& entry)
{
    return RemoveEqualPivot_(alphas_, entry, &CompareGradientAlphas_);
}

int32_t C3dGradient::RemoveColorEntry(const SGradientColorEntry& entry)
{
    return RemoveEqualPivot_(colors_, entry, &CompareGradientColors_);
}

int32_t C3dGradient::InsertAlphaEntry(const SGradientAlphaEntry& entry, uint32_t& at)
{
    if (int32_t err = AddAlphaEntry(entry))
        return err;
    return FindEqualPivot_(alphas_, entry, at);
}

int32_t C3dGradient::InsertColorEntry(const SGradientColorEntry& entry, uint32_t& at)
{
    if (int32_t err = AddColorEntry(entry))
        return err;
    return FindEqualPivot_(colors_, entry, at);
}

int32_t C3dGradient::ReplaceAlphaPivot(uint32_t i, const SGradientAlphaEntry& entry, uint32_t& at)
{
    return ReplacePivot_(alphas_, i, entry, at, &CompareGradientAlphas_);
}

int32_t C3dGradient::ReplaceColorPivot(uint32_t i, const SGradientColorEntry& entry, uint32_t& at)
{
    return ReplacePivot_(colors_, i, entry, at, &CompareGradientColors_);
}

int32_t C3dGradient::RemoveAlphaPivotAt(uint32_t i)
{
    if (i >= alphas_.Used())
        return kErrNotFound;
    alphas_.Remove(i, 1);
    return kNoErr;
}

int32_t C3dGradient::RemoveColorPivotAt(uint32_t i)
{
    if (i >= colors_.Used())
        return kErrNotFound;
    colors_.Remove(i, 1);
    return kNoErr;
}

bool C3dGradient::ClearColorPivots()
{
    colors_.RemoveAll();
    return colors_.Used() == 0;
}

bool C3dGradient::ClearAlphaPivots()
{
    alphas_.RemoveAll();
    return alphas_.Used() == 0;
}

int32_t C3dGradient::CopyAlphaPivots(const C3dGradient& from)
{
    return CopyPivots_(alphas_, from.alphas_, &CompareGradientAlphas_);
}

int32_t C3dGradient::CopyColorPivots(const C3dGradient& from)
{
    return CopyPivots_(colors_, from.colors_, &CompareGradientColors_);
}

int32_t C3dGradient::SetColorsFromTable(const CDynTable<C3dColor>& colours)
{
    const uint32_t count = colours.Used();
    // Tested before the clearing below, so an empty list leaves the existing pivots in place.
    if (count == 0)
        return kNoErr;
    ClearColorPivots();
    for (uint32_t i = 0; i < count; ++i) {
        const C3dColor& c = *colours.GetEntry(i);
        SGradientColorEntry entry;
        entry.red = c.r;
        entry.green = c.g;
        entry.blue = c.b;
        // Three colours land at 0, 0.5 and 1. A single colour needs its own case, since 0 / 0
        // would give NaN.
        entry.position = count == 1 ? 0.0f : float(i) / float(count - 1);
        entry.midpoint = 0.5f;
        if (int32_t err = AddColorEntry(entry))
            return err;
    }
    return kNoErr;
}

int32_t C3dGradient::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dBase::WriteRecord(data, size, offset))
        return err;
    const uint32_t block = BlockSize();
    // The offset is tested first because size - offset is unsigned: offset 10 with size 8 would
    // wrap to a huge space and pass.
    if (offset > size || size - offset < block)
        return kErrBufferSize;
    uint8_t* at = data + offset;
    // Zeroes the bytes no field fills: 20 to 51 of the block header and the last 8 of each pivot,
    // so that equal gradients give equal block bytes.
    std::memset(at, 0, block);
    PutRecordField<int32_t>(at, block, 0, kVersion);
    PutRecordField<int32_t>(at, block, 4, firstSetting);
    PutRecordField<int32_t>(at, block, 8, secondSetting);
    PutRecordField<int32_t>(at, block, 12, int32_t(colors_.Used()));
    PutRecordField<int32_t>(at, block, 16, int32_t(alphas_.Used()));
    uint32_t pos = kBlockHeaderSize;
    for (uint32_t i = 0; i < colors_.Used(); ++i, pos += kColorEntrySize) {
        const SGradientColorEntry& e = *colors_.GetEntry(i);
        const float fields[5] = {e.red, e.green, e.blue, e.position, e.midpoint};
        for (uint32_t k = 0; k < 5; ++k)
            PutRecordField<float>(at, block, pos + 4 * k, fields[k]);
    }
    // pos runs on from the colour loop: with 2 colour pivots the first alpha pivot starts at 52 +
    // 56 = 108.
    for (uint32_t j = 0; j < alphas_.Used(); ++j, pos += kAlphaEntrySize) {
        const SGradientAlphaEntry& e = *alphas_.GetEntry(j);
        const float fields[3] = {e.alpha, e.position, e.midpoint};
        for (uint32_t k = 0; k < 3; ++k)
            PutRecordField<float>(at, block, pos + 4 * k, fields[k]);
    }
    offset += block;
    return kNoErr;
}

int32_t C3dGradient::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dBase::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    if (offset > size)
        return kErrDamagedData;
    const uint8_t* at = data + offset;
    const uint32_t left = size - offset;
    int32_t version = 0, first = 0, second = 0, n = 0, m = 0;
    // The fields end at byte 20, so the last test also demands the rest of the 52-byte block
    // header.
    if (!GetRecordField(at, left, 0, foreign, version) || !GetRecordField(at, left, 4, foreign, first) ||
        !GetRecordField(at, left, 8, foreign, second) || !GetRecordField(at, left, 12, foreign, n) ||
        !GetRecordField(at, left, 16, foreign, m) || left < kBlockHeaderSize)
        return kErrDamagedData;
    // The counts come from the file: both must fit the bytes that remain.
    if (n < 0 || m < 0)
        return kErrDamagedData;
    // Computed in 64 bits, because in 32 bits n = 153391690 would make 28 n wrap round to 24 and a
    // tiny record would pass.
    const uint64_t need = uint64_t(kBlockHeaderSize) + uint64_t(kColorEntrySize) * uint64_t(n) +
                          uint64_t(kAlphaEntrySize) * uint64_t(m);
    if (need > left)
        return kErrDamagedData;

    // This function leaves the settings and pivots alone until the block has passed its checks.
    // From here on the old pivots are lost, even if an addition below fails.
    firstSetting = first;
    secondSetting = second;
    // The record holds the whole gradient: pivots from the defaults do not stay.
    ClearColorPivots();
    ClearAlphaPivots();
    uint32_t pos = kBlockHeaderSize;
    for (int32_t i = 0; i < n; ++i, pos += kColorEntrySize) {
        // The results need no test here, since need <= left puts each of these fields inside the
        // data.
        float f[5];
        for (uint32_t k = 0; k < 5; ++k)
            GetRecordField(at, left, pos + 4 * k, foreign, f[k]);
        SGradientColorEntry e;
        e.red = f[0];
        e.green = f[1];
        e.blue = f[2];
        e.position = f[3];
        e.midpoint = f[4];
        // Goes through the sorting addition, so pivots stored out of order are put in order on
        // loading.
        if (int32_t err = AddColorEntry(e))
            return err;
    }
    for (int32_t j = 0; j < m; ++j, pos += kAlphaEntrySize) {
        float f[3];
        for (uint32_t k = 0; k < 3; ++k)
            GetRecordField(at, left, pos + 4 * k, foreign, f[k]);
        SGradientAlphaEntry e;
        e.alpha = f[0];
        e.position = f[1];
        e.midpoint = f[2];
        if (int32_t err = AddAlphaEntry(e))
            return err;
    }
    offset += uint32_t(need);
    return kNoErr;
}

C3dGradient* NewGradient() { return NewValidEntity<C3dGradient>(); }

namespace {

C3dColor GradientPixelColour_(uint32_t pixel)
{
    C3dColor c;
    // 0xFF336699 gives 51, 102 and 153, so 0.2, 0.4 and 0.6; the top byte is ignored.
    c.SetRGB(float((pixel >> 16) & 0xFF) / 255.0f, float((pixel >> 8) & 0xFF) / 255.0f, float(pixel & 0xFF) / 255.0f);
    return c;
}

} // namespace

int32_t SetGradientFromPixels(C3dGradient& gradient, const uint32_t* pixels, uint32_t count)
{
    // The colours are gathered first, so running out of memory here leaves the gradient untouched.
    // With a count of 0, pixels is never read and may be null.
    CDynTable<C3dColor> colours(CDynParms(0, 32));
    for (uint32_t i = 0; i < count; ++i)
        if (!colours.Grow(GradientPixelColour_(pixels[i]), 1))
            return kErrOutOfMemory;
    return gradient.SetColorsFromTable(colours);
}

int32_t AppendGradientEntries(C3dGradient& destination, const C3dGradient& source)
{
    // The colour pivots added here stay when the alpha copy then fails. With source and
    // destination the same gradient, each table is doubled.
    if (int32_t err = destination.CopyColorPivots(source))
        return err;
    return destination.CopyAlphaPivots(source);
}

int32_t RemoveGradientAlphaEntry(C3dGradient& gradient, float opacity, float position, float midpoint)
{
    // The braces fill the entry in its declared order: alpha, position, midpoint. Reordering the
    // fields would still compile but search for another pivot.
    return gradient.RemoveAlphaEntry({opacity, position, midpoint});
}

int32_t RemoveGradientColorEntryPixel(C3dGradient& gradient, uint32_t pixel, float position, float midpoint)
{
    // Uses the same division by 255 as SetGradientFromPixels, so an entry made there from this
    // pixel matches byte for byte, given the same position and midpoint bits.
    return RemoveGradientColorEntry(gradient, GradientPixelColour_(pixel), position, midpoint);
}

int32_t RemoveGradientColorEntry(C3dGradient& gradient, const C3dColor& colour, float position, float midpoint)
{
    return gradient.RemoveColorEntry({colour.r, colour.g, colour.b, position, midpoint});
}

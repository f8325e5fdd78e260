/*
 * Stores numbered entries of varying size in one file: a header, a directory record, then blocks,
 * each a tag followed by data. An entry is a chain of blocks linked by file offset; the slot table
 * that finds entries is stored as such a chain too, and released blocks form a free chain.
 * UseEntry takes a slot, AllocateEntry gives it blocks, and reads and writes follow the chain with
 * WalkChain_. Tags are written as they change, except one appended block that may wait in
 * pending_; slots and directory record go out on Flush, Close or directory growth. In-memory tags
 * and images must follow the file's bytes.
 */
#include "fulcrum/core/QuarnDataFile5.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Progress.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <ostream>
#include <vector>

namespace {

constexpr size_t kBannerLength = 243;

// Lays down 94 spaces, the 19 characters of the text without its terminator, and 130 spaces: 94 +
// 19 + 130 = 243, the value of kBannerLength. The extra array element takes the closing zero. If
// the text changes length, a run of spaces or kBannerLength must change with it, or zeros end up
// inside the counted length or an index leaves the array.
constexpr std::array<char, kBannerLength + 1> MakeBanner()
{
    std::array<char, kBannerLength + 1> banner{};
    const char text[] = "CCmFile::kIdentify4";
    size_t at = 0;
    for (size_t i = 0; i < 94; ++i)
        banner[at++] = ' ';
    for (size_t i = 0; i + 1 < sizeof text; ++i)
        banner[at++] = text[i];
    for (size_t i = 0; i < 130; ++i)
        banner[at++] = ' ';
    banner[at] = 0;
    return banner;
}
// Has to stay an object at namespace scope: kIdentify4 is a plain pointer into this array, and
// WriteHeader and CheckHeader use the same bytes, so what is written is exactly what is accepted
// later.
constexpr auto kBanner = MakeBanner();

// Header field offsets.
constexpr uint32_t kBannerField = 512;
// The fields follow one another without gaps: the banner field takes bytes 0 to 511, the format
// name 512 to 543 (512 + 32 = 544), the tag code 544 to 547 and the key code 548 to 551. Moving
// one means moving those behind it, and existing files would no longer validate.
constexpr uint32_t kFormatOffset = 512;
constexpr uint32_t kFormatField = 32;
constexpr uint32_t kTagCodeOffset = 544;
constexpr uint32_t kKeyCodeOffset = 548;

// Numbers are stored most significant byte first, whatever the byte order of the machine: 368, or
// 0x00000170, becomes the bytes 00 00 01 70.
void QuarnDataFile5Put32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// Each byte is widened to 32 bits unsigned before its shift. Without the cast a byte of 0x80 or
// more, shifted by 24, would be moved into the sign bit of an int.
uint32_t QuarnDataFile5Get32(const uint8_t* in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}

// The checks a header passes: the current banner, within its field, and zero codes.
int32_t CheckHeader(const uint8_t* header)
{
    // The banner is measured with a bound because the bytes come from a file and may hold no zero
    // at all. Since the length has to be exactly 243, a banner with more characters after the
    // right text is refused as well as a shorter one.
    const char* banner = reinterpret_cast<const char*>(header);
    size_t length = strnlen(banner, kBannerField);
    if (length != kBannerLength || std::memcmp(banner, kBanner.data(), kBannerLength) != 0)
        return kErrCompositeExpected;
    return kNoErr;
}

} // namespace

const char* const CQuarnDataFile5::kIdentify4 = kBanner.data();
const char* const CQuarnDataFile5::kDfFormat = "Generic Composite File";

// ---- record codecs ------------------------------------------------------------------------

void CQuarnDataFile5::PutEntry(uint8_t* out, const SEntry& entry)
{
    // A stored entry takes 12 bytes: the used flag at 0, three zero bytes, the size at 4 and the
    // first block's offset at 8. The three bytes are written and not skipped because callers pass
    // uninitialised buffers, and because StoreDirectory_ compares directory images byte for byte.
    out[0] = entry.used;
    out[1] = out[2] = out[3] = 0;
    QuarnDataFile5Put32(out + 4, entry.size);
    QuarnDataFile5Put32(out + 8, entry.first);
}

// Bytes 1 to 3 are not looked at, and the used flag is taken over as stored, so it may hold a
// value other than 0 or 1; Open sets it to 1 for the slots it keeps.
CQuarnDataFile5::SEntry CQuarnDataFile5::GetEntry(const uint8_t* in)
{
    SEntry entry{};
    entry.used = in[0];
    entry.size = QuarnDataFile5Get32(in + 4);
    entry.first = QuarnDataFile5Get32(in + 8);
    return entry;
}

// A tag is three numbers in 12 bytes: the length of the whole block with its tag, the bytes of
// data in use, and the offset of the next block, with 0 for the last. A block of length 112 can
// therefore hold 100 bytes, and its data count may be lower than that.
void CQuarnDataFile5::PutTag(uint8_t* out, const STag& tag)
{
    QuarnDataFile5Put32(out, tag.length);
    QuarnDataFile5Put32(out + 4, tag.data);
    QuarnDataFile5Put32(out + 8, tag.next);
}

CQuarnDataFile5::STag CQuarnDataFile5::GetTag(const uint8_t* in)
{
    return STag{QuarnDataFile5Get32(in), QuarnDataFile5Get32(in + 4), QuarnDataFile5Get32(in + 8)};
}

// Two 12-byte entries come first, at 0 and 12, then the three counts at 24, 28 and 32, and the
// reserved bytes from 36. The reserved bytes are carried through unchanged, so what was read from
// a file goes back into it. GetDirectoryData must keep to the same offsets.
void CQuarnDataFile5::PutDirectoryData(uint8_t* out, const SDirectoryData& data)
{
    PutEntry(out, data.directory);
    PutEntry(out + 12, data.freeSpace);
    QuarnDataFile5Put32(out + 24, data.allocated);
    QuarnDataFile5Put32(out + 28, data.used);
    QuarnDataFile5Put32(out + 32, data.expansion);
    std::memcpy(out + 36, data.reserved, sizeof data.reserved);
}

CQuarnDataFile5::SDirectoryData CQuarnDataFile5::GetDirectoryData(const uint8_t* in)
{
    SDirectoryData data{};
    data.directory = GetEntry(in);
    data.freeSpace = GetEntry(in + 12);
    data.allocated = QuarnDataFile5Get32(in + 24);
    data.used = QuarnDataFile5Get32(in + 28);
    data.expansion = QuarnDataFile5Get32(in + 32);
    std::memcpy(data.reserved, in + 36, sizeof data.reserved);
    return data;
}

std::ostream& operator<<(std::ostream& out, const CQuarnDataFile5::SEntry& entry)
{
    // The flag is one byte wide and would be printed as a character without the conversion to
    // unsigned.
    return out << "{used " << unsigned(entry.used) << ", size " << entry.size << ", first " << entry.first
               << "}";
}

std::ostream& operator<<(std::ostream& out, const CQuarnDataFile5::STag& tag)
{
    return out << "{length " << tag.length << ", data " << tag.data << ", next " << tag.next << "}";
}

// ---- life -------------------------------------------------------------------------------

CQuarnDataFile5::CQuarnDataFile5(const CFileSp& spec) : CQuarnDataFile(spec, 5)
{
    std::memset(&directory_, 0, sizeof directory_);
}

CQuarnDataFile5::~CQuarnDataFile5()
{
    // Close reports errors that a destructor cannot pass on. A caller that has to know whether the
    // last changes reached the file calls Close itself first; IsOpen is then false here and only
    // the table is left to release.
    if (IsOpen())
        Close();
    ReleaseTable_();
}

// The waiting tag goes together with the table because it names a slot in it: FlushPendingTag_
// would otherwise look that slot up in a table that is gone. Nothing is written here, so a tag
// that matters has to be flushed before this call, as Close does.
void CQuarnDataFile5::ReleaseTable_()
{
    delete table_;
    table_ = nullptr;
    pending_ = SPendingTag_{};
}

// Makes a table with all its slots present and zero, which means unused. The check on Used()
// matters because later code indexes slots up to the allocated count directly. After a failure a
// table may still be attached; Create and Open release it on their error paths.
int32_t CQuarnDataFile5::MakeTable_(uint32_t slots, uint32_t expansion)
{
    ReleaseTable_();
    table_ = new (std::nothrow) CDynTable<SEntry>(CDynParms(slots, expansion), CMemPool::Objects());
    if (!table_ || !table_->IsValid())
        return kErrOutOfMemory;
    const SEntry zero{};
    return table_->GrowAll(zero) && table_->Used() == slots ? kNoErr : kErrGeneric;
}

// ---- low-level I/O -----------------------------------------------------------------------

int32_t CQuarnDataFile5::ReadAt_(uint32_t offset, uint32_t count, char* buffer)
{
    // CFile::ReadAt changes the count it is given, so the wanted count is kept apart and compared
    // afterwards. Fewer bytes than asked for is an error here, except for the waiting block at the
    // end. If the real file ends at 1000 and a waiting block of length 112 starts there, size_ is
    // 1112, and a read of 100 bytes at 1012 gets nothing from the disk and returns 100 zeros.
    uint32_t got = count;
    int32_t error = CFile::ReadAt(offset, got, buffer, 0);
    if (error)
        return error;
    if (got == count)
        return kNoErr;
    // The unwritten data of the block appended last lies past the file's end: zeros.
    if (pending_.offset && offset >= pending_.offset && uint64_t(offset) + count <= size_) {
        std::memset(buffer + got, 0, count - got);
        return kNoErr;
    }
    return kErrEndOfFile;
}

int32_t CQuarnDataFile5::WriteAt_(uint32_t offset, uint32_t count, const char* buffer)
{
    // The remembered tags go before the write and not after it: when the write fails halfway, the
    // file may hold old or new bytes there, and only a fresh read can tell which.
    ForgetTags_(offset, count);
    uint32_t put = count;
    return CFile::WriteAt(offset, put, buffer);
}

// Grows or cuts the real file and then moves size_ to match. size_ may already be ahead of the
// real file while a block waits in pending_, so calling this with the current size_ is not idle:
// FlushPendingTag_ does it to make the file reach the block's end. When the cut or growth fails,
// size_ stays as it was and all that is remembered about the file's contents is dropped.
int32_t CQuarnDataFile5::SetSize_(uint32_t size)
{
    if (size < size_)
        ForgetTags_(size, uint64_t(size_) - size);
    if (ftruncate(FileRef(), off_t(size)) != 0) {
        ClearTags_();
        ForgetStored_();
        return FWE_();
    }
    size_ = size;
    return kNoErr;
}

// A walk of a long chain reads every tag again at each allocation and store: the file's tags
// are remembered instead (a bounded number, then forgotten all at once).
void CQuarnDataFile5::KnowTag_(uint32_t offset, const STag& tag)
{
    // Two stores work together: the ordered map tags_ holds the remembered tags, and tagFront_ is
    // a small array in front of it with one place for each index. Here the front is only corrected
    // if it already holds this offset; new offsets move into it on lookup. Leaving the old copy
    // there would make KnownTag_ return an outdated tag.
    constexpr size_t kMostTags = 1u << 16;
    if (tags_.size() >= kMostTags)
        ClearTags_();
    tags_[offset] = tag;
    if (!tagFront_.empty()) {
        STagSlot_& front = tagFront_[TagFrontIndex_(offset)];
        if (front.offset == offset)
            front.tag = tag;
    }
}

void CQuarnDataFile5::ClearTags_()
{
    tags_.clear();
    // Offset 0 marks an empty place. It can stand for that because the file begins with its
    // header, so no block tag has this offset.
    for (STagSlot_& front : tagFront_)
        front.offset = 0;
}

// Looks in the front array first and then in the map, and copies a tag found in the map to the
// front, replacing whatever shared its place. The pointer returned leads into that array, so it is
// good only until the next lookup or change of remembered tags; callers copy or compare the tag at
// once.
const CQuarnDataFile5::STag* CQuarnDataFile5::KnownTag_(uint32_t offset)
{
    if (offset == 0)
        return nullptr;
    if (tagFront_.empty())
        tagFront_.resize(size_t(1) << kTagFrontBits_, STagSlot_{});
    STagSlot_& front = tagFront_[TagFrontIndex_(offset)];
    if (front.offset == offset)
        return &front.tag;
    const auto known = tags_.find(offset);
    if (known == tags_.end())
        return nullptr;
    front = STagSlot_{offset, known->second};
    return &front.tag;
}

// Forgets every tag and stored directory piece that the bytes [offset, offset + count) overlap.
void CQuarnDataFile5::ForgetTags_(uint32_t offset, uint64_t count)
{
    if (count == 0)
        return;
    // dirPieces_ is ordered by place in the file, so if its last piece ends at or before offset,
    // none can be touched and the search is skipped. That is the usual case when a block is
    // appended.
    if (!dirPieces_.empty() && uint64_t(dirPieces_.back().at) + dirPieces_.back().length > offset) {
        // The pieces do not overlap: only the one before the first at or past offset can reach it.
        auto piece = std::lower_bound(dirPieces_.begin(), dirPieces_.end(), offset,
                                      [](const SDirPiece_& p, uint32_t value) { return p.at < value; });
        if (piece != dirPieces_.begin())
            --piece;
        while (piece != dirPieces_.end() && piece->at < uint64_t(offset) + count) {
            if (uint64_t(piece->at) + piece->length > offset)
                piece = dirPieces_.erase(piece);
            else
                ++piece;
        }
    }
    // Bytes past the last remembered tag (a new block at the end) touch none.
    if (tags_.empty() || uint64_t(tags_.rbegin()->first) + kTagSize <= offset)
        return;
    // A tag overlaps the bytes if it starts up to one byte less than a tag's size before them.
    // With 12-byte tags, a write of 50 bytes at 1000 forgets the tags at 989 to 1049; one at 988
    // ends with byte 999 and stays. Near the start of the file the bound is 0, so the subtraction
    // does not wrap.
    const auto from = tags_.lower_bound(offset >= kTagSize ? offset - kTagSize + 1 : 0);
    // When the range runs past the largest 32-bit offset, the end of the map is used, since the
    // sum cut to 32 bits would give a small offset and the wrong end.
    const auto to = uint64_t(offset) + count > 0xFFFFFFFFull ? tags_.end() : tags_.lower_bound(uint32_t(offset + count));
    if (from != tags_.end() && (to == tags_.end() || from->first < to->first)) {
        // The front array holds copies, so they are emptied before the map entries go. KnownTag_
        // asks the front first and would otherwise still answer with a tag that has been
        // overwritten.
        for (auto tag = from; tag != to && !tagFront_.empty(); ++tag) {
            STagSlot_& front = tagFront_[TagFrontIndex_(tag->first)];
            if (front.offset == tag->first)
                front.offset = 0;
        }
        tags_.erase(from, to);
    }
}

// The header starts as all zeros, which gives the format name its terminator and sets the tag and
// key codes to the zero that ValidateHeader asks for. A name of 32 characters or more is refused
// so that the terminator always fits in its field; a null name takes kDfFormat.
int32_t CQuarnDataFile5::WriteHeader(const char* format)
{
    if (!format)
        format = kDfFormat;
    if (std::strlen(format) >= kFormatField)
        return kErrInvalidParameter;
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kBanner.data(), kBannerLength);
    std::memcpy(header + kFormatOffset, format, std::strlen(format));
    return WriteAt_(0, kHeaderSize, reinterpret_cast<const char*>(header));
}

// A null format accepts the file whatever name it stores; otherwise the stored name must match
// exactly, in length and characters. The length is compared first, so memcmp never reads past the
// shorter of the two names.
int32_t CQuarnDataFile5::ValidateHeader(const char* format)
{
    uint8_t header[kHeaderSize];
    if (int32_t error = ReadAt_(0, kHeaderSize, reinterpret_cast<char*>(header)))
        return error;
    if (int32_t error = CheckHeader(header))
        return error;
    if (format) {
        const char* stored = reinterpret_cast<const char*>(header + kFormatOffset);
        size_t length = strnlen(stored, kFormatField);
        if (length != std::strlen(format) || std::memcmp(stored, format, length) != 0)
            return kErrInvalidFormat;
    }
    if (QuarnDataFile5Get32(header + kTagCodeOffset) != 0)
        return kErrInvalidTag;
    if (QuarnDataFile5Get32(header + kKeyCodeOffset) != 0)
        return kErrInvalidKey;
    return kNoErr;
}

// directory_ is replaced before the checks, so after an error it holds the refused values and must
// not be used; Open then releases the table and closes the file. A record passes only if it has
// slots, counts no more used slots than allocated ones, and marks both its own entries as used.
int32_t CQuarnDataFile5::ReadDirectoryData()
{
    uint8_t record[kDirectorySize];
    if (int32_t error = ReadAt_(kDirectoryOffset, kDirectorySize, reinterpret_cast<char*>(record)))
        return error;
    directory_ = GetDirectoryData(record);
    if (directory_.allocated == 0 || directory_.allocated < directory_.used ||
        !directory_.directory.used || !directory_.freeSpace.used)
        return kErrGeneric;
    return kNoErr;
}

int32_t CQuarnDataFile5::WriteDirectoryData()
{
    // These counts would be refused by ReadDirectoryData, so they are not written: the record
    // already in the file is left in place instead of being replaced by one that could not be
    // opened.
    if (directory_.allocated == 0 || directory_.allocated < directory_.used)
        return kErrGeneric;
    uint8_t record[kDirectorySize];
    PutDirectoryData(record, directory_);
    return WriteAt_(kDirectoryOffset, kDirectorySize, reinterpret_cast<const char*>(record));
}

// Sends tag and data in one call, which saves a second write for a block that has just been
// appended. The parts must lie next to each other in the file, the data straight after the tag,
// and the caller must have set tag.data to count.
int32_t CQuarnDataFile5::WriteTagAndData_(uint32_t offset, const STag& tag, const char* data, uint32_t count)
{
    ForgetTags_(offset, uint64_t(kTagSize) + count);
    uint8_t bytes[kTagSize];
    PutTag(bytes, tag);
    iovec parts[2] = {{bytes, kTagSize}, {const_cast<char*>(data), count}};
    ssize_t put;
    do
        put = pwritev(FileRef(), parts, 2, off_t(offset));
    while (put < 0 && errno == EINTR);
    if (put < 0)
        return FWE_();
    // A short write (a signal, a nearly full disk) is finished piece by piece.
    const uint64_t done = uint64_t(put);
    // Picks up where the call stopped. With 100 bytes of data, 5 bytes done leaves 7 of the 12 tag
    // bytes to write at offset + 5, and then all the data. With 50 done, the tag and 38 data bytes
    // are out, and the remaining 62 go to offset + 50.
    if (done < kTagSize) {
        if (int32_t error = WriteAt_(offset + uint32_t(done), kTagSize - uint32_t(done),
                                     reinterpret_cast<const char*>(bytes) + done))
            return error;
        return WriteAt_(offset + kTagSize, count, data);
    }
    if (done < kTagSize + uint64_t(count))
        return WriteAt_(offset + uint32_t(done), count - uint32_t(done - kTagSize), data + (done - kTagSize));
    // Not remembered: a block written whole with its data is mostly not walked again while the
    // file is open, and remembering every one cost more than reading the few that are.
    return kNoErr;
}

// A short read is no error here: got tells how many bytes of tag and data arrived together, and
// the caller compares it with what it needs. Both buffers may be partly filled even then.
int32_t CQuarnDataFile5::ReadTagAndData_(uint32_t offset, uint8_t* tag, char* data, uint32_t count, uint64_t& got)
{
    iovec parts[2] = {{tag, kTagSize}, {data, count}};
    ssize_t read;
    do
        read = preadv(FileRef(), parts, 2, off_t(offset));
    while (read < 0 && errno == EINTR);
    if (read < 0)
        return FWE_();
    got = uint64_t(read);
    return kNoErr;
}

// Writes the one tag that waits in memory and makes the file long enough for its block. It has to
// run before the end of the file moves for another block and before the directory is stored, since
// the directory would otherwise link to a block without a tag. If it fails, the slot is left in
// use but empty, and the block is cut off again.
int32_t CQuarnDataFile5::FlushPendingTag_()
{
    if (pending_.offset == 0)
        return kNoErr;
    const SPendingTag_ pending = pending_;
    // Cleared before the write, with a copy kept, so that from here on the block counts as an
    // ordinary one and is not flushed twice.
    pending_ = SPendingTag_{};
    const bool atEnd = uint64_t(pending.offset) + pending.tag.length == size_;
    int32_t error = WriteTag(pending.tag, pending.offset);
    // The block's data may not be written yet: the file must reach its end.
    if (!error && atEnd)
        error = SetSize_(size_);
    if (error && SlotInRange_(pending.slot)) {
        SEntry& entry = *table_->Item_(pending.slot);
        // The entry is emptied only if it still starts at this block. The slot may have been given
        // other blocks meanwhile, and those must not be lost.
        if (entry.first == pending.offset) {
            ChangeSlot_(pending.slot);
            entry.first = 0;
            entry.size = 0;
            dirty_ = 1;
        }
        if (atEnd)
            (void)SetSize_(pending.offset);
    }
    return error;
}

// The waiting tag is asked first because the file does not hold it yet; a read at that place would
// give zeros or run past the end. Next come the remembered tags, and only then the file. The tag
// is not checked here; ReadCheckedTag_ does that for tags taken from a chain.
int32_t CQuarnDataFile5::ReadTag(STag& tag, uint32_t offset)
{
    if (pending_.offset && offset == pending_.offset) {
        tag = pending_.tag;
        return kNoErr;
    }
    if (const STag* known = KnownTag_(offset)) {
        tag = *known;
        return kNoErr;
    }
    uint8_t bytes[kTagSize];
    if (int32_t error = ReadAt_(offset, kTagSize, reinterpret_cast<char*>(bytes)))
        return error;
    tag = GetTag(bytes);
    KnowTag_(offset, tag);
    return kNoErr;
}

int32_t CQuarnDataFile5::WriteTag(const STag& tag, uint32_t offset)
{
    // A tag written at the place of the waiting block takes over from it. This is how FreeE can
    // release a block whose tag was never stored: its walk gets the tag from pending_, and this
    // call puts the changed one in the file. A later flush would otherwise undo the change.
    if (offset == pending_.offset)
        pending_ = SPendingTag_{};
    // A tag the file already holds is not written again.
    const STag* known = KnownTag_(offset);
    if (known && known->length == tag.length && known->data == tag.data && known->next == tag.next)
        return kNoErr;
    uint8_t bytes[kTagSize];
    PutTag(bytes, tag);
    if (int32_t error = WriteAt_(offset, kTagSize, reinterpret_cast<const char*>(bytes)))
        return error;
    // Has to follow the write, since WriteAt_ forgets the tags in the bytes it covers, this one
    // included.
    KnowTag_(offset, tag);
    return kNoErr;
}

// Accepts a tag only if the tag and its whole block lie between kFirstBlock and the file's end and
// the data fits in the block. The length is compared with the tag size before the subtraction,
// because a length of, say, 5 would make it wrap to a huge capacity.
int32_t CQuarnDataFile5::ReadCheckedTag_(STag& tag, uint32_t offset, uint32_t fileSize)
{
    if (offset < kFirstBlock || uint64_t(offset) + kTagSize > fileSize)
        return kErrDamagedComposite;
    if (int32_t error = ReadTag(tag, offset))
        return error;
    if (tag.length < kTagSize || uint64_t(offset) + tag.length > fileSize || tag.data > tag.length - kTagSize)
        return kErrDamagedComposite;
    return kNoErr;
}

// Calls visit for each block from first on and stops at offset 0, so an entry without blocks
// succeeds without a call. The visitor answers kNoErr to go on, kStopWalk_ to end with success, or
// an error to pass on. It gets the tag as a local copy, but the walk continues at that copy's
// next: a visitor that changes next also changes the route and should stop there, as FreeE does.
template <class Visit>
int32_t CQuarnDataFile5::WalkChain_(uint32_t first, Visit&& visit)
{
    const uint32_t fileSize = size_;
    uint32_t offset = first;
    for (uint32_t steps = 0; offset; ++steps) {
        // Blocks do not overlap: a longer chain than the file can hold is a loop.
        if (steps >= MaxBlocks_(fileSize))
            return kErrDamagedComposite;
        STag tag;
        if (int32_t error = ReadCheckedTag_(tag, offset, fileSize))
            return error;
        int32_t answer = visit(offset, tag);
        if (answer == kStopWalk_)
            return kNoErr;
        if (answer)
            return answer;
        offset = tag.next;
    }
    return kNoErr;
}

// ---- entries -----------------------------------------------------------------------------

void CQuarnDataFile5::SetEUsed(SEntry& entry)
{
    // Leaves size and first at 0: an entry in use that owns no blocks is valid and takes no space
    // beyond its slot.
    entry = SEntry{};
    entry.used = 1;
}

void CQuarnDataFile5::SetEFree(SEntry& entry)
{
    entry = SEntry{};
}

// Puts the entry's chain in front of the free chain and then clears the entry. Blocks stay in the
// order of the chain; they go to freed_, and freeChanged_ tells OptimizeEFree that sorting and
// joining are due. Tags are written at once, but the directory record with the new head is written
// only at the next store.
int32_t CQuarnDataFile5::FreeE(SEntry& entry)
{
    if (entry.size != 0 && entry.first != 0) {
        // Nothing is linked into a stored list before it is known to be sound.
        if (!freeChecked_) {
            if (int32_t error = LoadFreeList_())
                return error;
        }
        const uint32_t head = directory_.freeSpace.first;
        uint64_t freed = 0;
        std::vector<SFreeBlock_> blocks;
        int32_t error = WalkChain_(entry.first, [&](uint32_t offset, STag& tag) -> int32_t {
            // A free block counts at its full capacity, not at what the entry used of it. A block
            // of length 112 that held 60 bytes is free for 100, and 100 is added to the total. The
            // space of the tags themselves is not part of the free total.
            tag.data = tag.length - kTagSize;
            freed += tag.data;
            // The last block is linked to the old head. The walk must stop here, because its next
            // now leads into the free chain, and going on would release blocks that are free
            // already. With an empty free chain head is 0 and the same test ends the walk.
            if (tag.next == 0)
                tag.next = head;
            if (int32_t failed = WriteTag(tag, offset))
                return failed;
            blocks.push_back(SFreeBlock_{offset, tag});
            return tag.next == head ? kStopWalk_ : kNoErr;
        });
        if (error)
            return error;
        if (directory_.freeSpace.size + freed > 0xFFFFFFFFull)
            return kErrDamagedComposite;
        directory_.freeSpace.size += uint32_t(freed);
        directory_.freeSpace.first = entry.first;
        freed_.insert(freed_.end(), blocks.begin(), blocks.end());
        freeChanged_ = 1;
    }
    // AllocateE comes through here as well, so a slot must have been taken with UseEntry before it
    // can be given a new size.
    if (!entry.used)
        return kErrDamagedComposite;
    SetEFree(entry);
    dirty_ = 1;
    return kNoErr;
}

// Gives the entry exactly size bytes, from free blocks first and then from the end of the file. A
// request for the present size changes nothing and keeps the data; for another size the old blocks
// are released first and their contents do not carry over. Size 0 leaves an entry in use without
// blocks. The slot is passed only for table entries, which allows the tag of a new block to wait
// in pending_.
int32_t CQuarnDataFile5::AllocateE(SEntry& entry, uint32_t size, uint32_t slot)
{
    if (size == entry.size)
        return kNoErr;
    // At most one tag waits in memory: the end of the file is about to change.
    if (int32_t error = FlushPendingTag_())
        return error;
    if (int32_t error = FreeE(entry))
        return error;
    SetEUsed(entry);
    dirty_ = 1;
    entry.size = size;
    if (size == 0)
        return kNoErr;
    // A list as read from the file may be unsorted or damaged: check and sort it before
    // taking blocks from it.
    if (!freeChecked_)
        freeChanged_ = 1;
    if (int32_t error = OptimizeEFree()) {
        entry.size = 0;
        return error;
    }

    // A failed allocation leaves the entry empty and the free list as it was.
    SDirectoryData& d = directory_;
    // Only the head, the total and the position in freeList_ move while blocks are taken. The
    // list's own elements are changed after the last tag has been written, so putting these three
    // values back is enough to undo the attempt in memory.
    const SEntry savedFree = d.freeSpace;
    const size_t savedHead = freeHead_;
    const uint32_t fileSize = size_;
    auto fail = [&](int32_t error) {
        d.freeSpace = savedFree;
        freeHead_ = savedHead;
        entry.first = 0;
        entry.size = 0;
        return error;
    };

    // The first block is known before the loop: it is the head of the free chain, or the present
    // end of the file, where a new block will be appended.
    entry.first = d.freeSpace.size ? d.freeSpace.first : fileSize;
    uint32_t needed = size;
    uint32_t lastOffset = 0;
    uint32_t lastTaken = 0;
    size_t lastIndex = 0;
    STag lastTag{};
    while (d.freeSpace.size && needed) {
        // The list in memory and the chain in the file must name the same block at each step. If
        // they do not, blocks could be handed out that are not free, so the allocation is refused.
        if (freeHead_ >= freeList_.size() || freeList_[freeHead_].offset != d.freeSpace.first)
            return fail(kErrDamagedComposite);
        const STag tag = freeList_[freeHead_].tag;
        uint32_t take = std::min(needed, tag.data);
        if (take > d.freeSpace.size)
            return fail(kErrDamagedComposite);
        d.freeSpace.size -= take;
        needed -= take;
        lastOffset = d.freeSpace.first;
        lastTaken = take;
        lastTag = tag;
        lastIndex = freeHead_++;
        d.freeSpace.first = tag.next;
    }

    int32_t error = kNoErr;
    // Example with one free block at 1000 of length 212, so 200 bytes free, and a need of 80. The
    // remainder is 212 - 12 - 80 = 120. If it is split, the rest starts at 1092 with length 120
    // and capacity 108, and the entry's block shrinks to length 92. The free total goes from 200
    // to 120 to 108, as the new tag costs 12.
    if (d.freeSpace.size) {
        // The need was met inside the last block taken: keep or split off what is left.
        uint32_t remainder = lastTag.length - kTagSize - lastTaken;
        SFreeBlock_ rest{lastOffset + kTagSize + lastTaken, STag{remainder, remainder - kTagSize, lastTag.next}};
        const bool split = remainder >= kMinSplit;
        if (split) {
            // The tag of the rest goes first. At that moment its bytes still lie inside the old
            // free block, so a failure here leaves the chain in the file as it was; the shortened
            // block may be written only once its second half has a tag.
            if ((error = WriteTag(rest.tag, rest.offset)))
                return fail(error);
            lastTag.length = lastTaken + kTagSize;
        }
        lastTag.data = lastTaken;
        // Cuts the entry's chain off from the free chain. The link to the following free block was
        // copied into rest before this.
        lastTag.next = 0;
        if ((error = WriteTag(lastTag, lastOffset)))
            return fail(error);
        if (split) {
            d.freeSpace.first = rest.offset;
            d.freeSpace.size -= std::min(kTagSize, d.freeSpace.size);
            freeList_[lastIndex] = rest;
            freeHead_ = lastIndex;
        } else {
            // Too little is left for a block of its own. It stays as unused room at the end of the
            // entry's block, where the tag's length is larger than its data needs, and returns to
            // the free total when the entry is freed.
            d.freeSpace.size -= std::min(remainder, d.freeSpace.size);
        }
    } else if (needed) {
        // File offsets are 32 bits wide, so the new end is computed in 64 bits and refused if it
        // would not fit. With size_ at 5000 and 300 bytes needed, the new block gets length 312
        // and the file ends at 5312.
        if (uint64_t(fileSize) + needed + kTagSize > 0xFFFFFFFEull)
            return fail(kErrInvalidSize);
        const STag appended{needed + kTagSize, needed, 0};
        if (lastOffset == 0 && slot != kNoSlot_) {
            // A whole entry in one new block: the block reaches the file with the entry's data
            // (tag and data in one write), or when the directory is stored, whichever comes
            // first. Until then nothing in the file links to it.
            size_ = fileSize + needed + kTagSize;
            pending_ = SPendingTag_{fileSize, appended, slot};
            return kNoErr;
        }
        // The file grows before anything links to the new block; on failure it is cut back.
        if ((error = SetSize_(fileSize + needed + kTagSize)))
            return fail(error);
        // Kept as the file holds it, so that the link to the new block can be taken back if a
        // later write fails; the chain must not point past the end of the file after it is cut.
        const STag original = lastTag;
        if (lastOffset) {
            lastTag.next = fileSize;
            error = WriteTag(lastTag, lastOffset);
        }
        if (!error)
            error = WriteTag(appended, fileSize);
        if (error) {
            if (lastOffset)
                (void)WriteTag(original, lastOffset);
            (void)SetSize_(fileSize);
            return fail(error);
        }
    } else if (lastOffset && lastTag.next) {
        // Only empty free blocks remain after the last one taken; they are no part of the entry.
        lastTag.next = 0;
        if ((error = WriteTag(lastTag, lastOffset)))
            return fail(error);
    }
    return kNoErr;
}

// A shortcut that may only say yes when a full walk would give the same bytes. On false the buffer
// may already be partly filled, but the walk in TransferWhole_ fills it again and finds the proper
// error. The waiting block is left out because its tag is not in the file yet.
bool CQuarnDataFile5::ReadSingleBlock_(const SEntry& entry, char* buffer)
{
    const uint32_t offset = entry.first;
    if (offset == pending_.offset || offset < kFirstBlock || uint64_t(offset) + kTagSize + entry.size > size_)
        return false;
    uint8_t bytes[kTagSize];
    uint64_t got = 0;
    if (ReadTagAndData_(offset, bytes, buffer, entry.size, got) != kNoErr || got != kTagSize + uint64_t(entry.size))
        return false;
    // The checks of a walk's tag, and the block must hold the whole entry.
    const STag tag = GetTag(bytes);
    return tag.next == 0 && tag.data == entry.size && tag.length >= kTagSize && tag.data <= tag.length - kTagSize &&
           uint64_t(offset) + tag.length <= size_;
}

// Moves a whole entry block by block in one direction. The sum of the data counts must come out at
// exactly entry.size; each block is checked before its bytes are moved, so a chain holding more
// than the entry cannot run past the caller's buffer, which must have room for entry.size bytes.
int32_t CQuarnDataFile5::TransferWhole_(const SEntry& entry, char* buffer, bool write)
{
    if (entry.first == 0)
        return entry.size == 0 ? kNoErr : kErrDamagedData;
    // Most entries lie in one block: tag and data in one read; anything else takes the walk.
    if (!write && ReadSingleBlock_(entry, buffer))
        return kNoErr;
    uint64_t done = 0;
    int32_t error = WalkChain_(entry.first, [&](uint32_t offset, STag& tag) -> int32_t {
        if (done + tag.data > entry.size)
            return kErrDamagedData;
        const uint32_t at = offset + kTagSize;
        if (write && offset == pending_.offset) {
            // The block appended for this entry: its tag goes out with the data.
            const SPendingTag_ pending = pending_;
            pending_ = SPendingTag_{};
            if (int32_t failed = WriteTagAndData_(offset, tag, buffer + done, tag.data)) {
                // The tag must still reach the file, or the allocation is undone.
                pending_ = pending;
                (void)FlushPendingTag_();
                return failed;
            }
        } else if (int32_t failed = write ? WriteAt_(at, tag.data, buffer + done) : ReadAt_(at, tag.data, buffer + done))
            return failed;
        done += tag.data;
        return kNoErr;
    });
    if (error)
        return error;
    return done == entry.size ? kNoErr : kErrDamagedData;
}

int32_t CQuarnDataFile5::ReadE(const SEntry& entry, char* buffer)
{
    return TransferWhole_(entry, buffer, false);
}

int32_t CQuarnDataFile5::WriteE(const SEntry& entry, const char* buffer)
{
    return TransferWhole_(entry, const_cast<char*>(buffer), true);
}

// Walks from the start and keeps in passed how many bytes lie before the present block. With
// blocks of 100 and 50 bytes, a request for 40 bytes at offset 80 takes 20 from position 80 of the
// first and 20 from the start of the second. A write into a waiting block leaves its tag in
// pending_; FlushPendingTag_ adds it later.
int32_t CQuarnDataFile5::TransferPartial_(const SEntry& entry, char* buffer, uint32_t offset,
                                          uint32_t count, bool write)
{
    if (uint64_t(offset) + count > entry.size)
        return kErrGeneric;
    if (entry.first == 0 || count == 0)
        return kNoErr;
    // The whole chain is walked with the bound of a whole transfer: a chain that loops or holds
    // other than the entry's size is refused even where the bytes asked for look fine.
    uint64_t passed = 0;
    uint32_t moved = 0;
    int32_t error = WalkChain_(entry.first, [&](uint32_t block, STag& tag) -> int32_t {
        if (passed + tag.data > entry.size)
            return kErrDamagedData;
        if (moved < count && passed + tag.data > offset) {
            // Only the first block touched can start in its middle; after some bytes have been
            // moved, the copy goes on at the start of each following block.
            uint32_t inside = moved == 0 ? uint32_t(offset - passed) : 0;
            uint32_t n = std::min(count - moved, tag.data - inside);
            uint32_t at = block + kTagSize + inside;
            int32_t failed = write ? WriteAt_(at, n, buffer + moved) : ReadAt_(at, n, buffer + moved);
            if (failed)
                return failed;
            moved += n;
        }
        passed += tag.data;
        return kNoErr;
    });
    if (error)
        return error;
    return moved == count && passed == entry.size ? kNoErr : kErrDamagedData;
}

int32_t CQuarnDataFile5::ReadEPartial(const SEntry& entry, char* buffer, uint32_t offset, uint32_t count)
{
    return TransferPartial_(entry, buffer, offset, count, false);
}

int32_t CQuarnDataFile5::WriteEPartial(const SEntry& entry, const char* buffer, uint32_t offset,
                                       uint32_t count)
{
    return TransferPartial_(entry, const_cast<char*>(buffer), offset, count, true);
}

// Counts blocks, data bytes and block lengths including tags. After an error the three counts
// cover the blocks visited up to that point.
int32_t CQuarnDataFile5::NavigateE(const SEntry& entry, uint32_t& blocks, uint32_t& dataBytes,
                                   uint32_t& blockBytes)
{
    blocks = dataBytes = blockBytes = 0;
    return WalkChain_(entry.first, [&](uint32_t, STag& tag) -> int32_t {
        ++blocks;
        dataBytes += tag.data;
        blockBytes += tag.length;
        return kNoErr;
    });
}

// ---- free list ---------------------------------------------------------------------------

void CQuarnDataFile5::ForgetFreeList_()
{
    // Only the copy in memory is dropped, and freeChanged_ is left alone. The blocks in freed_ are
    // not lost with it, because FreeE has already linked them into the chain that starts at
    // directory_.freeSpace.first; LoadFreeList_ finds them there again.
    freeList_.clear();
    freeHead_ = 0;
    freed_.clear();
    freeChecked_ = 0;
    freeSorted_ = 0;
}

void CQuarnDataFile5::CollectUsedBlocks_(std::vector<SFreeBlock_>& blocks)
{
    // A chain that does not read is damaged and answers when it is read; the blocks walked up
    // to the damage still count as used.
    auto collect = [&](const SEntry& entry) {
        uint64_t done = 0;
        (void)WalkChain_(entry.first, [&](uint32_t offset, STag& tag) -> int32_t {
            if (done + tag.data > entry.size)
                return kErrDamagedData;
            done += tag.data;
            blocks.push_back(SFreeBlock_{offset, tag});
            return kNoErr;
        });
    };
    // The directory's own chain has to be included: it lies among the other blocks, and a free
    // block overlapping it would let a later allocation overwrite the slot table.
    collect(directory_.directory);
    for (uint32_t slot = 0; table_ && slot < table_->Used(); ++slot) {
        const SEntry& entry = *table_->Item_(slot);
        if (entry.used && entry.size && entry.first)
            collect(entry);
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const SFreeBlock_& a, const SFreeBlock_& b) { return a.offset < b.offset; });
}

// Reads the free chain from the file and takes it over only when it is sound: each block inside
// the file, no loop, no more capacity than the stored total, and no overlap with another free
// block or with a used one. On an error the list stays empty and unchecked. The order of the chain
// is kept, so freeSorted_ remains 0 and OptimizeEFree makes a full pass.
int32_t CQuarnDataFile5::LoadFreeList_()
{
    ForgetFreeList_();
    std::vector<SFreeBlock_> list;
    uint64_t capacity = 0;
    for (uint32_t offset = directory_.freeSpace.first; offset;) {
        if (list.size() >= MaxBlocks_(size_))
            return kErrDamagedComposite;
        STag tag;
        if (int32_t error = ReadCheckedTag_(tag, offset, size_))
            return error;
        list.push_back(SFreeBlock_{offset, tag});
        capacity += tag.data;
        offset = tag.next;
    }
    // The stored total may count less than the list (it is recounted), never more.
    if (capacity > directory_.freeSpace.size)
        return kErrDamagedComposite;
    if (!list.empty()) {
        // The overlap test works on a sorted copy, since AllocateE compares the list with the
        // chain in the file, block by block, and needs it in the chain's order.
        std::vector<SFreeBlock_> sorted = list;
        auto byOffset = [](const SFreeBlock_& a, const SFreeBlock_& b) { return a.offset < b.offset; };
        std::sort(sorted.begin(), sorted.end(), byOffset);
        for (size_t i = 1; i < sorted.size(); ++i)
            if (uint64_t(sorted[i - 1].offset) + sorted[i - 1].tag.length > sorted[i].offset)
                return kErrDamagedComposite;
        std::vector<SFreeBlock_> used;
        CollectUsedBlocks_(used);
        // Both lists are sorted, so one pass is enough: whichever block ends before the other
        // begins is passed over, and if neither does, they overlap. A used block from 1000 to 1100
        // and a free one that starts at 1100 only touch, which is allowed.
        for (size_t i = 0, j = 0; i < used.size() && j < sorted.size();) {
            const uint64_t usedEnd = uint64_t(used[i].offset) + used[i].tag.length;
            const uint64_t freeEnd = uint64_t(sorted[j].offset) + sorted[j].tag.length;
            if (usedEnd <= sorted[j].offset)
                ++i;
            else if (freeEnd <= used[i].offset)
                ++j;
            else
                return kErrDamagedComposite;
        }
    }
    freeList_ = std::move(list);
    freeChecked_ = 1;
    return kNoErr;
}

// Brings the free chain into file order, joins neighbours, and cuts the file if a free block lies
// at its end. It works only when freeChanged_ is set. A list that is already sorted takes the
// shorter way through MergeFreed_; otherwise everything is gathered and sorted here.
int32_t CQuarnDataFile5::OptimizeEFree()
{
    SDirectoryData& d = directory_;
    if (!freeChanged_ || d.freeSpace.size == 0) {
        freeChanged_ = 0;
        return kNoErr;
    }
    if (!freeChecked_) {
        if (int32_t error = LoadFreeList_())
            return error;
    }
    if (freeSorted_ && !freed_.empty())
        return MergeFreed_();
    const uint32_t fileSize = size_;

    // Every free block, sorted; the tags in memory are the ones in the file, so only the tags
    // that change are written.
    std::vector<SFreeBlock_> list(freeList_.begin() + ptrdiff_t(freeHead_), freeList_.end());
    list.insert(list.end(), freed_.begin(), freed_.end());
    if (list.empty())
        return kErrDamagedComposite;
    auto byOffset = [](const SFreeBlock_& a, const SFreeBlock_& b) { return a.offset < b.offset; };
    if (!std::is_sorted(list.begin(), list.end(), byOffset))
        std::sort(list.begin(), list.end(), byOffset);

    std::vector<SFreeBlock_> merged;
    merged.reserve(list.size());
    std::vector<uint8_t> changed;
    changed.reserve(list.size());
    uint64_t total = 0;
    for (size_t i = 0; i < list.size();) {
        const uint32_t offset = list[i].offset;
        STag tag = list[i].tag;
        size_t j = i + 1;
        if (j < list.size() && list[j].offset == offset)
            return kErrDamagedComposite;
        // Joins as long as the next block starts right where this one ends. The joined block gains
        // the neighbour's whole length as capacity, because that tag becomes data space: lengths
        // 112 and 52 give length 164 and capacity 100 + 52 = 152.
        while (j < list.size() && uint64_t(offset) + tag.length == list[j].offset) {
            tag.length += list[j].tag.length;
            tag.data += list[j].tag.length;
            ++j;
        }
        if (j < list.size() && uint64_t(offset) + tag.length > list[j].offset)
            return kErrDamagedComposite;
        tag.next = j < list.size() ? list[j].offset : 0;
        const STag& stored = list[i].tag;
        changed.push_back(stored.length != tag.length || stored.data != tag.data || stored.next != tag.next);
        merged.push_back(SFreeBlock_{offset, tag});
        total += tag.data;
        i = j;
    }
    for (size_t k = 0; k < merged.size(); ++k) {
        if (changed[k]) {
            if (int32_t error = WriteTag(merged[k].tag, merged[k].offset))
                return error;
        }
    }

    uint32_t head = merged.front().offset;
    const SFreeBlock_ last = merged.back();
    // size_ also counts a block that still waits in pending_, so a free block in front of that one
    // does not reach the end and is kept.
    if (uint64_t(last.offset) + last.tag.length == fileSize) {
        if (int32_t error = SetSize_(last.offset))
            return error;
        total -= last.tag.data;
        merged.pop_back();
        if (merged.empty()) {
            head = 0;
        } else {
            // The former neighbour still points to the block that has just been cut off. Its next
            // becomes 0 in memory and in the file, or a later walk would leave the file.
            merged.back().tag.next = 0;
            if (int32_t error = WriteTag(merged.back().tag, merged.back().offset))
                return error;
        }
    }
    if (total > 0xFFFFFFFFull)
        return kErrDamagedComposite;
    d.freeSpace.size = uint32_t(total);
    d.freeSpace.first = total ? head : 0;
    if (!total)
        merged.clear();
    freeList_ = std::move(merged);
    freeHead_ = 0;
    freed_.clear();
    freeChanged_ = 0;
    freeChecked_ = 1;
    freeSorted_ = 1;
    // The new head and total live in the directory record, which must be stored for the file to
    // match its tags again.
    dirty_ = 1;
    return kNoErr;
}

// The same list as a sort and join of every block would give, and the same tags written.
int32_t CQuarnDataFile5::MergeFreed_()
{
    // Needs freeList_ sorted from freeHead_ on and at least one block in freed_, which
    // OptimizeEFree makes sure of. Each freed block is inserted at its place by offset and joined
    // with the neighbours it touches; afterwards only the blocks near an insertion can need new
    // tags.
    SDirectoryData& d = directory_;
    auto byOffset = [](const SFreeBlock_& a, const SFreeBlock_& b) { return a.offset < b.offset; };
    std::sort(freed_.begin(), freed_.end(), byOffset);
    const auto from = freeList_.begin() + ptrdiff_t(freeHead_);
    // Nothing changes before every freed block is known to lie apart from its neighbours.
    auto apart = [](const SFreeBlock_& a, const SFreeBlock_& b) { return uint64_t(a.offset) + a.tag.length <= b.offset; };
    for (size_t k = 0; k < freed_.size(); ++k) {
        const SFreeBlock_& f = freed_[k];
        const auto at = std::lower_bound(from, freeList_.end(), f, byOffset);
        if ((at != freeList_.end() && !apart(f, *at)) || (at != from && !apart(*std::prev(at), f)) ||
            (k > 0 && !apart(freed_[k - 1], f)))
            return kErrDamagedComposite;
    }

    std::vector<SFreeBlock_>& list = freeList_;
    list.erase(list.begin(), from);
    freeHead_ = 0;
    // The tags as the file holds them, of every block whose tag may change.
    std::vector<SFreeBlock_> stored;
    stored.reserve(freed_.size() * 3);
    for (const SFreeBlock_& f : freed_) {
        size_t i = size_t(std::lower_bound(list.begin(), list.end(), f, byOffset) - list.begin());
        const bool joinPrev = i > 0 && uint64_t(list[i - 1].offset) + list[i - 1].tag.length == f.offset;
        // Example: free blocks at 1000 of length 100 and at 1300 of length 50, and a freed one at
        // 1100 of length 200. It touches both, so the first grows to 300 and then to 350, and the
        // block at 1300 leaves the list.
        const bool joinNext = i < list.size() && uint64_t(f.offset) + f.tag.length == list[i].offset;
        // The block before is noted even when it is not joined, since its next will point to the
        // freed block. It is noted before its tag changes here; if an earlier round has changed
        // it, the older copy already stands in stored and counts as the first.
        if (i > 0)
            stored.push_back(list[i - 1]);
        // For i of 0 this wraps around, but then there is no block to join before, and into is set
        // again in the branch that inserts.
        size_t into = i - 1;
        if (joinPrev) {
            list[into].tag.length += f.tag.length;
            list[into].tag.data += f.tag.length;
        } else {
            stored.push_back(f);
            list.insert(list.begin() + ptrdiff_t(i), f);
            // into keeps the index of the inserted block, and i moves on to the block behind it,
            // which is where the test for joinNext was made.
            into = i++;
        }
        if (joinNext) {
            list[into].tag.length += list[i].tag.length;
            list[into].tag.data += list[i].tag.length;
            list.erase(list.begin() + ptrdiff_t(i));
        }
    }
    freed_.clear();
    // A tag that cannot be written leaves the list in memory unlike the file's: it is read and
    // checked again before the next use.
    auto fail = [&](int32_t error) {
        ForgetFreeList_();
        return error;
    };

    // Each block whose tag now differs from the file's is written, in the order of the file.
    std::stable_sort(stored.begin(), stored.end(), byOffset);
    for (size_t k = 0; k < stored.size(); ++k) {
        if (k > 0 && stored[k].offset == stored[k - 1].offset)
            continue;   // the first is the tag the file holds
        const auto block = std::lower_bound(list.begin(), list.end(), stored[k], byOffset);
        if (block == list.end() || block->offset != stored[k].offset)
            continue;   // joined into the block before it
        // The link is taken from the position in the finished list, so it is right whatever was
        // inserted or joined around the block.
        block->tag.next = block + 1 == list.end() ? 0 : (block + 1)->offset;
        const STag& was = stored[k].tag;
        if (was.length != block->tag.length || was.data != block->tag.data || was.next != block->tag.next) {
            if (int32_t error = WriteTag(block->tag, block->offset))
                return fail(error);
        }
    }

    uint64_t total = 0;
    for (const SFreeBlock_& block : list)
        total += block.tag.data;
    const SFreeBlock_ last = list.back();
    // As in the full pass, a free block at the end is given back by cutting the file, and its
    // capacity leaves the total.
    if (uint64_t(last.offset) + last.tag.length == size_) {
        if (int32_t error = SetSize_(last.offset))
            return fail(error);
        total -= last.tag.data;
        list.pop_back();
        if (!list.empty()) {
            list.back().tag.next = 0;
            if (int32_t error = WriteTag(list.back().tag, list.back().offset))
                return fail(error);
        }
    }
    if (total > 0xFFFFFFFFull)
        return fail(kErrDamagedComposite);
    d.freeSpace.size = uint32_t(total);
    d.freeSpace.first = total ? list.front().offset : 0;
    if (!total)
        list.clear();
    freeChanged_ = 0;
    dirty_ = 1;
    return kNoErr;
}

// ---- directory ---------------------------------------------------------------------------

int32_t CQuarnDataFile5::FlushStructures()
{
    // A tag that cannot be written undoes its allocation; the directory is stored either way.
    const int32_t tagError = FlushPendingTag_();
    // The waiting tag goes first, because the slot table about to be stored links to its block. If
    // the tag failed, its slot has already been emptied, and this store keeps the file from naming
    // a block that is not there.
    if (int32_t error = FlushDirectory_())
        return error;
    return tagError;
}

// Stores the slot table through the directory's chain and then the directory record. dirty_ is
// cleared only after both have succeeded, so that a failed store is tried again. The table's size
// must match the directory entry, as AllocateE sized the chain for it.
int32_t CQuarnDataFile5::FlushDirectory_()
{
    if (!dirty_)
        return kNoErr;
    if (!table_ || uint64_t(table_->Used()) * kEntrySize != directory_.directory.size)
        return kErrGeneric;
    // Mostly a few slots changed since the last store (and the directory grew at its end): the
    // image is updated in place. Only when it is missing or much has changed is it made anew.
    if (!dirStored_.empty() && !dirSlotsLost_) {
        const uint32_t slots = table_->Used();
        const size_t oldSize = dirStored_.size();
        std::vector<uint32_t> changed = std::move(dirSlots_);
        // A vector that has been moved from may still hold anything, so it is cleared before it
        // collects slots again.
        dirSlots_.clear();
        dirSlotsLost_ = 0;
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        while (!changed.empty() && changed.back() >= slots)
            changed.pop_back();
        dirStored_.resize(directory_.directory.size);
        auto put = [&](uint32_t slot) {
            SEntry entry = *table_->Item_(slot);
            // Slots that are not in use are stored as zeros, whatever the table still holds in
            // them.
            if (!entry.used)
                entry = SEntry{};
            PutEntry(dirStored_.data() + size_t(slot) * kEntrySize, entry);
        };
        for (uint32_t slot : changed)
            put(slot);
        // Slots beyond the old image are filled in whether or not they were marked as changed. An
        // image of 120 bytes covers slots 0 to 9; after growth to 15 slots, 10 to 14 are added
        // here.
        for (uint32_t slot = uint32_t(oldSize / kEntrySize); slot < slots; ++slot)
            put(slot);
        if (int32_t error = StoreDirectoryInPlace_(changed, oldSize))
            return error;
        if (int32_t error = WriteDirectoryData())
            return error;
        dirty_ = 0;
        return kNoErr;
    }
    dirSlots_.clear();
    dirSlotsLost_ = 0;
    // Every byte is written below: the memory of an earlier image serves.
    std::vector<uint8_t> bytes = std::move(dirSpare_);
    bytes.resize(directory_.directory.size);
    for (uint32_t slot = 0; slot < table_->Used(); ++slot) {
        SEntry entry = *table_->Item_(slot);
        if (!entry.used)
            entry = SEntry{};
        PutEntry(bytes.data() + size_t(slot) * kEntrySize, entry);
    }
    if (int32_t error = StoreDirectory_(std::move(bytes)))
        return error;
    if (int32_t error = WriteDirectoryData())
        return error;
    dirty_ = 0;
    return kNoErr;
}

// Drops the image of the stored directory together with the map of its pieces. It is used when the
// file may no longer match them; with no image the next store builds one from the table and writes
// the chain whole.
void CQuarnDataFile5::ForgetStored_()
{
    dirPieces_.clear();
    dirStored_.clear();
    dirSpare_.clear();
    dirSlots_.clear();
    dirSlotsLost_ = 0;
}

// Writes the image along the directory's chain but skips a block if it sits at the same place,
// with the same image offset and length, as at the last store and unchanged says its bytes are the
// same. The new pieces replace dirPieces_ only after the whole chain has gone through; on an error
// everything remembered is dropped, since part of the file may be new.
template <class Unchanged>
int32_t CQuarnDataFile5::StoreChain_(const uint8_t* bytes, Unchanged&& unchanged)
{
    const SEntry& entry = directory_.directory;
    std::vector<SDirPiece_> pieces;
    pieces.reserve(dirPieces_.size() + 1);
    uint64_t done = 0;
    // A chain in file order meets the stored pieces in their order: the one after the last
    // found is tried before a search. (An index: writes below may drop stored pieces.)
    size_t hint = 0;
    int32_t error = WalkChain_(entry.first, [&](uint32_t offset, STag& tag) -> int32_t {
        if (done + tag.data > entry.size)
            return kErrDamagedData;
        const uint32_t at = offset + kTagSize;
        auto old = dirPieces_.begin() + ptrdiff_t(std::min(hint, dirPieces_.size()));
        if (old == dirPieces_.end() || old->at != at)
            old = std::lower_bound(dirPieces_.begin(), dirPieces_.end(), at,
                                   [](const SDirPiece_& piece, uint32_t value) { return piece.at < value; });
        hint = size_t(old - dirPieces_.begin()) + 1;
        const bool same = old != dirPieces_.end() && old->at == at && old->from == done && old->length == tag.data;
        if (!same || !unchanged(done, tag.data)) {
            if (int32_t failed = WriteAt_(at, tag.data, reinterpret_cast<const char*>(bytes) + done))
                return failed;
        }
        // Noted for blocks that were skipped as well as written ones, because this list becomes
        // the complete map for the next store: place in the file, offset in the image, and length.
        pieces.push_back(SDirPiece_{at, uint32_t(done), tag.data});
        done += tag.data;
        return kNoErr;
    });
    if (!error && done != entry.size)
        error = kErrDamagedData;
    if (error) {
        ForgetStored_();
        return error;
    }
    // Blocks of a sound chain never overlap; of a damaged one no overlapping block is kept.
    auto byPlace = [](const SDirPiece_& a, const SDirPiece_& b) { return a.at < b.at; };
    if (!std::is_sorted(pieces.begin(), pieces.end(), byPlace))
        std::sort(pieces.begin(), pieces.end(), byPlace);
    // ForgetTags_ relies on pieces that are sorted and apart. A piece is dropped if it begins
    // before an earlier one ends or reaches into the next; a dropped piece only costs another
    // write at the next store.
    size_t kept = 0;
    uint64_t endBefore = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const uint64_t end = uint64_t(pieces[i].at) + pieces[i].length;
        const bool overlaps = pieces[i].at < endBefore || (i + 1 < pieces.size() && end > pieces[i + 1].at);
        endBefore = std::max(endBefore, end);
        if (!overlaps)
            pieces[kept++] = pieces[i];
    }
    pieces.resize(kept);
    dirPieces_ = std::move(pieces);
    return kNoErr;
}

// The directory is stored whole after every growth and at the end; mostly only its last
// blocks have changed since the last time, and only they are written.
int32_t CQuarnDataFile5::StoreDirectory_(std::vector<uint8_t>&& bytes)
{
    // Without an image from before, dirStored_ is empty and each block that holds bytes fails the
    // length test, so all of them are written. Afterwards the old image's memory moves to
    // dirSpare_, where the next full build picks it up.
    const SEntry& entry = directory_.directory;
    if (pending_.offset || entry.first == 0) {
        ForgetStored_();
        return WriteE(entry, reinterpret_cast<const char*>(bytes.data()));
    }
    if (int32_t error = StoreChain_(bytes.data(), [&](uint64_t from, uint32_t length) {
            return from + length <= dirStored_.size() &&
                   std::memcmp(dirStored_.data() + from, bytes.data() + from, length) == 0;
        }))
        return error;
    dirSpare_ = std::move(dirStored_);
    dirStored_ = std::move(bytes);
    return kNoErr;
}

// Works on dirStored_, which FlushDirectory_ has already brought up to date; old bytes are no
// longer there to compare with, so the changed slots decide. changed must be sorted. With 12-byte
// slots and slot 7 changed, the block with image bytes 0 to 83 is skipped, as 7 * 12 = 84 is not
// inside it.
int32_t CQuarnDataFile5::StoreDirectoryInPlace_(const std::vector<uint32_t>& changed, size_t oldSize)
{
    const SEntry& entry = directory_.directory;
    if (pending_.offset || entry.first == 0) {
        const int32_t error = WriteE(entry, reinterpret_cast<const char*>(dirStored_.data()));
        ForgetStored_();
        return error;
    }
    // The bytes [from, from + length) are as stored when none lies in a changed slot or past
    // the old image.
    return StoreChain_(dirStored_.data(), [&](uint64_t from, uint32_t length) {
        // The division rounds down, so a slot that began in the block before and ends in this one
        // is found too. A block starting at byte 90 is checked from slot 7, which covers 84 to 95.
        const auto slot = std::lower_bound(changed.begin(), changed.end(), uint32_t(from / kEntrySize));
        return from + length <= oldSize && (slot == changed.end() || uint64_t(*slot) * kEntrySize >= from + length);
    });
}

// A quicker way to the result AllocateE would give when the directory grows and there is no free
// space. done stays false, with no error, when the case does not fit, and the caller then uses
// AllocateE. Once done is true, the answer is final, whether it is success or an error.
int32_t CQuarnDataFile5::ExtendDirectoryInPlace_(uint32_t size, bool& done)
{
    done = false;
    SEntry& entry = directory_.directory;
    if (int32_t error = FlushPendingTag_())
        return error;
    if (!freeChecked_) {
        if (int32_t error = LoadFreeList_())
            return error;
    }
    const SDirectoryData& d = directory_;
    if (!entry.used || entry.first == 0 || entry.size == 0 || size <= entry.size || d.freeSpace.size != 0 ||
        d.freeSpace.first != 0 || !freed_.empty() || freeChanged_)
        return kNoErr;
    // Freed, each block would become free at its whole capacity and, apart and in order, be
    // taken back whole in the same order; what is still needed is a new block at the end.
    const uint32_t fileSize = size_;
    std::vector<SFreeBlock_>& blocks = extendBlocks_;
    blocks.clear();
    uint64_t capacity = 0;
    bool plain = true;
    int32_t error = WalkChain_(entry.first, [&](uint32_t offset, STag& tag) -> int32_t {
        if (!blocks.empty()) {
            const SFreeBlock_& before = blocks.back();
            // Blocks that touch or lie out of order would be joined or sorted on the usual path,
            // which gives another chain than the one kept here, so they are left to it.
            if (uint64_t(before.offset) + before.tag.length >= offset) {
                plain = false;
                return kStopWalk_;
            }
        }
        blocks.push_back(SFreeBlock_{offset, tag});
        capacity += tag.length - kTagSize;
        return kNoErr;
    });
    if (error)
        return error;
    if (!plain || blocks.empty() || capacity >= size)
        return kNoErr;
    const SFreeBlock_& last = blocks.back();
    // A last block at the very end of the file would be cut off after being freed. That is a
    // different result too, and the usual path handles it.
    if (uint64_t(last.offset) + last.tag.length >= fileSize)
        return kNoErr;
    // If the blocks can hold 120 bytes together and 180 are needed, the new block gets 60 bytes of
    // data and a length of 72.
    const uint32_t needed = uint32_t(size - capacity);
    if (uint64_t(fileSize) + needed + kTagSize > 0xFFFFFFFEull)
        return kNoErr;   // the usual path answers the error

    done = true;
    // The file grows before anything links to the new block; on failure it is cut back and the
    // directory stays as it was.
    if ((error = SetSize_(fileSize + needed + kTagSize)))
        return error;
    for (size_t i = 0; i < blocks.size() && !error; ++i) {
        const STag& was = blocks[i].tag;
        // Each block is now filled to its capacity and linked to the next, the last one to the new
        // block at the old end of the file.
        const STag whole{was.length, was.length - kTagSize, i + 1 < blocks.size() ? blocks[i + 1].offset : fileSize};
        if (whole.data != was.data || whole.next != was.next)   // as read: the file holds it
            error = WriteTag(whole, blocks[i].offset);
    }
    if (!error)
        error = WriteTag(STag{needed + kTagSize, needed, 0}, fileSize);
    if (error) {
        for (const SFreeBlock_& block : blocks)
            (void)WriteTag(block.tag, block.offset);
        (void)SetSize_(fileSize);
        return error;
    }
    entry = SEntry{};
    entry.used = 1;
    entry.first = blocks.front().offset;
    entry.size = size;
    dirty_ = 1;
    return kNoErr;
}

// Grows by the expansion step or up to the requested slot count, whichever is more. With 100 slots
// and a step of 16, a request for 101 gives 116 and one for 131 gives 131. A step of 0 forbids
// growth. The result is stored at once through FlushStructures, so the file then has the larger
// directory.
int32_t CQuarnDataFile5::ExpandDirectory(uint32_t slots)
{
    if (directory_.expansion == 0)
        return kErrCannotExpand;
    if (!table_)
        return kErrGeneric;
    const uint32_t old = directory_.allocated;
    const uint32_t add = std::max(directory_.expansion, slots > old ? slots - old : 0u);
    // Keeps (old + add) * kEntrySize within 32 bits, since the products below are computed in that
    // width.
    if (uint64_t(old) + add > 0xFFFFFFFFull / kEntrySize)
        return kErrOutOfMemory;
    const SEntry zero{};
    if (!table_->Grow(zero, add))
        return kErrOutOfMemory;
    bool extended = false;
    int32_t grown = ExtendDirectoryInPlace_((old + add) * kEntrySize, extended);
    if (!extended && !grown)
        grown = AllocateE(directory_.directory, (old + add) * kEntrySize);
    if (int32_t error = grown) {
        // Keep the directory storable at its old size.
        table_->Remove(old, add);
        (void)AllocateE(directory_.directory, old * kEntrySize);
        return error;
    }
    directory_.allocated = old + add;
    dirty_ = 1;
    return FlushStructures();
}

// Takes the given slot, growing the directory when it lies beyond the end. A slot already in use
// is refused. The entry starts with no blocks; AllocateEntry gives it a size.
int32_t CQuarnDataFile5::UseEntry(uint32_t slot)
{
    if (!table_)
        return kErrGeneric;
    if (slot >= directory_.allocated) {
        // slot + 1 would wrap to 0 for this value.
        if (slot == 0xFFFFFFFFu)
            return kErrInvalidParameter;
        if (int32_t error = ExpandDirectory(slot + 1))
            return error;
    }
    // Looked up only now, because the slot may not have existed before ExpandDirectory.
    SEntry& entry = *table_->Item_(slot);
    if (entry.used)
        return kErrDamagedComposite;
    ChangeSlot_(slot);
    SetEUsed(entry);
    ++directory_.used;
    dirty_ = 1;
    return kNoErr;
}

// When all slots are taken, the next one past the end is used, which makes UseEntry grow the
// directory. Otherwise the search runs from hint_ to the end and then once from the start, so a
// hint that is too high costs time but misses nothing. Finding no slot although the count promises
// one is an error.
int32_t CQuarnDataFile5::UseFreeEntry(uint32_t& slot)
{
    if (!table_)
        return kErrGeneric;
    const uint32_t allocated = directory_.allocated;
    if (directory_.used >= allocated) {
        slot = allocated;
        hint_ = allocated;
        return UseEntry(slot);
    }
    uint32_t found = allocated;
    for (uint32_t i = hint_; i < allocated && found == allocated; ++i)
        if (!table_->Item_(i)->used)
            found = i;
    for (uint32_t i = 0; i < allocated && found == allocated; ++i)
        if (!table_->Item_(i)->used)
            found = i;
    if (found == allocated)
        return kErrGeneric;
    hint_ = found + 1;
    slot = found;
    return UseEntry(found);
}

// Releases the blocks first and lowers the used count only when that has worked. hint_ then points
// to this slot, so the next UseFreeEntry takes it again; when no entry is left, the search starts
// over at slot 0.
int32_t CQuarnDataFile5::FreeEntry(uint32_t slot)
{
    if (!SlotInRange_(slot))
        return kErrInvalidParameter;
    ChangeSlot_(slot);
    if (int32_t error = FreeE(*table_->Item_(slot)))
        return error;
    if (directory_.used)
        --directory_.used;
    hint_ = directory_.used ? slot : 0;
    return kNoErr;
}

// Passing the slot on is what lets AllocateE hold back the tag of a new block, as a failed flush
// can then find the entry and empty it. Allocations for the directory's own chain pass no slot and
// are written at once.
int32_t CQuarnDataFile5::AllocateEntry(uint32_t slot, uint32_t size)
{
    if (!SlotInRange_(slot))
        return kErrInvalidParameter;
    ChangeSlot_(slot);
    return AllocateE(*table_->Item_(slot), size, slot);
}

uint8_t CQuarnDataFile5::EntryIsUsed(uint32_t slot)
{
    return SlotInRange_(slot) && table_->Item_(slot)->used ? 1 : 0;
}

uint32_t CQuarnDataFile5::EntrySize(uint32_t slot)
{
    return SlotInRange_(slot) ? table_->Item_(slot)->size : 0;
}

namespace {

// A block that can take count bytes.
bool Holds(const CMemBlock& block, uint32_t count)
{
    // For a count of 0 a block without memory is good enough, as nothing is copied.
    return block.Size() >= count && (count == 0 || block.IsValid());
}

} // namespace

// A slot out of range has size 0 and so passes the size test; the call with the plain buffer then
// answers kErrInvalidParameter instead of a buffer error.
int32_t CQuarnDataFile5::ReadEntry(uint32_t slot, CMemBlock& block)
{
    return Holds(block, EntrySize(slot)) ? ReadEntry(slot, block.Get()) : kErrBufferSize;
}

int32_t CQuarnDataFile5::ReadEntry(uint32_t slot, char* buffer)
{
    return SlotInRange_(slot) ? ReadE(*table_->Item_(slot), buffer) : kErrInvalidParameter;
}

int32_t CQuarnDataFile5::ReadEntryPartial(uint32_t slot, CMemBlock& block, uint32_t offset, uint32_t count)
{
    return Holds(block, count) ? ReadEntryPartial(slot, block.Get(), offset, count) : kErrBufferSize;
}

int32_t CQuarnDataFile5::ReadEntryPartial(uint32_t slot, char* buffer, uint32_t offset, uint32_t count)
{
    return SlotInRange_(slot) ? ReadEPartial(*table_->Item_(slot), buffer, offset, count) : kErrInvalidParameter;
}

int32_t CQuarnDataFile5::WriteEntry(uint32_t slot, const CMemBlock& block)
{
    return Holds(block, EntrySize(slot)) ? WriteEntry(slot, block.Get()) : kErrBufferSize;
}

int32_t CQuarnDataFile5::WriteEntry(uint32_t slot, char* buffer)
{
    return SlotInRange_(slot) ? WriteE(*table_->Item_(slot), buffer) : kErrInvalidParameter;
}

int32_t CQuarnDataFile5::WriteEntryPartial(uint32_t slot, const CMemBlock& block, uint32_t offset,
                                           uint32_t count)
{
    return Holds(block, count) ? WriteEntryPartial(slot, block.Get(), offset, count) : kErrBufferSize;
}

int32_t CQuarnDataFile5::WriteEntryPartial(uint32_t slot, char* buffer, uint32_t offset, uint32_t count)
{
    return SlotInRange_(slot) ? WriteEPartial(*table_->Item_(slot), buffer, offset, count) : kErrInvalidParameter;
}

// ---- whole file --------------------------------------------------------------------------

int32_t CQuarnDataFile5::Create(const CDynParms& directory, const char* creator, const char* type,
                                const char* format)
{
    // Makes an empty file with all slots of the directory in place and leaves it closed, so the
    // caller has to Open it before use. The parameters are checked before the file is created. If
    // CFile::Create fails, the function returns without deleting anything; after it has succeeded,
    // an error removes the file again.
    if (directory.Prealloc() == 0)
        return kErrGeneric;
    if (uint64_t(directory.Prealloc()) * kEntrySize > 0xFFFFFFFFull - kFirstBlock - kTagSize)
        return kErrOutOfMemory;
    if (format && std::strlen(format) >= kFormatField)
        return kErrInvalidParameter;
    if (int32_t error = CFile::Create(creator, type))
        return error;

    ClearTags_();
    ForgetStored_();
    int32_t error = CFile::Open(kPermReadWrite);
    if (!error)
        error = MakeTable_(directory.Prealloc(), directory.ExpandF());
    if (!error) {
        std::memset(&directory_, 0, sizeof directory_);
        // Both flags must be 1 even though neither chain has blocks yet, since ReadDirectoryData
        // refuses a record without them.
        directory_.directory.used = 1;
        directory_.freeSpace.used = 1;
        directory_.allocated = directory.Prealloc();
        directory_.expansion = directory.ExpandF();
        freeChanged_ = 0;
        ForgetFreeList_();
        // A new file has no free chain, so the empty list is known to be sound and sorted without
        // reading anything.
        freeChecked_ = 1;
        freeSorted_ = 1;
        dirty_ = 0;
        hint_ = 0;
        // Makes room for the header and the directory record before the first block, which then
        // starts at kFirstBlock.
        error = SetSize_(kFirstBlock);
    }
    if (!error)
        error = WriteHeader(format);
    if (!error)
        error = AllocateE(directory_.directory, directory_.allocated * kEntrySize);
    if (!error) {
        dirty_ = 1;
        error = Close();
    }
    if (error) {
        if (IsOpen())
            CFile::Close();
        (void)CFile::Delete();
        ReleaseTable_();
    }
    return error;
}

// Starts with a clean memory of the file, since the object may have been open before, and then
// checks header, record and slot table in that order. Offsets are only tested for range: chains
// are walked when an entry is used, and the free chain is checked before its first use. On an
// error the file is closed and the table released.
int32_t CQuarnDataFile5::Open(EPermission permission, const char* format)
{
    ClearTags_();
    ForgetStored_();
    if (int32_t error = CFile::Open(permission))
        return error;
    freeChanged_ = 0;
    ForgetFreeList_();
    dirty_ = 0;
    hint_ = 0;
    uint32_t fileSize = 0;
    int32_t error = GetSize(fileSize);
    // Must be set before ReadE, because the walk over the directory's chain measures its blocks
    // against size_.
    size_ = fileSize;
    if (!error && fileSize <= kFirstBlock)
        error = kErrCompositeExpected;
    if (!error)
        error = ValidateHeader(format);
    if (!error)
        error = ReadDirectoryData();
    const SDirectoryData& d = directory_;
    if (!error && uint64_t(d.allocated) * kEntrySize != d.directory.size)
        error = kErrGeneric;
    // Nothing stored in the file can be larger than the file: this bounds every allocation.
    if (!error && (d.directory.size > fileSize - kFirstBlock || d.freeSpace.size > fileSize ||
                   (d.freeSpace.first && (d.freeSpace.first < kFirstBlock || d.freeSpace.first >= fileSize))))
        error = kErrDamagedComposite;
    if (!error)
        error = MakeTable_(d.allocated, d.expansion);
    std::vector<uint8_t> bytes;
    if (!error) {
        bytes.resize(d.directory.size);
        error = ReadE(d.directory, reinterpret_cast<char*>(bytes.data()));
    }
    if (!error) {
        uint32_t used = 0;
        for (uint32_t slot = 0; slot < d.allocated && !error; ++slot) {
            SEntry entry = GetEntry(bytes.data() + size_t(slot) * kEntrySize);
            if (!entry.used) {
                // Leftover bytes in an unused slot are ignored and cleared, so they cannot be
                // taken for blocks later.
                entry = SEntry{};
            } else {
                entry.used = 1;
                ++used;
                if (entry.size > fileSize ||
                    (entry.first && (entry.first < kFirstBlock || entry.first >= fileSize)))
                    error = kErrDamagedComposite;
            }
            *table_->Item_(slot) = entry;
        }
        if (!error && used != d.used)
            error = kErrGeneric;
    }
    if (error) {
        ReleaseTable_();
        CFile::Close();
    }
    return error;
}

int32_t CQuarnDataFile5::Close()
{
    if (!IsOpen()) {
        ReleaseTable_();
        return kNoErr;
    }
    // The free chain is put in order first, because this changes its head and total and may cut
    // the file, and FlushStructures then stores the result. If it fails, the directory is not
    // stored; only the waiting tag is still written. The file is closed in either case, and the
    // first error is the one returned.
    int32_t error = OptimizeEFree();
    if (error)
        (void)FlushPendingTag_();
    else
        error = FlushStructures();
    // May come only after the flush above, since it drops the waiting tag without writing it.
    ReleaseTable_();
    ClearTags_();
    ForgetStored_();
    if (error) {
        CFile::Close();
        return error;
    }
    return CFile::Close();
}

// Takes the same steps in the same order as Close but keeps the file open with its table and
// remembered tags. It stops at the first error, so CFile::Flush is reached only when the
// structures have been written.
int32_t CQuarnDataFile5::Flush()
{
    if (int32_t error = OptimizeEFree())
        return error;
    if (int32_t error = FlushStructures())
        return error;
    return CFile::Flush();
}

// Works on an open file as well as a closed one; a closed one is opened for reading and closed
// again. name needs room for 32 bytes, as a name of up to 31 characters is copied with its
// terminator. It is left untouched on an error.
int32_t CQuarnDataFile5::GetFormat(char* name)
{
    const bool wasOpen = IsOpen();
    if (!wasOpen) {
        if (int32_t error = CFile::Open(kPermRead))
            return error;
    }
    uint8_t header[kHeaderSize];
    int32_t error = ReadAt_(0, kHeaderSize, reinterpret_cast<char*>(header));
    if (!error)
        error = CheckHeader(header);
    if (!error && QuarnDataFile5Get32(header + kTagCodeOffset) != 0)
        error = kErrInvalidTag;
    if (!error && QuarnDataFile5Get32(header + kKeyCodeOffset) != 0)
        error = kErrInvalidKey;
    if (!error) {
        const char* stored = reinterpret_cast<const char*>(header + kFormatOffset);
        size_t length = strnlen(stored, kFormatField);
        if (length >= kFormatField) {
            error = kErrDamagedData;
        } else {
            std::memcpy(name, stored, length);
            name[length] = 0;
        }
    }
    if (!wasOpen)
        CFile::Close();
    return error;
}

// A slot that is not in use, or is out of range, gives an empty result and no error.
int32_t CQuarnDataFile5::GetEntryInfo(uint32_t slot, SEntryInfo& info)
{
    info = SEntryInfo{};
    info.used = EntryIsUsed(slot);
    if (!info.used)
        return kNoErr;
    int32_t error = NavigateE(*table_->Item_(slot), info.blocks, info.dataBytes, info.blockBytes);
    // An entry counts as whole if it has no blocks or exactly one without spare room. 100 bytes in
    // a block of length 112 are whole; in a block of length 120, or spread over two blocks, they
    // are fragmented.
    info.fragmented = !(info.blocks == 0 || (info.blocks == 1 && info.blockBytes == info.dataBytes + kTagSize));
    return error;
}

int32_t CQuarnDataFile5::GetInfo(SInfo& info)
{
    info = SInfo{};
    if (!table_)
        return kErrGeneric;
    info.usedEntries = directory_.used;
    info.allocatedSlots = directory_.allocated;
    info.expansion = directory_.expansion;
    SEntryInfo* parts[2] = {&info.directory, &info.freeSpace};
    // The directory and the free space are described by the same kind of entry, so one walk serves
    // for both. An error in either chain ends the call with the parts filled in so far.
    const SEntry* entries[2] = {&directory_.directory, &directory_.freeSpace};
    for (int i = 0; i < 2; ++i) {
        SEntryInfo& part = *parts[i];
        part.used = 1;
        if (int32_t error = NavigateE(*entries[i], part.blocks, part.dataBytes, part.blockBytes))
            return error;
        part.fragmented =
            !(part.blocks == 0 || (part.blocks == 1 && part.blockBytes == part.dataBytes + kTagSize));
    }
    return kNoErr;
}

// Copies each entry into a new temporary file under the same slot number, exchanges the two files
// and deletes the temporary one. The new file has no free space while it is filled, so each entry
// with data lands in a single block. This function opens and closes the file itself; until the
// exchange, the entries in the original are only read.
int32_t CQuarnDataFile5::Rebuild(const char* format, uint32_t buffer)
{
    uint8_t readOnly = 0;
    if (int32_t error = IsReadOnly(readOnly))
        return error;
    if (readOnly)
        return kErrPermission;
    CFileSp temporary;
    if (int32_t error = CFileSp::MakeTemporarySpecSimilarTo(FileSpec(), temporary))
        return error;
    CQuarnDataFile5 fresh(temporary);
    // The copy buffer is 2 MiB when the caller gives 0 and never less than 64 KiB otherwise; small
    // entries get a buffer of just their own size.
    const uint32_t pieceMax = buffer == 0 ? 2097152u : std::max(buffer, 65536u);

    bool freshMade = false;
    char storedFormat[kFormatField];
    int32_t error = Open(kPermReadWrite, nullptr);
    SInfo info{};
    if (!error)
        error = GetInfo(info);
    if (!error && !format) {
        // The file is already open here, so GetFormat reads the name without closing it.
        // storedFormat has the 32 bytes that GetFormat may fill.
        error = GetFormat(storedFormat);
        format = storedFormat;
    }
    if (!error) {
        error = fresh.Create(CDynParms(info.allocatedSlots, info.expansion), nullptr, nullptr, format);
        freshMade = error == kNoErr;
    }
    // Create leaves its file closed, so it is opened again before entries can be added.
    if (!error)
        error = fresh.Open(kPermReadWrite, format);
    CProgress* progress = nullptr;
    if (!error) {
        progress = new (std::nothrow) CProgress(info.allocatedSlots, nullptr, 0);
        if (!progress)
            error = kErrOutOfMemory;
    }
    for (uint32_t slot = 0; slot < info.allocatedSlots && !error; ++slot) {
        progress->Advance(nullptr, 1);
        if (!EntryIsUsed(slot))
            continue;
        const uint32_t size = EntrySize(slot);
        error = fresh.UseEntry(slot);
        if (!error)
            error = fresh.AllocateEntry(slot, size);
        // An empty entry needs its slot but no copying, and no buffer of size 0 is asked for.
        if (error || size == 0)
            continue;
        CMemBlock piece(std::min(pieceMax, size), CMemPool::Objects(), false);
        if (!piece.IsValid()) {
            error = kErrOutOfMemory;
            break;
        }
        // With a 2097152-byte buffer, an entry of 5000000 bytes is copied in pieces of 2097152,
        // 2097152 and 805696. The new block's tag may still be waiting during this; the next
        // allocation or the final Close writes it.
        for (uint32_t offset = 0; offset < size && !error; offset += piece.Size()) {
            const uint32_t count = std::min(piece.Size(), size - offset);
            error = ReadEntryPartial(slot, piece.Get(), offset, count);
            if (!error)
                error = fresh.WriteEntryPartial(slot, piece.Get(), offset, count);
        }
    }
    delete progress;
    // Both files must be closed before the exchange, so that their directories are stored and no
    // open object goes on working with contents that have moved. The new one is closed first: if
    // that fails, the original is not exchanged.
    if (!error)
        error = fresh.Close();
    if (!error)
        error = Close();
    if (!error) {
        CFileSp mine(FileSpec());
        error = CFile::Exchange(mine, temporary);
    }
    // After the exchange the temporary name holds the old contents, and these are what is deleted.
    if (!error)
        return fresh.CFile::Delete();

    // Reached only after an error. The copy is closed through CFile directly, without storing its
    // directory, as it is about to be deleted; the original goes through the normal Close.
    if (fresh.IsOpen())
        fresh.CFile::Close();
    if (IsOpen())
        Close();
    if (freshMade)
        (void)fresh.CFile::Delete();
    return error;
}

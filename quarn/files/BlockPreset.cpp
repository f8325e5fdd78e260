/*
 * Saves and loads a preset as a header, a block count and a run of framed blocks, each holding a
 * mesh, a spline, material bytes or tree settings. SetStream has to come first, since reading and
 * writing both refuse to work without a stream. On the way in, CBlocksPreset reads a block's id to
 * choose its class and the block then reads its own record; on the way out, the frame code puts
 * id, size and text around the payload. Reading code keeps a running count of consumed bytes,
 * which is compared with the declared size to find what is left to skip. Refusals are returned as
 * false, while stream failures are thrown as PresetExceptions.
 */
#include "quarn/files/BlockPreset.h"

#include <cstring>
#include <new>

namespace {

// Skipping reads into one scratch buffer (presets are read on the user-interface thread only).
constexpr uint32_t kPresetSkipChunk = 16000;
// Only a sink for unwanted bytes: its contents are overwritten by the next skip and never looked
// at.
char gPresetSkipBuffer[kPresetSkipChunk];

// Moves forward by reading rather than seeking, in pieces no larger than the buffer: 40000 bytes
// go as 16000, 16000 and 8000. Zero bytes leave the stream untouched.
void SkipStreamBytes(IPStream& stream, uint32_t n)
{
    while (n > 0) {
        const uint32_t piece = n < kPresetSkipChunk ? n : kPresetSkipChunk;
        stream.ReadBytes(gPresetSkipBuffer, piece);
        n -= piece;
    }
}

// Runs a step of a block, turning stream errors into the block's preset error.
template <class Error, class F>
auto PresetStep(F&& f)
{
    // Steps can nest, so a preset error raised further in passes through unchanged and keeps its
    // more exact type. Anything else, including a failed allocation, is replaced by Error.
    try {
        return f();
    } catch (const PresetExceptions::CPreset_Error&) {
        throw;
    } catch (...) {
        throw Error();
    }
}

} // namespace

// ---- Header -----------------------------------------------------------------------------------

CPresetBase::~CPresetBase()
{
    // Gives back the reference that SetStream took.
    if (stream_)
        stream_->Release();
}

bool CPresetBase::ClearHeader()
{
    headerSize_ = version_ = flags_ = reserved_ = 0;
    std::memset(name_, 0, sizeof name_);
    return true;
}

bool CPresetBase::SetName(const char* text)
{
    // The whole field is zeroed first and at most kNameSize - 1 characters are copied, so the name
    // ends in a zero even when it is cut. A null text leaves the name empty.
    std::memset(name_, 0, sizeof name_);
    if (text)
        std::strncpy(name_, text, kNameSize - 1);
    return true;
}

// Copies the full field whatever the length of the name, so out must have room for kNameSize
// bytes.
bool CPresetBase::GetName(char* out) const
{
    std::memcpy(out, name_, kNameSize);
    out[kNameSize - 1] = 0;
    return true;
}

void CPresetBase::SetStream(IPStream* stream)
{
    // The new stream is retained before the old one is released. Were both the same object,
    // releasing first could drop its last reference and leave stream_ pointing at a destroyed
    // stream.
    if (stream)
        stream->Retain();
    if (stream_)
        stream_->Release();
    stream_ = stream;
}

// Fills in only the size and the reserved field; version_ and flags_ go to the stream as they were
// last set.
bool CPresetBase::PrepareHeader()
{
    headerSize_ = kHeaderSize;
    reserved_ = 0;
    return true;
}

bool CPresetBase::WriteHeader()
{
    if (!stream_)
        return false;
    PrepareHeader();
    // The order of these fields is the file layout, and ReadHeader has to take them in the same
    // order.
    PresetStep<PresetExceptions::CWriteHeader_Error>([this] {
        stream_->WriteLong(&headerSize_);
        stream_->WriteLong(&version_);
        stream_->WriteLong(&flags_);
        stream_->WriteBytes(name_, kNameSize);
        stream_->WriteLong(&reserved_);
        return true;
    });
    return true;
}

bool CPresetBase::ReadHeader()
{
    if (!stream_)
        return false;
    // Old values go first, so a read that fails part way does not leave the previous header's
    // fields mixed with new ones.
    ClearHeader();
    const int32_t consumed = PresetStep<PresetExceptions::CReadHeader_Error>([this] {
        uint32_t n = stream_->ReadLong(&headerSize_);
        n += stream_->ReadLong(&version_);
        n += stream_->ReadLong(&flags_);
        n += stream_->ReadBytes(name_, kNameSize);
        n += stream_->ReadLong(&reserved_);
        return int32_t(n);
    });
    // The name comes from the file and may fill its field without a terminator, so the last byte
    // is forced to zero.
    name_[kNameSize - 1] = 0;
    // A header that declares less than was just read is refused. One that declares more is
    // accepted and the surplus skipped: with 8 bytes beyond the known fields, those 8 are passed
    // over and the block count is read from the right place.
    if (headerSize_ < consumed)
        return false;
    return SkipUnused(headerSize_, consumed);
}

// Expects declared to be no smaller than consumed, which ReadHeader has checked; a negative
// difference would turn into a huge unsigned count.
bool CPresetBase::SkipUnused(int32_t declared, int32_t consumed)
{
    if (declared != consumed)
        SkipBytes(uint32_t(declared - consumed));
    return true;
}

void CPresetBase::SkipBytes(uint32_t n)
{
    PresetStep<PresetExceptions::CReadUnusedData_Error>([&] {
        SkipStreamBytes(*stream_, n);
        return true;
    });
}

// ---- Block framing ----------------------------------------------------------------------------

CBlockBase* CBlockBase::New() const { return new (std::nothrow) CBlockBase; }

// The base block has no record of its own, so both refuse; CBlocksPreset::Write stops at a block
// that answers false.
bool CBlockBase::Write(IPStream&) { return false; }
bool CBlockBase::Read(IPStream&) { return false; }

// A text that does not fit with its terminator is refused rather than cut, and the old text then
// stays.
bool CBlockBase::SetText(const char* text)
{
    if (!text || std::strlen(text) > size_t(kTextCapacity - 1))
        return false;
    std::memset(text_, 0, sizeof text_);
    std::strcpy(text_, text);
    return true;
}

void CBlockBase::ClearText() { std::memset(text_, 0, sizeof text_); }

// Counts the terminator, so an empty text has size 1 and "oak" has size 4. The bounded search
// keeps the result within kTextCapacity.
int32_t CBlockBase::TextSize() const { return int32_t(strnlen(text_, kTextCapacity - 1)) + 1; }

uint32_t CBlockBase::WriteText(IPStream& stream) const
{
    const int32_t n = TextSize();
    uint32_t written = stream.WriteLong(&n);
    if (n > 0)
        written += stream.WriteBytes(text_, uint32_t(n));
    return written;
}

// Returns the bytes taken from the stream, not the bytes kept: the 4 of the length field plus the
// full stored length. ReadFramed_ adds this to its count, so a text cut to fit must still report
// its skipped part.
uint32_t CBlockBase::ReadText(IPStream& stream)
{
    ClearText();
    int32_t n = 0;
    stream.ReadLong(&n);
    if (n <= 0)
        return 4;
    if (n <= kTextCapacity) {
        stream.ReadBytes(text_, uint32_t(n));
        text_[kTextCapacity - 1] = 0;
        return 4 + uint32_t(n);
    }
    // An overlong text fills the buffer and the remainder is skipped, leaving the stream just
    // after the text. The last character kept then gives way to the terminator.
    stream.ReadBytes(text_, kTextCapacity);
    SkipStreamBytes(stream, uint32_t(n - kTextCapacity));
    text_[kTextCapacity - 1] = 0;
    return 4 + uint32_t(n);
}

// Passes over whatever a record holds beyond the parts read here: declared 100 with 60 consumed
// skips 40. Nothing is skipped once consumed has reached the declared size.
bool CBlockBase::SkipRest(IPStream& stream, int32_t declared, int32_t consumed)
{
    if (uint32_t(declared) > uint32_t(consumed))
        SkipStreamBytes(stream, uint32_t(declared) - uint32_t(consumed));
    return true;
}

bool CBlockBase::Skip(IPStream& stream, uint32_t n)
{
    SkipStreamBytes(stream, n);
    return true;
}

// Writes id, size, payload and text, in that order. The size stands before the data it measures,
// so ComputeSize has to run first and must agree with what WritePayload_ and WriteText then
// produce.
bool CBlockBase::WriteFramed_(IPStream& stream)
{
    return PresetStep<PresetExceptions::CWriteBlock_Error>([&] {
        const int32_t id = Id();
        stream.WriteLong(&id);
        ComputeSize();
        stream.WriteLong(&size_);
        WritePayload_(stream);
        WriteText(stream);
        return true;
    });
}

// Begins at the size field, because the id has already been read to choose the class. The count
// starts with the size field's own bytes, so the declared size includes that field but not the id.
bool CBlockBase::ReadFramed_(IPStream& stream, bool unsignedTextTest)
{
    return PresetStep<PresetExceptions::CReadBlock_Error>([&] {
        int32_t declared = 0;
        int32_t consumed = int32_t(stream.ReadLong(&declared));
        if (!ReadPayload_(stream, consumed))
            return false;
        // The text is optional: a record whose payload reaches the declared size has none, and
        // text_ keeps its value. The two comparisons differ only if one of the numbers is
        // negative.
        const bool roomForText =
            unsignedTextTest ? uint32_t(consumed) < uint32_t(declared) : consumed < declared;
        if (roomForText)
            consumed += int32_t(ReadText(stream));
        SkipRest(stream, declared, consumed);
        return true;
    });
}

// ---- The preset and its blocks ----------------------------------------------------------------

bool CBlocksPreset::AddBlock(CBlockBase* block)
{
    // On success the list owns the block, and Clear will delete it. After a false return the
    // caller still owns it, which is why Read deletes the block itself in that case.
    if (!block)
        return false;
    try {
        blocks_.push_back(block);
    } catch (...) {
        return false;
    }
    return true;
}

// Hands out a pointer to a block that is still listed and owned by the preset; out is left alone
// when the list is empty.
bool CBlocksPreset::FirstBlock(CBlockBase*& out) const
{
    if (blocks_.empty())
        return false;
    out = blocks_.front();
    return true;
}

// Takes the block off the list without deleting it, so ownership passes to the caller. Fetch the
// pointer with FirstBlock beforehand, or nothing refers to the block any more.
bool CBlocksPreset::PopFirst()
{
    if (blocks_.empty())
        return false;
    blocks_.pop_front();
    return true;
}

bool CBlocksPreset::Clear()
{
    for (CBlockBase* b : blocks_)
        delete b;
    blocks_.clear();
    return true;
}

bool CBlocksPreset::Write()
{
    // An empty preset is refused before anything reaches the stream, header included.
    if (blocks_.empty() || !stream_)
        return false;
    if (!WriteHeader())
        return false;
    const int32_t count = int32_t(blocks_.size());
    PresetStep<PresetExceptions::CWriteBlock_Error>([&] { return stream_->WriteLong(&count); });
    bool result = true;
    for (CBlockBase* b : blocks_) {
        // The first block that refuses ends the writing; the header, the count and the earlier
        // blocks are in the stream by then.
        result = b->Write(*stream_);
        if (!result)
            break;
    }
    return result;
}

// These ids are stored in files, so a number must keep its class and match the Id() which that
// class writes. Null stands both for an unknown id and for a failed allocation.
CBlockBase* CBlocksPreset::MakeBlock(int32_t id)
{
    switch (id) {
    case 1: return new (std::nothrow) CMeshBlock;
    case 2: return new (std::nothrow) CMatBlock;
    case 3: return new (std::nothrow) CSplineBlock;
    case 4: return new (std::nothrow) CLeafMatBlock;
    case 5: return new (std::nothrow) CTrunkMatBlock;
    case 6: return new (std::nothrow) CTreeSettingsBlock;
    case 7: return new (std::nothrow) CTreeSettingsBlock_v2;
    default: return nullptr;
    }
}

bool CBlocksPreset::Read()
{
    if (!stream_)
        return false;
    // Earlier blocks are deleted even if the header then turns out to be unreadable, so pointers
    // obtained from FirstBlock do not survive a Read.
    Clear();
    if (!ReadHeader())
        return false;
    int32_t count = 0;
    PresetStep<PresetExceptions::CReadBlock_Error>([&] { return stream_->ReadLong(&count); });
    for (int32_t i = 0; i < count; ++i) {
        // Declared outside the try so that the handlers can delete a block not yet in the list;
        // while it is null, the delete does nothing.
        CBlockBase* block = nullptr;
        try {
            int32_t id = 0;
            stream_->ReadLong(&id);
            block = MakeBlock(id);
            if (block) {
                block->Read(*stream_);
            } else {
                // An id this program does not know (or a block that cannot be made): the
                // record is skipped by its size, so the next one is read where it begins.
                int32_t size = 0;
                stream_->ReadLong(&size);
                // Converted to unsigned, a negative size would become a skip of billions of bytes.
                if (size < 0)
                    throw PresetExceptions::CReadBlock_Error();
                SkipStreamBytes(*stream_, uint32_t(size));
                continue;
            }
        } catch (const PresetExceptions::CReadBlock_Error& e) {
            delete block;
            throw PresetExceptions::CReadBlock_Error(e);
        } catch (...) {
            // Other exceptions leave here as a block error too, so callers have one type to catch
            // for a bad block. Blocks added before the failure stay in the list.
            delete block;
            throw PresetExceptions::CReadBlock_Error();
        }
        if (!AddBlock(block)) {
            delete block;
            throw PresetExceptions::CReadBlock_Error();
        }
    }
    return true;
}

// ---- Tree settings ----------------------------------------------------------------------------

namespace {

// The single list of stored fields, used for both writing and reading so that the two cannot drift
// apart. The order of the calls is the file layout: moving, adding or removing one changes the
// format, and the declared size has to follow.
template <class F>
void VisitSettings(CTreeSettingsBlock& b, F&& f)
{
    f(b.minBranchesPerSegment);
    f(b.maxBranchesPerSegment);
    f(b.minSegments);
    f(b.maxSegments);
    f(b.leavesPerTwig);
    f(b.minBranchAngle);
    f(b.maxBranchAngle);
    f(b.branchStartWidth);
    f(b.branchEndWidth);
    f(b.minBranchingWidth);
    f(b.maxBranchingWidth);
    f(b.randomness);
    f(b.segmentDistribution);
    f(b.leafSize);
    f(b.leafFormation);
    f(b.rotation);
    f(b.gravity);
    f(b.reserved);
}

// The field's type picks the overload, so changing a member between int32_t and double also
// changes how it is stored.
struct SWriteValue {
    IPStream& stream;
    void operator()(int32_t& v) const { stream.WriteLong(&v); }
    void operator()(double& v) const { stream.WriteDouble(&v); }
};

// Holds consumed by reference, so the bytes are added to the counter of ReadFramed_ even if the
// visitor itself is copied.
struct SReadValue {
    IPStream& stream;
    int32_t& consumed;
    void operator()(int32_t& v) const { consumed += int32_t(stream.ReadLong(&v)); }
    void operator()(double& v) const { consumed += int32_t(stream.ReadDouble(&v)); }
};

} // namespace

void CTreeSettingsBlock::WritePayload_(IPStream& stream) { VisitSettings(*this, SWriteValue{stream}); }

bool CTreeSettingsBlock::ReadPayload_(IPStream& stream, int32_t& consumed)
{
    VisitSettings(*this, SReadValue{stream, consumed});
    return true;
}

// The inherited fields come first and the three tree sizes after them, so this payload is the
// older one with an extension at its end.
void CTreeSettingsBlock_v2::WritePayload_(IPStream& stream)
{
    CTreeSettingsBlock::WritePayload_(stream);
    for (double* v : {&treeSize.x, &treeSize.y, &treeSize.z})
        stream.WriteDouble(v);
}

bool CTreeSettingsBlock_v2::ReadPayload_(IPStream& stream, int32_t& consumed)
{
    CTreeSettingsBlock::ReadPayload_(stream, consumed);
    for (double* v : {&treeSize.x, &treeSize.y, &treeSize.z})
        consumed += int32_t(stream.ReadDouble(v));
    return true;
}

// ---- Materials --------------------------------------------------------------------------------

bool CMatBlock::SetData(const char* bytes, uint32_t n)
{
    // If memory runs out, the block ends up empty rather than holding its former bytes.
    try {
        data_.assign(bytes, bytes + n);
    } catch (...) {
        data_.clear();
        return false;
    }
    return true;
}

// Replaces the contents with n zero bytes.
bool CMatBlock::AllocateData(uint32_t n)
{
    try {
        data_.assign(n, 0);
    } catch (...) {
        data_.clear();
        return false;
    }
    return true;
}

// Copies all or nothing: a buffer of exactly the data's size is enough, a smaller one is left
// untouched. An empty block also answers false.
bool CMatBlock::CopyData(char* buffer, uint32_t capacity) const
{
    if (data_.empty() || capacity < data_.size())
        return false;
    std::memcpy(buffer, data_.data(), data_.size());
    return true;
}

bool CMatBlock::FreeData()
{
    data_.clear();
    // Clearing alone keeps the vector's capacity; this asks for the memory to be given back as
    // well.
    data_.shrink_to_fit();
    return true;
}

void CMatBlock::WritePayload_(IPStream& stream)
{
    const int32_t n = int32_t(data_.size());
    stream.WriteLong(&n);
    if (n > 0)
        stream.WriteBytes(data_.data(), uint32_t(n));
}

bool CMatBlock::ReadPayload_(IPStream& stream, int32_t& consumed)
{
    int32_t n = 0;
    consumed += int32_t(stream.ReadLong(&n));
    data_.clear();
    // A negative length is no length. The bytes are taken as they arrive, so a length larger
    // than the file ends at the end of the file, not in an allocation of that length.
    if (n < 0)
        return false;
    constexpr uint32_t kPiece = 1u << 16;
    uint32_t left = uint32_t(n);
    while (left > 0) {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes.
        const uint32_t piece = left < kPiece ? left : kPiece;
        const size_t at = data_.size();
        try {
            data_.resize(at + piece);
        } catch (...) {
            data_.clear();
            return false;
        }
        // The address is worked out again for each piece, because growing the vector may have
        // moved its data.
        stream.ReadBytes(data_.data() + at, piece);
        left -= piece;
    }
    consumed += n;
    return true;
}

// Makes a separate block with its own copy of the bytes; the text is not carried over. Null means
// that either the block or its data could not be allocated.
CBlockBase* CMatBlock::New() const
{
    auto* b = new (std::nothrow) CMatBlock;
    if (b && !b->SetData(data_.data(), uint32_t(data_.size()))) {
        delete b;
        return nullptr;
    }
    return b;
}

// Repeated in each material class so that the copy keeps its type. The inherited version would
// return a plain CMatBlock.
CBlockBase* CLeafMatBlock::New() const
{
    auto* b = new (std::nothrow) CLeafMatBlock;
    if (b && !b->SetData(data_.data(), uint32_t(data_.size()))) {
        delete b;
        return nullptr;
    }
    return b;
}

CBlockBase* CTrunkMatBlock::New() const
{
    auto* b = new (std::nothrow) CTrunkMatBlock;
    if (b && !b->SetData(data_.data(), uint32_t(data_.size()))) {
        delete b;
        return nullptr;
    }
    return b;
}

// ---- Splines ----------------------------------------------------------------------------------

bool CSplineBlock::AddPoint(double x, double y, double z)
{
    try {
        points_.emplace_back(x, y, z);
    } catch (...) {
        return false;
    }
    return true;
}

// Points are consumed from the front: read one here, drop it with PopFirstPoint, and stop when
// either answers false. The outputs are not changed when there is no point.
bool CSplineBlock::FirstPoint(double& x, double& y, double& z) const
{
    if (points_.empty())
        return false;
    x = points_.front().x;
    y = points_.front().y;
    z = points_.front().z;
    return true;
}

bool CSplineBlock::PopFirstPoint()
{
    if (points_.empty())
        return false;
    points_.pop_front();
    return true;
}

void CSplineBlock::WritePayload_(IPStream& stream)
{
    const int32_t n = int32_t(points_.size());
    stream.WriteLong(&n);
    for (C3dVector& p : points_)
        for (double* v : {&p.x, &p.y, &p.z})
            stream.WriteDouble(v);
}

bool CSplineBlock::ReadPayload_(IPStream& stream, int32_t& consumed)
{
    int32_t n = 0;
    consumed += int32_t(stream.ReadLong(&n));
    points_.clear();
    // A zero or negative count gives an empty spline and still succeeds.
    for (int32_t i = 0; i < n; ++i) {
        C3dVector p;
        for (double* v : {&p.x, &p.y, &p.z})
            consumed += int32_t(stream.ReadDouble(v));
        if (!AddPoint(p.x, p.y, p.z))
            return false;
    }
    return true;
}

CBlockBase* CSplineBlock::New() const
{
    auto* b = new (std::nothrow) CSplineBlock;
    if (!b)
        return nullptr;
    try {
        b->points_ = points_;
    } catch (...) {
        delete b;
        return nullptr;
    }
    return b;
}

// ---- Meshes -----------------------------------------------------------------------------------

CMeshBlock::~CMeshBlock()
{
    // Listed faces go first, and ClearFaces resets current_ if it was one of them. What can remain
    // is a face outside the list, which the block also owns.
    ClearFaces();
    if (!currentListed_)
        delete current_;
}

void CMeshBlock::ComputeSize()
{
    // Summed in 64 bits so that the intermediate products cannot overflow. A face takes 4 bytes
    // for its corner count and 4 for each index.
    int64_t faces = 0;
    for (const SFace* f : faces_)
        faces += 4 + 4 * int64_t(f->vertices.size() + f->normals.size() + f->texCoords.size());
    // The extra 24 bytes are the size field and the five counts of WritePayload_; the final 4 are
    // the text's length field. Three vertices and one face with three vertex indices, no text: 24
    // * 4 + 16 + 4 + 1 = 117.
    size_ = int32_t(24 * int64_t(vertices_.size() + normals_.size() + 1) + 16 * int64_t(texCoords_.size()) + faces + 4 +
                    TextSize());
}

CBlockBase* CMeshBlock::New() const
{
    auto* b = new (std::nothrow) CMeshBlock;
    if (!b)
        return nullptr;
    try {
        b->reserved = reserved;
        b->vertices_ = vertices_;
        b->normals_ = normals_;
        b->texCoords_ = texCoords_;
        for (const SFace* f : faces_) {
            // The list entry is made before the face. If the face cannot be allocated, only a null
            // entry remains and deleting b copes with it; the other order could lose a face when
            // the list fails to grow.
            b->faces_.push_back(nullptr);
            b->faces_.back() = new SFace(*f);
        }
    } catch (...) {
        delete b;
        return nullptr;
    }
    return b;
}

bool CMeshBlock::AddVertex(double x, double y, double z)
{
    try {
        vertices_.emplace_back(x, y, z);
    } catch (...) {
        return false;
    }
    return true;
}

bool CMeshBlock::AddNormal(double x, double y, double z)
{
    try {
        normals_.emplace_back(x, y, z);
    } catch (...) {
        return false;
    }
    return true;
}

bool CMeshBlock::AddTexCoord(double u, double v)
{
    try {
        texCoords_.emplace_back(u, v);
    } catch (...) {
        return false;
    }
    return true;
}

bool CMeshBlock::BeginFace()
{
    // An unfinished face from an earlier BeginFace is dropped, whereas a face that NextFace made
    // current belongs to the list and stays there.
    if (!currentListed_)
        delete current_;
    // When this fails, current_ is null and the calls that fill a face refuse until a later
    // BeginFace succeeds.
    current_ = new (std::nothrow) SFace;
    currentListed_ = false;
    return current_ != nullptr;
}

// Stores the number without comparing it with the index lists; keeping them in step is up to the
// caller.
bool CMeshBlock::SetFaceCornerCount(int32_t c)
{
    if (!current_)
        return false;
    current_->corners = c;
    return true;
}

namespace {
bool PushIndex(std::list<int32_t>& list, int32_t i)
{
    try {
        list.push_back(i);
    } catch (...) {
        return false;
    }
    return true;
}
} // namespace

bool CMeshBlock::AddFaceVertex(int32_t i) { return current_ && PushIndex(current_->vertices, i); }
bool CMeshBlock::AddFaceNormal(int32_t i) { return current_ && PushIndex(current_->normals, i); }
bool CMeshBlock::AddFaceTexCoord(int32_t i) { return current_ && PushIndex(current_->texCoords, i); }

bool CMeshBlock::EndFace()
{
    // A face made current by NextFace is already in the list; adding it again would have it
    // deleted twice.
    if (!current_ || currentListed_)
        return false;
    try {
        faces_.push_back(current_);
    } catch (...) {
        return false;
    }
    // The list owns the face from here on, and another BeginFace is needed before more indices can
    // be added. If the push failed, the face stays current and can be ended again.
    current_ = nullptr;
    return true;
}

bool CMeshBlock::FirstVertex(double& x, double& y, double& z) const
{
    if (vertices_.empty())
        return false;
    x = vertices_.front().x, y = vertices_.front().y, z = vertices_.front().z;
    return true;
}

bool CMeshBlock::FirstNormal(double& x, double& y, double& z) const
{
    if (normals_.empty())
        return false;
    x = normals_.front().x, y = normals_.front().y, z = normals_.front().z;
    return true;
}

bool CMeshBlock::FirstTexCoord(double& u, double& v) const
{
    if (texCoords_.empty())
        return false;
    u = texCoords_.front().first, v = texCoords_.front().second;
    return true;
}

bool CMeshBlock::PopVertex()
{
    if (vertices_.empty())
        return false;
    vertices_.pop_front();
    return true;
}

bool CMeshBlock::PopNormal()
{
    if (normals_.empty())
        return false;
    normals_.pop_front();
    return true;
}

bool CMeshBlock::PopTexCoord()
{
    if (texCoords_.empty())
        return false;
    texCoords_.pop_front();
    return true;
}

// Makes the front face current but leaves it in the list, so calling this again without PopFace
// yields the same face. A current face outside the list is deleted first, which ends the life of
// one detached by PopFace.
bool CMeshBlock::NextFace()
{
    if (!currentListed_)
        delete current_;
    current_ = nullptr;
    if (faces_.empty())
        return false;
    current_ = faces_.front();
    currentListed_ = true;
    return true;
}

// If the front face is the current one, it leaves the list but lives on as current_, so its
// indices can still be read. The order NextFace, PopFace, then reading the face therefore works; a
// front face that is not current is deleted.
bool CMeshBlock::PopFace()
{
    if (faces_.empty())
        return false;
    if (current_ == faces_.front())
        currentListed_ = false;
    else
        delete faces_.front();
    faces_.pop_front();
    return true;
}

// Reads from the current face, so NextFace has to come first; without a current face it answers
// false.
bool CMeshBlock::FirstFaceVertex(int32_t& i) const
{
    if (!current_ || current_->vertices.empty())
        return false;
    i = current_->vertices.front();
    return true;
}

bool CMeshBlock::FirstFaceNormal(int32_t& i) const
{
    if (!current_ || current_->normals.empty())
        return false;
    i = current_->normals.front();
    return true;
}

bool CMeshBlock::FirstFaceTexCoord(int32_t& i) const
{
    if (!current_ || current_->texCoords.empty())
        return false;
    i = current_->texCoords.front();
    return true;
}

// Removes the index from the face itself, so a face walked this way is used up and would be
// written without those indices.
bool CMeshBlock::PopFaceVertex()
{
    if (!current_ || current_->vertices.empty())
        return false;
    current_->vertices.pop_front();
    return true;
}

bool CMeshBlock::PopFaceNormal()
{
    if (!current_ || current_->normals.empty())
        return false;
    current_->normals.pop_front();
    return true;
}

bool CMeshBlock::PopFaceTexCoord()
{
    if (!current_ || current_->texCoords.empty())
        return false;
    current_->texCoords.pop_front();
    return true;
}

void CMeshBlock::ClearFaces()
{
    // The current face is passed over here because it may also be in the list; it is deleted once
    // below if listed. A face still being built is not, and survives the clearing.
    for (SFace* f : faces_)
        if (f != current_)
            delete f;
    if (currentListed_) {
        delete current_;
        current_ = nullptr;
        currentListed_ = false;
    }
    faces_.clear();
}

void CMeshBlock::WritePayload_(IPStream& stream)
{
    // ReadPayload_ relies on this order of counts, and on the vertices, normals, texture
    // coordinates and faces following in the same order.
    const int32_t counts[5] = {reserved, int32_t(vertices_.size()), int32_t(normals_.size()),
                               int32_t(texCoords_.size()), int32_t(faces_.size())};
    for (const int32_t& c : counts)
        stream.WriteLong(&c);
    for (C3dVector& p : vertices_)
        for (double* v : {&p.x, &p.y, &p.z})
            stream.WriteDouble(v);
    for (C3dVector& p : normals_)
        for (double* v : {&p.x, &p.y, &p.z})
            stream.WriteDouble(v);
    for (auto& t : texCoords_) {
        stream.WriteDouble(&t.first);
        stream.WriteDouble(&t.second);
    }
    for (const SFace* f : faces_) {
        // Only the corner count is stored, not the length of each list. ReadPayload_ takes that
        // many indices for all three lists, so each must hold exactly corners entries or
        // everything after this face is read out of step.
        stream.WriteLong(&f->corners);
        for (const std::list<int32_t>* list : {&f->vertices, &f->normals, &f->texCoords})
            for (const int32_t& i : *list)
                stream.WriteLong(&i);
    }
}

bool CMeshBlock::ReadPayload_(IPStream& stream, int32_t& consumed)
{
    int32_t counts[5] = {};
    for (int32_t& c : counts)
        consumed += int32_t(stream.ReadLong(&c));
    reserved = counts[0];
    vertices_.clear();
    normals_.clear();
    texCoords_.clear();
    // Empties the list before new faces are added, so reading into a used block replaces its mesh
    // instead of extending it.
    ClearFaces();
    // Counts are taken as they come: a count larger than the file ends at the end of the file.
    for (int32_t i = 0; i < counts[1]; ++i) {
        C3dVector p;
        for (double* v : {&p.x, &p.y, &p.z})
            consumed += int32_t(stream.ReadDouble(v));
        if (!AddVertex(p.x, p.y, p.z))
            return false;
    }
    for (int32_t i = 0; i < counts[2]; ++i) {
        C3dVector p;
        for (double* v : {&p.x, &p.y, &p.z})
            consumed += int32_t(stream.ReadDouble(v));
        if (!AddNormal(p.x, p.y, p.z))
            return false;
    }
    for (int32_t i = 0; i < counts[3]; ++i) {
        double u = 0, v = 0;
        consumed += int32_t(stream.ReadDouble(&u));
        consumed += int32_t(stream.ReadDouble(&v));
        if (!AddTexCoord(u, v))
            return false;
    }
    for (int32_t i = 0; i < counts[4]; ++i) {
        if (!BeginFace())
            return false;
        int32_t c = 0;
        consumed += int32_t(stream.ReadLong(&c));
        current_->corners = c;
        // A triangle has c = 3 and takes nine indices: three for vertices, three for normals,
        // three for texture coordinates.
        for (std::list<int32_t>* list : {&current_->vertices, &current_->normals, &current_->texCoords})
            for (int32_t k = 0; k < c; ++k) {
                int32_t index = 0;
                consumed += int32_t(stream.ReadLong(&index));
                // On failure the half-read face stays current and outside the list, where the next
                // BeginFace or the destructor deletes it.
                if (!PushIndex(*list, index))
                    return false;
            }
        if (!EndFace())
            return false;
    }
    return true;
}

/*
 * Drives the attribute plugs of a mesh body and supplies their default behaviour. On the writing
 * side UMFPlugList passes each event to its plugs in the order they were added, so the data of all
 * plugs for one vertex, face or level lies together. The default WriteLevel and ReadLevel share
 * one vertex walk, which keeps both sides in step; changing that walk changes the stream format.
 * Skippable headers carry their length in bits, so a reader can pass over fields it does not know.
 */
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"

namespace yqk {

void UMFOPlug::AfterBaseMesh(BitStream&, UMFTriang&, const UMFHeader&) {}

void UMFOPlug::WriteVertex(BitStream&, UMFTriang&, DuVertex*, DuVertex*) {}

void UMFOPlug::WriteFace(BitStream&, UMFTriang&, DuFace*) {}

void UMFOPlug::End(BitStream&) {}

namespace {

// The level's vertices in the order a level's plug data takes them: the bare vertices before the
// split vertex and the split vertex itself without parent when it is bare (by vertex index), the
// other bare vertices with it as parent, then the new vertex with the split vertex as parent.
template <class Visit>
void UMFPlugsLevelVertices_(const UMFLevelInfo& level, Visit&& visit)
{
    DuVertex* split = level.splitVertex;
    // Ids must ascend here, as the first loop stops at the split vertex's place. With bare ids 3,
    // 7 and 9 and split id 5 the visits are 3 and 5 without parent, then 7, 9 and the new vertex
    // with 5 as parent. The split vertex has to come before those that name it, since their values
    // may be stored as differences to it.
    if (level.splitIsBare && split) {
        size_t i = 0;
        for (; i < level.bareVertices.size() && level.bareVertices[i]->id < split->id; ++i)
            visit(nullptr, level.bareVertices[i]);
        visit(nullptr, split);
        for (; i < level.bareVertices.size(); ++i)
            visit(split, level.bareVertices[i]);
    } else {
        for (DuVertex* bare : level.bareVertices)
            visit(split, bare);
    }
    visit(split, level.newVertex);
}

}  // namespace

void UMFOPlug::WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    UMFPlugsLevelVertices_(level, [&](DuVertex* parent, DuVertex* v) { WriteVertex(stream, triang, parent, v); });
    for (DuFace* face : level.newFaces)
        WriteFace(stream, triang, face);
}

void UMFIPlug::ReadVertex(BitStream&, UMFTriang&, DuVertex*, DuVertex*) {}

void UMFIPlug::ReadFace(BitStream&, UMFTriang&, DuFace*) {}

void UMFIPlug::FaceLinked(BitStream&, UMFTriang&, DuFace*) {}

void UMFIPlug::ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    UMFPlugsLevelVertices_(level, [&](DuVertex* parent, DuVertex* v) { ReadVertex(stream, triang, parent, v); });
    for (DuFace* face : level.newFaces)
        ReadFace(stream, triang, face);
}

void UMFICommonPlug::SetObject(DuTrans* object)
{
    if (!object)
        throw ErrorX("Unknown", "no obj");
    object_ = object;
}

void UMFISkippableHeaderPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    const int32_t bits = stream.ReadInt();
    // The length is checked before the body is read, so the skip below cannot lead past the end of
    // the stream.
    if (bits < 0 || bits > stream.BitsLeft())
        throw ErrorX("UMF Reader", "bad bitstream length");
    const int64_t end = stream.AbsolutePosition() + bits;
    ReadHeaderBody(stream);
    // A block of 40 bits whose body took 32 leaves 8 to skip; a negative rest means the body ran
    // into what follows.
    const int64_t left = end - stream.AbsolutePosition();
    if (left < 0)
        throw ErrorX("UMF Reader", "bad bitstream length");
    stream.Skip(left);
}

void UMFOCommonPlug::SetObject(DuTrans* object)
{
    if (!object)
        throw ErrorX("Unknown", "no obj");
    object_ = object;
}

void UMFOSkippableHeaderPlug::Begin(BitStream& stream, UMFTriang&, const UMFHeader&)
{
    // The body goes to a stream of its own first, because its length has to be written ahead of it
    // and is known only once it is complete.
    MemBitStream block(1023);
    block.Reset(BitStream::kWrite);
    WriteHeaderBody(block);
    const int32_t bits = block.Position();
    stream.WriteInt(bits);
    stream.Put(block.Data(), 0, bits);
}

UMFPlugList::~UMFPlugList()
{
    for (Entry& e : entries_)
        if (e.owned)
            delete e.plug;
}

bool UMFPlugList::Add(UMFOPlug* plug, const char* name, bool owned)
{
    if (!name) {
        if (owned)
            delete plug;
        return false;
    }
    Entry e;
    e.name = name;
    e.plug = plug;
    e.owned = owned;
    // The words are fetched once, here, so a plug whose words depend on its object needs the
    // object before it is added; AddCommonPlug keeps that order.
    e.hasWords = plug && plug->HasDirectoryWords();
    if (e.hasWords) {
        e.words[0] = plug->DirectoryWord1();
        e.words[1] = plug->DirectoryWord2();
        e.words[2] = plug->DirectoryWord3();
        e.words[3] = plug->DirectoryWord4();
        e.words[4] = plug->DirectoryWord5();
        e.words[5] = plug->DirectoryWord6();
    }
    entries_.push_back(std::move(e));
    return true;
}

void UMFPlugList::WriteDirectory(BitStream& stream) const
{
    stream.WriteInt(int32_t(entries_.size()));
    for (const Entry& e : entries_) {
        stream.WriteString(e.name.c_str(), false);
        stream.WriteBit(e.hasWords ? 1 : 0);
        // A word of -8 goes out as 0 and one of -6 as 2.
        if (e.hasWords)
            for (int32_t w : e.words)
                stream.WriteInt(w + 8);
    }
}

void UMFPlugList::SetCollectPass(bool collect)
{
    for (Entry& e : entries_)
        e.plug->SetCollectPass(collect);
}

void UMFPlugList::Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header)
{
    for (Entry& e : entries_)
        e.plug->Begin(stream, triang, header);
}

void UMFPlugList::AfterBaseMesh(BitStream& stream, UMFTriang& triang, const UMFHeader& header)
{
    for (Entry& e : entries_)
        e.plug->AfterBaseMesh(stream, triang, header);
}

void UMFPlugList::WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex)
{
    for (Entry& e : entries_)
        e.plug->WriteVertex(stream, triang, parent, vertex);
}

void UMFPlugList::WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face)
{
    for (Entry& e : entries_)
        e.plug->WriteFace(stream, triang, face);
}

void UMFPlugList::WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level)
{
    for (Entry& e : entries_)
        e.plug->WriteLevel(stream, triang, level);
}

void UMFPlugList::End(BitStream& stream)
{
    for (Entry& e : entries_)
        e.plug->End(stream);
}

void AddCommonPlug(UMFPlugList& plugs, UMFOCommonPlug* plug, const char* name, const HistWriteSettings& settings,
                   DuTrans* object)
{
    plug->SetVerbose(settings.statistics != 0);
    // Until Add takes the plug over nothing else owns it, so a throwing SetObject has to delete it
    // here.
    try {
        plug->SetObject(object);
    } catch (...) {
        delete plug;
        throw;
    }
    plugs.Add(plug, name, true);
}

}  // namespace yqk

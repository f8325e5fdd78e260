/*
 * Moves object information, geometry and material records between memory and a bounds-checked
 * cursor. Each record opens with the same 8-byte head of kind and size, and a Read or Write
 * returns the bytes it moved, taken from the cursor's position. Constructors that fill a record
 * for sending work out its size beforehand, while a received size of 8 means a head with no body.
 * For geometry and materials the layout read differs from the layout written, so these Reads do
 * not parse what the matching Writes produce. Reads report damage through the failed state rather
 * than the return value, so it has to be checked before the contents are used.
 */
#include "quarn/files/BridgeRecords.h"

#include <algorithm>
#include <new>

#include "quarn/material/Material.h"
#include "quarn/scene/3dBase.h"

namespace {

// One material index plus three corners of three indices each: 4 + 3 * 12 = 40 bytes.
constexpr uint32_t kBridgeTriangleSize = 40;
constexpr uint32_t kBridgeProgressStep = 1000;

void BridgeReport(const CBridgeData::CProgress& progress, const char* text, double fraction)
{
    if (progress)
        progress(text, fraction);
}

// Whether count elements of size bytes each still fit in the view (marks it overrun if not).
bool BridgeCountFits(CBridgeCursor& cursor, int32_t count, uint32_t size)
{
    // The product is taken in 64 bits because a damaged count could wrap in 32: 200,000,000
    // elements of 24 bytes are 4.8 billion bytes. A negative count is refused before the cursor is
    // asked, so callers must record the failure themselves.
    return count >= 0 && cursor.Fits(uint64_t(count) * size);
}

C3dColor BridgeReadColour(CBridgeCursor& cursor)
{
    // Separate declarators are evaluated left to right. Reading inside the constructor's argument
    // list would leave the order of the three components unspecified.
    const float r = cursor.ReadFloat(), g = cursor.ReadFloat(), b = cursor.ReadFloat();
    return C3dColor(r, g, b);
}

void BridgeWriteColour(CBridgeCursor& cursor, const C3dColor& c)
{
    cursor.WriteFloat(c.r);
    cursor.WriteFloat(c.g);
    cursor.WriteFloat(c.b);
}

} // namespace

// ---- Head ---------------------------------------------------------------------------------------

uint32_t CBridgeData::CDummyChunk::Read(CBridgeCursor& cursor)
{
    // Resets the failed state from the cursor, so derived Reads call this first and add their own
    // failures afterwards.
    kind = cursor.ReadInt32();
    size = cursor.ReadInt32();
    failed_ = cursor.Overrun();
    return 8;
}

uint32_t CBridgeData::CDummyChunk::Write(CBridgeCursor& cursor) const
{
    cursor.WriteInt32(kind);
    cursor.WriteInt32(size);
    return 8;
}

// ---- Object information -----------------------------------------------------------------------

CBridgeData::CObjectInfoChunk::CObjectInfoChunk(const BridgeString& objectName) : CDummyChunk(kKind), name(objectName)
{
    // Head 8, the name's length word 4, the text, and three trailing integers 12. It is computed
    // only here, so a name changed later leaves the size stale.
    size = 24 + name.Length();
}

uint32_t CBridgeData::CObjectInfoChunk::Read(CBridgeCursor& cursor)
{
    const uint32_t start = cursor.Position();
    CDummyChunk::Read(cursor);
    // With a bare head the name and the three numbers keep their previous values.
    if (size != 8) {
        name.Read(cursor);
        objectNumber = cursor.ReadInt32();
        frameTime = cursor.ReadInt32();
        frameStep = cursor.ReadInt32();
    }
    failed_ = cursor.Overrun();
    return cursor.Position() - start;
}

uint32_t CBridgeData::CObjectInfoChunk::Write(CBridgeCursor& cursor) const
{
    const uint32_t start = cursor.Position();
    CDummyChunk::Write(cursor);
    name.Write(cursor);
    // The object number and both frame values go out as zero, whatever the members hold.
    cursor.WriteInt32(0);
    cursor.WriteInt32(0);
    cursor.WriteInt32(0);
    return cursor.Position() - start;
}

// ---- Geometry ---------------------------------------------------------------------------------

CBridgeData::CGeometryChunk::CGeometryChunk(const std::vector<C3dVector>& points,
                                            const std::vector<std::array<double, 2>>& uvs,
                                            const CTriangleGroup& triangles)
    : CDummyChunk(kKind), positions(points), texCoords(uvs), groups{triangles}
{
    // 24 covers the head and four counts (positions, normals, texture coordinates, triangles).
    // Four positions, four texture coordinates and two triangles give 24 + 96 + 64 + 80 = 264.
    // Corners beyond a multiple of three are not counted, and Write drops them by the same
    // division.
    const uint64_t v = positions.size(), t = texCoords.size(), f = triangles.size() / 3;
    size = int32_t(24 + 24 * v + 16 * t + 40 * f);
}

uint32_t CBridgeData::CGeometryChunk::Write(CBridgeCursor& cursor) const
{
    const uint32_t start = cursor.Position();
    CDummyChunk::Write(cursor);
    cursor.WriteInt32(int32_t(positions.size()));
    for (const C3dVector& p : positions) {
        // Scaling and the flipped z axis apply only on sending; Read stores coordinates as they
        // arrive. The sign of the second texture coordinate is likewise turned only here.
        cursor.WriteDouble(p.x * kScale);
        cursor.WriteDouble(p.y * kScale);
        cursor.WriteDouble(p.z * -kScale);
    }
    // No normals are sent, which is why every corner below carries normal index 0.
    cursor.WriteInt32(0);
    cursor.WriteInt32(int32_t(texCoords.size()));
    for (const auto& uv : texCoords) {
        cursor.WriteDouble(uv[0]);
        cursor.WriteDouble(-uv[1]);
    }
    // Only the first group is written; with no groups the record still gets a valid triangle count
    // of 0.
    const CTriangleGroup empty;
    const CTriangleGroup& triangles = groups.empty() ? empty : groups.front();
    const uint32_t count = uint32_t(triangles.size() / 3);
    cursor.WriteInt32(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        // Reports come at triangles 0, 1000, 2000 and so on. For 2500 triangles the fractions are
        // 0.0004, 0.4004 and 0.8004, so a listener cannot rely on seeing 1.0.
        if (i % kBridgeProgressStep == 0)
            BridgeReport(progress, "Sending geometry...", double(i + 1) / count);
        cursor.WriteInt32(0);
        for (uint32_t k = 0; k < 3; ++k) {
            const SCorner& c = triangles[3 * i + k];
            cursor.WriteInt32(c.position);
            cursor.WriteInt32(0);
            // Without texture coordinates the corner's own index would point at nothing, so 0 is
            // sent.
            cursor.WriteInt32(texCoords.empty() ? 0 : c.texture);
        }
    }
    return cursor.Position() - start;
}

uint32_t CBridgeData::CGeometryChunk::Read(CBridgeCursor& cursor)
{
    const uint32_t start = cursor.Position();
    // Cleared before the head is read, so a bare head or a failed one leaves an empty mesh instead
    // of the previous one.
    positions.clear();
    normals.clear();
    texCoords.clear();
    materialNames.clear();
    groups.clear();
    CDummyChunk::Read(cursor);
    if (size == 8 || failed_)
        return cursor.Position() - start;
    // Impossible counts are thrown as bad_alloc so that they share one cleanup path with a real
    // allocation failure.
    try {
        const int32_t v = cursor.ReadInt32();
        // Each count is tested against the bytes left before its array is resized; otherwise a
        // damaged count could demand a huge allocation.
        if (!BridgeCountFits(cursor, v, 24))
            throw std::bad_alloc();
        positions.resize(size_t(v));
        for (C3dVector& p : positions) {
            p.x = cursor.ReadDouble();
            p.y = cursor.ReadDouble();
            p.z = cursor.ReadDouble();
        }
        const int32_t n = cursor.ReadInt32();
        if (!BridgeCountFits(cursor, n, 24))
            throw std::bad_alloc();
        normals.resize(size_t(n));
        for (C3dVector& p : normals) {
            p.x = cursor.ReadDouble();
            p.y = cursor.ReadDouble();
            p.z = cursor.ReadDouble();
        }
        const int32_t t = cursor.ReadInt32();
        if (!BridgeCountFits(cursor, t, 16))
            throw std::bad_alloc();
        texCoords.resize(size_t(t));
        for (auto& uv : texCoords) {
            uv[0] = cursor.ReadDouble();
            uv[1] = cursor.ReadDouble();
        }
        // The triangle count comes ahead of the material names but the triangles follow them, so
        // its fit is tested only after the names have been consumed.
        const int32_t f = cursor.ReadInt32();
        const int32_t m = cursor.ReadInt32();
        // Four bytes, a name's length word, is the least each name can take.
        if (!BridgeCountFits(cursor, m, 4))
            throw std::bad_alloc();
        for (int32_t i = 0; i < m && !cursor.Overrun(); ++i) {
            BridgeString name;
            name.Read(cursor);
            materialNames.push_back(name);
        }
        if (!BridgeCountFits(cursor, f, kBridgeTriangleSize))
            throw std::bad_alloc();
        // The triangles are cut into groups at every change of material index; a first index
        // other than 0 leaves group 0 empty.
        int32_t current = 0;
        groups.emplace_back();
        for (int32_t i = 0; i < f; ++i) {
            if (i % int32_t(kBridgeProgressStep) == 0)
                BridgeReport(progress, "Reading geometry...", double(i + 1) / f);
            const int32_t material = cursor.ReadInt32();
            // Groups follow runs of equal indices, not the indices themselves. Materials 0, 0, 2,
            // 2, 0 give three groups of two, two and one triangles, so a group's position is not
            // its material index.
            if (material != current) {
                groups.emplace_back();
                current = material;
            }
            for (int k = 0; k < 3; ++k) {
                SCorner c;
                c.position = cursor.ReadInt32();
                c.normal = cursor.ReadInt32();
                c.texture = cursor.ReadInt32();
                groups.back().push_back(c);
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops partly read arrays so that indices are never left beside incomplete data.
        positions.clear();
        normals.clear();
        texCoords.clear();
        groups.clear();
        failed_ = true;
    }
    failed_ = failed_ || cursor.Overrun();
    return cursor.Position() - start;
}

bool CBridgeData::CGeometryChunk::IndexesValid() const
{
    // Read stores indices unchecked, so this must pass before they are used to look anything up.
    // Position indices are always tested; normal and texture indices are ignored when their array
    // is empty, since there is nothing for them to address.
    for (const CTriangleGroup& group : groups)
        for (const SCorner& c : group) {
            if (c.position < 0 || size_t(c.position) >= positions.size())
                return false;
            if (!normals.empty() && (c.normal < 0 || size_t(c.normal) >= normals.size()))
                return false;
            if (!texCoords.empty() && (c.texture < 0 || size_t(c.texture) >= texCoords.size()))
                return false;
        }
    return true;
}

// ---- Material ---------------------------------------------------------------------------------

CBridgeData::CMaterialChunk::CMaterialChunk(const std::vector<const C3dMaterial*>& materials,
                                            const std::vector<CMapPairs>& maps)
    : CDummyChunk(kKind), toWrite_(materials), maps_(maps)
{
    // The size the other program expects counts neither the names' length words nor the maps.
    int32_t total = 12;
    for (const C3dMaterial* m : materials)
        total += BridgeString(m ? m->Name() : "").Length() + 68;
    size = total;
    // Gives every material a map list, empty where none was supplied, so that maps_[i] is valid
    // for each index of toWrite_.
    maps_.resize(toWrite_.size());
}

CBridgeData::CMaterialChunk::~CMaterialChunk()
{
    // Received materials belong to this record until an entry's pointer is set to null. The
    // materials given for sending are not disposed, and must outlive the calls that write or
    // measure them.
    for (SReceivedMaterial& r : received)
        if (r.material)
            DisposeObject(r.material);
}

uint32_t CBridgeData::CMaterialChunk::WrittenSize() const
{
    // Adds what size leaves out. One material with a name of length 3 has size 12 + 3 + 68 = 83
    // but takes 87 here; a map pair with texts of 1 and 5 adds 8 + 6, making 101.
    uint32_t total = 12;
    for (size_t i = 0; i < toWrite_.size(); ++i) {
        total += 4 + uint32_t(BridgeString(toWrite_[i] ? toWrite_[i]->Name() : "").Length()) + 68;
        for (const SMapPair& pair : maps_[i])
            total += 8 + uint32_t(pair.name.Length() + pair.path.Length());
    }
    return total;
}

uint32_t CBridgeData::CMaterialChunk::Write(CBridgeCursor& cursor) const
{
    const uint32_t start = cursor.Position();
    CDummyChunk::Write(cursor);
    cursor.WriteInt32(int32_t(toWrite_.size()));
    for (size_t i = 0; i < toWrite_.size(); ++i) {
        const C3dMaterial* m = toWrite_[i];
        if (!m)
            continue;
        BridgeString(m->Name()).Write(cursor);
        cursor.WriteFloat(m->ValueChannel(kMatTrans).constantA);
        BridgeWriteColour(cursor, m->ColorChannel(kMatDiffuseC).constantA);
        cursor.WriteFloat(m->ValueChannel(kMatDiffuse).constantA);
        BridgeWriteColour(cursor, m->ColorChannel(kMatAmbientC).constantA);
        cursor.WriteFloat(m->ValueChannel(kMatAmbient).constantA);
        BridgeWriteColour(cursor, m->ColorChannel(kMatSpecularC).constantA);
        cursor.WriteFloat(m->ValueChannel(kMatSpecular).constantA);
        // Only the red component is used. Read stores the same value in all three, so nothing is
        // lost for materials received that way.
        cursor.WriteFloat(1.0f - m->ColorChannel(kMatSpecExp).constantA.r);
        const float reflect = m->ValueChannel(kMatReflect).constantA;
        // A nonzero refraction is averaged into the reflection: refraction 1.5 with reflection 0.5
        // sends 1.0.
        cursor.WriteFloat(m->refract == 0.0f ? reflect : (m->refract + reflect) * 0.5f);
        cursor.WriteFloat(m->refract);
        cursor.WriteFloat(m->ValueChannel(kMatBump).constantA);
        for (const SMapPair& pair : maps_[i]) {
            pair.name.Write(cursor);
            pair.path.Write(cursor);
        }
        BridgeReport(progress, "Sending materials...", double(i + 1) / double(toWrite_.size()));
    }
    return cursor.Position() - start;
}

uint32_t CBridgeData::CMaterialChunk::Read(CBridgeCursor& cursor)
{
    const uint32_t start = cursor.Position();
    CDummyChunk::Read(cursor);
    if (size == 8 || failed_)
        return cursor.Position() - start;
    // The received list is not emptied first, so a second Read appends to it.
    keep = cursor.ReadInt32();
    const int32_t count = cursor.ReadInt32();
    // An entry takes at least its name's length word, 68 bytes of values and eight map texts.
    if (!BridgeCountFits(cursor, count, 4 + 68 + 32)) {
        failed_ = true;
        return cursor.Position() - start;
    }
    for (int32_t i = 0; i < count && !cursor.Overrun(); ++i) {
        BridgeString name;
        name.Read(cursor);
        const float opacity = cursor.ReadFloat();
        const C3dColor diffuseC = BridgeReadColour(cursor);
        const float diffuse = cursor.ReadFloat();
        const C3dColor ambientC = BridgeReadColour(cursor);
        const float ambient = cursor.ReadFloat();
        const C3dColor specularC = BridgeReadColour(cursor);
        const float specular = cursor.ReadFloat();
        const float gloss = cursor.ReadFloat();
        const float reflection = cursor.ReadFloat();
        const float refraction = cursor.ReadFloat();
        const float bumpLow = cursor.ReadFloat(), bumpHigh = cursor.ReadFloat(), bumpScale = cursor.ReadFloat();
        SReceivedMaterial entry;
        for (SMapPair& pair : entry.maps) {
            pair.name.Read(cursor);
            pair.path.Read(cursor);
        }
        // Tested before the material is created, so a truncated entry produces none. Complete
        // entries before it stay in the list, and the failure is recorded after the loop.
        if (cursor.Overrun())
            break;
        C3dMaterial* m = CreateMaterial();
        if (!m) {
            outOfMemory_ = failed_ = true;
            return cursor.Position() - start;
        }
        m->SetName(name.Text());
        // Opacity becomes transparency and also scales diffuse and ambient: opacity 0.25 with
        // diffuse 0.8 gives transparency 0.75 and diffuse 0.2. The flag is set only at exactly
        // zero opacity.
        m->ValueChannel(kMatTrans).constantA = 1.0f - opacity;
        if (opacity == 0.0f)
            m->SetFlag(0x8, true);
        m->ColorChannel(kMatDiffuseC).constantA = diffuseC;
        m->ValueChannel(kMatDiffuse).constantA = diffuse * opacity;
        m->ColorChannel(kMatAmbientC).constantA = ambientC;
        m->ValueChannel(kMatAmbient).constantA = ambient * opacity;
        m->ColorChannel(kMatSpecularC).constantA = specularC;
        m->ValueChannel(kMatSpecular).constantA = float(double(specular) * double(0.2f));
        m->ColorChannel(kMatSpecExp).constantA = C3dColor(1.0f - gloss, 1.0f - gloss, 1.0f - gloss);
        m->ValueChannel(kMatReflect).constantA = reflection;
        // Zero is replaced by 1 and large values are capped: 0 gives 1.0, 1.5 stays, 5 gives 3.0.
        m->refract = refraction == 0.0f ? 1.0f : std::min(refraction, 3.0f);
        entry.material = m;
        entry.bumpRange = bumpHigh - bumpLow;
        entry.bumpScale = bumpScale;
        received.push_back(entry);
        BridgeReport(progress, "Reading materials...", double(i + 1) / double(count));
    }
    failed_ = failed_ || cursor.Overrun();
    return cursor.Position() - start;
}

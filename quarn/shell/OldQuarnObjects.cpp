// The object records of the older plain-layout scene files and their conversion: the entity of
// each type code, its placement and size, state flags and group fields, its material with the
// procedural and picture textures, and the 232-byte texture description.
//
// Object data (406 bytes, big-endian): link identifiers (0, 2, 4), type code (6), state (11),
// the matrix (12), the torus ring parameter (134), the name (146) and the material (178):
// shading mode 0, shared-textures byte 1, then per channel a value, texture selectors and
// colours, the refraction index x 100 (34), the specular exponent (36), light options,
// intensity and falloff bytes (49-51) and four 44-byte texture slots (52).

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/HostServices.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/MeshFillers.h"
#include "quarn/images/ImPictFile.h"
#include "quarn/light/3dLight.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/math/ScalarMath.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/OldQuarnFile.h"
#include "quarn/shell/OldQuarnFileBytes.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Turns one record, already read into a CObjectFileData, into an entity of the database.
// ConvertRecord looks up the type code, creates the entity, fills in torus radii, mesh polygons or
// terrain, and then runs ApplyOldObjectData and ConvertOldMaterial; lights get their settings
// last. The shape comes before the placement because the placement measures the entity's bounds.
// Records share the reader's two texture lists: a block stored in full is appended there and a
// later 32-byte reference is looked up there, so the full block has to be converted first.
// ConvertOldTextureDescription works on a texture alone and needs no record.
constexpr uint32_t kOldMaterialAt = COldQuarnFile::kMaterialAt;
constexpr uint32_t kOldNameAt = 146;
// Slot k starts at 230 + 44 * k in the object data; slot 3 therefore ends at 406, exactly the size
// of that data.
constexpr uint32_t kOldSlotsAt = kOldMaterialAt + 52;
constexpr uint32_t kOldSlotSize = 44;
constexpr uint32_t kOldPolygonSize = 126;
constexpr uint32_t kOldDescriptionNameAt = 198;

struct SOldKind {
    uint8_t code;
    uint32_t family;
    uint32_t type;
};
// Several codes give the same entity type: 9 and 17 a mesh, 10 and 19 a height field, 11 and 13 a
// plane. ConvertRecord tests 17 and 19 again later for what sets them apart. Codes are unique
// here, and the search relies on that, since it runs on to the end and would keep the last match.
const SOldKind kOldKinds[] = {
    {1, FourCC("3dob"), FourCC("sqre")},  {2, FourCC("3dob"), FourCC("circ")},  {4, FourCC("3dob"), FourCC("cube")},
    {5, FourCC("3dob"), FourCC("sphr")},  {6, FourCC("3dob"), FourCC("cone")},  {7, FourCC("3dob"), FourCC("cylr")},
    {8, FourCC("3dob"), FourCC("toru")},  {9, FourCC("3dob"), FourCC("tmsh")},  {10, FourCC("3dob"), FourCC("hfld")},
    {11, FourCC("3dob"), FourCC("plne")}, {12, FourCC("3dob"), FourCC("pyra")}, {13, FourCC("3dob"), FourCC("plne")},
    {16, FourCC("3dob"), FourCC("grou")}, {17, FourCC("3dob"), FourCC("tmsh")}, {19, FourCC("3dob"), FourCC("hfld")},
    {20, FourCC("lght"), FourCC("sphr")}, {21, FourCC("lght"), FourCC("cone")}, {22, FourCC("lght"), FourCC("pyrm")},
    {23, FourCC("lght"), FourCC("cube")},
};

// A length-prefixed text of at most 31 characters.
std::string OldName(const uint8_t* field)
{
    // The limit of 31 keeps the read inside a 32-byte field whatever the length byte says: 200 is
    // taken as 31. A zero byte ends the text earlier, so length 5 over "Rock" and a zero gives
    // "Rock".
    const uint32_t length = std::min<uint32_t>(field[0], 31);
    return std::string(reinterpret_cast<const char*>(field + 1), strnlen(reinterpret_cast<const char*>(field + 1), length));
}

// The slots a selector chooses: 0-3 one slot, 4 slots 0 and 1, 5 slots 0-2; none otherwise.
uint32_t OldSelectorSlots(int8_t selector)
{
    // The result is a bit mask, so that several channels' choices can be combined: selector 2
    // gives 0x4 and selector 4 gives 0x3, together slots 0 to 2. Negative selectors, such as a
    // byte of 0xFF read as signed, fall through to 0.
    if (selector >= 0 && selector <= 3)
        return 1u << selector;
    if (selector == 4)
        return 0x3;
    if (selector == 5)
        return 0x7;
    return 0;
}

// The mapping, option bit, scale and offset of slot k on a texture.
void SetOldSlotParameters(CBaseTexture& texture, const uint8_t* od, uint32_t k, double scale)
{
    const uint32_t at = kOldSlotsAt + kOldSlotSize * k;
    texture.mapping.mode = od[at + 33];
    if (od[at + 35])
        texture.mapping.flags |= 1;
    // One scale serves the three axes. The caller computes it, because pictures and procedural
    // textures derive it differently from the slot's size field.
    texture.scale = C3dVector(scale, scale, scale);
    texture.offset = C3dVector(OldFloat(od, at + 20), OldFloat(od, at + 24), OldFloat(od, at + 28));
}

// Searches from the newest entry back, so when two full blocks carry the same name, the later one
// is used. The whole 32-byte field is compared, including the length byte and whatever follows the
// text. The result carries no reference of its own; it stays the list's.
CBaseTexture* FindOldTexture(const std::vector<COldQuarnFile::SDupTexture>& list, const uint8_t* key)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::memcmp(it->name, key, COldQuarnFile::kReferenceSize) == 0)
            return it->texture;
    return nullptr;
}

// The list takes its own reference, and only after the entry is stored. On a failed append the
// count is unchanged and the caller has just its own reference to give back.
int32_t AppendOldTexture(std::vector<COldQuarnFile::SDupTexture>& list, const uint8_t* key, CBaseTexture* texture)
{
    COldQuarnFile::SDupTexture entry{};
    std::memcpy(entry.name, key, COldQuarnFile::kReferenceSize);
    entry.texture = texture;
    try {
        list.push_back(entry);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    texture->Reference();
    return kNoErr;
}

// Gives back one reference, deletes the texture if that was the last, and clears the pointer so
// that a second call does nothing. Null is accepted, which lets ConvertOldMaterial run it over all
// four slots, filled or not.
void DropOldTexture(CBaseTexture*& texture)
{
    if (texture && texture->Unreference())
        delete texture;
    texture = nullptr;
}

// The embedded picture after the block's 32-byte name decoded into a new picture of the
// document's list; false (nothing kept) when it cannot be decoded.
bool DecodeOldPicture(const std::vector<uint8_t>& block, CPictTexture& texture, const std::string& name)
{
    if (block.size() <= COldQuarnFile::kReferenceSize)
        return false;
    qimages::CImPictFile pict(block.data() + COldQuarnFile::kReferenceSize,
                              uint32_t(block.size() - COldQuarnFile::kReferenceSize));
    C2iVector size;
    // Sizes are tested before the conversion to unsigned below, where a width of -1 would become
    // 4294967295.
    if (qimages::ReadPictSize(pict, size) != kNoErr || size.x <= 0 || size.y <= 0)
        return false;
    C3dCImage* picture = nullptr;
    if (NewPictureInList(HostScratchSpool(), uint32_t(size.x), uint32_t(size.y), picture) != kNoErr ||
        !picture)
        return false;
    // The picture was created with the size just read, and decoding writes straight into its
    // image. That is why the size is read in a separate pass first.
    pict.SetImage(picture->Image());
    if (!picture->Image() || qimages::DecodePict(pict) != kNoErr) {
        // The new picture is already in the list at this point, so a failed decode has to take it
        // out again.
        if (gPictureList)
            (void)gPictureList->Remove(picture);
        return false;
    }
    (void)RegisterPictureName(picture, name.c_str());
    texture.SetPicture(picture);
    return true;
}

// The texture of slot k, or null when the slot stays empty; 9 when one cannot be made.
int32_t ConvertOldSlot(COldQuarnFile::CObjectFileData& record, COldQuarnFile& reader, uint32_t k, CBaseTexture*& out)
{
    out = nullptr;
    const uint8_t* od = record.objectData;
    // The size field is the last 8 bytes of the 44-byte slot. A procedural texture uses it
    // directly as its scale.
    const double size = OldDouble(od, kOldSlotsAt + kOldSlotSize * k + 36);
    const std::vector<uint8_t>& procedural = record.procedural[k];
    const std::vector<uint8_t>& picture = record.pictures[k];
    // The order of the tests sets the precedence: a full procedural block, then a procedural
    // reference, then the picture. A procedural block that is too short or a reference that is not
    // found leaves the slot empty without an error, and the picture is not tried instead.
    if (!procedural.empty() && procedural.size() != COldQuarnFile::kReferenceSize) {
        if (procedural.size() < COldQuarnFile::kDescriptionSize)
            return kNoErr;
        C3dTexture* texture = NewTexture();
        if (!texture)
            return kErrOutOfMemory;
        // This reference belongs to the slot; ConvertOldMaterial gives it back once the channels
        // are bound, or on failure.
        texture->Reference();
        SetOldSlotParameters(*texture, od, k, size);
        texture->SetName(OldName(procedural.data() + kOldDescriptionNameAt).c_str());
        ConvertOldTextureDescription(procedural.data(), *texture);
        // Handed out before the append, so that if the append fails the caller still finds the
        // texture in its slot array and releases it.
        out = texture;
        return AppendOldTexture(reader.ProceduralList(), procedural.data() + kOldDescriptionNameAt, texture);
    }
    if (procedural.size() == COldQuarnFile::kReferenceSize) {
        CBaseTexture* shared = FindOldTexture(reader.ProceduralList(), procedural.data());
        if (!shared)
            return kNoErr;
        // A reference gets a copy because mapping, scale and offset belong to the slot: writing
        // them into the shared texture would change it for the record that stored it. The copy is
        // not added to the list.
        CBaseTexture* copy = shared->Clone();
        if (!copy)
            return kErrOutOfMemory;
        copy->Reference();
        SetOldSlotParameters(*copy, od, k, size);
        out = copy;
        return kNoErr;
    }
    if (picture.empty())
        return kNoErr;
    // Picture sizes are converted to a scale by this line: a size of 18 gives 1 and a size of 35
    // gives 2.
    const double pictureScale = (size - 1) / 17;
    if (picture.size() == COldQuarnFile::kReferenceSize) {
        CBaseTexture* shared = FindOldTexture(reader.PictureList(), picture.data());
        if (!shared)
            return kNoErr;
        CBaseTexture* copy = shared->Clone();
        if (!copy)
            return kErrOutOfMemory;
        copy->Reference();
        SetOldSlotParameters(*copy, od, k, pictureScale);
        out = copy;
        return kNoErr;
    }
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->Reference();
    SetOldSlotParameters(*texture, od, k, pictureScale);
    const std::string name = OldName(picture.data());
    if (!DecodeOldPicture(picture, *texture, name)) {
        // DropOldTexture takes a reference to a CBaseTexture pointer, to which a CPictTexture
        // pointer cannot bind, hence the second variable. An undecodable picture leaves the slot
        // empty and the import goes on.
        CBaseTexture* dropped = texture;
        DropOldTexture(dropped);
        return kNoErr;
    }
    texture->SetName(name.c_str());
    out = texture;
    return AppendOldTexture(reader.PictureList(), picture.data(), texture);
}

// Creates the record's entity in the database: 9 when it cannot be made.
int32_t NewOldObject(C3dBaseSys* database, const SOldKind& kind, C3dObject*& out)
{
    out = nullptr;
    const C3dBaseSys::CCreator creator = database->CreatorForType(kind.family, kind.type);
    C3dBase* entity = creator ? creator() : nullptr;
    auto* object = dynamic_cast<C3dObject*>(entity);
    if (!object) {
        delete entity;
        return kErrOutOfMemory;
    }
    if (int32_t err = AddToBaseSystem(database, object)) {
        DisposeObject(object);
        return err;
    }
    out = object;
    return kNoErr;
}

// The polygons of the mesh data block: quadrilaterals as two triangles, smooth ones with their
// corner normals.
int32_t ReadOldMeshPolygons(C3dTriangleMesh& mesh, const std::vector<uint8_t>& data)
{
    if (data.size() < 8)
        return kErrInvalidFormat;
    const int16_t count = OldS16(data.data(), 0);
    // The block is an 8-byte head with the count in its first two bytes, then 126 bytes per
    // polygon; two polygons need 8 + 252 = 260 bytes. Checking the total here is what lets the
    // loop read without further bounds tests.
    if (count < 0 || 8ull + uint64_t(count) * kOldPolygonSize > data.size())
        return kErrInvalidFormat;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = data.data() + 8 + kOldPolygonSize * uint32_t(i);
        // Four corners are read even for a triangle, as the polygon has a fixed size; the fourth
        // is then ignored. Positions start at byte 2 and normals at byte 50, 12 bytes for each
        // corner.
        C3dVector v[4], n[4];
        for (uint32_t c = 0; c < 4; ++c) {
            v[c] = C3dVector(OldFloat(p, 2 + 12 * c), OldFloat(p, 6 + 12 * c), OldFloat(p, 10 + 12 * c));
            n[c] = C3dVector(OldFloat(p, 50 + 12 * c), OldFloat(p, 54 + 12 * c), OldFloat(p, 58 + 12 * c));
        }
        const bool smooth = p[0] & 1;
        const bool triangle = p[1] == 3;
        int32_t err = smooth ? AddTriangleWithNormals(mesh, v[0], v[1], v[2], n[0], n[1], n[2])
                             : mesh.AddTriangle(v[0], v[1], v[2]);
        // The second half runs 2, 3, 0 after 0, 1, 2: both triangles share the diagonal between
        // corners 0 and 2 and keep the same winding.
        if (!err && !triangle)
            err = smooth ? AddTriangleWithNormals(mesh, v[2], v[3], v[0], n[2], n[3], n[0])
                         : mesh.AddTriangle(v[2], v[3], v[0]);
        if (err)
            return err;
    }
    mesh.ComputeBounds();
    mesh.MarkChanged();
    return kNoErr;
}

// The light settings of types 20-23, after the placement and the material.
void SetOldLight(C3dLight& light, const uint8_t* od)
{
    const uint8_t* m = od + kOldMaterialAt;
    // The defaults have to come first, as the values from the record are written over them.
    C3dLight::SetDefaults(&light);
    light.color = OldColour(m, 14);
    // The byte range 0-255 is spread over 0-20, so 51 gives 4; the falloff below is spread over
    // 0-5, so 51 gives 1.
    light.intensity = light.specularIntensity = m[50] / 255.0 * 20;
    const double falloff = m[51] / 255.0 * 5;
    if (auto* square = dynamic_cast<C3dSquareBeamLight*>(&light)) {
        square->falloffX = square->falloffY = float(falloff);
    } else if (auto* round = dynamic_cast<C3dRoundBeamLight*>(&light)) {
        // Of the round lights just the cone takes the falloff; the sphere keeps its default.
        if (light.TypeCode() == FourCC("cone"))
            round->falloff = falloff;
    }
    // The colour at 14 is also what ConvertOldMaterial used as the diffuse colour. The light now
    // carries it, and the material's diffuse colour becomes white. This needs the material to be
    // attached already, so the call has to follow the conversion.
    if (auto* material = dynamic_cast<C3dMaterial*>(light.Material()))
        material->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 1.0f, 1.0f);
    uint32_t flags = C3dLight::kLightOn | C3dLight::kUseGel;
    if (m[49] & 1)
        flags |= C3dLight::kVisible;
    if (m[49] & 2)
        flags |= C3dLight::kNoShadows;
    C3dObject::SetAttributeFlag(flags, &light, true);
}

// The pyramid light's origin turned a quarter about Y.
void TurnOldPyramidLight(C3dObject& light)
{
    // The matrix is split into parts, its rotation replaced by 1.570796 radians (a quarter turn)
    // about Y, and the matrix built again; the other parts keep what the split gave.
    // ApplyOldObjectData resets the transform, so this has to run after it.
    C3dObjectTransform& tb = light.GetTransform();
    tb.OriginMatrixToParts();
    tb.originComponents.Rotation.Set(0, 1, 0, 1.570796);
    tb.OriginPartsToMatrix();
    tb.validBits = 0;
}

} // namespace

int32_t COldQuarnFile::ConvertRecord(CObjectFileData& record, C3dBaseSys* database)
{
    const uint8_t code = record.objectData[6];
    const SOldKind* kind = nullptr;
    for (const SOldKind& k : kOldKinds)
        if (k.code == code)
            kind = &k;
    if (!kind)
        return kNoErr;
    C3dObject* object = nullptr;
    if (int32_t err = NewOldObject(database, *kind, object))
        return err;
    // A record object may be used for more than one conversion; a material it still owns from
    // before is disposed of here.
    record.DropMaterial();

    // What comes before the placement.
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
    if (auto* torus = dynamic_cast<C3dTorus*>(object)) {
        // The two radii add up to 2 whatever the parameter is: 256 gives a minor radius of 0.5 and
        // a major radius of 1.5.
        const double a = OldS16(record.objectData, 134);
        torus->SetMinorRadius(a / 512);
        torus->SetMajorRadius((1024 - a) / 512);
        torus->UpdateBounds();
    } else if (mesh) {
        if (int32_t err = ReadOldMeshPolygons(*mesh, record.data))
            return err;
    } else if (auto* terrain = dynamic_cast<C3dHeightField*>(object)) {
        if (code == 19)
            terrain->symmetric = 1;
        if (int32_t err = terrain->ReadOldTerrainBlock(record.data.data(), uint32_t(record.data.size())))
            return err;
    }

    if (int32_t err = ApplyOldObjectData(object, record, *this))
        return err;
    if (code == 22)
        TurnOldPyramidLight(*object);
    // A mesh is not passed as the owner, so the record owns the material while the geometry is
    // rebuilt. If the rebuild fails, the material goes with the record; otherwise TakeMaterial
    // hands it to the mesh.
    if (int32_t err = ConvertOldMaterial(mesh ? nullptr : object, record, *this))
        return err;
    if (mesh) {
        if (int32_t err = mesh->RebuildGeometry())
            return err;
        mesh->SetMaterial(record.TakeMaterial());
        if (code == 17)
            C3dObject::SetAttributeFlag(0x40000, mesh, true);
    }
    if (auto* group = dynamic_cast<C3dGroup*>(object))
        group->SetGroupNumber(0);
    if (auto* light = dynamic_cast<C3dLight*>(object))
        SetOldLight(*light, record.objectData);
    return kNoErr;
}

int32_t ApplyOldObjectData(C3dObject* entity, COldQuarnFile::CObjectFileData& record, COldQuarnFile& reader)
{
    if (!entity)
        return kErrInvalidParameter;
    const uint8_t* od = record.objectData;
    entity->SetName(OldName(od + kOldNameAt).c_str());
    const uint32_t type = entity->TypeCode();
    // Groups get no placement from the record; their name, role and link fields are still taken
    // below.
    if (type != FourCC("grou")) {
        C3dObjectTransform& tb = entity->GetTransform();
        tb.Reset();
        OldMatrix(od, 12, tb.mainMatrix);
        tb.MainMatrixToParts();
        const C3dVector partScale = tb.mainComponents.Scale;
        // Marks the frame bounds stale before FrameBounds is asked, as the matrix has just been
        // replaced.
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, entity, true);
        const SBoundingBox local = entity->LocalBounds();
        // Extents wanted along the axes, from the scale in the file's matrix: a scale of 3 asks
        // for 6, or 6.12 for a mesh.
        const double f = type == FourCC("tmsh") ? 2.04 : 2.0;
        double wanted[3] = {f * partScale.x, f * partScale.y, f * partScale.z};
        if (type == FourCC("toru")) {
            const double across = local.max.x - local.min.x;
            // The torus height follows its own proportions instead: local bounds 4 wide and 1 high
            // with a scale of 1 ask for a height of 0.5, not 2. A zero width keeps the plain
            // value.
            wanted[1] = across != 0 ? 2 * partScale.y * (local.max.y - local.min.y) / across : wanted[1];
        }
        STransformComponents d;
        tb.mainMatrix.Decompose(d);
        const SBoundingBox& frame = entity->FrameBounds();
        const double present[3] = {(frame.max.x - frame.min.x) * d.Scale.x, (frame.max.y - frame.min.y) * d.Scale.y,
                                   (frame.max.z - frame.min.z) * d.Scale.z};
        double ratio[3];
        for (int i = 0; i < 3; ++i) {
            // A flat axis, such as the thickness of a square, has no extent to divide by and is
            // left unscaled.
            if (!std::isfinite(present[i]) || IsNearZero(1e-10, present[i])) {
                ratio[i] = 1.0;
                continue;
            }
            ratio[i] = wanted[i] / present[i];
            // Keeps the matrix from collapsing on an axis while preserving the sign. Written as a
            // negated test, it also catches a ratio that is not a number, which becomes 0.0000001.
            if (!(std::fabs(ratio[i]) > 0.0000001))
                ratio[i] = ratio[i] < 0 ? -0.0000001 : 0.0000001;
        }
        C34Matrix scale;
        scale.SetIdentity(false);
        scale.m[0][0] = ratio[0];
        scale.m[1][1] = ratio[1];
        scale.m[2][2] = ratio[2];
        tb.mainMatrix.PreMultiply(scale);
        // The channels hold the corrected placement too, so that evaluating them keeps the size.
        tb.MainMatrixToParts();
        tb.validBits = 0;
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, entity, true);
    }
    entity->NotifyChanged(C3dObject::NextSerial(), 6);
    // Values above 2 leave the role flags as they are.
    switch (od[11]) {
    case 0: C3dObject::SetAttributeFlag(C3dObject::kPositiveRole, entity, true); break;
    case 1: C3dObject::SetAttributeFlag(C3dObject::kNegativeRole | 0x80, entity, true); break;
    case 2: C3dObject::SetAttributeFlag(C3dObject::kIntersectingRole, entity, true); break;
    default: break;
    }
    try {
        // Added for every entity, groups included; the three link identifiers can only be resolved
        // once all records are known.
        reader.GroupRecords().push_back({entity, OldS16(od, 0), OldS16(od, 2), OldS16(od, 4), false});
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t ConvertOldMaterial(C3dObject* owner, COldQuarnFile::CObjectFileData& record, COldQuarnFile& reader)
{
    const uint8_t* od = record.objectData;
    const uint8_t* m = od + kOldMaterialAt;
    C3dMaterial* material = CreateMaterial();
    if (!material)
        return kErrOutOfMemory;
    material->SetName(OldName(od + kOldNameAt).c_str());

    material->ColorChannel(kMatAmbientC).constantA = OldColour(m, 6);
    material->ColorChannel(kMatDiffuseC).constantA = OldColour(m, 14);
    material->ColorChannel(kMatSpecularC).constantA = OldColour(m, 22);
    material->ColorChannel(kMatTransC).constantA = OldColour(m, 30);
    material->ValueChannel(kMatAmbient).constantA = float(OldS16(m, 2) / 255.0);
    // Values are 16-bit with 255 as full strength, so 255 becomes 1.0 and 51 becomes 0.2.
    material->ValueChannel(kMatDiffuse).constantA = float(OldS16(m, 10) / 255.0);
    material->ValueChannel(kMatSpecular).constantA = float(OldS16(m, 18) / 255.0);
    material->ValueChannel(kMatTrans).constantA = float(OldS16(m, 26) / 255.0);
    material->ValueChannel(kMatReflect).constantA = float(OldS16(m, 42) / 255.0);
    material->ValueChannel(kMatBump).constantA = float(OldS16(m, 46) / 255.0);
    // The exponent is stored inverted, per component: 0 becomes 1.0 and 255 becomes 0.0.
    material->ColorChannel(kMatSpecExp).constantA =
        C3dColor(float(1 - OldS16(m, 36) / 255.0), float(1 - OldS16(m, 38) / 255.0), float(1 - OldS16(m, 40) / 255.0));
    // 150 becomes 1.5. Exactly 100 becomes 1.0, which a float holds without rounding, so the
    // comparison below is exact.
    material->refract = float(OldS16(m, 34) / 100.0);
    if (material->refract == 1.0f)
        material->SetFlag(0x8, true);
    // Indexed by the shading mode byte; a mode of 6 or more sets no flag.
    constexpr uint32_t kShading[6] = {0, 0x2000, 0x2, 0x2002, 0x4, 0x20};
    if (m[0] < 6)
        material->SetFlag(kShading[m[0]], true);
    if (m[45])
        material->SetFlag(0x10, true);

    // The selectors of the channels in binding order.
    constexpr int32_t kChannels[10] = {kMatDiffuseC, kMatDiffuse, kMatAmbientC, kMatAmbient, kMatSpecularC,
                                       kMatSpecular, kMatTransC,  kMatTrans,    kMatReflect, kMatBump};
    // Each offset belongs to the channel at the same position in kChannels, so the two arrays have
    // to be changed together.
    constexpr uint32_t kSelectorsAt[10] = {13, 12, 5, 4, 21, 20, 29, 28, 44, 48};
    // Collects the slots that at least one channel uses. Each is converted once, even when several
    // channels share it, and unused slots are not converted at all.
    uint32_t chosen = 0;
    for (uint32_t at : kSelectorsAt)
        chosen |= OldSelectorSlots(int8_t(m[at]));

    CBaseTexture* slots[4] = {};
    int32_t result = kNoErr;
    for (uint32_t k = 0; k < 4 && result == kNoErr; ++k)
        if (chosen & (1u << k))
            result = ConvertOldSlot(record, reader, k, slots[k]);
    // On failure the slots made so far and the material are given up, but textures already in the
    // reader's lists keep the list's reference and stay available there.
    if (result != kNoErr) {
        for (CBaseTexture*& t : slots)
            DropOldTexture(t);
        DisposeObject(material);
        return result;
    }

    for (uint32_t i = 0; i < 10; ++i) {
        const int32_t channel = kChannels[i];
        const int8_t selector = int8_t(m[kSelectorsAt[i]]);
        material->SetChannelMode(channel, 0);
        if (selector >= 0 && selector <= 3) {
            // The selected slot turned out empty, so the channel stays in mode 0 and uses its
            // constant.
            if (!slots[selector])
                continue;
            material->SetChannelTexture(channel, 0, slots[selector]);
            // A single texture goes to position 0 of the channel, whatever its slot was, while the
            // mode records the slot: selector 2 gives 0x40000000.
            material->SetChannelMode(channel, int32_t(0x10000000u << selector));
        } else if (selector == 4 || selector == 5) {
            const uint32_t count = selector == 4 ? 2 : 3;
            for (uint32_t k = 0; k < count; ++k)
                material->SetChannelTexture(channel, int32_t(k), slots[k]);
            material->SetChannelMode(channel, selector == 4 ? 2 : 4);
        }
    }
    // The channels hold their own references now.
    for (CBaseTexture*& t : slots)
        DropOldTexture(t);

    if (owner)
        owner->SetMaterial(material);
    record.material = material;
    // With an owner the record merely points at the material; without one it has to dispose of it
    // or pass it on.
    record.ownsMaterial = owner == nullptr;
    material->UpdateTexturedFlag();
    material->RebindChannelTextures();
    material->RefreshTextures();
    return kNoErr;
}

namespace {

// Reads the description's fields in order: bytes and "integer" 16-bit values widen to 32-bit
// integers, "number" 16-bit values become floats, floats and 32-bit values are copied.
class COldDescriptionReader {
public:
    explicit COldDescriptionReader(const uint8_t* bytes) : d_(bytes) {}
    int32_t Byte() { return d_[at_++]; }
    int32_t Integer()
    {
        const int32_t v = OldS16(d_, at_);
        at_ += 2;
        return v;
    }
    float Number() { return float(Integer()); }
    float Float()
    {
        const float v = OldFloat(d_, at_);
        at_ += 4;
        return v;
    }
    uint32_t Word()
    {
        const uint32_t v = OldU32(d_, at_);
        at_ += 4;
        return v;
    }
    void Noise(STextureNoiseFields& n)
    {
        n.code = Integer();
        n.angle1 = Number();
        n.angle2 = Number();
        for (float& f : n.frequency)
            f = Number();
    }
    void Displace(STextureDisplaceFields& n)
    {
        n.code = Integer();
        n.amount = Number();
        n.angle1 = Number();
        n.angle2 = Number();
        for (float& f : n.frequency)
            f = Number();
    }
    void Filter(STextureFilter& f)
    {
        f.type = Byte();
        f.steps = Byte();
        f.gain = Float();
        f.bias = Float();
    }
    void Colour(SComponentColor& c)
    {
        c.mode = Byte();
        c.space = Byte();
        for (CImVector& v : c.colors)
            v = CImVector(Word());
    }

private:
    const uint8_t* d_;
    uint32_t at_ = 0;
};

} // namespace

void ConvertOldTextureDescription(const uint8_t* description, C3dTexture& texture)
{
    COldDescriptionReader r(description);
    STextureDescription& t = texture.data;
    t.componentCount = r.Byte();
    t.wantedOutputs = r.Byte();
    t.blendAB = r.Byte();
    t.blendBC = r.Byte();
    r.Displace(t.distortion);
    r.Filter(t.outputFilter);
    r.Colour(t.outputColour);
    for (STextureComponent& c : t.components) {
        c.outputKinds = r.Byte();
        c.gradientFlag = r.Byte();
        r.Noise(c.noise);
        r.Displace(c.phase);
        r.Filter(c.filter);
        r.Colour(c.colour);
    }
    // Comes last, once all fields are in place, as preparation works from the description just
    // filled in.
    texture.PrepareEvaluation(false);
}

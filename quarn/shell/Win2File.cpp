// The ".vlc" reader. Parts of the object records behind the common part (offsets from the start
// of the resource; big-endian unless taken as stored):
//   terrain  752, 776, 800 three vectors; 824 and 832 the clip range; 840 the grid side n
//            (0-2048); 844 the lattice flag (tested for zero only); 848 n x n 16-bit elevations;
//            the resource is exactly 2 n n + 848 bytes
//   torus    748 tube radius, 756 ring radius
//   mesh     752 vertex capacity, 756 vertex count, 760 normal capacity, 764 normal count,
//            772 face count; 848 the vertices (capacity x 3 doubles, as stored), then the normals
//            (likewise), then the faces of 76 bytes: three vertex and three normal indices, the
//            face normal (3 doubles), four flag words, a spare word, two words
//   lights   748 colour (3 floats), 760 intensity, 768 second intensity; then the cone and
//            cylinder lights' falloff double at 784, the cube and pyramid lights' two falloff
//            floats at 784; the sun's two colours at 784 and its direction (3 doubles) at 808
//   camera   748 Z axis, 772 Y axis (3 doubles each), 828 field of view, 844 second scale value;
//            852 and 860 the pan, 868 and 876 the zoom (as stored)
//   group    796 group value, 804 member count (1-500), 808 members of {family, type, id}
//
// Material record ("C3dBaseMaterial"): the name at 0; the texture codes of ten channels at 140;
// the flag word 208; DiffuseC 212, Diffuse 224, AmbientC 232, Ambient 244, SpecularC 252,
// Specular 264, SpecExp 272 (each stored as 255 x (1 - value)), TransC 284, Trans 296, Reflect
// 304, Bump 312, Refract 320, Metallic 328 and the metallic factor 336; four texture references
// of 48 bytes at 376: kind ('vltx', 'pctx'), resource id, scale, three spare doubles and the two
// mapping words.

#include "quarn/shell/Win2File.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/3dLight.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Resource type names by type index. The order is fixed: kWin2Kinds uses the same indexes, and the
// constants below and the literal 16 and 18 in the readers point into it.
const char* const kWin2TypeNames[] = {
    "C3dCube",         "C3dSphere",     "C3dPlane",      "C3dSlab",       "C3dHeightField", "C3dCone",
    "C3dTorusType",    "C3dTriMeshType2", "C3dPyramid",  "C3dCylinder",   "C3dCircle",      "C3dSquare",
    "C3dBaseMaterial", "C3dTexture",    "CPictTexture",  "C3dCImage",     "C3dBaseSky",     "C3dSunLight",
    "C3dSphereLight",  "C3dConeLight",  "C3dCylLight",   "C3dCubeLight",  "C3dPyrLightType", "C3dBaseCamera",
    "C3dGroupType",    "txtprevcimage", "objprevcimage", "skyprevcimage"};

// The family and type each object index makes.
struct SWin2Kind {
    uint32_t family;
    uint32_t type;
};
// Entries 12 to 16 (material, the two textures, image and sky) have family 0 because they make no
// object; Win2Creator answers null for them. The three names after the group have no entry here at
// all.
constexpr SWin2Kind kWin2Kinds[25] = {
    {FourCC("3dob"), FourCC("cube")}, {FourCC("3dob"), FourCC("sphr")}, {FourCC("3dob"), FourCC("plne")},
    {FourCC("3dob"), FourCC("slab")}, {FourCC("3dob"), FourCC("hfld")}, {FourCC("3dob"), FourCC("cone")},
    {FourCC("3dob"), FourCC("toru")}, {FourCC("3dob"), FourCC("tmsh")}, {FourCC("3dob"), FourCC("pyra")},
    {FourCC("3dob"), FourCC("cylr")}, {FourCC("3dob"), FourCC("circ")}, {FourCC("3dob"), FourCC("sqre")},
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
    {FourCC("lght"), FourCC("sunl")}, {FourCC("lght"), FourCC("sphr")}, {FourCC("lght"), FourCC("cone")},
    {FourCC("lght"), FourCC("cyln")}, {FourCC("lght"), FourCC("cube")}, {FourCC("lght"), FourCC("pyrm")},
    {FourCC("camr"), FourCC("base")}, {FourCC("3dob"), FourCC("grou")}};

constexpr uint32_t kWin2Sun = 17;
constexpr uint32_t kWin2Camera = 23;
constexpr uint32_t kWin2Group = 24;
constexpr uint32_t kWin2Families = 25;
// An object's name fills the bytes before its flag word at 136. Texture resources use the same
// width, while the material record has 140.
constexpr uint32_t kWin2NameField = 136;

// Reads of a record, big-endian or as stored; the caller checks the size first.
uint32_t Win2U32(const uint8_t* d, uint32_t at)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not run
    // into a sign bit. The bytes 00 00 03 50 give 848.
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
int32_t Win2S32(const uint8_t* d, uint32_t at) { return int32_t(Win2U32(d, at)); }
// The two bytes are joined as unsigned and then reread as signed: FF FE gives -2.
int16_t Win2S16(const uint8_t* d, uint32_t at) { return int16_t(uint16_t(d[at] << 8 | d[at + 1])); }
float Win2Float(const uint8_t* d, uint32_t at)
{
    // The bits are put in order as an integer and then copied, not converted: 3F 80 00 00 becomes
    // 1.0.
    const uint32_t w = Win2U32(d, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
double Win2Double(const uint8_t* d, uint32_t at)
{
    // The high word comes first, so 40 59 followed by six zero bytes gives 100.0.
    uint64_t w = uint64_t(Win2U32(d, at)) << 32 | Win2U32(d, at + 4);
    double v;
    std::memcpy(&v, &w, 8);
    return v;
}
double Win2StoredDouble(const uint8_t* d, uint32_t at)
{
    // No byte swap here: the value is in the machine's own order. The copy also allows offsets
    // that are not multiples of 8, such as 852.
    double v;
    std::memcpy(&v, d + at, 8);
    return v;
}
C3dVector Win2Vector(const uint8_t* d, uint32_t at)
{
    return C3dVector(Win2Double(d, at), Win2Double(d, at + 8), Win2Double(d, at + 16));
}
C3dVector Win2StoredVector(const uint8_t* d, uint32_t at)
{
    return C3dVector(Win2StoredDouble(d, at), Win2StoredDouble(d, at + 8), Win2StoredDouble(d, at + 16));
}
C3dColor Win2Colour(const uint8_t* d, uint32_t at)
{
    return C3dColor(Win2Float(d, at), Win2Float(d, at + 4), Win2Float(d, at + 8));
}
void Win2Matrix(const uint8_t* d, uint32_t at, C34Matrix& out)
{
    // Also taken without a swap. The byte count is the size of the matrix member, so a change to
    // C34Matrix would change what is read from the record.
    std::memcpy(out.m, d + at, sizeof out.m);
}
// The name at 0, ending at its first zero within its field.
std::string Win2Name(const uint8_t* d, uint32_t size, uint32_t field = kWin2NameField)
{
    // No data gives an empty name. With data, a name that has no zero byte stops at the field's
    // end or at the resource's end, whichever comes first.
    if (!d)
        return std::string();
    const char* text = reinterpret_cast<const char*>(d);
    return std::string(text, strnlen(text, std::min(size, field)));
}

// Clears every bit of both flag words before setting the given ones, so nothing the object's
// creation switched on survives unless the caller passes it.
void SetWin2Flags(C3dObject* object, uint32_t main, uint32_t attributes)
{
    C3dObject::SetObjectFlags(0xFFFFFFFFu, object, false);
    C3dObject::SetObjectFlags(main, object, true);
    C3dObject::SetAttributeFlag(0xFFFFFFFFu, object, false);
    C3dObject::SetAttributeFlag(attributes, object, true);
}

// ---- Type parts -------------------------------------------------------------------------------

int32_t ReadWin2Terrain(C3dHeightField& terrain, const uint8_t* d, uint32_t size)
{
    constexpr uint32_t kElevationsAt = 848;
    if (size < kElevationsAt)
        return kErrInvalidFormat;
    // The size test is exact and done in 64 bits. A side of 4 needs 2 x 16 + 848 = 880 bytes, the
    // largest side of 2048 needs 8389456.
    const int32_t n = Win2S32(d, 840);
    // An even side, as a terrain's ray tests need (see C3dHeightField::ReadRecord).
    if (n < 0 || n % 2 != 0 || n > CWin2File::kMostTerrainSide || uint64_t(size) != 2ull * uint64_t(n) * uint64_t(n) + kElevationsAt)
        return kErrInvalidFormat;
    terrain.clipMin = Win2Double(d, 824);
    terrain.clipMax = Win2Double(d, 832);
    const bool lattice = Win2U32(d, 844) != 0;
    terrain.symmetric = lattice ? 1 : 0;
    if (n > 0) {
        if (int32_t err = terrain.SetGridSide(n))
            return err;
        // The grid is sized first and then held while it is written; without the hold there is no
        // memory to write to.
        C3dHeightField::CMemHolder holder(true, &terrain);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        const uint32_t count = uint32_t(n) * uint32_t(n);
        // The cast keeps all 16 bits, so elevations above 32767 come through unchanged: FF FE is
        // stored as 65534.
        for (uint32_t k = 0; k < count; ++k)
            terrain.Grid()[k] = uint16_t(Win2S16(d, kElevationsAt + 2 * k));
    }
    // Moves the grid's size into the transform. With a side of 4 the origin's x and z drop by 2
    // and the scale's x and z grow fourfold. In height, a lattice terrain keeps its origin y and
    // scales by 8, another drops by 2 and scales by 4. The parts are edited between being taken
    // from the matrix and being put back, otherwise the change would be lost.
    const double side = double(n);
    C3dObjectTransform& tb = terrain.GetTransform();
    tb.OriginMatrixToParts();
    tb.originComponents.Position.position.x -= side / 2;
    if (!lattice)
        tb.originComponents.Position.position.y -= side / 2;
    tb.originComponents.Position.position.z -= side / 2;
    tb.OriginPartsToMatrix();
    tb.MainMatrixToParts();
    tb.mainComponents.Scale.x *= side;
    tb.mainComponents.Scale.y *= lattice ? 2 * side : side;
    tb.mainComponents.Scale.z *= side;
    terrain.RebuildTransformMatrix();
    tb.validBits = 0;
    terrain.UpdateBounds();
    terrain.NotifyChanged(C3dObject::NextSerial(), 6);
    // An empty grid has nothing to trace, so the ray accelerators are built only for a side above
    // 0.
    return n > 0 ? terrain.BuildRayAccelerators(1, 0.00001, 1.00001) : kNoErr;
}

int32_t ReadWin2Torus(C3dTorus& torus, const uint8_t* d, uint32_t size)
{
    // The last value read is the 8-byte double at 756, which ends at 764.
    if (size < 764)
        return kErrInvalidFormat;
    torus.SetMinorRadius(Win2Double(d, 748));
    torus.SetMajorRadius(Win2Double(d, 756));
    // Follows both radii, since the bounds depend on the two together.
    torus.UpdateBounds();
    return kNoErr;
}

// The sign is tested before the cast, because -1 read as unsigned is a huge number. With a count
// of 0 each index is refused.
bool Win2IndexesBelow(const int32_t (&indexes)[3], uint32_t count)
{
    for (int32_t i : indexes)
        if (i < 0 || uint32_t(i) >= count)
            return false;
    return true;
}

int32_t ReadWin2Mesh(C3dTriangleMesh& mesh, const uint8_t* d, uint32_t size)
{
    constexpr uint32_t kTablesAt = 848;
    constexpr uint32_t kFaceSize = 76;
    if (size < kTablesAt)
        return kErrInvalidFormat;
    // The file lays its tables out by capacity but fills them by count. With a capacity of 10 and
    // a count of 8 the normals start at 848 + 240 = 1088, although the eighth vertex ends at 1040.
    const uint32_t vertexCapacity = Win2U32(d, 752), vertexCount = Win2U32(d, 756);
    const uint32_t normalCapacity = Win2U32(d, 760), normalCount = Win2U32(d, 764);
    const uint32_t faceCount = Win2U32(d, 772);
    // The tables must lie inside the resource before anything is sized for them.
    const uint64_t need = 24ull * (uint64_t(vertexCapacity) + normalCapacity) + uint64_t(kFaceSize) * faceCount;
    // The sum is 64-bit since three 32-bit counts times their record sizes could wrap. The
    // subtraction cannot go below zero after the first size test, and once this passes the 32-bit
    // offsets below cannot overflow.
    if (vertexCount > vertexCapacity || normalCount > normalCapacity || need > size - kTablesAt)
        return kErrInvalidFormat;
    try {
        mesh.vertices.resize(vertexCount);
        mesh.normals.resize(normalCount);
        mesh.faces.assign(faceCount, SMeshFace());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
        mesh.vertices[i] = Win2StoredVector(d, kTablesAt + 24 * i);
    // Steps over the whole vertex table, including its unused entries; the faces' start does the
    // same for the normals.
    const uint32_t normalsAt = kTablesAt + 24 * vertexCapacity;
    for (uint32_t i = 0; i < normalCount; ++i)
        mesh.normals[i] = Win2StoredVector(d, normalsAt + 24 * i);
    const uint32_t facesAt = normalsAt + 24 * normalCapacity;
    for (uint32_t i = 0; i < faceCount; ++i) {
        const uint32_t at = facesAt + kFaceSize * i;
        SMeshFace& f = mesh.faces[i];
        // A mesh without normals gets index 0 at each corner in place of what the file holds, and
        // its normal indexes are not checked later. The corner flag word is cut to its low byte
        // and kCornerNoUV is always added.
        for (int k = 0; k < 3; ++k) {
            f.vertex[k] = Win2S32(d, at + 4 * uint32_t(k));
            f.normal[k] = normalCount ? Win2S32(d, at + 12 + 4 * uint32_t(k)) : 0;
            f.cornerFlags[k] = uint8_t(Win2U32(d, at + 48 + 4 * uint32_t(k)) | SMeshFace::kCornerNoUV);
        }
        // Big-endian, unlike the vertex and normal tables before it.
        f.faceNormal = Win2Vector(d, at + 24);
        f.flags = uint8_t(Win2U32(d, at + 60));
        // One bad index refuses the whole mesh. The three tables are emptied together so that no
        // face is left pointing past the vertices or normals.
        if (!Win2IndexesBelow(f.vertex, vertexCount) || (normalCount && !Win2IndexesBelow(f.normal, normalCount))) {
            mesh.vertices.clear();
            mesh.normals.clear();
            mesh.faces.clear();
            return kErrInvalidFormat;
        }
    }
    // The bounds come from the finished vertices, so this waits until all the tables are filled
    // and checked.
    mesh.ComputeBounds();
    std::fill(std::begin(mesh.reservedBounds), std::end(mesh.reservedBounds), 0.0);
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &mesh, true);
    mesh.NotifyChanged(C3dObject::NextSerial(), 6);
    return mesh.RebuildGeometry();
}

int32_t ReadWin2Light(C3dLight& light, uint32_t index, const uint8_t* d, uint32_t size)
{
    // The sun's direction at 808 ends at 832. Index 18, the sphere light, has no falloff and needs
    // no bytes from 784 on; the other lights have 8 bytes of falloff there.
    const uint32_t need = index == kWin2Sun ? 832 : (index == 18 ? 784 : 792);
    if (size < need)
        return kErrInvalidFormat;
    // Defaults go in before the record's values, so a field the record does not carry keeps its
    // default and is not left over from creation.
    C3dLight::SetDefaults(&light);
    light.SetDefaults();
    light.color = Win2Colour(d, 748);
    // The one double at 760 fills both intensities.
    light.intensity = light.specularIntensity = Win2Double(d, 760);
    light.softShadow = Win2Double(d, 768);
    if (light.Material())
        C3dObject::SetAttributeFlag(0x1000, &light, true);
    // The class of the light decides how the bytes from 784 on are understood: colours and a
    // direction, one double, or two floats.
    if (auto* sun = dynamic_cast<C3dSunLight*>(&light)) {
        sun->discColor = Win2Colour(d, 784);
        sun->haloColor = Win2Colour(d, 796);
        C3dVector direction = Win2Vector(d, 808);
        const double length = direction.Length();
        // The direction is brought to length 1, so (0, 3, 4) becomes (0, 0.6, 0.8). A zero or
        // non-finite length cannot be divided by and leaves the vector as read.
        if (length > 0 && std::isfinite(length))
            direction = C3dVector(direction.x / length, direction.y / length, direction.z / length);
        sun->sunVector = sun->sunDirection = direction;
    } else if (auto* round = dynamic_cast<C3dRoundBeamLight*>(&light)) {
        round->falloff = Win2Double(d, 784);
    } else if (auto* square = dynamic_cast<C3dSquareBeamLight*>(&light)) {
        square->falloffX = Win2Float(d, 784);
        square->falloffY = Win2Float(d, 788);
    }
    return kNoErr;
}

struct SWin2View {
    const char* name;
    C3dVector position;
    double yaw, pitch;
    // True for the top and bottom views, which get different attribute flags from the four side
    // views.
    bool vertical;
};
constexpr double kWin2RightAngle = 1.5707963267946;
// Cameras with one of these exact names are placed from this table and not from the record: 500
// units out along an axis, the side views also 1 unit up. The yaw and pitch turn each towards the
// middle, so position and angles belong together.
const SWin2View kWin2Views[] = {
    {"top", {0, 500, 0}, 0, kWin2RightAngle, true},      {"bottom", {0, -500, 0}, 0, -kWin2RightAngle, true},
    {"front", {0, 1, -500}, 0, 0, false},                {"back", {0, 1, 500}, 3.1415926535892, 0, false},
    {"right", {500, 1, 0}, -kWin2RightAngle, 0, false},  {"left", {-500, 1, 0}, kWin2RightAngle, 0, false},
};

int32_t ReadWin2Camera(C3dCamera& camera, const uint8_t* d, uint32_t size)
{
    // The last zoom value is the 8-byte double at 876, which ends at 884.
    if (size < 884)
        return kErrInvalidFormat;
    C3dObject::SetObjectFlags(0x4, &camera, true);
    C3dObject::SetAttributeFlag(0x400001, &camera, true);
    // The name decides how the camera is set up, so ReadCommonRecord must have set it before this.
    // The comparison is case-sensitive and takes the whole name.
    const SWin2View* view = nullptr;
    for (const SWin2View& v : kWin2Views)
        if (std::strcmp(camera.Name(), v.name) == 0)
            view = &v;
    if (std::strcmp(camera.Name(), "perspective") == 0) {
        C3dObject::SetObjectFlags(C3dCamera::kCentreOnScene | C3dCamera::kCentreOnSelection | C3dCamera::kCentreOnItself |
                                      C3dCamera::kCentred | C3dObject::kSetAside,
                                  &camera, false);
        C3dObject::SetObjectFlags(0x20110000, &camera, true);
    }
    if (view) {
        // The table's angles are set and the orientation updated before the camera is placed.
        camera.yaw = view->yaw;
        camera.pitch = view->pitch;
        camera.furtherAngle = 0.0;
        camera.UpdateOrientation();
        camera.PlaceAtWorldPosition(view->position, false, false);
        if (view->vertical) {
            C3dObject::SetAttributeFlag(0x14000, &camera, false);
            C3dObject::SetAttributeFlag(0x8000, &camera, true);
        } else {
            C3dObject::SetAttributeFlag(C3dCamera::kOrthographic, &camera, true);
            C3dObject::SetAttributeFlag(C3dCamera::kPerspective | C3dCamera::kProjectionBit3, &camera, false);
        }
        camera.filmScale = 5200000.0;
    }
    // The stored axes give the turn of M: X = Y x Z, then Y and Z.
    const C3dVector zAxis = Win2Vector(d, 748);
    const C3dVector yAxis = Win2Vector(d, 772);
    // Cross puts its result in the middle argument.
    C3dVector xAxis;
    C3dVector::Cross(zAxis, xAxis, yAxis);
    C3dObjectTransform& tb = camera.GetTransform();
    const C3dVector rows[3] = {xAxis, yAxis, zAxis};
    for (int r = 0; r < 3; ++r) {
        tb.mainMatrix.m[r][0] = rows[r].x;
        tb.mainMatrix.m[r][1] = rows[r].y;
        tb.mainMatrix.m[r][2] = rows[r].z;
    }
    // A camera outside the table takes pitch and yaw from the stored axes. A view from the table
    // keeps the table's angles and takes only its roll from here.
    C3dVector angles;
    tb.mainMatrix.GetEulerAnglesZXY(angles);
    if (!view) {
        camera.pitch = angles.x;
        camera.yaw = angles.y;
        camera.UpdateOrientation();
    }
    // The roll is the turn about Z with its sign reversed: an angle of 0.1 gives a roll of -0.1.
    camera.roll = -angles.z;
    // Replaces the origin transform that the common record brought in with a pure roll about the
    // third axis.
    ResetTransformComponents(tb.originComponents);
    tb.originComponents.Rotation.SetAxisRotation(2, camera.roll);
    tb.OriginPartsToMatrix();
    tb.validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &camera, true);
    camera.viewAngle = Win2Double(d, 828);
    camera.aspectFactor = Win2Double(d, 844);
    // The pan and zoom are in the machine's byte order, while the two values before them are
    // big-endian.
    camera.panX = Win2StoredDouble(d, 852);
    camera.panY = Win2StoredDouble(d, 860);
    camera.zoomX = Win2StoredDouble(d, 868);
    camera.zoomY = Win2StoredDouble(d, 876);
    camera.NotifyChanged(C3dObject::NextSerial(), 6);
    return kNoErr;
}

// Null means that the index makes no object, either because it lies past the table or because its
// family is 0. The database's own creators are used when there is one; without it, a single set
// built on the first call serves all later ones.
C3dBaseSys::CCreator Win2Creator(const C3dBaseSys* database, uint32_t index)
{
    if (index >= std::size(kWin2Kinds) || !kWin2Kinds[index].family)
        return nullptr;
    if (database)
        return database->CreatorForType(kWin2Kinds[index].family, kWin2Kinds[index].type);
    static const CQuarn3dBaseSys kCreators;
    return kCreators.CreatorForType(kWin2Kinds[index].family, kWin2Kinds[index].type);
}

} // namespace

const char* Win2TypeName(uint32_t index)
{
    return index < std::size(kWin2TypeNames) ? kWin2TypeNames[index] : nullptr;
}

// Answers for family "3dob" only, so lights and cameras get -1 although the table lists them.
// Groups belong to "3dob" and are found at index 24, which lets groups nest.
int32_t Win2TypeIndex(uint32_t family, uint32_t type)
{
    if (family != FourCC("3dob"))
        return -1;
    for (uint32_t i = 0; i < std::size(kWin2Kinds); ++i)
        if (kWin2Kinds[i].family == family && kWin2Kinds[i].type == type)
            return int32_t(i);
    return -1;
}

// When no spool is passed, the host's scratch spool is used; ReadResource_ refuses to work if that
// is null as well.
CWin2File::CWin2File(CResourceEnv* env, bool merge, C3dBaseSys* database, int32_t option, CSpoolSys* scratch)
    : env_(env), merge_(merge), database_(database), option_(option),
      scratch_(scratch ? scratch : HostScratchSpool())
{
}

CWin2File::~CWin2File() = default;

int32_t CWin2File::Begin()
{
    // Pending groups hold plain pointers to objects of the previous read, so they must be gone
    // before a new one starts.
    pending_.clear();
    return kNoErr;
}

int32_t CWin2File::ReadResource_(const char* type, int32_t id, std::vector<uint8_t>& out) const
{
    if (!env_ || !scratch_)
        return kErrInvalidParameter;
    CResourceEntityStore store(env_, scratch_);
    return store.ReadResEntry(CResRef(type, id), out);
}

// An unknown index counts as nothing to read, not as an error. The first resource that fails ends
// the run, and the objects read before it stay.
int32_t CWin2File::ReadResourcesOfType(uint32_t typeIndex)
{
    const char* type = Win2TypeName(typeIndex);
    if (!type)
        return kNoErr;
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(env_, type, ids))
        return err;
    for (int32_t id : ids) {
        std::vector<uint8_t> bytes;
        if (int32_t err = ReadResource_(type, id, bytes))
            return err;
        if (int32_t err = ReadObject(bytes.data(), uint32_t(bytes.size()), typeIndex, id, nullptr))
            return err;
    }
    return kNoErr;
}

// Makes one object in three steps: CreateObject creates it and reads the common part, the branch
// for its class reads the rest, and the resource id is set last. Cubes, spheres and other classes
// without a branch need only the common part. A group's members are noted in pending_ and made
// later by ReadGroupMembers.
int32_t CWin2File::ReadObject(const uint8_t* data, uint32_t size, uint32_t typeIndex, int32_t id, C3dObject** out)
{
    // Success with a null result is possible, when the type makes no object, so callers test the
    // pointer as well as the code.
    if (out)
        *out = nullptr;
    const C3dBaseSys::CCreator creator = Win2Creator(database_, typeIndex);
    if (!creator)
        return kNoErr;
    C3dObject* object = nullptr;
    if (int32_t err = CreateObject(object, creator, data, size))
        return err;
    int32_t err = kNoErr;
    if (auto* terrain = dynamic_cast<C3dHeightField*>(object))
        err = ReadWin2Terrain(*terrain, data, size);
    else if (auto* torus = dynamic_cast<C3dTorus*>(object))
        err = ReadWin2Torus(*torus, data, size);
    else if (auto* mesh = dynamic_cast<C3dTriangleMesh*>(object))
        err = ReadWin2Mesh(*mesh, data, size);
    else if (auto* light = dynamic_cast<C3dLight*>(object))
        err = ReadWin2Light(*light, typeIndex, data, size);
    else if (auto* camera = dynamic_cast<C3dCamera*>(object); camera && typeIndex == kWin2Camera)
        err = ReadWin2Camera(*camera, data, size);
    else if (typeIndex == kWin2Group) {
        // The members wait in the pending table until every object is read.
        if (size < 808)
            err = kErrInvalidFormat;
        // The count is read only if the record reaches it. Three members need 808 + 3 x 12 = 844
        // bytes.
        const uint32_t count = err ? 0 : Win2U32(data, 804);
        if (!err && (count < 1 || count > kMostGroupMembers || uint64_t(size) < 808ull + 12ull * count))
            err = kErrInvalidFormat;
        if (!err) {
            try {
                SWin2PendingGroup group;
                group.group = object;
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t at = 808 + 12 * i;
                    group.members.push_back({Win2U32(data, at), Win2U32(data, at + 4), Win2S32(data, at + 8)});
                }
                // The group goes into the table only when its member list is complete, so running
                // out of memory halfway leaves no partial entry.
                pending_.push_back(std::move(group));
            } catch (const std::bad_alloc&) {
                err = kErrOutOfMemory;
            }
        }
        if (!err)
            if (auto* g = dynamic_cast<C3dGroup*>(object))
                g->SetGroupNumber(Win2S32(data, 796));
    }
    // A failed conversion leaves its entity to the caller, which discards the database.
    if (err) {
        // Without a database nothing else holds the object, so it is disposed of here.
        if (!database_)
            DisposeObject(object);
        return err;
    }
    object->SetResourceId(id);
    if (out)
        *out = object;
    return kNoErr;
}

int32_t CWin2File::CreateObject(C3dObject*& out, C3dBaseSys::CCreator creator, const uint8_t* data, uint32_t size)
{
    out = nullptr;
    // A missing creator, a failed one and one that makes something other than a C3dObject all end
    // as out of memory.
    auto* object = dynamic_cast<C3dObject*>(creator ? creator() : nullptr);
    if (!object)
        return kErrOutOfMemory;
    // ReadCommonRecord fills the object's material, so there has to be one before the record is
    // read.
    if (!object->Material()) {
        C3dAnimBase* material = C3dObject::sMaterialCreator ? C3dObject::sMaterialCreator() : nullptr;
        if (!material) {
            DisposeObject(object);
            return kErrOutOfMemory;
        }
        object->SetMaterial(material);
    }
    if (database_)
        if (int32_t err = AddToBaseSystem(database_, object)) {
            // The database did not take the object, so it is still this method's to dispose of.
            DisposeObject(object);
            return err;
        }
    out = object;
    return ReadCommonRecord(object, data, size);
}

int32_t CWin2File::ReadCommonRecord(C3dObject* object, const uint8_t* data, uint32_t size)
{
    if (!object)
        return kErrInvalidParameter;
    // A record that is too short still gives the object its name before it is refused.
    if (!data || size < kCommonRecordSize) {
        if (data)
            object->SetName(Win2Name(data, size).c_str());
        return kErrInvalidFormat;
    }
    object->SetName(Win2Name(data, size).c_str());
    // Two bits are switched on whatever the stored flag word says; all others come from the
    // record.
    SetWin2Flags(object, Win2U32(data, 136) | 0x8000040u, Win2U32(data, 140));
    // An index outside the family table is the first family.
    const uint32_t family = Win2U32(data, 736);
    object->SetFamily(family < kWin2Families ? int32_t(family) : 0);
    object->ClearFamilyAux();
    // Both matrices are split into parts straight away because later steps work on the parts:
    // ReadWin2Terrain, for one, scales and shifts them.
    C3dObjectTransform& tb = object->GetTransform();
    Win2Matrix(data, 344, tb.originMatrix);
    Win2Matrix(data, 636, tb.mainMatrix);
    tb.OriginMatrixToParts();
    tb.MainMatrixToParts();
    tb.validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, object, true);
    object->NotifyChanged(C3dObject::NextSerial(), 6);
    // Id 0 means that no material is stored, and the object keeps the one CreateObject gave it.
    const int32_t materialId = Win2S32(data, 148);
    if (materialId)
        if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
            return ReadMaterial(materialId, material);
    return kNoErr;
}

// The result points into pending_ and holds only until a group is added or the table is cleared.
// Null means that the object is not a pending group.
const std::vector<SWin2PendingMember>* CWin2File::MembersOf(const C3dObject* group) const
{
    for (const SWin2PendingGroup& g : pending_)
        if (g.group == group)
            return &g.members;
    return nullptr;
}

int32_t CWin2File::ReadGroupMembers(C3dObject* group)
{
    return ReadGroupMembers_(group, 0);
}

int32_t CWin2File::ReadGroupMembers_(C3dObject* group, int32_t depth)
{
    // A group that names itself, or groups naming each other, stop here.
    if (depth > kMostGroupDepth)
        return kErrInvalidNesting;
    const std::vector<SWin2PendingMember>* listed = MembersOf(group);
    if (!listed)
        return kNoErr;
    // A copy, because ReadObject adds each nested group to pending_, which can move the table and
    // leave a pointer into it dangling.
    const std::vector<SWin2PendingMember> members = *listed;
    for (const SWin2PendingMember& member : members) {
        // Members of a family or type that has no index are passed over without an error.
        const int32_t index = Win2TypeIndex(member.family, member.type);
        const char* type = index >= 0 ? Win2TypeName(uint32_t(index)) : nullptr;
        if (!type)
            continue;
        std::vector<int32_t> ids;
        if (int32_t err = ResourceIdsOfType(env_, type, ids))
            return err;
        // Goes through the ids from last to first and reads each one that matches. A member whose
        // resource is absent is left out silently.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            if (*it != member.resourceId)
                continue;
            std::vector<uint8_t> bytes;
            if (int32_t err = ReadResource_(type, *it, bytes))
                return err;
            C3dObject* child = nullptr;
            if (int32_t err = ReadObject(bytes.data(), uint32_t(bytes.size()), uint32_t(index), *it, &child))
                return err;
            if (!child)
                continue;
            // The child is linked before its own members are read, so the tree grows from the top
            // down.
            if (int32_t err = child->LinkToParent(group, false, false))
                return err;
            // ReadObject has just entered this child in pending_, so the nested call finds its
            // list there.
            if (child->TypeCode() == FourCC("grou"))
                if (int32_t err = ReadGroupMembers_(child, depth + 1))
                    return err;
        }
    }
    return kNoErr;
}

// Takes only the name, and only from the first sky resource; a file without one answers not found.
int32_t CWin2File::ReadSky(C3dAnimBase* sky)
{
    if (!sky)
        return kErrInvalidParameter;
    std::vector<int32_t> ids;
    if (int32_t err = ResourceIdsOfType(env_, Win2TypeName(16), ids))
        return err;
    if (ids.empty())
        return kErrNotFound;
    std::vector<uint8_t> bytes;
    if (int32_t err = ReadResource_(Win2TypeName(16), ids.front(), bytes))
        return err;
    sky->SetName(Win2Name(bytes.data(), uint32_t(bytes.size())).c_str());
    return kNoErr;
}

bool CWin2File::ReadDocSettings(SWin2DocSizes& out)
{
    if (!env_ || !env_->IsValid())
        return false;
    std::vector<uint8_t> bytes;
    if (ReadResource_("quarndocset", 0, bytes) != kNoErr || bytes.size() < 32)
        return false;
    // Eight 32-bit values in the file's order, which explains the 32-byte test: the width at 0,
    // the height at 4, and so on to the right edge at 28. The rectangle is stored top, left,
    // bottom, right. On failure the caller's sizes are left untouched.
    int32_t* const fields[] = {&out.documentWidth, &out.documentHeight, &out.renderWidth,  &out.renderHeight,
                               &out.renderTop,     &out.renderLeft,     &out.renderBottom, &out.renderRight};
    for (uint32_t i = 0; i < 8; ++i)
        *fields[i] = Win2S32(bytes.data(), 4 * i);
    return true;
}

// ---- Materials ------------------------------------------------------------------------------

int32_t CWin2File::ReadMaterial(int32_t id, C3dMaterial* material)
{
    if (!material)
        return kErrInvalidParameter;
    std::vector<uint8_t> bytes;
    const int32_t err = ReadResource_("C3dBaseMaterial", id, bytes);
    // A material that the file does not contain is no error: the object keeps the one it has and
    // reading goes on.
    if (err == kErrNotFound)
        return kNoErr;
    if (err)
        return err;
    return ConvertOlderMaterial(*this, bytes.data(), uint32_t(bytes.size()), *material);
}

int32_t CWin2File::ReadTexture(CBaseTexture*& out, uint32_t kind, int32_t id)
{
    out = nullptr;
    // The kind selects both the resource type to read and the class to make; any other kind is
    // answered as not found.
    const bool procedural = kind == FourCC("vltx");
    if (!procedural && kind != FourCC("pctx"))
        return kErrNotFound;
    std::vector<uint8_t> bytes;
    if (int32_t err = ReadResource_(procedural ? "C3dTexture" : "CPictTexture", id, bytes))
        return err;
    CBaseTexture* texture = procedural ? static_cast<CBaseTexture*>(NewTexture()) : NewPictTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetName(Win2Name(bytes.data(), uint32_t(bytes.size())).c_str());
    texture->SetResourceId(id);
    if (procedural) {
        // The description follows the name's field, in the stored layout of a description.
        auto* t = static_cast<C3dTexture*>(texture);
        // A resource too short for a description leaves the new texture's own. The bytes are
        // swapped in a local copy, and PrepareEvaluation runs in both cases.
        if (bytes.size() >= kWin2NameField + kDescriptionFileSize) {
            uint8_t file[kDescriptionFileSize];
            std::memcpy(file, bytes.data() + kWin2NameField, sizeof file);
            SwapDescriptionFile(file);
            DescriptionFromFile(file, C3dTexture::kDescriptionVersion, t->data);
        }
        t->PrepareEvaluation(false);
    } else {
        // The picture is stored under the texture's id; textures of the file that share it read
        // it once into the document's list. A picture that cannot be read (a missing one answers
        // as out of memory) leaves the texture an empty one, and the scene is read on.
        if (!pictures_)
            pictures_.reset(new (std::nothrow) CTexturePictureReader(env_, scratch_, nullptr));
        const std::string name = texture->Name();
        if (pictures_)
            (void)pictures_->ReadTexturePicture(static_cast<CPictTexture*>(texture), id, name.c_str());
    }
    out = texture;
    return kNoErr;
}

int32_t ConvertOlderMaterial(CWin2File& reader, const uint8_t* d, uint32_t size, C3dMaterial& material)
{
    constexpr uint32_t kReferencesAt = 376;
    constexpr uint32_t kReferenceSize = 48;
    // 376 + 4 x 48 = 568 bytes. A shorter record gives the material its name and nothing else.
    constexpr uint32_t kRecordSize = kReferencesAt + 4 * kReferenceSize;
    material.SetName(Win2Name(d, size, 140).c_str());
    if (size < kRecordSize)
        return kErrInvalidFormat;
    const uint32_t flags = Win2U32(d, 208);
    // The lowest bit of the stored word also turns on kAlphaByBrightness; the stored bits are all
    // kept.
    material.SetFlags((flags & 1) ? flags | C3dMaterial::kAlphaByBrightness : flags);
    material.ColorChannel(kMatDiffuseC).constantA = Win2Colour(d, 212);
    material.ValueChannel(kMatDiffuse).constantA = float(Win2Double(d, 224));
    material.ColorChannel(kMatAmbientC).constantA = Win2Colour(d, 232);
    // The ambient colour is used twice, as the channel's constant and as the volume colour.
    material.volumeColor = Win2Colour(d, 232);
    material.ValueChannel(kMatAmbient).constantA = float(Win2Double(d, 244));
    material.ColorChannel(kMatSpecularC).constantA = Win2Colour(d, 252);
    material.ValueChannel(kMatSpecular).constantA = float(Win2Double(d, 264));
    const C3dColor exponent = Win2Colour(d, 272);
    // Undoes the stored form for each component: 51 becomes 1 - 51 / 255 = 0.8, and 255 becomes 0.
    material.ColorChannel(kMatSpecExp).constantA =
        C3dColor(1.0f - exponent.r / 255.0f, 1.0f - exponent.g / 255.0f, 1.0f - exponent.b / 255.0f);
    material.ColorChannel(kMatTransC).constantA = Win2Colour(d, 284);
    material.ValueChannel(kMatTrans).constantA = float(Win2Double(d, 296));
    material.ValueChannel(kMatReflect).constantA = float(Win2Double(d, 304));
    material.ValueChannel(kMatBump).constantA = float(Win2Double(d, 312));
    material.refract = float(Win2Double(d, 320));
    material.ValueChannel(kMatMetallic).constantA = float(Win2Double(d, 328));
    // The value passes through float, so it is rounded to float precision before it is kept as a
    // double.
    material.fresnel[0] = double(float(Win2Double(d, 336)));
    for (int i = 1; i < 5; ++i)
        material.fresnel[i] = 0.0;

    // The four textures the record refers to.
    CBaseTexture* textures[4] = {};
    int32_t result = kNoErr;
    for (uint32_t i = 0; i < 4 && result == kNoErr; ++i) {
        const uint32_t at = kReferencesAt + kReferenceSize * i;
        const uint32_t kind = Win2U32(d, at);
        const int32_t id = Win2S32(d, at + 4);
        // A reference with id 0 or another kind leaves its slot null. A channel whose code names
        // that slot then gets no texture and mode 0.
        if (!id || (kind != FourCC("vltx") && kind != FourCC("pctx")))
            continue;
        result = reader.ReadTexture(textures[i], kind, id);
        if (result || !textures[i])
            break;
        // The conversion's own reference until the channels have taken theirs.
        CBaseTexture* t = textures[i];
        MaterialTextureOps().Reference(t);
        t->mapping.mode = Win2S32(d, at + 40);
        t->mapping.flags = Win2S32(d, at + 44);
        const double scale = Win2Double(d, at + 8);
        // A procedural texture keeps its scale. A picture's is converted: 0.35 gives (35 - 1) / 17
        // = 2, and 0.01 or less gives 0, never a negative scale. The result is used for all three
        // axes.
        const double s = kind == FourCC("vltx") ? scale : std::max(0.0, (100.0 * scale - 1.0) / 17.0);
        t->scale = C3dVector(s, s, s);
    }

    if (result == kNoErr) {
        // The channels in the record's order, each with its texture code.
        constexpr int32_t kChannels[10] = {kMatDiffuseC, kMatDiffuse, kMatAmbientC, kMatAmbient, kMatSpecularC,
                                           kMatSpecular, kMatTransC,  kMatTrans,    kMatReflect, kMatBump};
        // Codes 1 to 4 name one texture and set one of the top four mode bits: code 3 takes the
        // third texture and mode 0x40000000. Code 5 puts the first two textures in the channel
        // with mode 2, code 6 the first three with mode 4. Any other code leaves the channel as it
        // is.
        auto assign = [&](int32_t channel, uint32_t code) {
            if (code >= 1 && code <= 4) {
                CBaseTexture* t = textures[code - 1];
                material.SetChannelTexture(channel, 0, t);
                material.SetChannelMode(channel, t ? int32_t(0x10000000u << (code - 1)) : 0);
            } else if (code == 5 || code == 6) {
                const uint32_t count = code == 5 ? 2 : 3;
                for (uint32_t k = 0; k < count; ++k)
                    material.SetChannelTexture(channel, int32_t(k), textures[k]);
                material.SetChannelMode(channel, code == 5 ? 2 : 4);
            }
        };
        for (uint32_t i = 0; i < 10; ++i)
            assign(kChannels[i], Win2U32(d, 140 + 4 * i));
        // For the volume kinds the record's surface values have another meaning. The transparency
        // becomes the density, with the same texture code at 168 (140 + 4 x 7), the reflection the
        // edge, the refraction the sharpness and the bump the quality. Each value is copied before
        // its old place is reset, to 0 or, for refraction, to 1, so the order within each pair
        // matters.
        if (flags & C3dMaterial::kVolumeKinds) {
            CValueComponent& trans = material.ValueChannel(kMatTrans);
            material.ValueChannel(kMatHTDensity).constantA = trans.constantA;
            assign(kMatHTDensity, Win2U32(d, 168));
            trans.constantA = 0.0f;
            material.htEdge = material.ValueChannel(kMatReflect).constantA;
            material.ValueChannel(kMatReflect).constantA = 0.0f;
            material.htSharp = material.refract;
            material.refract = 1.0f;
            material.htQuality = material.ValueChannel(kMatBump).constantA;
            material.ValueChannel(kMatBump).constantA = 0.0f;
        }
    }
    // Textures no channel took go with the conversion's reference.
    for (CBaseTexture* t : textures)
        if (t)
            MaterialTextureOps().Release(t);
    // These run after a failed texture read too, so the material's texture state matches what its
    // channels hold.
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();
    material.RefreshTextures();
    return result;
}

namespace {
// Any mode except kOpenReplace makes a merging reader. The result is null when memory runs out, so
// the caller must test it.
CWin2Reader* MakeWin2File(CResourceEnv* env, C3dBaseSys* database, int32_t mode)
{
    return new (std::nothrow) CWin2File(env, mode != C3dDocument::kOpenReplace, database, mode);
}
} // namespace

void InstallWin2FileReader()
{
    // Readers are made through this pointer, so the installation has to come before the first use
    // of sMaker for this format.
    CWin2Reader::sMaker = &MakeWin2File;
}

// The older plain-layout scene reader: the container (header, document block, record chain,
// side blocks and shared references), the import loop and the scene settings of the document
// block (standard cameras, sun, sky, cloud layers and families).

#include "quarn/shell/OldQuarnFile.h"
#include "quarn/skyui/SkyFogPresets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/3dLight.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/OldQuarnFileBytes.h"
#include "quarn/shell/Quarn3dCamera.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyFlags.h"

namespace {

constexpr uint32_t kOldMagic = 0x302E3032;  // "0.02"
// The second header word must be one of these values, otherwise ReadHeader rejects the file as an
// invalid format.
constexpr uint32_t kOldLayouts[] = {0x5F5F6F74, 0x775F5F74, 0x775F6F74, 0x77616F74, 0x775F5F5F};
constexpr uint32_t kOldRecordMagic = 0x6F624263;  // "obBc"
constexpr const char* kOldProgressList = "progress import";

// Head words of a record (after the magic).
constexpr uint32_t kHeadLength = 4;
constexpr uint32_t kHeadDataFlag = 8;
constexpr uint32_t kHeadDataSize = 12;
// Each of these four constants is the start of four 32-bit words, one per texture slot. Slot k
// lies at base + 4 * k, so the offset of picture 2 is at 64 + 8 = 72 and its size at 80 + 8 = 88.
constexpr uint32_t kHeadProceduralAt = 32;
constexpr uint32_t kHeadProceduralSize = 48;
constexpr uint32_t kHeadPictureAt = 64;
constexpr uint32_t kHeadPictureSize = 80;
constexpr uint32_t kTexturedByte = COldQuarnFile::kObjectDataAt + COldQuarnFile::kMaterialAt + 1;
// Place of the name inside a full procedural description; FindSharedBlock compares kReferenceSize
// bytes from here with the name in a reference.
constexpr uint32_t kDescriptionNameAt = 198;

// Document block fields.
constexpr uint32_t kDocSkyRecord = 0;
constexpr uint32_t kDocCurrentCamera = 158;
constexpr uint32_t kDocFamilies = 3350;
constexpr uint32_t kDocWindowRect = 5790;
constexpr uint32_t kDocImageRect = 5798;
constexpr uint32_t kDocSkySwitch = 5816;
constexpr uint32_t kDocHighClouds = 5846;
constexpr uint32_t kDocLowClouds = 6078;

// The edges are stored as 16-bit top, left, bottom, right, and the result is width first: 0, 0,
// 480, 640 gives (640, 480). Swapped edges give a negative size, so ConvertSettings and RenderSize
// test for positive values before using it.
C2iVector OldRectSize(const uint8_t* block, uint32_t at)
{
    const int32_t top = OldS16(block, at), left = OldS16(block, at + 2);
    const int32_t bottom = OldS16(block, at + 4), right = OldS16(block, at + 6);
    return C2iVector(right - left, bottom - top);
}

// Returns a string copy because the text list lives only inside the inner block. Without
// resources, or with a list that fails to load, the built-in fallback text is used.
std::string OldProgressText()
{
    if (CResourceEnv* resources = HostResources()) {
        CIxText list(*resources, kOldProgressList, 0);
        if (list.Result() == kNoErr && list.IsValid() && list.Text())
            return list.Text();
    }
    return COldQuarnFile::kImportProgressFallback;
}

// Gives up the one reference each entry holds. A texture is deleted only when Unreference returns
// true, so one that is still referenced elsewhere outlives the list.
void ReleaseOldList(std::vector<COldQuarnFile::SDupTexture>& list)
{
    for (COldQuarnFile::SDupTexture& entry : list)
        if (entry.texture && entry.texture->Unreference())
            delete entry.texture;
    list.clear();
}

// ---- Scene settings ---------------------------------------------------------------------------

struct SOldCameraSetting {
    const char* name;
    C3dVector position;
    double yaw;
    double pitch;
};
constexpr double kOldRightAngle = 1.5707963267946;
// About 10 degrees in radians (3.1415 / 18); the wide angle below is about 60 degrees. Neither is
// the exact conversion, so recomputing them would slightly change the imported cameras.
constexpr double kOldNarrowAngle = 0.17452777777777778;
constexpr double kOldWideAngle = 1.0471973419189453;
// The order is tied to kNames in ReadScene, which takes entry i - 2 for camera i: camera 4,
// "front", gets entry 2. Reordering one list without the other would give cameras the wrong
// placement.
const SOldCameraSetting kOldViewCameras[] = {
    {"top", {0, 500, 0}, 0, kOldRightAngle},     {"bottom", {0, -500, 0}, 0, -kOldRightAngle},
    {"front", {0, 1, -500}, 0, 0},               {"back", {0, 1, 500}, 3.1415926535892, 0},
    {"right", {500, 1, 0}, -kOldRightAngle, 0},  {"left", {-500, 1, 0}, kOldRightAngle, 0},
};

// Pan pair, yaw and pitch rebuilt into the orientation, both family operations.
void FinishOldCamera(C3dCamera& camera, double yaw, double pitch)
{
    camera.panX = camera.panY = 0.0;
    camera.furtherAngle = 0.0;
    camera.yaw = yaw;
    camera.pitch = pitch;
    // Must follow the yaw and pitch assignments, since the orientation is rebuilt from them.
    camera.UpdateOrientation();
    camera.ClearFamily();
    camera.ClearFamilyAux();
}

void SetOldCameraLens(C3dCamera& camera, double viewAngle, double filmScale, double aspect, double zoom)
{
    camera.viewAngle = viewAngle;
    camera.filmScale = filmScale;
    camera.aspectFactor = aspect;
    camera.zoomX = camera.zoomY = zoom;
}

// The perspective and director cameras: defaults, both flag words cleared, then their own.
void SetOldFreeCamera(C3dCamera& camera, bool perspective)
{
    camera.SetDefaults();
    // Whatever bits the defaults switched on are removed here, so the camera ends with just the
    // bits set further down.
    C3dObject::SetObjectFlags(0xFFFFFFFFu, &camera, false);
    C3dObject::SetAttributeFlag(0xFFFFFFFFu, &camera, false);
    C3dObjectTransform& tb = camera.GetTransform();
    tb.Reset();
    SetOldCameraLens(camera, kOldWideAngle, 1.0, 1.0, 1.0);
    if (perspective) {
        // The perspective camera is placed through its main position, the director through an
        // origin offset. Both stand equally far out: (-10, 10) is sqrt(200) = 14.1421 from the
        // vertical axis, which is the director's offset in depth.
        tb.mainComponents.Position.position = C3dVector(-10, 3, 10);
        tb.MainPartsToMatrix();
        FinishOldCamera(camera, 2.3561944901919, 0);
        C3dObject::SetObjectFlags(0x8110040u, &camera, true);
        camera.showInViews = 1;
    } else {
        camera.SetOriginOffset(C3dVector(0, 3, -14.1421));
        FinishOldCamera(camera, -0.7853981633973, 0);
        C3dObject::SetObjectFlags(0x8022004u, &camera, true);
        camera.showInViews = 0;
    }
    C3dObject::SetObjectFlags(0x80000000u, &camera, true);
    C3dObject::SetAttributeFlag(0x18000, &camera, false);
    C3dObject::SetAttributeFlag(0x404001, &camera, true);
    tb.validBits = 0;
}

void SetOldViewCamera(C3dCamera& camera, const SOldCameraSetting& view)
{
    camera.PlaceAtWorldPosition(view.position, false, false);
    SetOldCameraLens(camera, kOldNarrowAngle, C3dCamera::kOrthographicFilmScale, 1.0, 0.5);
    FinishOldCamera(camera, view.yaw, view.pitch);
    C3dObject::SetObjectFlags(0x4, &camera, true);
    C3dObject::SetAttributeFlag(C3dObject::kUserHidden | C3dObject::kCannotHide | C3dCamera::kOrthographic, &camera,
                                true);
    C3dObject::SetAttributeFlag(C3dCamera::kPerspective | C3dCamera::kProjectionBit3, &camera, false);
    camera.showInViews = 0;
}

// The current camera record (126 bytes at at) into the camera.
void ConvertOldCamera(C3dCamera& camera, const uint8_t* block, uint32_t at, C2iVector documentSize)
{
    // A zoom of 0 or a view matrix that cannot be inverted (a damaged record) leaves the
    // camera's own values: its placement stays finite.
    const double zoom = OldDouble(block, at + 114);
    // The record holds the reciprocal of the camera's zoom: a stored 2.0 becomes 0.5. The finite
    // test also catches a tiny non-zero value whose reciprocal would overflow.
    if (zoom != 0 && std::isfinite(1.0 / zoom))
        camera.zoomX = camera.zoomY = 1.0 / zoom;
    // The pan is stored as a pixel position and becomes an offset from the centre as a fraction of
    // the document size. With a width of 640, a stored 480 gives (480 - 320) / 640 = 0.25, and 320
    // gives 0.
    const double w = documentSize.x, h = documentSize.y;
    // A document rectangle without area keeps the pan at the centre.
    camera.panX = w != 0 ? (OldS16(block, at + 122) - w / 2) / w : 0.0;
    camera.panY = h != 0 ? (OldS16(block, at + 124) - h / 2) / h : 0.0;
    C3dObjectTransform& tb = camera.GetTransform();
    C34Matrix view;
    OldMatrix(block, at + 18, view);
    const double determinant = view.Determinant();
    // The tolerance rejects nearly singular matrices as well as exact zeros. Zoom and pan have
    // been taken over by now; placement, orientation and view angle keep the values the camera
    // had, and the change is still announced.
    if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) {
        camera.NotifyChanged(C3dObject::NextSerial(), 6);
        return;
    }
    // The record stores the view matrix, so the camera's own placement is its inverse. The parts
    // and the Euler angles are then derived from that inverse, which is why this assignment has to
    // come first.
    tb.mainMatrix = view.Inverse();
    tb.MainMatrixToParts();
    C3dVector angles;
    tb.mainMatrix.GetEulerAnglesZXY(angles);
    camera.pitch = angles.x;
    camera.yaw = angles.y;
    camera.UpdateOrientation();
    // Pitch and yaw go through UpdateOrientation, but the roll is carried by the origin rotation
    // about axis 2, with its sign reversed. The origin parts are reset first so that no earlier
    // offset or rotation mixes with it.
    camera.roll = -angles.z;
    ResetTransformComponents(tb.originComponents);
    tb.originComponents.Rotation.SetAxisRotation(2, -angles.z);
    tb.OriginPartsToMatrix();
    tb.validBits = 0;
    C3dObject::SetObjectFlags(0x80000000u, &camera, true);
    // The stored number is half the view angle in tenths of a degree: 300 is 30 degrees, doubled
    // to 60, or about 1.0472 radians.
    camera.viewAngle = (OldS32(block, at + 14) / 10.0) * 2 * 0.01745329251994;
    camera.NotifyChanged(C3dObject::NextSerial(), 6);
}

// The 158-byte sky record s into the sky and the sun; skySwitch is the document's sky switch.
void ConvertOldSky(C3dSky& sky, C3dSunLight* sun, const uint8_t* s, bool skySwitch)
{
    // Defaults come first so that fields the record does not cover have known values. The flag
    // word is built up separately and replaces the default flags completely.
    sky.SetDefaults();
    sky.SkyFlags2 = 1;
    uint32_t flags = kSkyShadows;
    // Mode 0 gives a soft sky, 1 a dark one and 2 custom colours. Another value leaves only the
    // shadow flag from this choice.
    const uint8_t mode = s[13];
    if (mode == 0)
        flags = kSkyShadows | kSkySoft;
    else if (mode == 1)
        flags |= kSkyDark;
    else if (mode == 2)
        flags |= kSkyCustom;
    if (s[14])
        flags |= kSkyHaze | kSkyFog;
    if (s[15])
        flags |= kSkyDome;
    // The value works like two bits: 1 is the upper layer, 2 the lower, 3 both. Any other number
    // switches neither layer on.
    const int16_t layers = OldS16(s, 24);
    if (layers == 1 || layers == 3)
        flags |= kSkyUpperLayer;
    if (layers == 2 || layers == 3)
        flags |= kSkyLowerLayer;
    if (skySwitch)
        flags |= kSkySunToView;
    sky.SkyFlags = flags;

    // The integer fields are fixed point with 1024 as one unit, so 2048 becomes 2.0. The record
    // has one set of cloud values, which is why the upper and the low layer receive the same
    // numbers here and below.
    sky.SkyLevel = sky.SkyLevelLow = OldS32(s, 0) / 1024.0;
    sky.CloudX = sky.CloudXLow = OldS16(s, 8) / 1024.0;
    sky.CloudZ = sky.CloudZLow = OldS16(s, 10) / 1024.0;
    sky.CloudTurbulence = sky.CloudTurbulenceLow = 0.0;
    sky.CloudPhase = sky.CloudPhaseLow = 0.0;
    sky.Cover = sky.CoverLow = OldFloat(s, 16);
    sky.Amplitude = sky.AmplitudeLow = OldFloat(s, 20);
    sky.Frequency = sky.FrequencyLow = OldDouble(s, 26);
    sky.ShadowInt = OldDouble(s, 122);
    sky.AmbientInt = 1.0;
    sky.HazeAmount = OldFloat(s, 134);
    sky.FogThick = OldS32(s, 138) / 1024.0;
    sky.FogAmount = OldDouble(s, 142);

    sky.CumulusC = OldColour(s, 4);
    sky.CirrusC = OldColour(s, 70);
    sky.BaseC = OldColour(s, 62);
    sky.HorizontC = OldColour(s, 66);
    sky.DomeC = OldColour(s, 74);
    sky.DefaultC = OldColour(s, 118);
    sky.AmbientC = OldColour(s, 130);
    sky.FogC = OldColour(s, 150);
    sky.HazeC = OldColour(s, 154);
    // ReadNextOldSky passes no sun, so the disc, halo and direction fields are then ignored.
    if (sun) {
        sun->discColor = sun->color = OldColour(s, 82);
        sun->haloColor = OldColour(s, 58);
        C3dVector d(OldDouble(s, 86), OldDouble(s, 94), OldDouble(s, 102));
        const double length = d.Length();
        // Only a finite, non-zero vector is scaled to length 1, which avoids dividing by zero;
        // otherwise the direction is stored as read.
        if (length > 0 && std::isfinite(length))
            d = C3dVector(d.x / length, d.y / length, d.z / length);
        sun->sunVector = sun->sunDirection = d;
    }
    // The render values are derived from these settings before every render.
}

// Creates an entity in the database and gives it its defaults. T must be the concrete class
// wanted, as the type of the pointer decides what is made.
template <class T>
int32_t NewOldEntity(T*& out, C3dBaseSys* database)
{
    if (int32_t err = NewEntityInDatabase(out, database))
        return err;
    out->SetDefaults();
    return kNoErr;
}

// Index 0 is the high cloud layer and 1 the low one, as the callers use it. The description is
// converted before the sky receives the texture, so the sky is never given a half-filled one.
int32_t NewOldCloudTexture(C3dSky& sky, uint32_t index, const char* name, const uint8_t* description)
{
    C3dTexture* texture = NewTexture();
    if (!texture)
        return kErrOutOfMemory;
    texture->SetName(name);
    ConvertOldTextureDescription(description, *texture);
    sky.SetTexture(index, texture);
    return kNoErr;
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------

COldQuarnFile::CObjectFileData::~CObjectFileData()
{
    DropMaterial();
}

void COldQuarnFile::CObjectFileData::DropMaterial()
{
    // Disposes of the material only while the record owns it. Resetting both fields makes a second
    // call harmless, which matters because ReadNextMaterial and the destructor both come through
    // here.
    if (ownsMaterial && material)
        DisposeObject(material);
    material = nullptr;
    ownsMaterial = false;
}

// Passes ownership to the caller. The pointer stays readable in the record until the next
// DropMaterial, which then forgets it without disposing of it.
C3dMaterial* COldQuarnFile::CObjectFileData::TakeMaterial()
{
    ownsMaterial = false;
    return material;
}

// ---- The reader -------------------------------------------------------------------------------

COldQuarnFile::COldQuarnFile(const CFileSp& file) : file_(file)
{
    // The constructor reports nothing itself: the results of opening and of reading the header are
    // kept for IsValid and Error. After a failed open no further file access is made here.
    openError_ = file_.Open(CFile::kPermRead);
    opened_ = openError_ == kNoErr;
    if (!opened_)
        return;
    // With a size of 0 the range check in ReadExact_ refuses any read of at least one byte, so an
    // unknown size shows up as an end-of-file error.
    if (file_.GetSize(fileSize_) != kNoErr)
        fileSize_ = 0;
    headerError_ = ReadHeader();
    recordPosition_ = header_[6];
}

COldQuarnFile::~COldQuarnFile()
{
    ReleaseLists_();
    if (opened_)
        file_.Close();
}

void COldQuarnFile::ReleaseLists_()
{
    ReleaseOldList(proceduralList_);
    ReleaseOldList(pictureList_);
}

bool COldQuarnFile::IsValid() const
{
    return opened_ && headerRead_ && headerError_ == kNoErr;
}

int32_t COldQuarnFile::Error() const
{
    if (!opened_)
        return openError_ ? openError_ : kErrOutOfMemory;
    return headerError_;
}

int32_t COldQuarnFile::ReadExact_(uint32_t offset, uint32_t count, uint8_t* out)
{
    // The sum is formed in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus 32 would wrap to 16
    // and pass as a valid range.
    if (uint64_t(offset) + count > fileSize_)
        return kErrEndOfFile;
    uint32_t got = count;
    return file_.ReadAt(offset, got, reinterpret_cast<char*>(out), 1);
}

int32_t COldQuarnFile::ReadBlock_(uint32_t offset, uint32_t count, std::vector<uint8_t>& out)
{
    // The block must lie in the file before anything is allocated for it.
    if (uint64_t(offset) + count > fileSize_)
        return kErrEndOfFile;
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // A block of length 0 is valid and leaves an empty vector without touching the file.
    return count ? ReadExact_(offset, count, out.data()) : kNoErr;
}

int32_t COldQuarnFile::ReadHeader()
{
    uint8_t bytes[kHeaderSize];
    const int32_t err = ReadExact_(0, kHeaderSize, bytes);
    // Set before the error test, so it means that a read was attempted and not that it worked;
    // IsValid therefore looks at headerError_ as well.
    headerRead_ = true;
    if (err)
        return err;
    // Words used by the reader: 0 magic, 1 layout, 2 and 3 offset and size of the document block,
    // 6 and 7 offset of the first record and record count, 8 and 9 offset and count of the sky
    // records.
    for (uint32_t i = 0; i < 10; ++i)
        header_[i] = OldU32(bytes, 4 * i);
    if (header_[0] != kOldMagic || std::find(std::begin(kOldLayouts), std::end(kOldLayouts), header_[1]) ==
                                       std::end(kOldLayouts))
        return kErrInvalidFormat;
    // Every record's head lies in the file apart from the others: a count beyond that is damage
    // (a record length of 0 would otherwise read one head again and again).
    if (header_[7] > fileSize_ / kRecordHeadSize)
        return kErrInvalidFormat;
    return kNoErr;
}

int32_t COldQuarnFile::ReadDocumentBlock()
{
    // Cleared first so that a failed read cannot leave GetDocumentSize or ReadScene working on a
    // partly filled block. An offset of 0 in the header means the file has no document block.
    documentRead_ = false;
    if (header_[2] == 0)
        return kErrNotFound;
    if (header_[3] != kDocumentBlockSize)
        return kErrInvalidFormat;
    if (int32_t err = ReadExact_(header_[2], kDocumentBlockSize, documentBlock_))
        return err;
    documentRead_ = true;
    return kNoErr;
}

int32_t COldQuarnFile::ReadHead_(uint32_t offset, uint8_t* head)
{
    return ReadExact_(offset, kRecordHeadSize, head);
}

// Reads the record at recordPosition_ into a record object that may be reused. On an error some of
// its parts are already replaced, so its contents must not be used then.
int32_t COldQuarnFile::ReadObjectRecord(CObjectFileData& record, bool resolve)
{
    uint8_t head[kRecordHeadSize];
    const uint32_t at = recordPosition_;
    if (int32_t err = ReadHead_(at, head))
        return err;
    // The position moves on before any check, so that a bad record does not hold it.
    recordPosition_ = at + OldU32(head, kHeadLength);
    if (OldU32(head, 0) != kOldRecordMagic)
        return kErrInvalidFormat;
    std::memcpy(record.objectData, head + kObjectDataAt, kObjectDataSize);
    if (OldU32(head, kHeadDataFlag)) {
        // The record's own data has no offset in the head; it starts directly behind it. The
        // texture blocks below do have offsets, counted from the start of the file.
        if (int32_t err = ReadBlock_(at + kRecordHeadSize, OldU32(head, kHeadDataSize), record.data))
            return err;
    } else {
        record.data.clear();
    }
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t kinds[2][2] = {{kHeadProceduralAt, kHeadProceduralSize}, {kHeadPictureAt, kHeadPictureSize}};
        for (uint32_t kind = 0; kind < 2; ++kind) {
            std::vector<uint8_t>& block = kind == 0 ? record.procedural[k] : record.pictures[k];
            const uint32_t offset = OldU32(head, kinds[kind][0] + 4 * k);
            // An offset of 0 marks an empty slot. The old block has to be cleared because the
            // record is reused, and the previous object's texture would otherwise pass to this
            // one.
            if (!offset) {
                block.clear();
                continue;
            }
            if (int32_t err = ReadBlock_(offset, OldU32(head, kinds[kind][1] + 4 * k), block))
                return err;
            // A block of exactly kReferenceSize bytes is the name of a texture stored with some
            // record, not the texture itself. With resolve set it is replaced by the full block,
            // and a name that cannot be found leaves the slot empty.
            if (resolve && block.size() == kReferenceSize && FindSharedBlock(block, kind == 0) != kNoErr)
                block.clear();
        }
    }
    return kNoErr;
}

int32_t COldQuarnFile::FindSharedBlock(std::vector<uint8_t>& block, bool procedural)
{
    // The block is both the question and the answer, so the name is copied out before the resize
    // and the later overwrite. A shorter block is padded with zeros. After an error the block no
    // longer holds the reference.
    uint8_t name[kReferenceSize] = {};
    std::memcpy(name, block.data(), std::min<size_t>(block.size(), kReferenceSize));
    try {
        block.resize(kDescriptionSize);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    const uint32_t count = header_[7];
    if (count == 0)
        return kErrNotFound;
    // The search follows the record chain from its start with a position of its own, so
    // recordPosition_ and the sequential reading in progress are not disturbed.
    uint32_t position = header_[6];
    uint8_t head[kRecordHeadSize];
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = position;
        if (int32_t err = ReadHead_(at, head))
            return err;
        position = at + OldU32(head, kHeadLength);
        if (OldU32(head, 0) != kOldRecordMagic)
            return kErrInvalidFormat;
        if (!head[kTexturedByte])
            continue;
        for (uint32_t k = 0; k < 4; ++k) {
            if (procedural) {
                const uint32_t offset = OldU32(head, kHeadProceduralAt + 4 * k);
                // Only slots with a full description are compared. A bare reference is smaller and
                // is passed over, so a name cannot resolve to another reference.
                if (!offset || OldU32(head, kHeadProceduralSize + 4 * k) != kDescriptionSize)
                    continue;
                uint8_t full[kDescriptionSize];
                if (int32_t err = ReadExact_(offset, kDescriptionSize, full))
                    return err;
                if (std::memcmp(full + kDescriptionNameAt, name, kReferenceSize) == 0) {
                    std::memcpy(block.data(), full, kDescriptionSize);
                    return kNoErr;
                }
            } else {
                const uint32_t offset = OldU32(head, kHeadPictureAt + 4 * k);
                if (offset <= kReferenceSize)
                    continue;
                uint8_t first[kReferenceSize];
                if (int32_t err = ReadExact_(offset, kReferenceSize, first))
                    return err;
                // A picture block begins with its name, so comparing the first bytes is enough,
                // and the whole block is read only for the match.
                if (std::memcmp(first, name, kReferenceSize) == 0)
                    return ReadBlock_(offset, OldU32(head, kHeadPictureSize + 4 * k), block);
            }
        }
    }
    return kErrNotFound;
}

int32_t COldQuarnFile::Import(C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups)
{
    groups_.clear();
    // The records are handed over even when this fails, so the caller may receive the groups
    // gathered up to the error. The second clear is there because a moved-from vector has no
    // guaranteed content.
    const int32_t result = Import(database, true);
    groups = std::move(groups_);
    groups_.clear();
    return result;
}

int32_t COldQuarnFile::Import(C3dBaseSys* database, bool withScene)
{
    if (!database)
        return kErrInvalidParameter;
    if (int32_t err = ReadHeader())
        return err;
    // Going back to the first record lets the same reader import again, even after materials were
    // read from it.
    recordPosition_ = header_[6];
    recordsRead_ = 0;
    if (withScene) {
        // ReadScene works from the document block and returns kErrNotFound without it, so this
        // order is fixed. The scene's cameras, sun and sky are created before the first object
        // record.
        if (int32_t err = ReadDocumentBlock())
            return err;
        if (int32_t err = ReadScene(database))
            return err;
    }
    auto record = std::unique_ptr<CObjectFileData>(new (std::nothrow) CObjectFileData);
    if (!record || !record->IsValid())
        return kErrOutOfMemory;
    const uint32_t count = header_[7];
    const std::string message = OldProgressText();
    CProgress progress(count, message.c_str(), 0);
    for (uint32_t i = 0; i < count; ++i) {
        // References stay unresolved here (false), so ConvertRecord receives the short name blocks
        // as they are. The first record that fails ends the import, and nothing created before it
        // is removed here.
        if (int32_t err = ReadObjectRecord(*record, false))
            return err;
        if (int32_t err = ConvertRecord(*record, database))
            return err;
        progress.Advance(message.c_str(), 1);
    }
    CHolder holder(database);
    return holder.IsHeld() ? kNoErr : kErrOutOfMemory;
}

int32_t COldQuarnFile::NewCamera(C3dCamera*& out, C3dBaseSys* database)
{
    return NewOldEntity(out, database);
}

int32_t COldQuarnFile::ReadScene(C3dBaseSys* database)
{
    if (!documentRead_)
        return kErrNotFound;
    static const char* const kNames[] = {"perspective", "director", "top",  "bottom", "front", "back",
                                         "right",       "left",     "dot0", "dot1",   "dot2",  "dot3",
                                         "dot4",        "dot5",     "dot6", "dot7"};
    C3dCamera* cameras[std::size(kNames)] = {};
    for (uint32_t i = 0; i < std::size(kNames); ++i) {
        // CQuarnOldQuarnFile supplies its own NewCamera, which makes a CQuarn3dCamera. Cameras 8
        // to 15, the "dot" ones, get only their defaults and a name.
        if (int32_t err = NewCamera(cameras[i], database))
            return err;
        C3dCamera& camera = *cameras[i];
        camera.SetName(kNames[i]);
        if (i < 2)
            SetOldFreeCamera(camera, i == 0);
        else if (i < 8)
            SetOldViewCamera(camera, kOldViewCameras[i - 2]);
    }

    // The selector of the current camera record: 1 right, 2 front, 3 perspective, 4 top, 5 left,
    // 6 back, 7 bottom; anything else perspective.
    constexpr uint32_t kBySelector[8] = {0, 6, 4, 0, 2, 7, 5, 3};
    const int16_t selector = OldS16(documentBlock_, kDocCurrentCamera);
    // The table turns the selector into an index of kNames: 5 gives 7, "left", and 3 gives 0,
    // "perspective". The range test guards the table against other values.
    C3dCamera& current = *cameras[selector >= 1 && selector <= 7 ? kBySelector[selector] : 0];
    C2iVector documentSize;
    GetDocumentSize(documentSize);
    ConvertOldCamera(current, documentBlock_, kDocCurrentCamera, documentSize);
    // The same bit as kImportActiveView in ObjectImport.h, set on the camera that took the current
    // view.
    C3dObject::SetObjectFlags(0x20000000u, &current, true);

    C3dSunLight* sun = nullptr;
    if (int32_t err = NewOldEntity(sun, database))
        return err;
    C3dLight::SetDefaults(sun);
    sun->SetDefaults();
    sun->intensity = sun->specularIntensity = 1.0;
    sun->discColor = sun->haloColor = C3dColor(1.0f, 1.0f, 1.0f);
    {
        // A starting direction of length 1: the length is sqrt(2900), about 53.85, giving roughly
        // (0.743, 0.557, -0.371). ConvertOldSky below overwrites it, and the colours above, with
        // the record's values.
        const double length = std::sqrt(40.0 * 40.0 + 30.0 * 30.0 + 20.0 * 20.0);
        sun->sunVector = sun->sunDirection = C3dVector(40.0 / length, 30.0 / length, -20.0 / length);
    }
    C3dObject::SetObjectFlags(0xFFFFFFFFu, sun, false);
    C3dObject::SetAttributeFlag(0xFFFFFFFFu, sun, false);
    C3dObject::SetAttributeFlag(
        C3dLight::kLightOn | C3dLight::kNoFalloff | C3dObject::kUserHidden | C3dObject::kCannotHide, sun, true);
    C3dObject::SetObjectFlags(0x4, sun, true);
    sun->SetFamily(0);
    sun->ClearFamilyAux();
    sun->GetTransform().Reset();
    sun->PlaceAtWorldPosition(C3dVector(0, 0, 0), false, false);
    sun->SetName("sunlight");

    C3dSky* sky = nullptr;
    // Created without NewOldEntity because ConvertOldSky sets the defaults itself. The sun has to
    // exist by now, as the sky record also carries its colours and direction.
    if (int32_t err = NewEntityInDatabase(sky, database))
        return err;
    ConvertOldSky(*sky, sun, documentBlock_ + kDocSkyRecord, documentBlock_[kDocSkySwitch] != 0);
    sky->SetName("current sky");
    if (int32_t err = NewOldCloudTexture(*sky, 1, "low cloud texture", documentBlock_ + kDocLowClouds))
        return err;
    return NewOldCloudTexture(*sky, 0, "high cloud texture", documentBlock_ + kDocHighClouds);
}

bool COldQuarnFile::GetDocumentSize(C2iVector& size) const
{
    if (!headerRead_ || !documentRead_)
        return false;
    size = OldRectSize(documentBlock_, kDocWindowRect);
    return true;
}

bool COldQuarnFile::GetImageSize(C2iVector& size) const
{
    if (!headerRead_ || !documentRead_)
        return false;
    size = OldRectSize(documentBlock_, kDocImageRect);
    return true;
}

void COldQuarnFile::ConvertSettings(SDocSettings& settings)
{
    C2iVector size;
    // A missing block or a rectangle without positive sides leaves the settings as the caller
    // passed them.
    if (GetDocumentSize(size) && size.x > 0 && size.y > 0) {
        settings.documentWidth = size.x;
        settings.documentHeight = size.y;
    }
}

void COldQuarnFile::RenderSize(int32_t& width, int32_t& height)
{
    C2iVector size;
    // A rectangle without area leaves the program's render size.
    if (GetImageSize(size) && size.x > 0 && size.y > 0) {
        width = size.x;
        height = size.y;
    } else {
        width = C3dDocument::kRenderWidth;
        height = C3dDocument::kRenderHeight;
    }
}

int32_t COldQuarnFile::ReadNextMaterial(CObjectFileData& record)
{
    // Normally the constructor has read the header and this is skipped. After a header error it is
    // read again, and the walk restarts at the first record.
    if (!headerRead_ || headerError_) {
        if (int32_t err = ReadHeader())
            return err;
        headerError_ = kNoErr;
        recordPosition_ = header_[6];
        recordsRead_ = 0;
    }
    if (!record.IsValid())
        return kErrOutOfMemory;
    // This status is the regular end of the list and not a failure, so a caller can loop until the
    // result is no longer 0.
    if (recordsRead_ >= header_[7])
        return kStatusNothingToChange;
    if (int32_t err = ReadObjectRecord(record, true))
        return err;
    ++recordsRead_;
    // The material of the previous call is disposed of here unless the caller has claimed it with
    // TakeMaterial. It happens only after the next record was read successfully.
    record.DropMaterial();
    return ConvertOldMaterial(nullptr, record, *this);
}

// ---- The program's reader ---------------------------------------------------------------------

int32_t CQuarnOldQuarnFile::NewCamera(C3dCamera*& out, C3dBaseSys* database)
{
    CQuarn3dCamera* camera = nullptr;
    // A local pointer of the derived type makes the template create the program's own camera
    // class; the result is then passed out as the base type.
    const int32_t err = NewOldEntity(camera, database);
    out = camera;
    return err;
}

void CQuarnOldQuarnFile::ApplyFamilies(const uint8_t* block, SFamSettings& families)
{
    for (uint32_t i = 0; i < kFamilyEntries; ++i) {
        // Entries are 38 bytes: a 16-bit family index, a length byte, the name from byte 3 and the
        // colour at byte 34. Entry 2 starts at 3350 + 76 = 3426 in the block.
        const uint8_t* entry = block + kDocFamilies + 38 * i;
        const int16_t index = OldS16(entry, 0);
        if (index < 0 || index >= int16_t(SFamSettings::kFamilies))
            continue;
        // The top byte of the colour word is dropped, so 0xFF112233 is stored as 0x112233.
        families.colours[index] = OldU32(entry, 34) & 0x00FFFFFFu;
        // The name field has 31 bytes, from 3 up to the colour at 34, so a larger length byte is
        // cut to that. The terminator then lands at index 31 at the latest.
        const uint32_t length = std::min<uint32_t>(entry[2], 31);
        std::memcpy(families.names[index], entry + 3, length);
        families.names[index][length] = 0;
    }
}

int32_t CQuarnOldQuarnFile::ReadScene(C3dBaseSys* database)
{
    if (int32_t err = COldQuarnFile::ReadScene(database))
        return err;
    C3dDocument* document = GetCurrentDocument();
    CFamSettings* settings = document ? document->GetFamilySettings() : nullptr;
    // Families are optional: without a current document, its settings or a successful hold, the
    // scene still counts as read.
    if (settings && DocumentBlock()) {
        CHolder holder(settings, true);
        if (holder.IsHeld())
            ApplyFamilies(DocumentBlock(), *settings->Record());
    }
    return kNoErr;
}

int32_t CQuarnOldQuarnFile::Import(C3dBaseSys* database, bool withScene)
{
    if (int32_t err = COldQuarnFile::Import(database, withScene))
        return err;
    CDocWindow* window = CDocWindow::sDocWindow;
    if (!window)
        return kErrGeneric;
    std::vector<C3dObject*> objects;
    // The objects are collected first and named afterwards, so the naming commands do not run
    // during the walk over the group records. This has to happen before the other Import overload
    // moves those records out.
    for (const SOlderGroupRecord& g : GroupRecords())
        if (g.object && g.object->FamilyCode() == FourCC("3dob"))
            objects.push_back(g.object);
    for (C3dObject* object : objects)
        window->CommandHost().NameObjectByType(object);
    return kNoErr;
}

namespace {
COlderDocumentReader* MakeOldQuarnFile(const CFileSp& file)
{
    return new (std::nothrow) CQuarnOldQuarnFile(file);
}
} // namespace

int32_t COldQuarnFile::ReadNextOldSky(C3dSky& sky)
{
    if (!opened_)
        return Error();
    if (!headerRead_ || headerError_) {
        if (int32_t err = ReadHeader())
            return err;
        headerError_ = kNoErr;
    }
    if (skiesRead_ >= header_[9])
        return kStatusNothingToChange;
    // Offset and product are computed in 64 bits and checked against the file size before the
    // offset is narrowed for ReadExact_, so a large count cannot wrap to a valid place.
    const uint64_t at = uint64_t(header_[8]) + uint64_t(skiesRead_) * kSkyRecordSize;
    // Counted before the read, so a record that fails is not tried again by the next call.
    ++skiesRead_;
    uint8_t record[kSkyRecordSize] = {};
    if (at + kSkyRecordSize > fileSize_)
        return kErrEndOfFile;
    if (int32_t err = ReadExact_(uint32_t(at), kSkyRecordSize, record))
        return err;
    // A sky record on its own has no document block, so there is no sun to fill and the document's
    // sky switch is taken as off.
    ConvertOldSky(sky, nullptr, record, false);
    // The two cloud layers' textures, made when the sky has none.
    const uint32_t cloudsAt[2] = {kSkyRecordCloudsAt, kSkyRecordCloudsAt + kDescriptionSize};
    for (uint32_t layer = 0; layer < 2; ++layer) {
        // An existing texture is refilled in place, so repeated calls on one sky do not create a
        // new pair each time. Layer 0, the high clouds, comes first in the record and layer 1
        // directly behind it.
        if (C3dTexture* texture = sky.CloudTextures[layer])
            ConvertOldTextureDescription(record + cloudsAt[layer], *texture);
        else if (int32_t err = NewOldCloudTexture(sky, layer, layer ? "low cloud texture" : "high cloud texture",
                                                  record + cloudsAt[layer]))
            return err;
    }
    return kNoErr;
}

int32_t ReadOlderSkyPresets(const std::string& path, CSkyFogPresets& window, const std::string& name)
{
    CQuarnOldQuarnFile file(CFileSp(path.c_str()));
    // The preview sky serves as the work area: each record is converted into it and then stored as
    // a preset of the given name, so it is left holding the last record converted.
    C3dSky* sky = window.PreviewSky();
    if (!sky)
        return kErrOutOfMemory;
    // A record that cannot be read or converted ends the import; the presets before it stay.
    while (file.ReadNextOldSky(*sky) == kNoErr)
        if (window.StoreNewPreset(name.c_str(), "") != kNoErr)
            break;
    // The result tells only whether the file opened and had a valid header. Running out of
    // records, a bad record or a failed store ends the loop but still returns 0.
    return file.IsValid() ? int32_t(kNoErr) : file.Error();
}

void InstallOldQuarnFileReader()
{
    // Both entry points are plain function pointers, so this must run before an older document or
    // older sky presets are to be read through them.
    COlderDocumentReader::sMaker = &MakeOldQuarnFile;
    CSkyFogPresets::sReadOlderSkies = &ReadOlderSkyPresets;
}

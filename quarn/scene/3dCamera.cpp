/*
 * Implements the camera entity: its record, its seven animated lens and angle channels, its
 * placement and the view parameters drawn from it. Yaw and pitch are the source of the main
 * matrix, which UpdateOrientation rewrites, while the bank lives apart in the origin matrix; code
 * that turns the matrix directly must read the angles back. On loading, ReadRecord stores the
 * channel ids in a temporary link and Load then uses it to create and fill the timelines. On
 * saving, AddResEntries assigns the ids that WriteRecord puts in the record. GetViewParameters
 * combines lens values and the world matrix for FillViewgrid.
 */
#include "quarn/scene/3dCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetCamera.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/TimeEval.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/PathGeometry.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

// One full turn in radians, 2 pi.
constexpr double kCameraTurn = 6.283185307179586;

// The resource types of the camera channels' timelines, channel 7 first.
const char* const kCameraChannelTypes[C3dCamera::kLensChannels] = {
    "Cam_eCraOrient", "Cam_eBank", "Cam_eFOV", "Cam_ePanX", "Cam_ePanY", "Cam_eZoomX", "Cam_eZoomY"};

// Offsets of the camera part of the record.
enum : uint32_t {
    // The offsets follow from the field sizes: three double angles from 4 end at 28, the bank at
    // 76 ends at 84 and seven lens doubles end at 140, where the seven 32-bit ids begin. Bytes 40
    // to 75 are not read and are written as zero.
    kCamVersionAt = 0,
    kCamAnglesAt = 4,
    kCamFrustumOffAt = 28,
    kCamHiddenAt = 32,
    kCamViewIndexAt = 36,
    kCamBankAt = 76,
    kCamLensAt = 84,
    kCamIdsAt = 140,
};

// The names of the orthographic view cameras, in the order of the view indexes 1 .. 6.
const char* const kCameraViewNames[6] = {"top", "right", "front", "left", "back", "bottom"};

// The channel's bound double (channels 8 .. 13).
double* CameraLensMember(C3dCamera& c, uint32_t channel)
{
    // Channel 7 is missing because it drives the angle vector, not a double. The film scale and
    // the aspect factor have no channel, so they cannot be animated through here.
    switch (channel) {
    case 8: return &c.roll;
    case 9: return &c.viewAngle;
    case 10: return &c.panX;
    case 11: return &c.panY;
    case 12: return &c.zoomX;
    case 13: return &c.zoomY;
    default: return nullptr;
    }
}

// The seven lens values, field of view to zoom y, in record order.
double* const* CameraLensValues(C3dCamera& c, double* (&out)[7])
{
    // ReadRecord and WriteRecord both place value k at kCamLensAt + 8 * k, so this order is part
    // of the file format. The aspect factor, k = 2, lies at 84 + 16 = 100.
    double* values[7] = {&c.viewAngle, &c.filmScale, &c.aspectFactor, &c.panX, &c.panY, &c.zoomX, &c.zoomY};
    std::copy(values, values + 7, out);
    return out;
}

C3dDocument* CameraDocument()
{
    return GetCurrentDocument();
}

// The clock's evaluation switch; on without a document.
bool CameraClockEvaluates()
{
    C3dDocument* document = CameraDocument();
    return !document || document->Clock().AnimationMode();
}

void CameraSetTranslation(C34Matrix& m, const C3dVector& v)
{
    // Row 3 of the matrix holds the translation; the rotation rows are left alone.
    m.m[3][0] = v.x;
    m.m[3][1] = v.y;
    m.m[3][2] = v.z;
}

template <class T>
void CameraPut(uint8_t* part, uint32_t at, T v)
{
    // Copied bytewise because the fields need not be aligned: the angles are doubles that start at
    // offset 4.
    std::memcpy(part + at, &v, sizeof v);
}

template <class T>
T CameraGet(const uint8_t* part, uint32_t at, bool foreign)
{
    T v;
    std::memcpy(&v, part + at, sizeof v);
    // A foreign record has the other byte order, so the value is flipped after it has been copied
    // out.
    return foreign ? ByteFlip_(v) : v;
}

} // namespace

C3dCamera::C3dCamera() = default;

C3dCamera::~C3dCamera()
{
    delete cameraLink_;
    cameraLink_ = nullptr;
}

C3dObject* C3dCamera::CreatorCallback() const
{
    return NewValidEntity<C3dCamera>();
}

void C3dCamera::SetDefaults()
{
    viewAngle = kDefaultViewAngle;
    filmScale = aspectFactor = zoomX = zoomY = 1.0;
    panX = panY = 0.0;
    pickByte = 1;
}

int32_t C3dCamera::CopyValuesTo(C3dBase* other) const
{
    if (int32_t err = C3dObject::CopyValuesTo(other))
        return err;
    // A target that is not a camera has received the object's values by now, and that counts as
    // success.
    auto* target = dynamic_cast<C3dCamera*>(other);
    if (!target)
        return kNoErr;
    target->angles = angles;
    target->roll = roll;
    target->viewAngle = viewAngle;
    target->filmScale = filmScale;
    target->aspectFactor = aspectFactor;
    target->panX = panX;
    target->panY = panY;
    target->zoomX = zoomX;
    target->zoomY = zoomY;
    return kNoErr;
}

void C3dCamera::DropLoadLink()
{
    // Load sets this flag while the object's own load runs, because that load drops links before
    // the camera has used its own.
    if (!keepCameraLink_) {
        delete cameraLink_;
        cameraLink_ = nullptr;
    }
    C3dObject::DropLoadLink();
}

// ================================================================================================
// Record
// ================================================================================================

const char* C3dCamera::CameraChannelResourceType(uint32_t channel)
{
    // Channel 9 gives index 2, "Cam_eFOV"; a channel outside the camera's range gives null.
    return channel >= kFirstCameraChannel && channel < kCameraChannelCount ? kCameraChannelTypes[channel - 7]
                                                                           : nullptr;
}

int32_t C3dCamera::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    // The object's part comes first and moves offset to the start of the camera's part.
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    SetAttributeFlag(0x400000, this, true);
    SetObjectFlags(kLinkNoScale | kAimZ, this, true);
    // The first test guards the second: both values are unsigned, so with size 100 and offset 104
    // the difference would wrap to a huge number and pass.
    if (offset > size || size - offset < kCameraPartSize)
        return kErrDamagedData;
    const bool foreign = RecordIsForeign(data);
    const uint8_t* part = data + offset;
    for (int k = 0; k < 3; ++k)
        (&angles.x)[k] = CameraGet<double>(part, kCamAnglesAt + 8 * uint32_t(k), foreign);
    // The record stores the opposite sense: 1 means hidden, and any other value means shown.
    // WriteRecord inverts it the same way.
    showFrustum = CameraGet<int32_t>(part, kCamFrustumOffAt, foreign) == 1 ? 0 : 1;
    showInViews = CameraGet<int32_t>(part, kCamHiddenAt, foreign) == 1 ? 0 : 1;
    viewIndex = CameraGet<int32_t>(part, kCamViewIndexAt, foreign);
    roll = CameraGet<double>(part, kCamBankAt, foreign);
    double* lens[7];
    CameraLensValues(*this, lens);
    for (uint32_t k = 0; k < 7; ++k)
        *lens[k] = CameraGet<double>(part, kCamLensAt + 8 * k, foreign);
    for (uint32_t k = 0; k < kLensChannels; ++k)
        channelIds_[k] = CameraGet<int32_t>(part, kCamIdsAt + 4 * k, foreign);
    offset += kCameraPartSize;

    // A link left by an earlier read is replaced, so reading twice does not leak it.
    delete cameraLink_;
    cameraLink_ = new (std::nothrow) C3dCameraLink;
    if (!cameraLink_)
        return kErrOutOfMemory;
    // The link tells Load which key entries to read, and it goes away afterwards; channelIds_
    // stays with the camera for RemoveResEntries and WriteRecord.
    std::copy(channelIds_, channelIds_ + kLensChannels, cameraLink_->channelIds);
    // The bank just read has to be carried into the origin matrix, as the main matrix does not
    // include it.
    ApplyBank();

    bool orthographic = false;
    // The name decides here: a camera called exactly like one of the six views becomes
    // orthographic whatever projection its record holds.
    for (const char* view : kCameraViewNames)
        orthographic = orthographic || std::strcmp(Name(), view) == 0;
    // A name that merely begins with "dot" is not enough; the projection bit and a view index from
    // 1 to 6 are needed as well.
    if (std::strncmp(Name(), "dot", 3) == 0 && TestAttributeFlag(this, kProjectionBit4) && viewIndex >= 1 &&
        viewIndex <= 6)
        orthographic = true;
    if (orthographic) {
        // The other projection bits are cleared before the orthographic one is set, so they do not
        // remain beside it. The film scale read from the record is replaced too.
        SetAttributeFlag(kPerspective | kProjectionBit3, this, false);
        SetAttributeFlag(kOrthographic, this, true);
        filmScale = kOrthographicFilmScale;
    }
    return kNoErr;
}

int32_t C3dCamera::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    C3dDocument* document = CameraDocument();
    // The mark for the current camera is needed in the flags just while the object writes its
    // part. It is set on this otherwise constant object and taken back below, unless it was there
    // before.
    const bool current = document && document->CurrentCamera() == this;
    auto* self = const_cast<C3dCamera*>(this);
    const bool wasMarked = (Flags() & kCurrentInRecord) != 0;
    if (current)
        SetObjectFlags(kCurrentInRecord, self, true);
    const int32_t err = C3dObject::WriteRecord(data, size, offset);
    if (current && !wasMarked)
        SetObjectFlags(kCurrentInRecord, self, false);
    // Tested after the flag has been restored, so a failed write does not leave the camera marked.
    if (err)
        return err;
    if (offset > size || size - offset < kCameraPartSize)
        return kErrBufferSize;
    uint8_t* part = data + offset;
    // The reserved bytes are not the camera's, but nothing of memory reaches the file.
    std::memset(part, 0, kCameraPartSize);
    CameraPut<int32_t>(part, kCamVersionAt, 1);
    for (int k = 0; k < 3; ++k)
        CameraPut<double>(part, kCamAnglesAt + 8 * uint32_t(k), (&angles.x)[k]);
    CameraPut<int32_t>(part, kCamFrustumOffAt, showFrustum ? 0 : 1);
    CameraPut<int32_t>(part, kCamHiddenAt, showInViews ? 0 : 1);
    CameraPut<int32_t>(part, kCamViewIndexAt, viewIndex);
    CameraPut<double>(part, kCamBankAt, roll);
    double* lens[7];
    // The lens helper hands out writable pointers, hence the cast object; they are read here and
    // nothing more.
    CameraLensValues(*self, lens);
    for (uint32_t k = 0; k < 7; ++k)
        CameraPut<double>(part, kCamLensAt + 8 * k, *lens[k]);
    for (uint32_t k = 0; k < kLensChannels; ++k)
        CameraPut<int32_t>(part, kCamIdsAt + 4 * k, channelIds_[k]);
    offset += kCameraPartSize;
    return kNoErr;
}

int32_t C3dCamera::AddResEntries(C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t channel = kFirstCameraChannel; channel < kCameraChannelCount; ++channel) {
        int32_t& id = channelIds_[channel - kFirstCameraChannel];
        // Zero means the channel has no keys. Load and RemoveResEntries skip such channels, so an
        // id from an earlier save must not remain.
        id = 0;
        w3dCTimelineBase* timeline = Timelines().Timeline(int32_t(channel));
        if (!timeline || timeline->KeyCount() == 0)
            continue;
        // The search starts from a counter of the run, not from an address: a file comes out
        // the same each time it is written.
        if (int32_t err = FindFreeChannelResourceId(store, kCameraChannelTypes[channel - 7], id))
            return err;
        context.timeline = timeline;
        context.SetEntry(kCameraChannelTypes[channel - 7], id);
        // Channel 7 holds vector keys and the others hold doubles; Load has to make the same
        // choice when it reads them back.
        const int32_t err = channel == 7 ? WriteVectorKeysEntry(context) : WriteDoubleTimelineEntry(context);
        if (err)
            return err;
    }
    // Comes last so that the channel ids are settled before the object adds its own entries.
    return C3dObject::AddResEntries(store);
}

int32_t C3dCamera::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    // The first entry that cannot be removed ends the work, and the object's own entries then stay
    // in the store.
    for (uint32_t k = 0; k < kLensChannels; ++k)
        if (channelIds_[k] && store.RemoveResEntry(CResRef(kCameraChannelTypes[k], channelIds_[k])) != kNoErr)
            return kErrGeneric;
    return C3dObject::RemoveResEntries(store, id);
}

int32_t C3dCamera::Load(C3dEntityStore& store, int32_t id)
{
    // The object's load drops its own link when done; the camera's stays until it is used.
    keepCameraLink_ = true;
    const int32_t loaded = C3dObject::Load(store, id);
    keepCameraLink_ = false;
    if (loaded) {
        // The flag is already off, so this frees the camera's link as well as the object's.
        DropLoadLink();
        return loaded;
    }
    if (!cameraLink_)
        return kNoErr;
    STimelineResWriter context;
    context.spoolSystem = &store;
    int32_t result = kNoErr;
    for (uint32_t channel = kFirstCameraChannel; channel < kCameraChannelCount && !result; ++channel) {
        const int32_t channelId = cameraLink_->channelIds[channel - kFirstCameraChannel];
        if (!channelId)
            continue;
        // Answers success without a new timeline when the channel already has one, so its keys are
        // read into the existing timeline.
        if ((result = CreateChannelTimeline(channel)))
            break;
        context.timeline = Timelines().Timeline(int32_t(channel));
        if (!context.timeline)
            continue;
        context.SetEntry(kCameraChannelTypes[channel - 7], channelId);
        result = channel == 7 ? ReadVectorKeys(context) : ReadScalarKeys(context);
        // Documents whose bank keys went missing still open.
        if (channel == 8 && result == kErrNotFound)
            result = kNoErr;
    }
    // Reached after a failed channel as well, so the link does not outlive the load.
    delete cameraLink_;
    cameraLink_ = nullptr;
    return result;
}

// ================================================================================================
// Channels
// ================================================================================================

int32_t C3dCamera::BindCameraChannel_(w3dCTimelineList& list, uint32_t channel, C3dCamera& camera, bool create)
{
    // With create a new timeline is added, already bound to this camera's member. Without it an
    // existing timeline is pointed at the member, and a missing one or one of another type is
    // passed over.
    if (channel == 7) {
        if (create)
            return list.AddVectorLTimeline(7, &camera.angles, SharedLerpEval<C3dVector>());
        if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(7)))
            t->BindValue(&camera.angles);
        return kNoErr;
    }
    double* member = CameraLensMember(camera, channel);
    if (!member)
        return kNoErr;
    if (create)
        return list.AddDoubleTimeline(int32_t(channel), member, SharedLerpEval<double>());
    if (auto* t = dynamic_cast<w3dCDoubleTimeline*>(list.Timeline(int32_t(channel))))
        t->BindValue(member);
    return kNoErr;
}

int32_t C3dCamera::CreateChannelTimeline(uint32_t channel)
{
    // A camera has no orientation, scale or shear channel of the object.
    if (channel >= 3 && channel <= 5)
        return kNoErr;
    // Channels 0 to 2 and 6 belong to the object; 7 to 13 are handled below.
    if (channel < kFirstCameraChannel)
        return C3dObject::CreateChannelTimeline(channel);
    if (channel >= kCameraChannelCount)
        return kNoErr;
    if (int32_t err = SizeTimelineList_())
        return err;
    // An existing timeline is kept with its keys; a second call for the same channel changes
    // nothing.
    if (Timelines().Timeline(int32_t(channel)))
        return kNoErr;
    return BindCameraChannel_(Timelines(), channel, *this, true);
}

void C3dCamera::BindTimelines()
{
    C3dObject::BindTimelines();
    // The timelines write through pointers to members, so each one present is pointed at this
    // camera's own values.
    for (uint32_t channel = kFirstCameraChannel; channel < kCameraChannelCount; ++channel)
        BindCameraChannel_(Timelines(), channel, *this, false);
}

int32_t C3dCamera::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel >= 3 && channel <= 5)
        return kErrNotFound;
    if (channel >= kFirstCameraChannel && channel < kCameraChannelCount)
        return CopyChannelDisplayName(5, channel - kFirstCameraChannel, kCameraChannelTypes[channel - 7], text, size);
    return C3dObject::GetChannelName(channel, text, size);
}

int32_t C3dCamera::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    if (!CameraClockEvaluates())
        return kNoErr;
    if (int32_t err = C3dObject::EvaluateAtTime(t, changed, channel))
        return err;
    // The object's evaluation may have written new angles through the channel 7 timeline; the
    // matrix is rebuilt from them before any path can override it.
    UpdateOrientation();
    const w3dCTimelineList& list = Timelines();
    if (Flags() & kOrientAlongPath) {
        C3dObjectTransform& tb = GetTransform();
        bool turned = false;
        // The camera's own position timeline takes precedence when it has changed; otherwise a
        // parent path that the camera follows supplies the direction.
        if (list.ChannelChanged(2)) {
            if (auto* position = dynamic_cast<w3dLocationTimeline*>(Timelines().Timeline(2))) {
                // The parts are refreshed from the matrix first, so replacing the rotation keeps
                // the current position when the matrix is rebuilt.
                tb.MainMatrixToParts();
                w3dCLocationEval evaluator;
                evaluator.SetTimeline(position);
                PathFollow::EvaluateOrientation(evaluator, t ? *t : 0.0, tb.mainComponents.Rotation);
                turned = true;
            }
        } else if (FollowsPath()) {
            if (const auto* path = dynamic_cast<const C3dPathGeometry*>(Parent())) {
                tb.MainMatrixToParts();
                // A copy is passed so that a failed lookup leaves the rotation unchanged.
                w3dCQuatL q = tb.mainComponents.Rotation;
                if (path->OrientationAt(PathParameter(), q) == kNoErr) {
                    tb.mainComponents.Rotation = q;
                    turned = true;
                }
            }
        }
        if (turned) {
            RebuildTransformMatrix();
            tb.validBits = 0;
            C3dVector a;
            // The path turned the matrix directly, so the angles are read back from it. SetAngles
            // then rebuilds the matrix from yaw and pitch alone, which drops any roll the path
            // gave.
            SetAngles(CurrentAngles(a));
        }
    }
    // The bank timeline writes roll alone; the origin matrix has to follow here.
    if (list.ChannelChanged(8)) {
        BankChanged_();
        return NotifyChanged(NextSerial(), 6);
    }
    return kNoErr;
}

int32_t C3dCamera::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    if (PendingKeyFlags() == 0 || (!CameraClockEvaluates() && !force))
        return kNoErr;
    // Bit k belongs to channel 7 + k, so this order must match the channel numbers: index 2 is the
    // field of view, channel 9.
    static constexpr uint32_t kBits[kLensChannels] = {kPendingAngles, kPendingBank, kPendingFieldOfView, kPendingPanX,
                                                      kPendingPanY, kPendingZoomX, kPendingZoomY};
    for (uint32_t k = 0; k < kLensChannels; ++k) {
        if (!(PendingKeyFlags() & kBits[k]))
            continue;
        if (int32_t err = SetKeyAtTime(t, changed, int32_t(kFirstCameraChannel + k)))
            return err;
        // Cleared once the key is set, so after an error this channel is still pending and can be
        // recorded later.
        SetPendingKeyFlags(PendingKeyFlags() & ~kBits[k]);
    }
    if (PendingKeyFlags() & kPendingTransformTurn) {
        STransformComponents parts;
        C34Matrix rotation;
        // The rotation is taken apart from the other components so that a scale in the matrix does
        // not distort the angles. The third angle is dropped, as the camera keeps its bank in
        // roll.
        GetTransform().mainMatrix.Decompose(parts, &rotation);
        C3dVector a;
        rotation.GetEulerAnglesZXY(a);
        SetAngles(C3dVector(a.x, a.y, 0.0));
        if (int32_t err = SetKeyAtTime(t, changed, int32_t(kFirstCameraChannel)))
            return err;
        SetPendingKeyFlags(PendingKeyFlags() & ~kPendingTransformTurn);
    }
    // Bits left now are not the camera's own; they go to the object, and with none left there is
    // nothing to do.
    return PendingKeyFlags() ? C3dObject::AutoRecordKeys(t, changed, redraw, force) : kNoErr;
}

// ================================================================================================
// Placement
// ================================================================================================

bool C3dCamera::IsVisible() const
{
    C3dDocument* document = CameraDocument();
    // The document's standard camera 7 reports itself as not visible whatever its own flags say.
    if (document && document->StandardCamera(7) == this)
        return false;
    return C3dObject::IsVisible();
}

int32_t C3dCamera::SetTrackTarget(C3dObject* target)
{
    // Aiming turns the camera and can shift it, so the world position is saved here and put back
    // at the end.
    C3dVector kept;
    GetWorldPosition(kept);
    const int32_t result = C3dObject::SetTrackTarget(target);
    if (target) {
        const C34Matrix& frame = target->FrameMatrix();
        const C3dVector at(frame.m[3][0], frame.m[3][1], frame.m[3][2]);
        AimAt(at, false);
    }
    SetPosition(kept, true);
    return result;
}

int32_t C3dCamera::AimAtTarget()
{
    if (int32_t err = C3dObject::AimAtTarget())
        return err;
    C3dVector a;
    // The object's aiming changed the matrix and not the angles. Without reading them back, the
    // next UpdateOrientation would undo the turn.
    SetAngles(CurrentAngles(a));
    UpdateOrientation();
    return kNoErr;
}

void C3dCamera::WrapAngles()
{
    // The remainder keeps the sign of the angle: -7 becomes about -0.717, not 5.566.
    yaw = std::fmod(yaw, kCameraTurn);
    pitch = std::fmod(pitch, kCameraTurn);
    UpdateOrientation();
}

void C3dCamera::UpdateOrientation()
{
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double x[3] = {cy, 0.0, -sy};
    const double y[3] = {0.0, 1.0, 0.0};
    const double z[3] = {sy, 0.0, cy};
    C34Matrix& m = GetTransform().mainMatrix;
    // With yaw at 90 degrees and no pitch, X becomes (0, 0, -1) and Z becomes (1, 0, 0), so the
    // camera looks along +x. The rows have unit length and row 3, the position, is not touched.
    for (int k = 0; k < 3; ++k) {
        m.m[0][k] = x[k];
        m.m[1][k] = cp * y[k] + sp * z[k];
        m.m[2][k] = -sp * y[k] + cp * z[k];
    }
    // Values derived from the old matrix no longer hold, so the valid bits are cleared and the
    // bounds marked stale.
    GetTransform().validBits = 0;
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

C3dVector& C3dCamera::CurrentAngles(C3dVector& out)
{
    // UpdateOrientation's rows: X = (cos yaw, 0, -sin yaw) and
    // Y = (sin pitch sin yaw, cos pitch, sin pitch cos yaw).
    const C34Matrix& m = GetTransform().mainMatrix;
    // The X row depends on yaw alone, so yaw is recovered first, whatever the pitch.
    const double yawNow = std::atan2(-m.m[0][2], m.m[0][0]);
    // With yaw at 90 and pitch at 30 degrees this is 0.5 * 1 + 0 * 0 = 0.5; together with cos
    // pitch = 0.866 in the Y row it gives back 30 degrees.
    const double sinPitch = m.m[1][0] * std::sin(yawNow) + m.m[1][2] * std::cos(yawNow);
    out.Set(std::atan2(sinPitch, m.m[1][1]), yawNow, 0.0);
    return out;
}

void C3dCamera::SetAngles(const C3dVector& a)
{
    // Whole turns already in the angle are kept and the rest is replaced. A yaw of 13 holds two
    // turns, 12.566, so a new value of 1 gives 13.566. The z part of the argument is ignored.
    yaw = kCameraTurn * std::trunc(yaw / kCameraTurn) + std::fmod(a.y, kCameraTurn);
    pitch = kCameraTurn * std::trunc(pitch / kCameraTurn) + std::fmod(a.x, kCameraTurn);
    UpdateOrientation();
}

void C3dCamera::AddPitch(double delta)
{
    // Changes the angle but not the matrix, which follows at the next UpdateOrientation; AddYaw
    // works the same way.
    pitch += delta;
    if (Flags() & kWrapAngles)
        pitch = std::fmod(pitch, kCameraTurn);
}

void C3dCamera::AddYaw(double delta)
{
    yaw += delta;
    if (Flags() & kWrapAngles)
        yaw = std::fmod(yaw, kCameraTurn);
}

void C3dCamera::ApplyBank()
{
    C3dObjectTransform& tb = GetTransform();
    // The parts are refreshed first, so writing them back changes the rotation and keeps the
    // origin offset.
    tb.OriginMatrixToParts();
    tb.originComponents.Rotation.SetAxisRotation(2, roll);
    tb.OriginPartsToMatrix();
    tb.validBits = 0;
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

void C3dCamera::BankChanged_()
{
    // Unlike ApplyBank alone, which ReadRecord uses, this also marks the transform as changed.
    ApplyBank();
    SetObjectFlags(kTransformChanged, this, true);
}

void C3dCamera::SetOriginOffset(const C3dVector& offset)
{
    C3dObjectTransform& t = GetTransform();
    // Written to both the matrix and the parts, so that a later conversion either way does not
    // bring back the old offset.
    CameraSetTranslation(t.originMatrix, offset);
    t.originComponents.Position.position = offset;
    t.validBits = 0;
    SetObjectFlags(kFrameBoundsStale | kWorldBoundsStale, this, true);
}

int32_t C3dCamera::AimAt(const C3dVector& point, bool moveFirst)
{
    if (moveFirst)
        if (int32_t err = PlaceAtWorldPosition(point, false, false))
            return err;
    C3dVector eye;
    GetWorldPosition(eye);
    const C3dVector d = point - eye;
    const double across = std::sqrt(d.x * d.x + d.z * d.z);
    // With the eye exactly on the point there is no direction to take, and the angles stay as they
    // are.
    if (across > 0.0 || d.y != 0.0) {
        // The view axis is (cos pitch sin yaw, -sin pitch, cos pitch cos yaw).
        const double p = std::atan2(-d.y, across);
        // Straight above or below the point yaw is undefined, so the present one is kept: for a
        // point 5 below, pitch is atan2(5, 0) = 90 degrees. For an offset of (1, 0, 1) yaw is 45
        // degrees.
        const double y = across > 0.0 ? std::atan2(d.x, d.z) : std::fmod(yaw, kCameraTurn);
        SetAngles(C3dVector(p, y, 0.0));
        // Turning M turns the origin location with it: the eye is put back where it was.
        C3dVector now;
        GetWorldPosition(now);
        // Skipped when the eye did not move, which is the case without an origin offset.
        if (now.x != eye.x || now.y != eye.y || now.z != eye.z)
            SetPosition(eye, true);
    }
    SetPendingKeyFlags(PendingKeyFlags() | kPendingAngles);
    return NotifyChanged(NextSerial(), 6);
}

int32_t C3dCamera::SetTargetAndAim(const C3dVector& point)
{
    interestPoint = point;
    return AimAt(point, false);
}

// ================================================================================================
// Ray group
// ================================================================================================

bool C3dCamera::PointToUV(const C3dVector&, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t)
{
    // A camera has no surface to map, so the outputs are cleared and the answer is false;
    // UVToPoint and NormalAt likewise give zero vectors.
    u = v = 0.0;
    tangentU = tangentV = C3dVector();
    return false;
}

bool C3dCamera::UVToPoint(double, double, C3dVector& point, int32_t)
{
    point = C3dVector();
    return false;
}

void C3dCamera::NormalAt(C3dVector& normal, const C3dVector&, int32_t)
{
    normal = C3dVector();
}

CGarnetCamera* C3dCamera::EnsureGarnetCamera()
{
    // Made on first use and owned by the camera. If memory runs out the answer is null, and the
    // next call tries again.
    if (!previewCamera_)
        previewCamera_.reset(new (std::nothrow) CGarnetCamera());
    return previewCamera_.get();
}

// ================================================================================================
// Creation and view parameters
// ================================================================================================

int32_t CreateCamera(C3dCamera*& out, C3dBaseSys* database)
{
    out = nullptr;
    // The database's own camera class when its creator table names one.
    const C3dBaseSys::CCreator creator = database ? database->CreatorForType(FourCC("camr"), FourCC("base")) : nullptr;
    if (creator) {
        C3dBase* made = creator();
        if (!made)
            return kErrFailedCreation;
        // The creator promises no more than a C3dBase, so the type is checked before use and an
        // object of another class is disposed of.
        auto* camera = dynamic_cast<C3dCamera*>(made);
        if (!camera) {
            DisposeObject(made);
            return kErrUnexpectedType;
        }
        // A camera the database refuses is disposed of, and out stays null.
        if (int32_t err = AddToBaseSystem(database, camera)) {
            DisposeObject(camera);
            return err;
        }
        out = camera;
        return kNoErr;
    }
    if (int32_t err = NewEntityInDatabase(out, database))
        return err;
    // Cameras that came from a creator returned earlier and keep the values their own class gave
    // them.
    out->SetDefaults();
    return kNoErr;
}

int32_t CreateNamedCamera(C3dCamera*& out, const char* name, C3dBaseSys* database)
{
    const int32_t err = CreateCamera(out, database);
    // Tests the camera and not the error; a null name leaves the name as it was.
    if (out && name)
        out->SetName(name);
    return err;
}

void C3dCamera::GetViewParameters(SViewParameters& out, int32_t viewportWidth, int32_t viewportHeight)
{
    constexpr double kMaxEffectiveAngle = 3.12413936107;  // 179 degrees
    const double s = filmScale * 0.00001;
    // A view of no height is taken as square rather than divided by.
    const double aspect = viewportHeight ? double(viewportWidth) / double(viewportHeight) : 1.0;
    // For 1920 by 1080 with unit factors the width is about 0.0000178 and the height 0.00001; the
    // height sets the size and the aspect widens it.
    const float width = float(aspect * aspectFactor * s);
    const float height = float(s);
    // Four fifths of the view angle is used, and the limit keeps the tangent below finite and
    // positive. A view angle of 1 gives tan(0.4), about 0.423, and for the width above a distance
    // of about 0.000021.
    double angle = viewAngle * 0.8;
    if (angle > kMaxEffectiveAngle)
        angle = kMaxEffectiveAngle;
    // Taken from the width before zoom, so zooming changes the film size and not the distance: a
    // zoom of 0.5 halves the film and narrows the view.
    out.focalDistance = (width / 2.0) / std::tan(angle / 2.0);
    out.filmWidth = float(width * zoomX);
    out.filmHeight = float(height * zoomY);
    const C34Matrix& w = GetWorldMatrix();
    out.up = C3dVector(w.m[1][0], w.m[1][1], w.m[1][2]);
    out.forward = C3dVector(w.m[2][0], w.m[2][1], w.m[2][2]);
    C3dVector::Cross(out.forward, out.right, out.up);  // up x forward
    // Done after the cross product, so that a scale in the world matrix does not remain in the
    // three axes.
    out.up.Normalize();
    out.forward.Normalize();
    out.right.Normalize();
    // Pan is a fraction of the zoomed film: 0.25 shifts by a quarter of its width, whatever the
    // zoom.
    out.panX = float(panX * out.filmWidth);
    out.panY = float(panY * out.filmHeight);
    out.eye = C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]);
}

void FillViewgrid(C3dViewgrid& grid, C3dCamera& camera, int32_t width, int32_t height)
{
    // The grid is computed for a film scale of 1; the camera keeps its own.
    const double filmScale = camera.filmScale;
    // Set on the camera itself because GetViewParameters reads the member; it must be put back
    // before anything else uses the camera.
    camera.filmScale = 1.0;
    C3dCamera::SViewParameters v;
    camera.GetViewParameters(v, width, height);
    camera.filmScale = filmScale;

    const C3dVector* rows[3] = {&v.right, &v.up, &v.forward};
    // Rows 0 to 2 become right, up and forward, and row 3 the eye, the same layout as the camera's
    // own matrices.
    for (int r = 0; r < 3; ++r) {
        grid.frame.m[r][0] = rows[r]->x;
        grid.frame.m[r][1] = rows[r]->y;
        grid.frame.m[r][2] = rows[r]->z;
    }
    grid.frame.m[3][0] = v.eye.x;
    grid.frame.m[3][1] = v.eye.y;
    grid.frame.m[3][2] = v.eye.z;
    grid.right = v.right;
    grid.up = v.up;
    // The centre lies straight ahead of the eye at the focal distance. Pan is not part of it and
    // travels in the two offsets below.
    grid.viewPlaneCentre = C3dVector(v.eye.x + v.focalDistance * v.forward.x, v.eye.y + v.focalDistance * v.forward.y,
                                     v.eye.z + v.focalDistance * v.forward.z);
    grid.eyeDistance = v.focalDistance;
    grid.viewPlaneWidth = v.filmWidth;
    grid.viewPlaneHeight = v.filmHeight;
    grid.horizontalOffset = v.panX;
    grid.verticalOffset = v.panY;
    grid.projectionFlags = int32_t(camera.AttributeFlags());
    // As in GetViewParameters, a height of 0 counts as a square view, leaving the aspect factor
    // alone.
    grid.panoramaScale = height ? double(width) / double(height) * camera.aspectFactor : camera.aspectFactor;
}

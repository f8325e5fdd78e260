// The camera object: its record part and channel entries, its channels and evaluation, its lens
// and its placement operations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// The camera's own fields follow the base header and the object's record, so the tests count their
// offsets from here.
constexpr uint32_t kCameraPartAt = C3dBase::kHeaderSize + C3dObject::kRecordSize;

// memcpy lets a value be read at any alignment. Nothing here checks the range, so at plus the size
// of T must stay within the vector.
template <class T>
T CameraPeek(const std::vector<uint8_t>& b, uint32_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
// Reverses one field in place. T must have the width of the stored field: a double flipped as two
// 32-bit halves would keep the halves in the wrong order.
template <class T>
void CameraFlip(std::vector<uint8_t>& b, uint32_t at)
{
    T v = CameraPeek<T>(b, at);
    v = ByteFlip_(v);
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The 0xCD fill makes a byte that WriteRecord skips show up as nonzero, which the reserved-byte
// check depends on. The checks are EXPECT because an ASSERT returns without a value and cannot
// stand in a function that returns one.
std::vector<uint8_t> CameraRecordOf(const C3dCamera& camera)
{
    std::vector<uint8_t> b(camera.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(camera.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, camera.PersistentSize());
    return b;
}

// Hands back the reader's own result, so a caller can assert success or expect a refusal.
int32_t CameraReadInto(C3dCamera& camera, const std::vector<uint8_t>& b)
{
    uint32_t offset = 0;
    return camera.ReadRecord(b.data(), uint32_t(b.size()), offset);
}

// V must be the value type of the channel's timeline, C3dVector for channel 7 and double for the
// other channels keyed here; otherwise the cast gives null and the assertion ends this helper,
// though not the calling test. CreateChannelTimeline runs for every key, so a repeated call has to
// succeed and leave earlier keys in place.
template <class V>
void CameraKey(C3dCamera& camera, uint32_t channel, double time, const V& value)
{
    ASSERT_EQ(camera.CreateChannelTimeline(channel), kNoErr);
    auto* t = dynamic_cast<w3dCTimelineT<w3dCKeyframeT<V>, V>*>(camera.Timelines().Timeline(int32_t(channel)));
    ASSERT_NE(t, nullptr) << "channel " << channel;
    bool created = false;
    t->FindOrCreateKey(&time, &created)->value = value;
}

// Gives an empty list when the channel has no timeline, and also when V does not match the
// timeline's type.
template <class V>
std::vector<std::pair<double, V>> CameraKeys(const C3dCamera& camera, uint32_t channel)
{
    std::vector<std::pair<double, V>> keys;
    auto* t = dynamic_cast<w3dCTimelineT<w3dCKeyframeT<V>, V>*>(camera.Timelines().Timeline(int32_t(channel)));
    if (t)
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            keys.emplace_back(t->KeyAt(int32_t(i))->time, t->KeyAt(int32_t(i))->value);
    return keys;
}

// The nonzero doubles all differ, so two fields swapped in the record or on reading cannot go
// unnoticed.
void SetCameraValues(C3dCamera& c)
{
    c.SetName("Cam 2");
    c.angles = C3dVector(0.25, -1.5, 0.0);
    c.roll = 0.125;
    c.viewAngle = 0.9;
    c.filmScale = 2.0;
    c.aspectFactor = 1.25;
    c.panX = 0.1;
    c.panY = -0.2;
    c.zoomX = 1.5;
    c.zoomY = 0.75;
    c.showFrustum = 0;
    c.showInViews = 1;
    c.viewIndex = 4;
}

// Doubles are compared exactly, since storing, byte-reversing and restoring them copies bits and
// rounds nothing.
void ExpectCameraValues(const C3dCamera& a, const C3dCamera& b)
{
    EXPECT_STREQ(a.Name(), b.Name());
    EXPECT_EQ(a.angles, b.angles);
    EXPECT_EQ(a.roll, b.roll);
    EXPECT_EQ(a.viewAngle, b.viewAngle);
    EXPECT_EQ(a.filmScale, b.filmScale);
    EXPECT_EQ(a.aspectFactor, b.aspectFactor);
    EXPECT_EQ(a.panX, b.panX);
    EXPECT_EQ(a.panY, b.panY);
    EXPECT_EQ(a.zoomX, b.zoomX);
    EXPECT_EQ(a.zoomY, b.zoomY);
    EXPECT_EQ(a.showFrustum, b.showFrustum);
    EXPECT_EQ(a.showInViews, b.showInViews);
    EXPECT_EQ(a.viewIndex, b.viewIndex);
}

// camera_ is the source of records and read_ takes them in. TearDown also clears the static name
// hook, because a test that stops at a failed assertion would otherwise leave it set for the next
// one.
class CameraObjectTest : public PooledTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateCamera(camera_, nullptr), kNoErr);
        ASSERT_EQ(CreateCamera(read_, nullptr), kNoErr);
    }
    void TearDown() override
    {
        DisposeObject(camera_);
        DisposeObject(read_);
        C3dObject::sCopyParameterName = nullptr;
    }
    C3dCamera* camera_ = nullptr;
    C3dCamera* read_ = nullptr;
};

// The camera part is 168 bytes: an int32 at 0, three angle doubles from 4, three int32 from 28, 36
// reserved bytes from 40, the roll at 76, seven lens doubles from 84 and seven int32 key ids from
// 140.
TEST_F(CameraObjectTest, TheCameraPartLiesAtItsOffsetsAndReadsBackInEitherByteOrder)
{
    SetCameraValues(*camera_);
    std::vector<uint8_t> record = CameraRecordOf(*camera_);
    ASSERT_EQ(record.size(), kCameraPartAt + 168u);
    const uint32_t P = kCameraPartAt;
    EXPECT_EQ(CameraPeek<int32_t>(record, P), 1);
    EXPECT_EQ(CameraPeek<double>(record, P + 4), 0.25);
    EXPECT_EQ(CameraPeek<double>(record, P + 12), -1.5);
    // These two switches are stored inverted: showFrustum 0 is written as 1, and showInViews 1 as
    // 0.
    EXPECT_EQ(CameraPeek<int32_t>(record, P + 28), 1) << "frustum hidden";
    EXPECT_EQ(CameraPeek<int32_t>(record, P + 32), 0) << "shown in the views";
    EXPECT_EQ(CameraPeek<int32_t>(record, P + 36), 4);
    for (uint32_t at = P + 40; at < P + 76; ++at)
        EXPECT_EQ(record[at], 0) << "reserved byte " << at - P;
    EXPECT_EQ(CameraPeek<double>(record, P + 76), 0.125);
    // The order in the record is viewAngle, filmScale, aspectFactor, panX, panY, zoomX, zoomY, so
    // zoomY lies at 84 + 8 * 6 = 132.
    const double lens[7] = {0.9, 2.0, 1.25, 0.1, -0.2, 1.5, 0.75};
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(CameraPeek<double>(record, P + 84 + 8 * k), lens[k]) << k;
    // One id slot for each of channels 7 to 13. No channel has been keyed, so every slot holds 0.
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(CameraPeek<int32_t>(record, P + 140 + 4 * k), 0) << "no keys, no id";

    ASSERT_EQ(CameraReadInto(*read_, record), kNoErr);
    ExpectCameraValues(*camera_, *read_);
    // The bank is the origin's turn about the view axis.
    EXPECT_NEAR(read_->GetTransform().originMatrix.m[1][1], std::cos(0.125), 1e-12);
    // A turn about the view axis leaves that axis alone, so its diagonal element stays 1 while the
    // Y element drops to cos 0.125, about 0.992.
    EXPECT_NEAR(read_->GetTransform().originMatrix.m[2][2], 1.0, 1e-12);

    // The same record written on a machine of the other byte order.
    CameraFlip<int32_t>(record, 0);
    CameraFlip<int32_t>(record, 4);
    // The object's part has its own swap routine. The header words before it and the camera fields
    // after it are flipped here one at a time, each by its own width.
    ByteSwapObjectRecord2(record.data() + C3dBase::kHeaderSize);
    for (uint32_t at : {0u, 28u, 32u, 36u})
        CameraFlip<int32_t>(record, P + at);
    for (uint32_t at = 4; at < 28; at += 8)
        CameraFlip<double>(record, P + at);
    // Eight doubles, the roll and the seven lens values. The reserved bytes between 40 and 76 are
    // zero and read the same in either order.
    for (uint32_t at = 76; at < 140; at += 8)
        CameraFlip<double>(record, P + at);
    for (uint32_t at = 140; at < 168; at += 4)
        CameraFlip<int32_t>(record, P + at);
    // A fresh camera is used because read_ already holds the expected values and would hide a
    // field that the swapped read failed to set.
    C3dCamera* twin = nullptr;
    ASSERT_EQ(CreateCamera(twin, nullptr), kNoErr);
    EXPECT_EQ(CameraReadInto(*twin, record), kNoErr);
    ExpectCameraValues(*camera_, *twin);
    DisposeObject(twin);

    // Cut anywhere in the camera part, the record is refused.
    const std::vector<uint8_t> full = CameraRecordOf(*camera_);
    // The cuts start 8 bytes before the camera part, so the end of the object's record is tried
    // too, and stop one byte short of the full record. Just the refusal is checked, not which
    // error comes back.
    for (uint32_t n = P - 8; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + n);
        uint32_t offset = 0;
        EXPECT_NE(read_->ReadRecord(cut.data(), n, offset), kNoErr) << n;
    }
}

// The projection is settled while the record is read, from the name, the view index and the
// attribute bits. An exact view name is enough; a "dot" name also needs kProjectionBit4 and an
// index that belongs to a view.
TEST_F(CameraObjectTest, CamerasOfTheOrthographicViewsLoadAsOrthographic)
{
    struct SOrthoCase {
        const char* name;
        uint32_t attributes;
        int32_t viewIndex;
        bool orthographic;
    };
    const SOrthoCase cases[] = {
        {"front", C3dCamera::kPerspective, 0, true},
        {"bottom", C3dCamera::kPerspective | C3dCamera::kProjectionBit3, 0, true},
        {"dot 3", C3dCamera::kPerspective | C3dCamera::kProjectionBit4, 3, true},
        {"dot 3", C3dCamera::kPerspective, 3, false},        // not a view dot
        {"dot 3", C3dCamera::kProjectionBit4 | 0x4000, 7, false},  // no such view
        {"fronts", C3dCamera::kPerspective, 0, false},
    };
    for (const SOrthoCase& c : cases) {
        camera_->SetName(c.name);
        // The same camera serves every row, so all attribute bits are cleared before the row's own
        // are set; otherwise bits from one row would carry into the next.
        C3dObject::SetAttributeFlag(0xFFFFFFFF, camera_, false);
        C3dObject::SetAttributeFlag(c.attributes, camera_, true);
        camera_->viewIndex = c.viewIndex;
        // Starting from 1.0 means that 5200000 can come only from the load. The rows expecting 1.0
        // follow orthographic ones, so each read must also replace what the last one left in
        // read_.
        camera_->filmScale = 1.0;
        ASSERT_EQ(CameraReadInto(*read_, CameraRecordOf(*camera_)), kNoErr) << c.name;
        EXPECT_EQ(read_->filmScale, c.orthographic ? 5200000.0 : 1.0) << c.name;
        EXPECT_EQ(C3dObject::TestAttributeFlag(read_, C3dCamera::kOrthographic), c.orthographic) << c.name;
        if (c.orthographic) {
            EXPECT_FALSE(C3dObject::TestAttributeFlag(read_, C3dCamera::kPerspective | C3dCamera::kProjectionBit3));
        }
        EXPECT_TRUE(C3dObject::TestAttributeFlag(read_, 0x400000)) << "every read camera is a standard one";
    }
}

// Each keyed channel gets a store entry of its own, and the camera's record holds that entry's id.
// Loading follows the ids back to the keys.
TEST_F(CameraObjectTest, KeyedChannelsTravelAsEntriesAndAMissingBankIsPassedOver)
{
    CFakeStore store;
    camera_->SetResourceId(5);
    CameraKey(*camera_, 7, 0.0, C3dVector(0.1, 0.2, 0.0));
    CameraKey(*camera_, 7, 2.0, C3dVector(0.3, -0.4, 0.0));
    CameraKey(*camera_, 8, 1.0, 0.5);
    CameraKey(*camera_, 9, 1.0, 0.7);
    CameraKey(*camera_, 13, 3.0, 2.0);
    ASSERT_EQ(camera_->AddResEntries(store), kNoErr);
    for (uint32_t channel : {7u, 8u, 9u, 13u}) {
        const int32_t id = camera_->CameraChannelResourceId(channel);
        ASSERT_NE(id, 0) << channel;
        EXPECT_EQ(store.entries.count({C3dCamera::CameraChannelResourceType(channel), id}), 1u) << channel;
        const std::vector<uint8_t>& record = store.entries.at({"C3dBaseCamera", 5});
        // The slot follows from the channel number: channel 7 uses offset 140 of the camera part
        // and channel 13 uses 140 + 4 * 6 = 164.
        EXPECT_EQ(CameraPeek<int32_t>(record, kCameraPartAt + 140 + 4 * (channel - 7)), id) << channel;
    }
    // Channel 10 was never keyed. Its id stays 0, and the load below must not create a timeline
    // for it.
    EXPECT_EQ(camera_->CameraChannelResourceId(10), 0);

    ASSERT_EQ(read_->Load(store, 5), kNoErr);
    EXPECT_EQ(CameraKeys<C3dVector>(*read_, 7), CameraKeys<C3dVector>(*camera_, 7));
    for (uint32_t channel : {8u, 9u, 13u})
        EXPECT_EQ(CameraKeys<double>(*read_, channel), CameraKeys<double>(*camera_, channel)) << channel;
    EXPECT_EQ(read_->Timelines().Timeline(10), nullptr);

    // The bank's keys gone: the camera loads without them. The field of view's gone: it fails.
    store.entries.erase({"Cam_eBank", camera_->CameraChannelResourceId(8)});
    // Each load gets a new camera, so keys from an earlier load cannot stand in for keys that did
    // not arrive.
    C3dCamera* noBank = nullptr;
    ASSERT_EQ(CreateCamera(noBank, nullptr), kNoErr);
    EXPECT_EQ(noBank->Load(store, 5), kNoErr);
    EXPECT_TRUE(CameraKeys<double>(*noBank, 8).empty());
    // Channel 9 comes after the bank, so its keys show that the missing entry is stepped over and
    // does not end the channel loading early.
    EXPECT_EQ(CameraKeys<double>(*noBank, 9), CameraKeys<double>(*camera_, 9));
    DisposeObject(noBank);
    store.entries.erase({"Cam_eFOV", camera_->CameraChannelResourceId(9)});
    C3dCamera* noFov = nullptr;
    ASSERT_EQ(CreateCamera(noFov, nullptr), kNoErr);
    EXPECT_EQ(noFov->Load(store, 5), kErrNotFound);
    DisposeObject(noFov);

    // A damaged key record stops the load with the reader's answer.
    store.entries.at({"Cam_eZoomY", camera_->CameraChannelResourceId(13)}).resize(3);
    C3dCamera* damaged = nullptr;
    ASSERT_EQ(CreateCamera(damaged, nullptr), kNoErr);
    EXPECT_NE(damaged->Load(store, 5), kNoErr);
    DisposeObject(damaged);
}

// The camera is stored, removed, stripped of its timelines and stored again under the same id, to
// show that nothing from the first round survives into the second.
TEST_F(CameraObjectTest, ACameraWithoutKeysStoresSevenZeroIdsAndRemovesWhatItWrote)
{
    CFakeStore store;
    camera_->SetResourceId(6);
    CameraKey(*camera_, 11, 1.0, 0.5);
    ASSERT_EQ(camera_->AddResEntries(store), kNoErr);
    ASSERT_NE(camera_->CameraChannelResourceId(11), 0);
    // Removal has to take the channel's key entry along with the camera's record, or the store
    // would keep keys that no record refers to.
    ASSERT_EQ(camera_->RemoveResEntries(store, 6), kNoErr);
    EXPECT_TRUE(store.entries.empty());

    // Channel 11 was given an id by the first store. With its timeline gone, the next record must
    // carry 0 there, as the old id names an entry that has been removed.
    ASSERT_EQ(camera_->DeleteAllTimelines(false), kNoErr);
    ASSERT_EQ(camera_->AddResEntries(store), kNoErr);
    const std::vector<uint8_t>& record = store.entries.at({"C3dBaseCamera", 6});
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(CameraPeek<int32_t>(record, kCameraPartAt + 140 + 4 * k), 0) << k;
    for (const auto& [key, bytes] : store.entries)
        EXPECT_EQ(key.first, "C3dBaseCamera");
    ASSERT_EQ(read_->Load(store, 6), kNoErr);
    EXPECT_EQ(read_->Timelines().Count(), 0u);
}

// Channels 3, 4 and 5 still count among the 14, so a loop over the channels meets them. Creating
// one answers kNoErr without making a timeline, so a caller must look at Timeline() and not at the
// result alone.
TEST_F(CameraObjectTest, TheObjectsTurnScaleAndShearChannelsDoNotExistForACamera)
{
    C3dObject::sCopyParameterName = [](uint32_t list, uint32_t entry, char* text, uint32_t size) -> int32_t {
        return std::snprintf(text, size, "%u/%u", list, entry) < int(size) ? kNoErr : kErrOutOfMemory;
    };
    EXPECT_EQ(camera_->ChannelCount(), 14u);
    char name[32] = {};
    for (uint32_t channel : {3u, 4u, 5u}) {
        EXPECT_EQ(camera_->CreateChannelTimeline(channel), kNoErr) << channel;
        EXPECT_EQ(camera_->Timelines().Timeline(int32_t(channel)), nullptr) << channel;
        EXPECT_EQ(camera_->GetChannelName(channel, name, sizeof name), kErrNotFound) << channel;
    }
    ASSERT_EQ(camera_->GetChannelName(9, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "5/2");
    // With no hook installed the name comes from the camera itself.
    C3dObject::sCopyParameterName = nullptr;
    ASSERT_EQ(camera_->GetChannelName(12, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Cam_eZoomX");
}

// Pending bits choose which channels are keyed from the current field values. A bit is cleared
// once its key is recorded.
TEST_F(CameraObjectTest, PendingCameraChannelsAreKeyedAndTheTurnIsReadBackFromTheTransform)
{
    camera_->SetPendingKeyFlags(C3dCamera::kPendingBank | C3dCamera::kPendingZoomY);
    camera_->roll = 0.3;
    camera_->zoomY = 2.0;
    const double t = 2.0;
    uint8_t changed = 0;
    // The final 1 forces recording. Without it, keys are recorded in animation mode only, and this
    // fixture sets up no document to provide that.
    ASSERT_EQ(camera_->AutoRecordKeys(&t, &changed, 0, 1), kNoErr);
    EXPECT_EQ(camera_->PendingKeyFlags(), 0u);
    EXPECT_EQ(CameraKeys<double>(*camera_, 8), (std::vector<std::pair<double, double>>{{2.0, 0.3}}));
    EXPECT_EQ(CameraKeys<double>(*camera_, 13), (std::vector<std::pair<double, double>>{{2.0, 2.0}}));
    EXPECT_EQ(camera_->Timelines().Timeline(9), nullptr) << "no key without its bit";

    // The transform was turned behind the angles' back: they are read from it, then keyed.
    C34Matrix& m = camera_->GetTransform().mainMatrix;
    // A second camera builds a valid rotation from known angles, leaving the fields of camera_ at
    // their old values.
    C3dCamera probe;
    probe.pitch = 0.2;
    probe.yaw = -0.6;
    probe.UpdateOrientation();
    // Only the three rotation rows are copied, so the position in row 3 stays as it was.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = probe.GetTransform().mainMatrix.m[r][c];
    // This bit asks for the angles to be read out of the main matrix before the key is made.
    // Keying the stale fields would record the orientation from before the turn.
    camera_->SetPendingKeyFlags(C3dCamera::kPendingTransformTurn);
    ASSERT_EQ(camera_->AutoRecordKeys(&t, &changed, 0, 1), kNoErr);
    EXPECT_NEAR(camera_->pitch, 0.2, 1e-12);
    EXPECT_NEAR(camera_->yaw, -0.6, 1e-12);
    const auto keys = CameraKeys<C3dVector>(*camera_, 7);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NEAR(keys[0].second.y, -0.6, 1e-12);
    EXPECT_EQ(camera_->PendingKeyFlags(), 0u);
}

// The film height is filmScale * 0.00001 and the width is that times the picture's aspect and
// zoomX. The lens uses 0.8 of the view angle, capped at 3.12413936107: 3.9 gives 3.12 and passes,
// while 4.0 would give 3.2 and is capped. Past pi the tangent of the half angle turns negative,
// and the focal distance with it. A height of 0 counts as a square picture.
TEST_F(CameraObjectTest, TheLensGivesTheFilmAndFocalDistance)
{
    struct SLensCase {
        int32_t width, height;
        double viewAngle, zoomX, filmScale;
        float filmWidth, filmHeight;
        double effectiveAngle;
    };
    const SLensCase cases[] = {
        {640, 480, C3dCamera::kDefaultViewAngle, 1.0, 1.0, float(640.0 / 480.0 * 0.00001), 0.00001f,
         C3dCamera::kDefaultViewAngle * 0.8},
        {640, 480, 4.0, 1.0, 1.0, float(640.0 / 480.0 * 0.00001), 0.00001f, 3.12413936107},
        {640, 480, 3.9, 1.0, 1.0, float(640.0 / 480.0 * 0.00001), 0.00001f, 3.12},
        // The zoom widens the film; the focal distance comes from the width before it.
        {200, 100, C3dCamera::kDefaultViewAngle, 2.0, 3.0, float(2.0 * 2.0 * 0.00003), 0.00003f,
         C3dCamera::kDefaultViewAngle * 0.8},
        {200, 0, C3dCamera::kDefaultViewAngle, 1.0, 1.0, 0.00001f, 0.00001f, C3dCamera::kDefaultViewAngle * 0.8},
    };
    for (const SLensCase& c : cases) {
        camera_->viewAngle = c.viewAngle;
        camera_->zoomX = c.zoomX;
        camera_->filmScale = c.filmScale;
        camera_->panX = 0.5;
        C3dCamera::SViewParameters v;
        camera_->GetViewParameters(v, c.width, c.height);
        EXPECT_FLOAT_EQ(v.filmWidth, c.filmWidth) << c.viewAngle;
        EXPECT_FLOAT_EQ(v.filmHeight, c.filmHeight) << c.viewAngle;
        // Dividing the zoom out again recovers the width that the focal distance is based on. In
        // the 200 by 100 row the film is 0.00012 wide but the distance follows from 0.00006.
        const double unzoomed = double(v.filmWidth) / c.zoomX;
        EXPECT_NEAR(v.focalDistance, unzoomed / 2.0 / std::tan(c.effectiveAngle / 2.0), 1e-12) << c.viewAngle;
        // The pan is a fraction of the film width after zooming.
        EXPECT_FLOAT_EQ(v.panX, 0.5f * v.filmWidth);
    }
}

// Setting a target aims the camera at once. Later moves of the target are followed here by an
// explicit AimAtTarget.
TEST_F(CameraObjectTest, TrackingATargetKeepsThePlaceAndAimsTheViewAxis)
{
    CTestObject target;
    ASSERT_EQ(target.PlaceAtWorldPosition(C3dVector(4.0, 1.0, -2.0), false, false), kNoErr);
    // The camera starts with a turn of its own, so aiming has to replace an orientation, not just
    // fill in an untouched one.
    camera_->yaw = 0.3;
    camera_->UpdateOrientation();
    ASSERT_EQ(camera_->PlaceAtWorldPosition(C3dVector(-1.0, 3.0, 6.0), false, false), kNoErr);
    C3dVector eye;
    camera_->GetWorldPosition(eye);
    ASSERT_EQ(camera_->SetTrackTarget(&target), kNoErr);
    C3dVector now;
    camera_->GetWorldPosition(now);
    EXPECT_NEAR(now.x, eye.x, 1e-9);
    EXPECT_NEAR(now.y, eye.y, 1e-9);
    EXPECT_NEAR(now.z, eye.z, 1e-9);
    C3dVector d = C3dVector(4.0, 1.0, -2.0) - eye;
    d.Normalize();
    // Row 2 of the world matrix is the view axis, so it must equal the unit vector from the eye to
    // the target.
    const C34Matrix& w = camera_->GetWorldMatrix();
    EXPECT_NEAR(w.m[2][0], d.x, 1e-9);
    EXPECT_NEAR(w.m[2][1], d.y, 1e-9);
    EXPECT_NEAR(w.m[2][2], d.z, 1e-9);
    EXPECT_EQ(camera_->TrackTarget(), &target);

    // The target moves; aiming again turns the transform and the angles follow it, so that
    // the orientation rebuilt from them is the aimed one.
    ASSERT_EQ(target.PlaceAtWorldPosition(C3dVector(-5.0, 0.0, 1.0), false, false), kNoErr);
    ASSERT_EQ(camera_->AimAtTarget(), kNoErr);
    camera_->GetWorldPosition(eye);
    d = C3dVector(-5.0, 0.0, 1.0) - eye;
    d.Normalize();
    const C34Matrix& aimed = camera_->GetWorldMatrix();
    EXPECT_NEAR(aimed.m[2][0], d.x, 1e-9);
    EXPECT_NEAR(aimed.m[2][1], d.y, 1e-9);
    EXPECT_NEAR(aimed.m[2][2], d.z, 1e-9);
    // The view axis is (sin yaw * cos pitch, -sin pitch, cos yaw * cos pitch), which these two
    // lines invert. From (-1, 3, 6) to (-5, 0, 1) the offset is (-4, -3, -5), giving a yaw of
    // about -2.467 and a pitch of about 0.438; a positive pitch looks down.
    EXPECT_NEAR(camera_->yaw, std::atan2(d.x, d.z), 1e-9);
    EXPECT_NEAR(camera_->pitch, std::asin(-d.y), 1e-9);
    // The target is local to this test while the camera lives until TearDown, so the link is
    // dropped first.
    ASSERT_EQ(camera_->SetTrackTarget(nullptr), kNoErr);
}

// The angles read back from the orientation they built; wrapping keeps the view and brings the
// angles into one turn; aiming at a point from where the camera stands makes it the target and
// the world axes the rows of the world matrix.
TEST_F(CameraObjectTest, TheAnglesReadBackWrapIntoOneTurnAndAimingKeepsThePosition)
{
    const double turn = 2.0 * 3.14159265358979323846;
    for (const auto& [pitch, yaw] : {std::pair{0.0, 0.0}, {0.4, -1.2}, {-0.9, 2.8}, {1.1, 0.5}}) {
        camera_->pitch = pitch;
        camera_->yaw = yaw;
        camera_->UpdateOrientation();
        // The 9.0 values would show if an output were left unwritten.
        C3dVector a(9.0, 9.0, 9.0);
        camera_->CurrentAngles(a);
        EXPECT_NEAR(a.x, pitch, 1e-9) << pitch << " " << yaw;
        EXPECT_NEAR(a.y, yaw, 1e-9) << pitch << " " << yaw;
        EXPECT_EQ(a.z, 0.0);
    }

    camera_->pitch = 0.3 + 2.0 * turn;
    camera_->yaw = -0.7 - turn;
    camera_->UpdateOrientation();
    // This has to be a copy. GetWorldMatrix returns a reference, and the wrap may rebuild the
    // matrix behind it, which would leave the comparison below checking a matrix against itself.
    const C34Matrix before = camera_->GetWorldMatrix();
    camera_->WrapAngles();
    EXPECT_NEAR(camera_->pitch, 0.3, 1e-9);
    EXPECT_NEAR(camera_->yaw, -0.7, 1e-9);
    const C34Matrix& after = camera_->GetWorldMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(after.m[r][c], before.m[r][c], 1e-9) << r << c;

    ASSERT_EQ(camera_->PlaceAtWorldPosition(C3dVector(1.0, 2.0, 3.0), false, false), kNoErr);
    const C3dVector point(4.0, -2.0, 7.0);
    // The point is kept in interestPoint and the camera turns toward it from where it stands.
    ASSERT_EQ(camera_->SetTargetAndAim(point), kNoErr);
    EXPECT_EQ(camera_->interestPoint.x, point.x);
    EXPECT_EQ(camera_->interestPoint.z, point.z);
    C3dVector eye;
    camera_->GetWorldPosition(eye);
    EXPECT_NEAR(eye.x, 1.0, 1e-9);
    EXPECT_NEAR(eye.y, 2.0, 1e-9);
    EXPECT_NEAR(eye.z, 3.0, 1e-9);
    C3dVector d = point - eye;
    d.Normalize();
    const C3dVector z = C3dObject::WorldZAxis(camera_);
    EXPECT_NEAR(z.x, d.x, 1e-9);
    EXPECT_NEAR(z.y, d.y, 1e-9);
    EXPECT_NEAR(z.z, d.z, 1e-9);
    const C34Matrix& w = camera_->GetWorldMatrix();
    const C3dVector x = C3dObject::WorldXAxis(camera_), y = C3dObject::WorldYAxis(camera_);
    EXPECT_EQ(x.x, w.m[0][0]);
    EXPECT_EQ(x.z, w.m[0][2]);
    EXPECT_EQ(y.y, w.m[1][1]);
    // A dot product of 0 between the X and view axes shows that aiming produced a rotation without
    // skew.
    EXPECT_NEAR(x.x * z.x + x.y * z.y + x.z * z.z, 0.0, 1e-9) << "the axes stay square";
}

class CameraDocumentTest : public SceneDocumentTest {};

// Being current is a property of the document, so the flag is worked out when the record is
// written and the live object's flags stay untouched.
TEST_F(CameraDocumentTest, TheDirectorIsNeverSeenAndTheCurrentCameraIsMarkedInItsRecord)
{
    C3dCamera* director = nullptr;
    C3dCamera* other = nullptr;
    ASSERT_EQ(CreateNamedCamera(director, "director", doc_->Database()), kNoErr);
    ASSERT_EQ(CreateNamedCamera(other, "Cam 1", doc_->Database()), kNoErr);
    doc_->SetStandardCamera(7, director);
    EXPECT_FALSE(director->IsVisible());
    EXPECT_TRUE(other->IsVisible());

    doc_->SetCurrentCamera(other);
    const std::vector<uint8_t> record = CameraRecordOf(*other);
    // The flags are the second 32-bit word of the object's record, directly after the base header.
    const uint32_t flagsAt = C3dBase::kHeaderSize + 4;
    EXPECT_TRUE(CameraPeek<uint32_t>(record, flagsAt) & C3dCamera::kCurrentInRecord);
    EXPECT_FALSE(other->Flags() & C3dCamera::kCurrentInRecord) << "only the record carries it";
    EXPECT_FALSE(CameraPeek<uint32_t>(CameraRecordOf(*director), flagsAt) & C3dCamera::kCurrentInRecord);
}

// One evaluation call with channel -1 drives the angles, bank and view angle together, and the
// world matrix must already reflect them.
TEST_F(CameraDocumentTest, EvaluationDrivesTheAnglesBankAndLensWhileTheClockEvaluates)
{
    C3dCamera* camera = nullptr;
    ASSERT_EQ(CreateNamedCamera(camera, "Cam 1", doc_->Database()), kNoErr);
    doc_->SetAutoKey(true);
    CameraKey(*camera, 7, 0.0, C3dVector(0.0, 0.0, 0.0));
    CameraKey(*camera, 7, 1.0, C3dVector(0.0, 0.5, 0.0));
    CameraKey(*camera, 8, 0.0, 0.0);
    CameraKey(*camera, 8, 1.0, 0.4);
    CameraKey(*camera, 9, 0.0, 1.0);
    CameraKey(*camera, 9, 1.0, 0.5);
    // Time 1 falls on the last keys, so the expected values are the keyed ones and do not depend
    // on the interpolation.
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(camera->EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_DOUBLE_EQ(camera->yaw, 0.5);
    EXPECT_DOUBLE_EQ(camera->roll, 0.4);
    EXPECT_DOUBLE_EQ(camera->viewAngle, 0.5);
    const C34Matrix& w = camera->GetWorldMatrix();
    // The yaw turns the view axis about world y; the bank rolls the camera about that axis.
    EXPECT_NEAR(w.m[2][0], std::sin(0.5), 1e-12);
    EXPECT_NEAR(w.m[2][2], std::cos(0.5), 1e-12);
    // The yaw turns about Y and leaves this element at 1; the bank alone lowers it, to cos 0.4,
    // about 0.921.
    EXPECT_NEAR(w.m[1][1], std::cos(0.4), 1e-12);
    EXPECT_TRUE(camera->Flags() & C3dCamera::kTransformChanged);

    // With the clock's evaluation switch off nothing moves.
    doc_->Clock().SetAnimationMode(false);
    // The keys at time 0 hold different values, so an evaluation that did run would show. The call
    // still answers kNoErr.
    const double t0 = 0.0;
    ASSERT_EQ(camera->EvaluateAtTime(&t0, &changed, -1), kNoErr);
    EXPECT_DOUBLE_EQ(camera->yaw, 0.5);
    EXPECT_DOUBLE_EQ(camera->roll, 0.4);
    doc_->Clock().SetAnimationMode(true);
    // The same call moves the camera once the switch is back on, so the switch alone held it
    // still.
    ASSERT_EQ(camera->EvaluateAtTime(&t0, &changed, -1), kNoErr);
    EXPECT_DOUBLE_EQ(camera->yaw, 0.0);
    EXPECT_NEAR(camera->GetWorldMatrix().m[1][1], 1.0, 1e-12) << "no bank at 0";
}

} // namespace

// The angles read back from the main matrix are those UpdateOrientation built it from, on every
// side of the turn; the third value is 0.
TEST_F(CameraObjectTest, CurrentAnglesReadBackThePitchAndYawOfTheOrientation)
{
    // The pitch of 2.5 lies past a quarter turn. An arcsine of the view axis would return about
    // 0.64 for it, so the angles must be told apart by other matrix elements as well.
    const struct {
        double pitch, yaw;
    } cases[] = {{0.0, 0.0}, {0.3, 0.5}, {-1.2, 2.9}, {1.5, -2.0}, {-0.4, -3.1}, {2.5, 1.0}};
    for (const auto& c : cases) {
        camera_->pitch = c.pitch;
        camera_->yaw = c.yaw;
        camera_->UpdateOrientation();
        // Overwriting the fields proves that the result comes from the matrix and not from the
        // stored angles.
        camera_->pitch = camera_->yaw = 9.0;
        C3dVector a(7.0, 7.0, 7.0);
        camera_->CurrentAngles(a);
        EXPECT_NEAR(a.x, c.pitch, 1e-9) << c.pitch << "," << c.yaw;
        EXPECT_NEAR(a.y, c.yaw, 1e-9) << c.pitch << "," << c.yaw;
        EXPECT_EQ(a.z, 0.0);
    }
}

// The link to the figure-posing program: its text type, its shared segments and locks, and its
// message loop, with the other program stood in for by a second set of segments of the same
// names in this process.

#include "quarn/files/PosewrightBridge.h"

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "quarn/files/BridgeRecords.h"
#include "quarn/material/Material.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Every test run keeps its segments apart from other runs on the machine.
class BridgeNamespace : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        const std::string prefix = "quarntest" + std::to_string(getpid()) + "-" + std::to_string(sRun++) + "-";
        setenv("QUARN_SHARED_NAMESPACE", prefix.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QUARN_SHARED_NAMESPACE");
        ScratchApplTest::TearDown();
    }
    static int sRun;
};
int BridgeNamespace::sRun = 0;

std::vector<uint8_t> WireOf(const BridgeString& s)
{
    std::vector<uint8_t> bytes(64, 0xEE);
    CBridgeCursor cursor(bytes.data(), uint32_t(bytes.size()));
    bytes.resize(s.Write(cursor));
    return bytes;
}

int32_t Word(const uint8_t* map, uint32_t at)
{
    int32_t v;
    std::memcpy(&v, map + at, 4);
    return v;
}
void SetWord(uint8_t* map, uint32_t at, int32_t v)
{
    std::memcpy(map + at, &v, 4);
}

// The other program: its own segment objects on the bridge's keys, taking every message the
// bridge posts (and remembering them).
class CPeerStandIn {
public:
    CPeerStandIn() : staticMap_(PosewrightBridge::kStaticKey), takerMap_(PosewrightBridge::kStaticKey) {}
    ~CPeerStandIn() { Stop(); }
    // The poster and the taking thread each have segment objects of their own: one object is
    // locked from one thread only.
    bool Attach() { return staticMap_.Attach(1) && takerMap_.Attach(1); }
    void StartTaking()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                if (takerMap_.Lock(5)) {
                    uint8_t* map = takerMap_.Data();
                    if (Word(map, 12) == 0) {
                        taken_.push_back(Word(map, 16));
                        SetWord(map, 12, 1);
                    }
                    takerMap_.Unlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void Stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // A message of the other program into its mailbox.
    void Post(int32_t message, int32_t value)
    {
        ASSERT_TRUE(staticMap_.Lock(5));
        uint8_t* map = staticMap_.Data();
        SetWord(map, 4, message);
        SetWord(map, 8, value);
        SetWord(map, 0, 0);
        staticMap_.Unlock();
    }
    uint8_t* Map() { return staticMap_.Data(); }
    std::vector<int32_t> Taken()
    {
        Stop();
        return taken_;
    }

private:
    BridgeSharedMemory staticMap_;
    BridgeSharedMemory takerMap_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::vector<int32_t> taken_;
};

class CRecordingHost : public CPosewrightHost {
public:
    bool PeerRunning() override { return true; }
    double AnimationTime() override { return 2.5; }
    void NotifyError(const char* text) override { errors.push_back(text); }
    bool SendObject(C3dObject* object) override
    {
        sent.push_back(object);
        return true;
    }
    std::vector<std::string> errors;
    std::vector<C3dObject*> sent;
};

} // namespace

// The text type shares bodies until one side changes, writes its wire form, and gives the
// answers of its table for empty strings and positions out of range.
TEST(BridgeStringTest, SharesBodiesWritesItsWireFormAndHandlesTheEdges)
{
    EXPECT_EQ(WireOf(BridgeString("")), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(WireOf(BridgeString("abc")), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(WireOf(BridgeString(nullptr)), (std::vector<uint8_t>{0, 0, 0, 0}));

    BridgeString a("hello");
    BridgeString b = a;
    EXPECT_TRUE(a.SharesBodyWith(b));
    b.Append('!');
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(b.Text(), "hello!");
    EXPECT_TRUE(a.Mid(0, 99).SharesBodyWith(a)) << "the whole text is the same body";
    EXPECT_STREQ(a.Mid(-3, 2).Text(), "he");
    EXPECT_STREQ(a.Right(3).Text(), "llo");
    EXPECT_STREQ(a.Left(-1).Text(), "");
    EXPECT_EQ(a.Insert(99, " you"), 9);
    EXPECT_STREQ(a.Text(), "hello you");
    EXPECT_EQ(a.ReplaceAll("l", "L"), 2);
    EXPECT_EQ(a.ReplaceAll("x", "x"), 0);
    EXPECT_STREQ(a.Text(), "heLLo you");
    EXPECT_EQ(a.Find("o y"), 4);
    EXPECT_EQ(a.FindLastChar('o'), 7);
    EXPECT_EQ(BridgeString("").FindChar('a'), -1);
    BridgeString padded(" \t pad \n");
    padded.TrimLeft();
    padded.TrimRight();
    EXPECT_STREQ(padded.Text(), "pad");

    // Comparisons: two empty sides are equal, one empty side gives 1 either way; bytes above
    // 0x7F compare unsigned.
    EXPECT_EQ(BridgeString("").Compare(nullptr), 0);
    EXPECT_EQ(BridgeString("").Compare("a"), 1);
    EXPECT_EQ(BridgeString("a").Compare(""), 1);
    EXPECT_EQ(BridgeString("a").Compare("b"), -1);
    EXPECT_EQ(BridgeString("\xE9").Compare("a"), 1);

    // A wire length past the view is refused without reading or allocating.
    uint8_t wire[8] = {0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y', 0, 0};
    CBridgeCursor cursor(wire, sizeof wire);
    BridgeString read("old");
    read.Read(cursor);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_TRUE(cursor.Overrun());
    uint8_t good[6] = {2, 0, 0, 0, 'o', 'k'};
    CBridgeCursor goodCursor(good, sizeof good);
    EXPECT_EQ(read.Read(goodCursor), 6u);
    EXPECT_STREQ(read.Text(), "ok");
}

// Segment names come from the key in hexadecimal; sizes, keys and attachments fail with their
// codes; the lock is re-entrant within one object and keeps a second one out.
// The link's timer ticks its listener until it is stopped, starts once however often it is
// asked, and a stopped or deleted timer reaches its listener no more.
TEST(BridgeTimerTest, TicksUntilStoppedAndNeverAfter)
{
    struct Counter : TimerListener {
        std::atomic<int> ticks{0};
        void OnTimer() override { ++ticks; }
    } counter;
    auto waitForTicks = [&](int n) {
        for (int i = 0; i < 400 && counter.ticks < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return counter.ticks >= n;
    };
    {
        BridgeTimer timer(&counter);
        EXPECT_FALSE(timer.Running());
        timer.Stop();  // not running: nothing
        timer.Start();
        timer.Start();  // running already: still one timer
        EXPECT_TRUE(timer.Running());
        EXPECT_TRUE(waitForTicks(3));
        timer.Stop();
        EXPECT_FALSE(timer.Running());
        const int stopped = counter.ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(counter.ticks, stopped) << "no tick after Stop";
        timer.Start();
        EXPECT_TRUE(waitForTicks(stopped + 2)) << "started again";
    }  // deleted while running: stopped first
    const int deleted = counter.ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(counter.ticks, deleted);

    // A timer without a listener ticks nothing and stops as any other.
    BridgeTimer idle(nullptr);
    idle.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    idle.Stop();
    EXPECT_FALSE(idle.Running());
}

TEST_F(BridgeNamespace, SegmentsAreNamedByTheirKeyAndCountTheirAttachments)
{
    BridgeSharedMemory ab("AB");
    EXPECT_STREQ(ab.NativeName().Text(), "tvsharedmemory-4142");
    EXPECT_STREQ(ab.LockName().Text(), "tvsharedmemory-4142-lock");
    EXPECT_STREQ(ab.CountName().Text(), "tvsharedmemory-4142-ref");
    EXPECT_STREQ(BridgeSharedMemory("\xE9").NativeName().Text(), "tvsharedmemory-e9");

    EXPECT_FALSE(ab.Create(0));
    EXPECT_STREQ(ab.ErrorText().Text(), "The requested size was invalid.");
    BridgeSharedMemory empty("");
    EXPECT_FALSE(empty.Create(16));
    EXPECT_STREQ(empty.ErrorText().Text(), "An issue occurred with the unique identifier key.");
    EXPECT_FALSE(ab.Detach());
    EXPECT_EQ(ab.Error(), BridgeSharedMemory::kDoesNotExist);

    ASSERT_TRUE(ab.Create(64));
    EXPECT_TRUE(ab.Exists());
    ASSERT_TRUE(ab.Attach(1));
    EXPECT_EQ(ab.Size(), 64);
    {
        BridgeSharedMemory other("AB");
        ASSERT_TRUE(other.Attach(1));
        EXPECT_EQ(ab.AttachCount(), 2);
        ab.Data()[5] = 0x5A;
        EXPECT_EQ(other.Data()[5], 0x5A) << "both views show the same bytes";

        // Locked twice, released twice: the other object gets the lock only then.
        ASSERT_TRUE(ab.Lock(1));
        ASSERT_TRUE(ab.Lock(1));
        EXPECT_FALSE(other.Lock(1));
        ab.Unlock();
        EXPECT_FALSE(other.Lock(1));
        ab.Unlock();
        EXPECT_TRUE(other.Lock(1));
        other.Unlock();

        EXPECT_TRUE(other.Detach());
        EXPECT_EQ(ab.AttachCount(), 1);
        EXPECT_TRUE(other.Detach() == false) << "a second detach has nothing to let go";
    }
    EXPECT_EQ(ab.AttachCount(), 1) << "the count never goes below what is attached";

    // Free in mode 2 waits while another process is attached.
    BridgeSharedMemory peer("AB");
    ASSERT_TRUE(peer.Attach(1));
    ASSERT_TRUE(ab.Detach());
    std::atomic<bool> detached{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        detached = true;
        (void)peer.Detach();
    });
    EXPECT_TRUE(ab.Free(2));
    EXPECT_TRUE(detached) << "Free returned before the other attachment went";
    later.join();
    (void)peer.Free(1);
    EXPECT_FALSE(ab.Exists()) << "the name goes with its last handle";
}

// Opening the link clears both mailboxes and says hello; the other program's messages are taken
// once per tick and handled on the user-interface thread; a scene path asked for while the link
// is closed goes out at the other program's next "ready".
TEST_F(BridgeNamespace, TheLinkPostsAndPollsTheMailboxes)
{
    CRecordingHost host;
    auto bridge = std::make_unique<PosewrightBridge>();
    bridge->SetHost(&host);
    bridge->LoadSceneInPeer("/scenes/pose.tvn");
    EXPECT_FALSE(bridge->DynamicMap().Exists()) << "nothing is sent while the link is closed";

    // The other program is up and takes what is posted.
    BridgeSharedMemory created(PosewrightBridge::kStaticKey);
    ASSERT_TRUE(created.Create(PosewrightBridge::kStaticMapSize));
    CPeerStandIn peer;
    ASSERT_TRUE(peer.Attach());
    peer.StartTaking();
    ASSERT_EQ(bridge->OpenLink(0, false), 1);
    EXPECT_TRUE(bridge->LinkOpen());
    EXPECT_TRUE(bridge->TimerRunning());
    bridge->StopTimer();  // the test ticks by hand
    EXPECT_EQ(Word(peer.Map(), 16), PosewrightBridge::eQuarnBridge);

    // "Ready to send 3": taken on the tick, handled on the interface thread.
    peer.Post(PosewrightBridge::eReadyToSend, 3);
    bridge->OnTimer();
    EXPECT_EQ(Word(peer.Map(), 0), 1) << "the message is taken";
    EXPECT_EQ(bridge->ObjectsToReceive(), 0) << "handled only on the interface thread";
    bridge->HandlePendingMessages();
    EXPECT_EQ(bridge->ObjectsToReceive(), 3);
    EXPECT_DOUBLE_EQ(bridge->AnimationStart(), 2.5);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    EXPECT_EQ(bridge->ObjectsToReceive(), 3) << "no new message: nothing happens";

    // "Ready": the pending scene path goes out in a dynamic map of n + 8 bytes.
    peer.Post(PosewrightBridge::eAppReady, 0);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    {
        BridgeSharedMemory dynamicMap(PosewrightBridge::kDynamicKey);
        ASSERT_TRUE(dynamicMap.Attach(1));
        const std::string path = "/scenes/pose.tvn";
        ASSERT_EQ(dynamicMap.Size(), int32_t(path.size() + 8));
        EXPECT_EQ(Word(dynamicMap.Data(), 0), 192);
        EXPECT_EQ(Word(dynamicMap.Data(), 4), int32_t(path.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dynamicMap.Data() + 8), path.size()), path);
        (void)dynamicMap.Detach();
    }
    EXPECT_TRUE(bridge->ScenePending()) << "pending until the other program closes the map";
    peer.Post(PosewrightBridge::eCloseMap, 0);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    EXPECT_FALSE(bridge->ScenePending());

    // "Closed": the timer stops and the link is down.
    bridge->StartTimer();
    peer.Post(PosewrightBridge::eAppClosed, 0);
    for (int i = 0; i < 200 && bridge->LinkOpen(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bridge->HandlePendingMessages();
    }
    EXPECT_FALSE(bridge->LinkOpen());
    EXPECT_FALSE(bridge->TimerRunning());

    const std::vector<int32_t> taken = peer.Taken();
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken[0], PosewrightBridge::eQuarnBridge);
    EXPECT_NE(std::find(taken.begin(), taken.end(), PosewrightBridge::eLoadScene), taken.end());
    EXPECT_TRUE(host.errors.empty());
}

// ---- Records ------------------------------------------------------------------------------------


namespace {

// A little-endian byte writer for records the other program would send.
struct SBridgeBytes {
    std::vector<uint8_t> b;
    SBridgeBytes& I(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    SBridgeBytes& F(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return I(int32_t(w));
    }
    SBridgeBytes& D(double d)
    {
        uint64_t w;
        std::memcpy(&w, &d, 8);
        return I(int32_t(uint32_t(w))).I(int32_t(uint32_t(w >> 32)));
    }
    SBridgeBytes& S(const char* text)
    {
        I(int32_t(std::strlen(text)));
        b.insert(b.end(), text, text + std::strlen(text));
        return *this;
    }
};

double BridgeDoubleAt(const std::vector<uint8_t>& b, size_t at)
{
    double d;
    std::memcpy(&d, b.data() + at, 8);
    return d;
}

// A received geometry record of triangles with these material indices, over three positions.
std::vector<uint8_t> ReceivedGeometry(const std::vector<int32_t>& materials, int32_t positionIndex = 0)
{
    SBridgeBytes g;
    g.I(CBridgeData::CGeometryChunk::kKind).I(100);
    g.I(3).D(0).D(0).D(0).D(1).D(0).D(0).D(0).D(1).D(0);
    g.I(0).I(0).I(int32_t(materials.size())).I(2).S("Skin").S("Hair");
    for (int32_t m : materials) {
        g.I(m);
        for (int k = 0; k < 3; ++k)
            g.I(k == 0 ? positionIndex : k).I(0).I(0);
    }
    return g.b;
}

} // namespace

// What this program writes: the object-info, geometry, material and animation records byte by
// byte, positions scaled by 20.48 with z and v negated.
TEST_F(BridgeNamespace, WrittenRecordsHaveTheirLayout)
{
    std::vector<uint8_t> bytes(256, 0xEE);
    CBridgeCursor cursor(bytes.data(), uint32_t(bytes.size()));
    CBridgeData::CObjectInfoChunk info(BridgeString("Cube"));
    ASSERT_EQ(info.Write(cursor), 28u);
    const std::vector<uint8_t> cube = {0x62, 0x4F, 0x74, 0x63, 0x1C, 0, 0, 0, 4, 0, 0, 0, 'C', 'u', 'b', 'e',
                                       0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 28), cube);

    CBridgeData::CTriangleGroup triangle = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    CBridgeData::CGeometryChunk geometry({C3dVector(1, 2, 3), C3dVector(0, 0, 0), C3dVector(0, 0, 0)},
                                         {{0.25, 0.75}}, triangle);
    EXPECT_EQ(geometry.size, 24 + 24 * 3 + 16 + 40);
    std::vector<uint8_t> g(512, 0);
    CBridgeCursor gc(g.data(), uint32_t(g.size()));
    ASSERT_EQ(geometry.Write(gc), uint32_t(geometry.size));
    EXPECT_EQ(BridgeDoubleAt(g, 12), 20.479999542236328);
    EXPECT_EQ(BridgeDoubleAt(g, 20), 40.959999084472656);
    EXPECT_EQ(BridgeDoubleAt(g, 28), -61.439998626708984);
    const size_t uvAt = 12 + 72 + 8;
    EXPECT_EQ(BridgeDoubleAt(g, uvAt), 0.25);
    EXPECT_EQ(BridgeDoubleAt(g, uvAt + 8), -0.75);
    const size_t triangleAt = uvAt + 16 + 4;
    int32_t words[10];
    std::memcpy(words, g.data() + triangleAt, 40);
    EXPECT_EQ(std::vector<int32_t>(words, words + 10), (std::vector<int32_t>{0, 0, 0, 0, 1, 0, 0, 2, 0, 0}));

    // A material record counts names and values but not the length words or the maps.
    C3dMaterial* skin = CreateMaterial();
    ASSERT_NE(skin, nullptr);
    skin->SetName("Skin");
    skin->refract = 1.5f;
    skin->ValueChannel(kMatReflect).constantA = 0.5f;
    CBridgeData::CMapPairs maps = {{{"diffuse", ""}, {"ambient", ""}, {"opacity", ""}, {"bumpmap", "/t/b.jpg"}}};
    CBridgeData::CMaterialChunk material({skin}, {maps});
    EXPECT_EQ(material.size, 12 + 4 + 68);
    std::vector<uint8_t> m(material.WrittenSize(), 0);
    CBridgeCursor mc(m.data(), uint32_t(m.size()));
    EXPECT_EQ(material.Write(mc), material.WrittenSize());
    EXPECT_FALSE(mc.Overrun());
    float reflection;
    std::memcpy(&reflection, m.data() + 12 + 8 + 4 * 14, 4);
    EXPECT_FLOAT_EQ(reflection, 1.0f) << "(Refract + Reflect) / 2 when Refract is not 0";
    DisposeObject(skin);

    CBridgeData::CAnimationChunk animation;
    std::vector<uint8_t> a(8, 0);
    CBridgeCursor ac(a.data(), 8);
    EXPECT_EQ(animation.Write(ac), 8u);
    EXPECT_EQ(a, (std::vector<uint8_t>{0x6E, 0x41, 0x74, 0x63, 8, 0, 0, 0}));
}

// What the other program sends: triangles cut into groups at every change of material index,
// materials made from their entries, empty records and records that run past the map.
TEST_F(BridgeNamespace, ReceivedRecordsGiveGroupsAndMaterials)
{
    const struct {
        std::vector<int32_t> materials;
        std::vector<size_t> groups;
    } cases[] = {
        {{0, 0, 1, 1, 1, 0}, {2, 3, 1}},
        {{2, 2}, {0, 2}},
        {{0}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = ReceivedGeometry(c.materials);
        CBridgeCursor cursor(bytes.data(), uint32_t(bytes.size()));
        CBridgeData::CGeometryChunk geometry;
        EXPECT_EQ(geometry.Read(cursor), bytes.size());
        EXPECT_FALSE(geometry.Failed());
        std::vector<size_t> sizes;
        for (const auto& g : geometry.groups)
            sizes.push_back(g.size() / 3);
        EXPECT_EQ(sizes, c.groups);
        ASSERT_EQ(geometry.materialNames.size(), 2u);
        EXPECT_STREQ(geometry.materialNames[1].Text(), "Hair");
        EXPECT_TRUE(geometry.IndexesValid());
    }
    std::vector<uint8_t> far = ReceivedGeometry({0}, 7);
    CBridgeCursor farCursor(far.data(), uint32_t(far.size()));
    CBridgeData::CGeometryChunk farGeometry;
    farGeometry.Read(farCursor);
    EXPECT_FALSE(farGeometry.IndexesValid()) << "a position index past the table is refused";

    // Empty, and cut at every length: never read past the end.
    std::vector<uint8_t> empty = SBridgeBytes().I(CBridgeData::CGeometryChunk::kKind).I(8).b;
    CBridgeCursor emptyCursor(empty.data(), uint32_t(empty.size()));
    CBridgeData::CGeometryChunk none;
    EXPECT_EQ(none.Read(emptyCursor), 8u);
    EXPECT_TRUE(none.positions.empty());
    EXPECT_TRUE(none.groups.empty());
    const std::vector<uint8_t> whole = ReceivedGeometry({0, 1});
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        CBridgeCursor cc(cut.data(), uint32_t(cut.size()));
        CBridgeData::CGeometryChunk part;
        part.Read(cc);
        EXPECT_TRUE(part.Failed()) << n;
    }
    std::vector<uint8_t> huge = SBridgeBytes().I(CBridgeData::CGeometryChunk::kKind).I(100).I(0x7FFFFFFF).b;
    CBridgeCursor hc(huge.data(), uint32_t(huge.size()));
    CBridgeData::CGeometryChunk hugeGeometry;
    hugeGeometry.Read(hc);
    EXPECT_TRUE(hugeGeometry.Failed()) << "a count past the map allocates nothing";

    // Materials: opacity 0.5 with diffuse 0.8; an opacity of 0; refraction 0 and 4.5.
    SBridgeBytes m;
    m.I(CBridgeData::CMaterialChunk::kKind).I(100).I(0).I(2);
    for (const auto& [name, opacity, refraction] :
         {std::tuple<const char*, float, float>{"Skin", 0.5f, 0.0f}, {"Glass", 0.0f, 4.5f}}) {
        m.S(name).F(opacity).F(1).F(0.5f).F(0).F(0.8f).F(0).F(0).F(0).F(0.5f).F(1).F(1).F(1).F(1);
        m.F(0.25f).F(0.0f).F(refraction).F(0).F(2).F(3);
        for (int k = 0; k < 8; ++k)
            m.S("");
    }
    CBridgeCursor mc(m.b.data(), uint32_t(m.b.size()));
    CBridgeData::CMaterialChunk received;
    EXPECT_EQ(received.Read(mc), m.b.size());
    ASSERT_EQ(received.received.size(), 2u);
    C3dMaterial* skin = received.received[0].material;
    EXPECT_STREQ(skin->Name(), "Skin");
    EXPECT_FLOAT_EQ(skin->ValueChannel(kMatTrans).constantA, 0.5f);
    EXPECT_FLOAT_EQ(skin->ValueChannel(kMatDiffuse).constantA, 0.4f);
    EXPECT_FLOAT_EQ(skin->refract, 1.0f);
    EXPECT_FLOAT_EQ(skin->ColorChannel(kMatSpecExp).constantA.r, 0.75f);
    EXPECT_FLOAT_EQ(received.received[0].bumpRange, 2.0f);
    C3dMaterial* glass = received.received[1].material;
    EXPECT_TRUE(glass->Flags() & 0x8);
    EXPECT_FLOAT_EQ(glass->ValueChannel(kMatDiffuse).constantA, 0.0f);
    EXPECT_FLOAT_EQ(glass->refract, 3.0f);
}

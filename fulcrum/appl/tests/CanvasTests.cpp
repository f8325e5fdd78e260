#include "fulcrum/appl/Canvas.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "platform/Monitors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

const SMonitorInfo kMonitors[] = {
    {RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}},
    {RECT{1000, 0, 1600, 600}, RECT{1000, 20, 1600, 600}},
};

// A headless application with two monitors of known size.
class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        platform::SetMonitors(kMonitors, 2);
        appl = std::make_unique<CHeadlessAppl>();
        ASSERT_TRUE(appl->IsValid());
    }
    void TearDown() override
    {
        appl.reset();
        platform::SetMonitors(nullptr, 0);
        platform::ResetWindowing();
    }

    static std::unique_ptr<CCanvas> Make(bool visible = false, uint32_t color = 0xFF000000u)
    {
        const CImVector c(color);
        return std::make_unique<CCanvas>(CiRect(10, 10, 20, 30), visible, WS_POPUP, &c, 100);
    }

    // Runs the message pump until nothing is left.
    void Pump() { appl->Dispatch(); }

    static uint32_t PixelAt(const CCanvas& canvas, int32_t x, int32_t y)
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(canvas.DestWindow(), w, h);
        return p && x < w && y < h ? p[y * w + x] : 0;
    }

    std::unique_ptr<CHeadlessAppl> appl;
};

// Records the events the canvas's handlers see.
class CRecordingCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    int32_t HandleButtonDown(CPlatformData&) override { return Note("button"); }
    int32_t HandleKeyDown(CPlatformData&) override { return Note("key"); }
    int32_t HandleModality(CPlatformData& d) override
    {
        modalityWords.push_back(d.Message0());
        return Note("modality");
    }
    int32_t HandleMouseMove(CPlatformData&) override { return Note("move"); }
    bool Repaint(const CiRect* rect) override
    {
        repaints.push_back(rect ? *rect : Local());
        return CCanvas::Repaint(rect);
    }
    int32_t Note(const char* what)
    {
        seen.push_back(what);
        return 0;
    }
    std::vector<std::string> seen;
    std::vector<uintptr_t> modalityWords;
    std::vector<CiRect> repaints;
};

} // namespace

TEST_F(CanvasTest, ANewCanvasCoversTheApplicationMonitorsWorkAreaUntilPlacedAgain)
{
    auto canvas = Make();
    ASSERT_TRUE(canvas->IsValid());
    EXPECT_EQ(canvas->Destination(), CiRect(0, 0, 760, 1000));
    EXPECT_EQ(canvas->Local(), CiRect(0, 0, 760, 1000));
    EXPECT_EQ(canvas->CurrMonitorRect(), CiRect(kMonitors[0].work));
    EXPECT_EQ(CiRect(platform::GetWindowRect(canvas->DestWindow())), CiRect(0, 0, 760, 1000));
    EXPECT_FALSE(canvas->Visible());
    EXPECT_TRUE(canvas->IsOfType(1));
    EXPECT_FALSE(canvas->IsOfType(2));
    EXPECT_EQ(canvas->AddRef(), 1);
    EXPECT_EQ(canvas->Release(), 1);

    const HWND window = canvas->DestWindow();
    EXPECT_TRUE(appl->IsRCFSubscriber(reinterpret_cast<intptr_t>(canvas.get())));
    const intptr_t identity = reinterpret_cast<intptr_t>(canvas.get());
    canvas.reset();
    EXPECT_FALSE(platform::IsWindow(window));
    EXPECT_FALSE(appl->IsRCFSubscriber(identity));
}

TEST_F(CanvasTest, SetLocationFollowsItsRules)
{
    struct SCase {
        const char* what;
        CiRect rect;
        uint32_t flags;
        C2Vector anchor, scale;
        CiRect expected; // top, left, bottom, right
    };
    const CiRect ref(100, 200, 400, 800); // 600 wide, 300 high
    const SCase cases[] = {
        {"size of the reference at scale 1, centred: the reference", CiRect(), 0x0C03, {0, 0}, {1, 1}, ref},
        {"half the reference's size", CiRect(), 0x0003, {0, 0}, {0.5f, 0.5f}, CiRect(0, 0, 150, 300)},
        {"anchored at its own middle: centred", CiRect(0, 0, 100, 200), 0x0004 | 0x0010 | 0x0008 | 0x0020,
         {0.5f, 0.5f}, {1, 1}, CiRect(200, 400, 300, 600)},
        {"anchor point without the own size", CiRect(0, 0, 100, 200), 0x0004 | 0x0008, {0.5f, 0.5f}, {1, 1},
         CiRect(250, 500, 350, 700)},
        {"against the top and left edges", CiRect(7, 9, 17, 29), 0x0040 | 0x0080, {0, 0}, {1, 1},
         CiRect(100, 200, 110, 220)},
        {"against the bottom and right edges", CiRect(7, 9, 17, 29), 0x0100 | 0x0200, {0, 0}, {1, 1},
         CiRect(390, 780, 400, 800)},
        {"one third down, both thirds truncating", CiRect(0, 0, 100, 10), 0x1000, {0, 0}, {1, 1},
         CiRect(167, 0, 267, 10)},
        {"centring truncates the half pixel", CiRect(0, 0, 101, 101), 0x0C00, {0, 0}, {1, 1},
         CiRect(199, 449, 300, 550)},
    };
    auto canvas = Make();
    for (const SCase& c : cases) {
        EXPECT_TRUE(canvas->SetLocation(c.rect, c.flags, &ref, c.anchor, c.scale));
        EXPECT_EQ(canvas->Destination(), c.expected) << c.what;
        EXPECT_EQ(CiRect(platform::GetWindowRect(canvas->DestWindow())), c.expected) << c.what;
    }

    // The rectangle is relative to the current monitor, also with a reference.
    canvas->SetCurrentMonitor(1);
    EXPECT_TRUE(canvas->SetLocation(CiRect(5, 6, 15, 26), 0, &ref, C2Vector(0, 0), C2Vector(1, 1)));
    EXPECT_EQ(canvas->Destination(), CiRect(25, 1006, 35, 1026));

    // Keeping an anchor point of the present place while the size changes.
    canvas->SetLocation(CiRect(0, 0, 100, 100), 0x0040 | 0x0080, &ref, C2Vector(0, 0), C2Vector(1, 1));
    canvas->SetLocation(CiRect(0, 0, 50, 40), 0x2000 | 0x4000, &ref, C2Vector(0.5f, 0.5f), C2Vector(1, 1));
    EXPECT_EQ(canvas->Destination(), CiRect(125, 230, 175, 270));
}

TEST_F(CanvasTest, AnotherMonitorIsTheOtherOneWhenTheAskedOneIsTheApplications)
{
    auto canvas = Make();
    EXPECT_TRUE(canvas->SetCurrentMonitor(1));
    EXPECT_TRUE(canvas->OnAnotherMonitor());
    EXPECT_EQ(canvas->Destination(), CiRect(kMonitors[1].work));
    EXPECT_TRUE(canvas->SetCurrentMonitor(7)) << "beyond the count: the last monitor";
    EXPECT_EQ(canvas->Destination(), CiRect(kMonitors[1].work));

    // With the application window on monitor 1, monitor 1 is monitor 0's turn.
    platform::MoveWindow(appl->AppWindow(), 1100, 100, 50, 50);
    EXPECT_TRUE(canvas->SetCurrentMonitor(1));
    EXPECT_EQ(canvas->CurrMonitorRect(), CiRect(kMonitors[0].work));
    EXPECT_FALSE(canvas->SetCurrentMonitor(0));
    EXPECT_FALSE(canvas->OnAnotherMonitor());
    EXPECT_EQ(canvas->Destination(), CiRect(kMonitors[1].work));

    platform::SetMonitors(kMonitors, 1);
    EXPECT_FALSE(canvas->SetCurrentMonitor(1)) << "one monitor: the application's";
    EXPECT_EQ(canvas->Destination(), CiRect(kMonitors[0].work));
}

TEST_F(CanvasTest, PaintingFillsTheUpdateWithTheBackgroundAndBackgroundChangesRepaint)
{
    auto canvas = std::make_unique<CRecordingCanvas>(CiRect(), true, WS_POPUP, nullptr, 100);
    canvas->SetLocation(CiRect(0, 0, 4, 6), 0, nullptr, C2Vector(0, 0), C2Vector(1, 1));
    EXPECT_EQ(canvas->BkColor(), CImVector(0xFF000000u)) << "no colour and no cover: opaque black";
    Pump();
    EXPECT_EQ(PixelAt(*canvas, 5, 3), 0xFF000000u);

    canvas->repaints.clear();
    EXPECT_TRUE(canvas->SetBkColor(CImVector(0x80123456u)));
    Pump();
    ASSERT_EQ(canvas->repaints.size(), 1u);
    EXPECT_EQ(canvas->repaints[0], CiRect(0, 0, 4, 6));
    EXPECT_EQ(PixelAt(*canvas, 0, 0), 0xFF123456u) << "drawn opaque";
    EXPECT_EQ(PixelAt(*canvas, 5, 3), 0xFF123456u);

    // A part: only that part is painted; a validated part is not.
    canvas->repaints.clear();
    CiRect part(1, 2, 3, 4);
    canvas->Invalidate(&part);
    canvas->Validate(nullptr);
    Pump();
    EXPECT_TRUE(canvas->repaints.empty());
    CiRect outside(10, 10, 20, 20);
    canvas->Invalidate(&outside);
    canvas->Invalidate(&part);
    Pump();
    ASSERT_EQ(canvas->repaints.size(), 1u);
    EXPECT_EQ(canvas->repaints[0], part);
    EXPECT_EQ(canvas->DCCount(), 0);

    // A global repaint reaches every canvas with its own share, in local coordinates.
    canvas->repaints.clear();
    appl->GlobalRepaint(CiRect(-5, 3, 2, 100));
    ASSERT_EQ(canvas->repaints.size(), 1u);
    EXPECT_EQ(canvas->repaints[0], CiRect(0, 3, 2, 6));
}

TEST_F(CanvasTest, EraseFillsOnlyTheLocalPartAndDrawingDestinationsAreCounted)
{
    auto canvas = Make(false, 0xFF0000FFu);
    canvas->SetLocation(CiRect(0, 0, 3, 3), 0, nullptr, C2Vector(0, 0), C2Vector(1, 1));
    CiRect corner(-5, -5, 1, 1);
    EXPECT_TRUE(canvas->Erase(&corner));
    EXPECT_EQ(PixelAt(*canvas, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(*canvas, 1, 0), 0xFF000000u);
    CiRect away(10, 10, 12, 12);
    EXPECT_TRUE(canvas->Erase(&away)) << "nothing to draw";

    EXPECT_TRUE(canvas->ReleaseDrawingDest(nullptr));
    EXPECT_EQ(canvas->DCCount(), 0);
    HDC a = canvas->DrawingDest();
    HDC b = canvas->DrawingDest();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(canvas->DCCount(), 2);
    EXPECT_TRUE(canvas->ReleaseDrawingDest(a));
    EXPECT_TRUE(canvas->ReleaseDrawingDest(b));
    EXPECT_EQ(canvas->DCCount(), 0);
    EXPECT_TRUE(canvas->ReleaseDrawingDest(a)) << "an extra release changes nothing";
    EXPECT_EQ(canvas->DCCount(), 0);

    CGfxContext* context = nullptr;
    EXPECT_EQ(canvas->ReleaseContext(context), 16);
}

TEST_F(CanvasTest, TheReceiverHandsOnlyItsOwnWindowsEventsWhereThatMatters)
{
    auto a = std::make_unique<CRecordingCanvas>(CiRect(), false, WS_POPUP, nullptr, 100);
    auto b = std::make_unique<CRecordingCanvas>(CiRect(), false, WS_POPUP, nullptr, 100);
    CPlatformData click(a->DestWindow(), WM_LBUTTONDOWN, 0, 0);
    appl->Send(kRcvButtonDown, click, 0);
    CPlatformData move(a->DestWindow(), WM_MOUSEMOVE, 0, 0);
    appl->Send(kRcvWindowsMessage + int32_t(WM_MOUSEMOVE), move, 0);
    CPlatformData key(b->DestWindow(), WM_KEYDOWN, 'A', 0);
    appl->Send(kRcvKey, key, 0);
    {
        CModality modal;
    }
    const std::vector<std::string> aSaw{"button", "move", "key", "modality", "modality"};
    const std::vector<std::string> bSaw{"key", "modality", "modality"};
    EXPECT_EQ(a->seen, aSaw);
    EXPECT_EQ(b->seen, bSaw);
    EXPECT_EQ(a->modalityWords, (std::vector<uintptr_t>{0, 1})) << "the level before each change";
}

TEST_F(CanvasTest, MinimisingHidesAndRestoringShowsWhatWasVisible)
{
    auto shown = Make(true);
    auto hidden = Make(false);
    const HWND app = appl->AppWindow();
    platform::SendMessage(app, WM_SIZE, 1, 0);
    EXPECT_TRUE(shown->Minimized());
    EXPECT_FALSE(shown->Visible());
    EXPECT_TRUE(shown->WasVisible());
    EXPECT_FALSE(hidden->WasVisible());

    // Showing and hiding while minimised only change what the restore does.
    hidden->Show(false);
    shown->Hide();
    EXPECT_FALSE(hidden->Visible());
    platform::SendMessage(shown->DestWindow(), WM_SIZE, 0, 0); // not the application window
    EXPECT_TRUE(hidden->Minimized());
    platform::SendMessage(app, WM_SIZE, 0, 0);
    EXPECT_FALSE(hidden->Minimized());
    EXPECT_TRUE(hidden->Visible());
    EXPECT_FALSE(shown->Visible());
}

TEST_F(CanvasTest, ToFrontAndToBackKeepTheCanvasesInFrontOfTheApplicationWindow)
{
    auto a = Make(true);
    auto b = Make(true);
    const HWND app = appl->AppWindow();
    a->ToFront();
    EXPECT_EQ(platform::NextInZOrder(0), a->DestWindow());
    b->ToBack();
    EXPECT_EQ(platform::NextInZOrder(b->DestWindow()), app) << "directly in front of its owner";
    a->ToBack();
    EXPECT_EQ(platform::NextInZOrder(a->DestWindow()), app);
    EXPECT_EQ(platform::NextInZOrder(0), b->DestWindow());
}

TEST_F(CanvasTest, CanvasRecordsAreExactly68BytesOfVersion0100)
{
    SCanvasRecord written;
    written.location = CiRect(1, -2, 300, 400);
    written.flags = 0x0C03;
    written.anchor = C2Vector(0.25f, 0.75f);
    written.scale = C2Vector(1.0f, 0.5f);
    written.color = 0x80112233u;
    written.options = 3;
    uint8_t bytes[SCanvasRecord::kSize];
    written.Write(bytes);
    EXPECT_EQ(std::memcmp(bytes, "canv0100", 8), 0);
    EXPECT_EQ(bytes[40], 0);
    EXPECT_EQ(bytes[42], 0x0C) << "big-endian";

    SCanvasRecord read;
    ASSERT_EQ(SCanvasRecord::Read(bytes, sizeof bytes, read), 0);
    EXPECT_EQ(read.location, written.location);
    EXPECT_EQ(read.flags, written.flags);
    EXPECT_EQ(read.anchor.x, 0.25f);
    EXPECT_EQ(read.scale.y, 0.5f);
    EXPECT_EQ(read.color, written.color);
    EXPECT_EQ(read.options, 3u);

    std::vector<uint8_t> longer(bytes, bytes + sizeof bytes);
    longer.push_back(0);
    EXPECT_EQ(SCanvasRecord::Read(longer.data(), longer.size(), read), 2);
    EXPECT_EQ(SCanvasRecord::Read(bytes, sizeof bytes - 1, read), 2);
    EXPECT_EQ(SCanvasRecord::Read(nullptr, 0, read), 2);
    for (const char* version : {"0101", "0000", "1000"}) {
        uint8_t other[SCanvasRecord::kSize];
        std::memcpy(other, bytes, sizeof other);
        std::memcpy(other + 4, version, 4);
        EXPECT_EQ(SCanvasRecord::Read(other, sizeof other, read), 2) << version;
    }
    bytes[0] = 'C';
    EXPECT_EQ(SCanvasRecord::Read(bytes, sizeof bytes, read), 2);

    // Values no layout has: coordinates beyond 2^24 pixels, anchors and scales that are no number.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct SBadValue {
        const char* what;
        CiRect location;
        C2Vector anchor, scale;
    };
    for (const SBadValue& b : {SBadValue{"top", CiRect(INT32_MIN, 0, 10, 10), {}, {1, 1}},
                               SBadValue{"right", CiRect(0, 0, 10, (1 << 24) + 1), {}, {1, 1}},
                               SBadValue{"anchor", CiRect(0, 0, 10, 10), {nan, 0}, {1, 1}},
                               SBadValue{"scale", CiRect(0, 0, 10, 10), {}, {1, -inf}}}) {
        SCanvasRecord bad = written;
        bad.location = b.location;
        bad.anchor = b.anchor;
        bad.scale = b.scale;
        bad.Write(bytes);
        EXPECT_EQ(SCanvasRecord::Read(bytes, sizeof bytes, read), 2) << b.what;
    }
}

TEST_F(CanvasTest, PlacementStaysWithin32BitsForAnyValues)
{
    auto canvas = Make(true, 0xFF010101u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct SPlacement {
        CiRect location;
        uint32_t flags;
        C2Vector anchor, scale;
    };
    for (const SPlacement& p : {SPlacement{CiRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 0x0C00, {}, {1, 1}},
                                SPlacement{CiRect(0, 0, 10, 10), 0xFFFFFFFFu, {1e30f, -1e30f}, {nan, 3e38f}},
                                SPlacement{CiRect(0, INT32_MAX - 5, 10, INT32_MAX), 0x0003, {}, {1e30f, 1e30f}}}) {
        (void)canvas->SetLocation(p.location, p.flags, nullptr, p.anchor, p.scale);
        const CiRect d = canvas->Destination();
        EXPECT_GE(d.Width(), 0) << d.left << ".." << d.right;
        EXPECT_GE(d.Height(), 0) << d.top << ".." << d.bottom;
        EXPECT_LE(std::max({std::abs(int64_t(d.left)), std::abs(int64_t(d.right)), std::abs(int64_t(d.top)),
                            std::abs(int64_t(d.bottom))}),
                  int64_t(1) << 26);
    }
}

TEST_F(CanvasTest, ARecordPlacesTheCanvasAndItsOptionsApplyColourAndVisibility)
{
    struct SCase {
        uint32_t options;
        bool coloured, visible;
    };
    for (const SCase& c : {SCase{0, false, false}, SCase{1, true, false}, SCase{2, false, true}, SCase{3, true, true}}) {
        auto canvas = Make(true, 0xFF010101u);
        SCanvasRecord r;
        r.location = CiRect(0, 0, 100, 200);
        r.flags = 0x0C00;
        r.scale = C2Vector(1, 1);
        r.color = 0xFF00FF00u;
        r.options = c.options;
        EXPECT_EQ(canvas->ApplyRecord_(r), 0);
        EXPECT_EQ(canvas->Destination(), CiRect(330, 400, 430, 600)) << "centred on the work area";
        EXPECT_EQ(canvas->BkColor() == CImVector(0xFF00FF00u), c.coloured) << c.options;
        EXPECT_EQ(canvas->Visible(), c.visible) << c.options;
    }
}

TEST_F(CanvasTest, TheCoverTakesTheWholeWorkAreaBehindTheOtherCanvases)
{
    ASSERT_TRUE(appl->CreateCover());
    CCanvas* cover = appl->FulcrumCover();
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(appl->Covered());
    auto canvas = Make(true);
    EXPECT_EQ(canvas->BkColor(), CImVector(0xFF000000u));

    EXPECT_TRUE(appl->ShowCover());
    EXPECT_TRUE(appl->Covered());
    EXPECT_EQ(cover->Destination(), CiRect(kMonitors[0].work));
    EXPECT_EQ(platform::NextInZOrder(cover->DestWindow()), appl->AppWindow());
    EXPECT_TRUE(appl->HideCover());
    EXPECT_FALSE(appl->Covered());
    appl->DestroyCover();
    EXPECT_FALSE(appl->ShowCover());
}

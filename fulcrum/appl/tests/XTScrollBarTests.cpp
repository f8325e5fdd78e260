/*
 * Tests scroll bars together with the property resources that describe them. The first part builds
 * resource bytes by hand, stores them by type and name, and checks what the control and scroll bar
 * properties read from complete, truncated and refused data, along with the stream that decodes
 * the values. The second part puts bars on a real widget window and checks region layout, range
 * and position, mouse clicks and painted bitmaps. Clicks enter as window messages to the canvas,
 * and the bar's notifications return to the same canvas as "canvas 12" log lines.
 */
#include "fulcrum/appl/XTScrollBar.h"

#include "fulcrum/appl/XTProperty.h"
#include "fulcrum/appl/tests/XTWidgetFixture.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "fulcrum/imaging/Image.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace xttest;

// Big-endian bytes of a property resource.
class CBytes {
public:
    // The shifts run 24, 16, 8, 0, so the highest byte comes first and 100 is stored as 00 00 00
    // 64 in hex.
    CBytes& L(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            s_ += char(v >> s);
        return *this;
    }
    CBytes& S(uint16_t v)
    {
        s_ += char(v >> 8);
        s_ += char(v);
        return *this;
    }
    // Copies the bit pattern and stores it like an integer: 1.5f is 0x3FC00000 and becomes 3F C0
    // 00 00.
    CBytes& F(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return L(v);
    }
    // The added 1 stores the terminating zero, which ends the text for the reader.
    CBytes& T(const char* text)
    {
        s_.append(text, std::strlen(text) + 1);
        return *this;
    }
    const std::string& Str() const { return s_; }

private:
    std::string s_;
};

class XTPropertyTest : public ListEnvTest {
protected:
    // Identities count up so that stored resources do not collide, even when two types use the
    // same name.
    void Put(const char* type, const char* name, const std::string& bytes) { Store(type, next_++, name, bytes); }
    int32_t next_ = 1;
};

TEST_F(XTPropertyTest, ControlPropertiesReadTheirFieldsAndKeepWhatTheBytesDoNotHold)
{
    // The rectangle is stored as left, top, right, bottom, while CRect takes top, left, bottom,
    // right. That is why 1.5, 2, 30, 10 is expected as CRect(2, 1.5f, 10, 30).
    Put("0002", "full", CBytes().L(100).F(1.5f).F(2).F(30).F(10).L(7).Str());
    Put("0002", "short", CBytes().L(100).F(4).F(5).S(0).Str()); // ends inside "right"
    Put("0002", "old", CBytes().L(99).F(1).F(1).F(1).F(1).L(1).Str());
    Put("0002", "empty", "");

    CXTCtrlProperty p;
    EXPECT_EQ(p.SetupFromRes(env_.get(), "full"), 0);
    EXPECT_EQ(p.ControlRect(), CRect(2, 1.5f, 10, 30));
    EXPECT_EQ(p.ControlID(), 7u);
    EXPECT_EQ(p.ResEnv(), nullptr) << "a control property keeps no environment";

    EXPECT_EQ(p.SetupFromRes(env_.get(), "short"), 0);
    // Left and top are replaced by 4 and 5. Of right's four bytes just two are there, so right,
    // bottom and the ID keep the values from "full".
    EXPECT_EQ(p.ControlRect(), CRect(5, 4, 10, 30));
    EXPECT_EQ(p.ControlID(), 7u);

    EXPECT_EQ(p.SetupFromRes(env_.get(), "old"), 0);
    // A leading 99 in place of 100 still answers 0, but the fields after it are ignored.
    EXPECT_EQ(p.ControlRect(), CRect(5, 4, 10, 30));

    EXPECT_EQ(p.SetupFromRes(env_.get(), "empty"), 0);
    EXPECT_EQ(p.SetupFromRes(env_.get(), "missing"), 1);
    EXPECT_EQ(p.SetupFromRes(nullptr, "full"), 16);
    EXPECT_EQ(p.SetupFromRes(env_.get(), nullptr), 16);
    EXPECT_EQ(p.ControlID(), 7u);

    char id[5];
    // The last pair shows that one hex digit of the type survives: 0x1F gives "000F", not "001F".
    for (auto [type, text] : {std::pair<uint16_t, const char*>{2, "0002"}, {3, "0003"}, {0x1F, "000F"}}) {
        CXTPropBase::ID2StrID(type, id);
        EXPECT_STREQ(id, text);
    }
}

TEST_F(XTPropertyTest, ScrollBarPropertiesNameBitmapsByRegionAndSetting)
{
    Put("0002", "bar", CBytes().L(100).F(0).F(0).F(30).F(10).L(3).Str());
    // After the leading 100 come three groups: a count, then that many entries of a setting and a
    // name. The 4 covers settings 0, 1, 7 and 1. Because 7 is outside 0 to 3, no text follows it,
    // and reading one there would swallow the next entry.
    Put("0003", "bar",
        CBytes()
            .L(100)
            .S(1).S(0).T("up")                                  // increment arrow
            .S(4).S(0).T("dn").S(1).T("dnp").S(7).S(1).T("dnp2") // decrement: 7 carries no text
            .S(1).S(3).T("thumb")                               // scrubber
            .Str());
    Put("0002", "cut", CBytes().L(100).Str());
    // Reading has to stop where the bytes end, not after 60000 entries. Setting 2 is reached but
    // its name is not, so it stays empty.
    Put("0003", "cut", CBytes().L(100).S(1).S(0).T("up").S(60000).S(2).Str()); // claims far more entries
    Put("0002", "old", CBytes().L(100).Str());
    Put("0003", "old", CBytes().L(99).S(1).S(0).T("up").Str());

    CXTScrollBarProp p;
    // One call reads both resources called "bar": type 0002 gives the control ID and type 0003 the
    // bitmap names.
    ASSERT_EQ(p.SetupFromRes(env_.get(), "bar"), 0);
    EXPECT_EQ(p.ResEnv(), env_.get());
    EXPECT_EQ(p.ControlID(), 3u);
    EXPECT_STREQ(p.GetBmp(CXTScrollBarProp::kIncrArrow, 0), "up");
    EXPECT_STREQ(p.GetBmp(CXTScrollBarProp::kIncrArrow, 1), "");
    EXPECT_STREQ(p.GetBmp(CXTScrollBarProp::kDecrArrow, 0), "dn");
    EXPECT_STREQ(p.GetBmp(CXTScrollBarProp::kDecrArrow, 1), "dnp2") << "the later entry replaces";
    EXPECT_STREQ(p.GetBmp(CXTScrollBarProp::kScrubber, 3), "thumb");
    // Region 3 and setting 4 lie just past the valid ranges and give null, whereas a valid slot
    // with no name gives an empty string.
    EXPECT_EQ(p.GetBmp(3, 0), nullptr);
    EXPECT_EQ(p.GetBmp(0, 4), nullptr);
    EXPECT_TRUE(p.IsOfType(3));

    CXTScrollBarProp cut;
    EXPECT_EQ(cut.SetupFromRes(env_.get(), "cut"), 0);
    EXPECT_STREQ(cut.GetBmp(CXTScrollBarProp::kIncrArrow, 0), "up");
    EXPECT_STREQ(cut.GetBmp(CXTScrollBarProp::kDecrArrow, 2), "");

    CXTScrollBarProp old;
    old.SetBmp(0, 0, "kept");
    EXPECT_EQ(old.SetupFromRes(env_.get(), "old"), 0);
    EXPECT_STREQ(old.GetBmp(0, 0), "kept");

    // Copies take the control property only.
    CXTScrollBarProp copy(p);
    EXPECT_EQ(copy.ControlID(), 3u);
    EXPECT_STREQ(copy.GetBmp(0, 0), "");
    old = p;
    EXPECT_EQ(old.ControlID(), 3u);
    EXPECT_STREQ(old.GetBmp(0, 0), "kept");
}

TEST(XTPropStream, ValuesAreBigEndianAndNeverReadPastTheBytes)
{
    // Holds -2 as two bytes, 1.0f as four, "ab" with its zero, and "cd" with no zero at the end.
    const uint8_t bytes[] = {0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00, 'a', 'b', 0, 'c', 'd'};
    CXTPropStream s;
    EXPECT_EQ(s.Create(bytes, 0), 1);
    ASSERT_EQ(s.Create(bytes, sizeof bytes), 0);
    int16_t sh = 0;
    float f = 0;
    std::string text;
    s >> sh >> f >> text;
    EXPECT_EQ(sh, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(text, "ab");
    int32_t l = 42;
    s >> l; // two bytes remain
    // Four bytes are needed and two are left, so neither the value nor the position changes.
    // Position 9 is 2 + 4 + 3 from the reads before.
    EXPECT_EQ(l, 42);
    EXPECT_EQ(s.Position(), 9u);
    s >> text;
    // Text without a terminator ends with the bytes. Once nothing is left, a further read leaves
    // the string as it was.
    EXPECT_EQ(text, "cd");
    EXPECT_EQ(s.Position(), 11u);
    text = "same";
    s >> text;
    EXPECT_EQ(text, "same");

    uint8_t odd[] = {1, 2, 3};
    CXTPropStream::ByteFlip(odd, 3);
    // An odd length such as 3 is left unflipped, while a length of 2 swaps the first two bytes.
    EXPECT_EQ(odd[0], 1);
    CXTPropStream::ByteFlip(odd, 2);
    EXPECT_EQ(odd[0], 2);
}

// Scroll bars on a widget window, with images of one colour as their bitmaps.
class XTScrollBarTest : public ListEnvTest {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        ListEnvTest::SetUp();
        Log().clear();
        // The pressed-button flag outlives a single handler, so a temporary one can clear it. The
        // arrow test ends with a button down, and without this a later test would see its moves as
        // drags.
        CXTOSEventHandler().SetLButtonDownFlag(0);
        canvas = new CLogCanvas;
        ASSERT_EQ(canvas->Create(CiRect(100, 100, 150, 200), 0, CXTCanvas::kOwnWindow, 1), 0);
    }
    void TearDown() override
    {
        (void)canvas->Destroy();
        // The canvas is destroyed first, while the resource environment that its bars may have
        // loaded bitmaps from still exists.
        ListEnvTest::TearDown();
        platform::ResetWindowing();
    }
    void AddImage(const char* name, int32_t identity, uint32_t argb)
    {
        CImParms own;
        CImage image(CImCreation(Scratch(), 1, 1), own);
        {
            // The pixel is written while the holder keeps the image held, and the inner scope ends
            // that hold before the image is added as a resource.
            CHolder holder(&image, true);
            ASSERT_TRUE(holder.IsHeld());
            image.Get()[0] = CImVector(argb);
        }
        CImResRef ref(identity, false);
        // The name is what a bar's property refers to; the identity merely has to differ between
        // images.
        ref.SetName(name);
        const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &image, parms, true), kNoErr);
    }
    // A bar at (left, top) of the canvas, width x height.
    CXTScrollBar* MakeBar(float left, float top, float width, float height, bool horizontal,
                          CXTPropBase* property = nullptr)
    {
        auto* bar = new CXTScrollBar;
        // Pairs of a style type and its flags, ended by a 0: type 1 holds visibility and type 2
        // the bar's direction.
        const CCtrlStyle style{1, CXTControl::kVisible, 2, horizontal ? CXTScrollBar::kHorizontal : 0u, 0};
        // A bar at (50, 20) of 30 by 10 becomes CRect(20, 50, 30, 80). If creation fails the bar
        // is deleted here and the caller gets null.
        if (bar->Create(CXTControl::CCreateParms(9, CRect(top, left, top + height, left + width), canvas, &style,
                                                 property)) != 0) {
            delete bar;
            return nullptr;
        }
        return bar;
    }
    // Index 0 is the decrement arrow, 1 the increment arrow and 2 the scrubber.
    static std::vector<CRect> Regions(const CXTScrollBar& bar)
    {
        std::vector<CRect> out(3);
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(bar.GetCtrlRgnRect(r, out[size_t(r)]), 0);
        return out;
    }
    uint32_t Pixel(int32_t x, int32_t y)
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(canvas->DestWindow(), w, h);
        return p && x < w && y < h ? p[size_t(y) * size_t(w) + size_t(x)] : 0xDEADBEEF;
    }
    size_t Notifications() { return size_t(std::count(Log().begin(), Log().end(), "canvas 12")); }

    CLogCanvas* canvas = nullptr;
};

TEST_F(XTScrollBarTest, RegionsAreSquareArrowsOnLongBarsAndThirdsOnShortOnes)
{
    // A bar 20 long has its last coordinate at 19, so the thirds fall at about 6.33 and 12.67. The
    // scrubber keeps a distance of 1 from both, running from about 7.33 to 11.67.
    constexpr float t = 19 * 0.33333334f, u = 19 * 0.6666667f;
    struct {
        float w, h;
        bool horizontal;
        CRect decr, incr, scrub;
    } cases[] = {
        {30, 10, true, CRect(0, 20, 9, 29), CRect(0, 0, 9, 9), CRect(0, 10, 9, 19)},
        {10, 30, false, CRect(0, 0, 9, 9), CRect(20, 0, 29, 9), CRect(10, 0, 19, 9)},
        {20, 10, true, CRect(0, u, 9, 19), CRect(0, 0, 9, t), CRect(0, t + 1, 9, u - 1)},
        {10, 20, false, CRect(0, 0, t, 9), CRect(u, 0, 19, 9), CRect(t + 1, 0, u - 1, 9)},
    };
    for (const auto& c : cases) {
        CXTScrollBar* bar = MakeBar(0, 0, c.w, c.h, c.horizontal);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->IsHorz(), c.horizontal);
        EXPECT_EQ(Regions(*bar), (std::vector<CRect>{c.decr, c.incr, c.scrub})) << c.w << "x" << c.h;
        (void)bar->Destroy();
    }
    CXTScrollBar* bar = MakeBar(0, 0, 30, 10, true);
    CRect r;
    EXPECT_EQ(bar->GetCtrlRgnRect(3, r), 1);
    EXPECT_EQ(bar->SetCtrlRgnRect(-1, r), 1);
    EXPECT_EQ(bar->RgnFromPt(C2Vector(9, 9)), 1) << "edges belong to the region";
    // 9.5 falls between the increment arrow, which ends at 9, and the scrubber, which starts at
    // 10; 4 stands for no region.
    EXPECT_EQ(bar->RgnFromPt(C2Vector(9.5f, 5)), 4);
    EXPECT_EQ(bar->RgnFromPt(C2Vector(20, 0)), 0);
}

TEST_F(XTScrollBarTest, RangesClampThePositionAndRefuseWhatIsOutside)
{
    CXTScrollBar* bar = MakeBar(0, 0, 30, 10, true);
    ASSERT_NE(bar, nullptr);
    // A minimum above the maximum is refused, and the initial range of 0 to 0 stays in place.
    EXPECT_EQ(bar->SetRange(5, 3), 16);
    int32_t lo = -1, hi = -1;
    EXPECT_EQ(bar->GetRange(lo, hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(bar->SetRange(0, 30), 0);
    EXPECT_EQ(bar->SetPos(20), 0);
    // SetRange moves the position to the nearest end: 20 drops to 10 here, and the range 12 to 15
    // then lifts it to 12. SetPos does not clamp but refuses 16 and 11.
    EXPECT_EQ(bar->SetRange(0, 10), 0);
    EXPECT_EQ(bar->Pos(), 10);
    EXPECT_EQ(bar->SetRange(12, 15), 0);
    EXPECT_EQ(bar->Pos(), 12);
    EXPECT_EQ(bar->SetPos(16), 16);
    EXPECT_EQ(bar->SetPos(11), 16);
    EXPECT_EQ(bar->Pos(), 12);
    EXPECT_EQ(Notifications(), 0u) << "setting the range or position tells no one";

    EXPECT_EQ(bar->SetStyle(3, 1), 16);
    // The 1 is no refusal here, as the bar is no longer horizontal afterwards.
    EXPECT_EQ(bar->RemoveStyle(2, CXTScrollBar::kHorizontal), 1);
    EXPECT_FALSE(bar->IsHorz());
    EXPECT_TRUE(bar->HasStyle(1, CXTControl::kVisible));
    EXPECT_TRUE(bar->IsOfType(2));
    EXPECT_FALSE(bar->IsOfType(3));
}

TEST_F(XTScrollBarTest, ArrowClicksMoveByOneWithinTheRangeAndTellTheParent)
{
    // Horizontal 30 x 10 at (50, 20): increment arrow on the left, decrement on the right.
    CXTScrollBar* bar = MakeBar(50, 20, 30, 10, true);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->SetRange(0, 2), 0);
    ASSERT_EQ(bar->SetPos(1), 0);
    const HWND w = canvas->DestWindow();
    // Coordinates are relative to the canvas, so x = 55 hits the increment arrow, 65 the scrubber
    // and 75 the decrement arrow.
    auto send = [w](UINT m, int32_t x, int32_t y) { (void)platform::SendMessage(w, m, 0, MakeLParam(x, y)); };

    Log().clear();
    send(WM_LBUTTONDOWN, 55, 25);
    EXPECT_EQ(bar->Pos(), 2);
    EXPECT_EQ(bar->State(), CXTScrollBar::kIncrPressed);
    EXPECT_EQ(Notifications(), 1u);
    send(WM_LBUTTONUP, 55, 25);
    EXPECT_EQ(bar->State(), CXTScrollBar::kNormal);

    // At the maximum only the look changes.
    send(WM_LBUTTONDOWN, 55, 25);
    EXPECT_EQ(bar->Pos(), 2);
    EXPECT_EQ(bar->State(), CXTScrollBar::kIncrPressed);
    EXPECT_EQ(Notifications(), 1u);
    // Dragged over the scrubber it stays pressed; over either arrow it lets go.
    send(WM_LBUTTONUP, 65, 25);
    EXPECT_EQ(bar->State(), CXTScrollBar::kIncrPressed);
    // The pointer is now over the other arrow, yet that is enough to end the pressed look of the
    // first.
    send(WM_MOUSEMOVE, 75, 25);
    EXPECT_EQ(bar->State(), CXTScrollBar::kNormal);

    send(WM_LBUTTONDOWN, 75, 25);
    EXPECT_EQ(bar->Pos(), 1);
    EXPECT_EQ(bar->State(), CXTScrollBar::kDecrPressed);
    send(WM_LBUTTONDOWN, 75, 25);
    send(WM_LBUTTONDOWN, 75, 25);
    EXPECT_EQ(bar->Pos(), 0);
    // The position goes from 2 to 1 to 0 and the third press finds it at the minimum. Two
    // notifications join the earlier one, which makes 3.
    EXPECT_EQ(Notifications(), 3u);
    // Pressing the scrubber resets the arrow's look.
    send(WM_LBUTTONDOWN, 65, 25);
    EXPECT_EQ(bar->State(), CXTScrollBar::kNormal);
}

TEST_F(XTScrollBarTest, BitmapsOfThePropertyPaintTheRegionsAndGoWithTheBar)
{
    AddImage("up", 11, 0xFFFF0000u);
    AddImage("dn", 12, 0xFF00FF00u);
    AddImage("dnp", 13, 0xFFFFFF00u);
    AddImage("thumb", 14, 0xFF0000FFu);
    CXTScrollBarProp property;
    // The bar finds the images by name through this environment, so it is set before the bar is
    // created.
    property.SetResEnv(env_.get());
    property.SetBmp(CXTScrollBarProp::kIncrArrow, 0, "up");
    property.SetBmp(CXTScrollBarProp::kDecrArrow, 0, "dn");
    property.SetBmp(CXTScrollBarProp::kDecrArrow, 1, "dnp");
    property.SetBmp(CXTScrollBarProp::kDecrArrow, 2, "dn"); // never loaded
    property.SetBmp(CXTScrollBarProp::kScrubber, 3, "thumb");
    property.SetBmp(CXTScrollBarProp::kScrubber, 0, "no such image");

    CXTScrollBar* bar = MakeBar(0, 0, 30, 10, true, &property);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->IncrBitmap(0), nullptr);
    // No name was set for the pressed increment arrow, so its slot falls back to the normal
    // bitmap, and the count of 2 below matches the two slots sharing it.
    EXPECT_EQ(bar->IncrBitmap(1), bar->IncrBitmap(0)) << "pressed looks like normal";
    EXPECT_EQ(bar->IncrBitmap(0)->RefCount(), 2);
    EXPECT_NE(bar->DecrBitmap(1), bar->DecrBitmap(0));
    // A name alone is not enough: setting 2 of an arrow stays null although its image exists. The
    // scrubber's setting 0 is null for another reason, as no image has that name.
    EXPECT_EQ(bar->DecrBitmap(2), nullptr);
    EXPECT_NE(bar->ScrubberBitmap(3), nullptr);
    EXPECT_EQ(bar->ScrubberBitmap(0), nullptr);

    (void)canvas->Invalidate(nullptr);
    (void)platform::SendMessage(canvas->DestWindow(), WM_PAINT, 0, 0);
    // The three points lie inside the increment arrow, the decrement arrow and the scrubber of a
    // 30 by 10 bar.
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(25, 5), 0xFF00FF00u);
    EXPECT_EQ(Pixel(15, 5), 0xFF0000FFu);

    ASSERT_EQ(bar->SetRange(0, 5), 0);
    // Starting at 3 leaves room to go down, so the press moves the bar to 2 as well as changing
    // its bitmap.
    ASSERT_EQ(bar->SetPos(3), 0);
    (void)platform::SendMessage(canvas->DestWindow(), WM_LBUTTONDOWN, 0, MakeLParam(25, 5));
    (void)platform::SendMessage(canvas->DestWindow(), WM_PAINT, 0, 0);
    EXPECT_EQ(Pixel(25, 5), 0xFFFFFF00u) << "the pressed decrement arrow";

    // An invisible bar paints nothing and takes no clicks.
    (void)bar->RemoveStyle(1, CXTControl::kVisible);
    (void)platform::SendMessage(canvas->DestWindow(), WM_LBUTTONDOWN, 0, MakeLParam(25, 5));
    // Still 2 from the earlier press: the click on the hidden bar did not take it to 1.
    EXPECT_EQ(bar->Pos(), 2);
    EXPECT_EQ(bar->Destroy(), 0);
}

} // namespace

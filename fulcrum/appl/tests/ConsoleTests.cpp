/*
 * Drives a console that keeps its text in a fixed ring of pages and paints the current one in a
 * headless window. Each test builds its console, fills or empties the ring, then checks the page
 * text through a small subclass or the drawn pixels through the window's own buffer. A console
 * turns valid with its first paint, so the helper that builds one resizes and repaints it before a
 * test begins.
 */
#include "fulcrum/appl/Console.h"

#include "fulcrum/appl/HeadlessAppl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class CProbeConsole : public CConsole {
public:
    using CConsole::CConsole;
    // An empty ring answers null for its text, which a std::string can't be built from, so a
    // marker stands in.
    std::string Shown() const { return CurrentPageText() ? CurrentPageText() : "(none)"; }
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        appl_ = std::make_unique<CHeadlessAppl>();
    }
    void TearDown() override
    {
        // Consoles are locals of the test bodies and are gone by now; the application goes next,
        // and the windowing state under it last.
        appl_.reset();
        platform::ResetWindowing();
    }
    std::unique_ptr<CProbeConsole> Make(uint32_t pageSize, uint32_t pages)
    {
        const CImVector blue(0xFF0000FFu), red(0xFFFF0000u);
        auto console = std::make_unique<CProbeConsole>(pageSize, pages, CiRect(0, 0, 24, 60), false, WS_POPUP,
                                                       &red, &blue, 100);
        EXPECT_TRUE(console->Resize(C2iVector(60, 24), false));
        EXPECT_FALSE(console->IsValid()) << "no offscreen bitmap before the first paint";
        EXPECT_TRUE(console->Repaint(nullptr));
        EXPECT_TRUE(console->IsValid());
        return console;
    }
    // How many pixels of the window show the text colour.
    static int Inked(const CConsole& console)
    {
        int32_t w = 0, h = 0;
        const uint32_t* p = platform::WindowPixels(console.DestWindow(), w, h);
        int n = 0;
        for (int32_t i = 0; p && i < w * h; ++i)
            n += p[i] == 0xFFFF0000u;
        return n;
    }
    std::unique_ptr<CHeadlessAppl> appl_;
};

TEST_F(ConsoleTest, AFullRingKeepsTheNewestPages)
{
    auto console = Make(16, 3);
    EXPECT_EQ(console->UsedPages(), 0u);
    EXPECT_EQ(console->FreePages(), 3u);
    // Five texts go into three pages: "one" and "two" are overwritten, "three" becomes the oldest,
    // and each Set makes its page the current one.
    for (const char* text : {"one", "two", "three", "four", "five"})
        console->Set(text, false);
    EXPECT_EQ(console->UsedPages(), 3u);
    EXPECT_EQ(console->FreePages(), 0u);
    EXPECT_EQ(console->Shown(), "five");
    EXPECT_FALSE(console->HasNext());
    EXPECT_TRUE(console->HasPrevious());
    console->GotoNext(false);
    EXPECT_EQ(console->Shown(), "five") << "nothing after the newest";
    console->GotoFirst(false);
    EXPECT_EQ(console->Shown(), "three");
    console->GotoPrevious(false);
    EXPECT_EQ(console->Shown(), "three") << "nothing before the oldest";
    console->GotoNext(false);
    EXPECT_EQ(console->Shown(), "four");
    console->GotoLast(false);
    EXPECT_EQ(console->Shown(), "five");

    // The page size of 16 includes the closing zero, which leaves 15 characters.
    console->Set("a text far longer than a page", false);
    EXPECT_EQ(console->Shown(), "a text far long") << "cut to 15 characters";

    console->ResetPages();
    EXPECT_EQ(console->UsedPages(), 0u);
    console->GotoFirst(false);
    console->GotoLast(false);
    EXPECT_EQ(console->Shown(), "(none)");
}

TEST_F(ConsoleTest, ValuesAreFormattedOnlyByConversionsThatTakeThem)
{
    auto console = Make(64, 4);
    console->SetN("%d items", 5, false);
    EXPECT_EQ(console->Shown(), "5 items");
    console->SetNN("%ld of %lx", -1, 255, false);
    EXPECT_EQ(console->Shown(), "-1 of ff") << "lengths follow the values, not the format";
    console->SetSS("%s=%s", "a", nullptr, false);
    EXPECT_EQ(console->Shown(), "a=(null)");
    // 1.25 is exact in binary and lies halfway between 1.2 and 1.3; the tie goes to the even
    // digit, hence 1.2.
    console->SetRR("%.1f/%g", 1.25f, 0.5f, false);
    EXPECT_EQ(console->Shown(), "1.2/0.5");
    console->SetS("%d%%", "x", false);
    EXPECT_EQ(console->Shown(), "%d%%") << "a conversion of another kind: the format as it stands";
    console->SetN("%d %d", 1, false);
    EXPECT_EQ(console->Shown(), "%d %d") << "more conversions than values";
    console->SetS("%n", "x", false);
    EXPECT_EQ(console->Shown(), "%n");
    // The page has room for all 2000 characters, so the formatting buffer is what limits the
    // result.
    const std::string wide(2000, 'w');
    auto big = Make(4000, 1);
    big->SetS("%s", wide.c_str(), false);
    EXPECT_EQ(big->Shown().size(), size_t(CConsole::kFormatSize - 1)) << "cut to the shared buffer";
}

TEST_F(ConsoleTest, PaintingShowsTheCurrentPageOverTheBackground)
{
    auto console = Make(32, 2);
    EXPECT_TRUE(console->Repaint(nullptr));
    EXPECT_EQ(Inked(*console), 0) << "an empty ring draws only the background";
    // Passing true paints at once: the pixels are counted with no Repaint in between.
    console->Set("Hi", true);
    EXPECT_GT(Inked(*console), 10);
    console->ResetPages();
    EXPECT_TRUE(console->Repaint(nullptr));
    EXPECT_EQ(Inked(*console), 0);
    int32_t w = 0, h = 0;
    const uint32_t* p = platform::WindowPixels(console->DestWindow(), w, h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFF0000FFu) << "the background";

    // A console without room for pages is not valid and ignores what it is given.
    CProbeConsole none(0, 3, CiRect(0, 0, 10, 10), false, WS_POPUP, nullptr, nullptr, 100);
    // With a page size of 0 the canvas beneath still gets its bitmap and is valid; only the
    // console's own check fails.
    EXPECT_TRUE(none.Repaint(nullptr));
    EXPECT_TRUE(none.COfCanvas::IsValid());
    EXPECT_FALSE(none.IsValid());
    none.Set("x", true);
    EXPECT_EQ(none.UsedPages(), 0u);
    EXPECT_EQ(none.Shown(), "(none)");
    EXPECT_EQ(none.TxColor(), CImVector(0x00FFFFFFu));
}

} // namespace

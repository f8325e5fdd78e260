#include "quarn/render/RenderCommand.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Menu.h"
#include "platform/Beep.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

class CTestRenderWindow : public CRenderWindow {
public:
    int32_t PrepareRender() override { return prepareResult; }
    C3dRaytraceParm* RaytraceParm() override { return parm; }
    CImage* RenderImage() override { return image; }
    SFloatColorBuffer* FloatBuffer() override { return nullptr; }
    CiRect& RenderRect() override { return renderRect; }
    int32_t ImageWidth() override { return width; }
    int32_t ImageHeight() override { return height; }
    void ViewRects(CiRect& view, CiRect& source, CiRect& display) override
    {
        view = source = display = CiRect(0, 0, height, width);
    }
    void InvalidateView(const CiRect&) override { ++invalidated; }
    void EnableMenus(bool on) override { menusOn = on; }
    int32_t SendStatus(const char* label, const char* text) override
    {
        statuses.push_back(std::string(label) + "|" + text);
        return 0;
    }
    void DocumentName(char* out, uint32_t size) override { std::snprintf(out, size, "Valley"); }
    void WaitForButtonUp() override {}
    bool ShiftDown() override { return false; }

    int32_t prepareResult = 0;
    C3dRaytraceParm* parm = nullptr;
    CImage* image = nullptr;
    CiRect renderRect{0, 0, 999, 999};
    int32_t width = 6;
    int32_t height = 4;
    int invalidated = 0;
    bool menusOn = true;
    std::vector<std::string> statuses;
};

class RenderCommandTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        image_ = MakeImage(6, 4);
        window_.parm = &scene_->parms;
        window_.image = image_.get();
    }
    void TearDown() override
    {
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    std::unique_ptr<SSamplerScene> scene_;
    std::unique_ptr<CImage> image_;
    CTestRenderWindow window_;
    CScopedShading shading_{DirectionShading, nullptr};
};

int gSubdivisionCalls[2] = {0, 0};

}  // namespace

TEST(RenderStatistics, ElapsedTimesReadAsTheStatusShowsThem)
{
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00"},     {59, "00:59"},     {75, "01:15"},           {600, "10:00"},
        {3600, "1:00:00"}, {3725, "1:02:05"}, {90061, "1:01:01:01"}, {86400 * 2 + 36000, "2:10:00:00"},
        {86405, "1:00:00:05"},
    };
    for (const auto& [seconds, text] : cases) {
        char out[32] = "13";
        AppendElapsedTime(seconds, out, sizeof out);
        EXPECT_EQ(std::string(out), std::string("13") + text) << seconds;
    }
    char tiny[4] = "14";
    AppendElapsedTime(3725, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "141") << "cut to the text's size";
}

TEST_F(RenderCommandTest, ARenderClipsReportsItsTimeAndClearsItsRequestBits)
{
    window_.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage | 0x10;
    window_.reportOption = 1;
    const uint32_t beeps = platform::BeepCount();
    EXPECT_EQ(RenderCommand(window_), kRenderDone);
    EXPECT_EQ(window_.renderRect, CiRect(0, 0, 4, 6)) << "clipped to the image and stored back";
    EXPECT_EQ(window_.renderRequest, 0x10u);
    EXPECT_EQ(window_.secondFlags & CRenderWindow::kModified, CRenderWindow::kModified);
    ASSERT_EQ(window_.statuses.size(), 1u);
    // The elapsed time is the wall clock's: a loaded machine may take a second or more.
    EXPECT_EQ(window_.statuses[0].substr(0, 19), "14Render time|1300:");
    EXPECT_EQ(window_.statuses[0].size(), 21u);
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    EXPECT_STREQ(window_.reportName, "Valley");
    EXPECT_EQ(window_.reportPending, 1);
    EXPECT_TRUE(window_.menusOn);
    EXPECT_EQ(window_.rendering, 0);
    EXPECT_EQ(scene_->parms.raster, nullptr) << "the command's raster does not outlive it";
    for (uint32_t p : Pixels(*image_))
        EXPECT_EQ(p >> 24, 0x80u);

    // Complete: nothing to render, even when asked to forget the samples; not modified, no
    // time, no report, but the view is refreshed and the bits are cleared.
    for (uint32_t forget : {0u, uint32_t(CRenderWindow::kRequestForgetRect), uint32_t(CRenderWindow::kRequestForgetImage)}) {
        window_.renderRequest = CRenderWindow::kRequestRender | forget | CRenderWindow::kRequestBlit;
        window_.secondFlags = 0;
        window_.statuses.clear();
        window_.reportPending = 0;
        const int invalidated = window_.invalidated;
        EXPECT_EQ(RenderCommand(window_), kRenderNothingToDo) << forget;
        EXPECT_EQ(window_.renderRequest, 0u) << "the blit clears its bit too";
        EXPECT_EQ(window_.secondFlags, 0u);
        EXPECT_TRUE(window_.statuses.empty());
        EXPECT_EQ(window_.reportPending, 0);
        EXPECT_EQ(window_.invalidated, invalidated + 1);
        EXPECT_EQ(platform::BeepCount(), beeps + 1);
    }
}

TEST_F(RenderCommandTest, AFailedPreparationChangesNothingAndABlitAloneRendersNothing)
{
    window_.prepareResult = kErrOutOfMemory;
    window_.renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestBlit;
    EXPECT_EQ(RenderCommand(window_), kErrOutOfMemory);
    EXPECT_EQ(window_.renderRequest, CRenderWindow::kRequestRender | CRenderWindow::kRequestBlit);
    EXPECT_EQ(window_.invalidated, 0);

    window_.prepareResult = 0;
    window_.renderRequest = CRenderWindow::kRequestBlit;
    EXPECT_EQ(RenderCommand(window_), 0);
    EXPECT_EQ(window_.renderRequest, 0u);
    EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], 16) << "nothing rendered";
    EXPECT_EQ(window_.secondFlags, 0u);
}

TEST_F(RenderCommandTest, FlagBitFourteenChoosesTheSubdivisionRenderOfTheProcessorCount)
{
    const CSubdivisionRender savedThreaded = gRenderSubdivisionThreaded;
    const CSubdivisionRender savedSingle = gRenderSubdivisionSingleThread;
    gRenderSubdivisionThreaded = [](C3dRaytraceParm&, CProgress* progress, const CiRect&, const CiRect&,
                                    const CiRect&) {
        ++gSubdivisionCalls[1];
        return progress ? int32_t(kRenderDone) : -1;
    };
    gRenderSubdivisionSingleThread = [](C3dRaytraceParm&, CProgress*, const CiRect&, const CiRect&, const CiRect&) {
        ++gSubdivisionCalls[0];
        return int32_t(kRenderDone);
    };
    scene_->settings.options = kRenderSubdivision;
    window_.renderRequest = CRenderWindow::kRequestRender;
    EXPECT_EQ(RenderCommand(window_), kRenderDone);
    const int threaded = GetProcessorCount() > 1 ? 1 : 0;
    EXPECT_EQ(gSubdivisionCalls[threaded], 1);
    EXPECT_EQ(gSubdivisionCalls[1 - threaded], 0);
    EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], 16) << "the normal path did not run";

    scene_->settings.options = 0;
    window_.renderRequest = CRenderWindow::kRequestRender;
    EXPECT_EQ(RenderCommand(window_), kRenderDone);
    EXPECT_EQ(gSubdivisionCalls[0] + gSubdivisionCalls[1], 1);
    EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
    gRenderSubdivisionThreaded = savedThreaded;
    gRenderSubdivisionSingleThread = savedSingle;
}

TEST_F(RenderCommandTest, MenusAreEnabledUpToTheFirstThatAccepts)
{
    CMenu first(CMenuCreation(appl_->SpoolEnv()), CMenuParms(false, CMenuResRef(true)));
    CMenu second(CMenuCreation(appl_->SpoolEnv()), CMenuParms(false, CMenuResRef(true)));
    ASSERT_TRUE(first.AppendItem(CMenuItem("Save", int32_t(FourCC("save")))));
    ASSERT_TRUE(second.AppendItem(CMenuItem("Quit", -2)));
    CDynTable<CMenu*> menus(CDynParms(0, 4));
    ASSERT_TRUE(menus.Grow(&first, 1));
    ASSERT_TRUE(menus.Grow(&second, 1));
    const auto disabled = [](CMenu& menu) {
        CHolder hold(&menu);
        return menu.GetEntry(0)->HasFlag(CMenuItem::kDisabled);
    };
    EnableFirstMenu(&menus, false);
    EXPECT_TRUE(disabled(first));
    EXPECT_FALSE(disabled(second)) << "the first menu accepted";
    EXPECT_TRUE(EnableMenuItemInList({menus.First(), menus.Used()}, FourCC("save"), true));
    EXPECT_FALSE(disabled(first));
    // An item that two menus hold changes in the first only; an item no menu holds is refused.
    ASSERT_TRUE(second.AppendItem(CMenuItem("Save", int32_t(FourCC("save")))));
    const auto saveDisabled = [](CMenu& menu) {
        CHolder hold(&menu);
        return menu.GetEntry(menu.Index(int32_t(FourCC("save"))) - 1)->HasFlag(CMenuItem::kDisabled);
    };
    EXPECT_TRUE(EnableMenuItemInList({menus.First(), menus.Used()}, FourCC("save"), false));
    EXPECT_TRUE(saveDisabled(first));
    EXPECT_FALSE(saveDisabled(second));
    EXPECT_FALSE(EnableMenuItemInList({menus.First(), menus.Used()}, FourCC("none"), false));
    EXPECT_FALSE(EnableMenuItemInList({}, FourCC("save"), false));
    EnableFirstMenu(nullptr, true);  // a window without menus
}

#include "quarn/mateditors/DTE2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

// A texture source whose description marks the time it was evaluated at; evaluations can fail.
class CDte2Source : public C3dTexture {
public:
    std::vector<double> evaluated;
    int32_t failFrom = -1;  // the evaluation number from which every evaluation fails
    double keyValue = 0;

    int32_t EvaluateChannelRange(const double* t, uint8_t*, uint32_t first, uint32_t last) override
    {
        EXPECT_EQ(first, 4u);
        EXPECT_EQ(last, 4u);
        evaluated.push_back(*t);
        if (failFrom >= 0 && int32_t(evaluated.size()) > failFrom)
            return kErrGeneric;
        data.components[0].noise.frequency[0] = float(*t);
        return kNoErr;
    }
};

class CDte2Editor : public CDTE2 {
public:
    int32_t pressAtFrame = -1;
    std::vector<float> shown;  // the edited description's marker at each invalidation
    int redraws = 0;
    int32_t failure = 0;

protected:
    bool MouseDown() override { return int32_t(shown.size()) == pressAtFrame; }
    void InvalidatePreview(int32_t index) override
    {
        EXPECT_EQ(index, 2);
        shown.push_back(texture->data.components[0].noise.frequency[0]);
    }
    bool RenderPreviewStep(int32_t) override { return ++steps_ % 3 == 0; }
    void RedrawPreview(int32_t, uint8_t) override { ++redraws; }
    void ReportRestoreFailure(int32_t err) override { failure = err; }

private:
    int steps_ = 0;
};

class Dte2PlaybackTest : public PooledTest {
protected:
    Dte2PlaybackTest()
    {
        clock_.SetFrameRate(10);
        clock_.SetWorkingRange(0, 100);
        clock_.SetAnimationTime(0.5);
        texture_.data.components[0].noise.frequency[0] = 0.25f;
        // Keys at 1 and 2 s on a channel of the source.
        EXPECT_EQ(source_.Timelines().AddDoubleTimeline(0, &source_.keyValue), kNoErr);
        bool created = false;
        for (double t : {1.0, 2.0})
            EXPECT_EQ(source_.Timelines().RecordChannel(&t, 0, &created), kNoErr);
        editor_.texture = &texture_;
        editor_.source = &source_;
        editor_.animation = &clock_;
    }
    void ExpectRestored()
    {
        EXPECT_DOUBLE_EQ(clock_.AnimationTime(), 0.5);
        EXPECT_FLOAT_EQ(texture_.data.components[0].noise.frequency[0], 0.25f);
        EXPECT_EQ(editor_.redraws, 1);
    }

    w3dCAnimManager clock_;
    C3dTexture texture_;
    CDte2Source source_;
    CDte2Editor editor_;
};

TEST_F(Dte2PlaybackTest, PlaysFromEarliestKeyPastTheLatestThenRestores)
{
    EXPECT_EQ(editor_.PlayAnimationPreview(2), kNoErr);
    ASSERT_EQ(editor_.shown.size(), 12u);  // 1.0 .. 2.1: the first frame past the latest key ends it
    EXPECT_FLOAT_EQ(editor_.shown.front(), 1.0f);
    EXPECT_NEAR(editor_.shown.back(), 2.1f, 1e-5);
    EXPECT_DOUBLE_EQ(source_.evaluated.back(), 0.5);  // the source is evaluated at the restored time
    ExpectRestored();
}

TEST_F(Dte2PlaybackTest, PressOrEvaluationErrorEndsPlaybackAndStillRestores)
{
    editor_.pressAtFrame = 3;
    EXPECT_EQ(editor_.PlayAnimationPreview(2), kNoErr);
    EXPECT_EQ(editor_.shown.size(), 3u);
    ExpectRestored();

    CDte2Editor failing;
    failing.texture = &texture_;
    failing.source = &source_;
    failing.animation = &clock_;
    source_.evaluated.clear();
    source_.failFrom = 2;  // the third evaluation fails, and so does every restore attempt
    EXPECT_EQ(failing.PlayAnimationPreview(2), kNoErr);
    EXPECT_EQ(failing.shown.size(), 2u);
    EXPECT_EQ(source_.evaluated.size(), size_t(3 + CDTE2::kRestoreAttempts));
    EXPECT_EQ(failing.failure, kErrGeneric);
    EXPECT_DOUBLE_EQ(clock_.AnimationTime(), 0.5);
    EXPECT_FLOAT_EQ(texture_.data.components[0].noise.frequency[0], 0.25f);
}

TEST_F(Dte2PlaybackTest, NoSourceDoesNothing)
{
    editor_.source = nullptr;
    EXPECT_EQ(editor_.PlayAnimationPreview(2), kNoErr);
    EXPECT_TRUE(editor_.shown.empty());
    EXPECT_EQ(editor_.redraws, 0);
}

}  // namespace

namespace {

// An editor that records what its window and the preset library are asked to do.
class CDte2Window : public CDTE2 {
public:
    std::vector<std::string> log;
    int32_t setupError = 0;
    bool secondMonitor = false;

protected:
    void DelayTicks(uint32_t ticks) override { log.push_back("delay " + std::to_string(ticks)); }
    int32_t SetupPresetLibrary() override
    {
        log.push_back("library setup");
        return setupError;
    }
    void OpenPresetLibraryForAdding(C3dTexture* t, const char* tag, uint8_t* chosen) override
    {
        log.push_back(std::string("add ") + tag + (t == texture ? " working" : " other") +
                      (chosen == &presetChosen && *chosen == 0 ? " flag" : ""));
    }
    int32_t LoadRandomTexturePreset(C3dTexture& into) override
    {
        log.push_back("random preset");
        into.data.componentCount = 2;
        into.scale = C3dVector(5, 5, 5);
        return 0;
    }
    bool OnSecondMonitor() override { return secondMonitor; }
    int32_t SetupWindow() override
    {
        log.push_back("window setup");
        return setupError;
    }
    void RefreshEditor() override { log.push_back("refresh"); }
    void ShowEditor(bool modal) override { log.push_back(modal ? "modal" : "modeless"); }
};

class Dte2WindowTest : public PooledTest {};

TEST_F(Dte2WindowTest, AddTextureOpensThePresetLibraryWithTheWorkingTexture)
{
    C3dTexture working;
    CDte2Window editor;
    editor.texture = &working;
    editor.presetChosen = 5;
    EXPECT_EQ(editor.OnAddTexture(), 0);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"delay 2", "library setup", "add dte working flag"}));

    editor.log.clear();
    editor.setupError = 13;
    EXPECT_EQ(editor.OnAddTexture(), 13) << "a library that cannot be set up is not opened";
    EXPECT_EQ(editor.log.back(), "library setup");
}

TEST_F(Dte2WindowTest, EditTextureCopiesTheTargetOrLoadsARandomPresetOnlyWhenNeverEdited)
{
    C3dTexture working, edited;
    working.SetDefaults();
    edited.SetDefaults();
    edited.scale = C3dVector(3, 3, 3);
    edited.data.componentCount = 1;
    edited.data.components[1].noise.frequency[0] = 7.0f;
    CDte2Window editor;
    editor.texture = nullptr;
    EXPECT_EQ(editor.EditTexture(&edited), kErrInvalidParameter) << "no working texture";
    editor.texture = &working;

    ASSERT_EQ(editor.EditTexture(&edited), 0);
    EXPECT_EQ(editor.source, &edited);
    EXPECT_DOUBLE_EQ(working.scale.x, 3.0);
    EXPECT_EQ(editor.ResetCopy(1).noise.frequency[0], 7.0f) << "the target's components are the reset copies";
    EXPECT_EQ(editor.log, (std::vector<std::string>{"window setup", "refresh", "modal"}));

    // Without a target the last edit stays, unless the working texture was never edited.
    editor.log.clear();
    editor.secondMonitor = true;
    ASSERT_EQ(editor.EditTexture(nullptr), 0);
    EXPECT_EQ(editor.source, nullptr);
    EXPECT_DOUBLE_EQ(working.scale.x, 3.0);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"window setup", "refresh", "modeless"}));

    editor.log.clear();
    working.data.componentCount = 0;
    ASSERT_EQ(editor.EditTexture(nullptr), 0);
    EXPECT_EQ(editor.log.front(), "window setup");
    EXPECT_EQ(editor.log[1], "random preset");
    EXPECT_DOUBLE_EQ(working.scale.x, 5.0);
    EXPECT_EQ(working.data.componentCount, 2);
}

} // namespace

#include <cmath>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/material/TextureFilter.h"

namespace {

// An editor whose curve picture is a 60 x 50 image element, as "filter preview" is laid out.
class CDte2CurveEditor : public CDTE2 {
public:
    CImElement* picture = nullptr;

protected:
    CImElement* CurvePictureElement() override { return picture; }
};

class Dte2CurveTest : public ApplSpoolTest {
protected:
    static constexpr int32_t kWidth = 60, kHeight = 50;
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImParms parms;
        element_ = std::make_unique<CImElement>(CElemCreate(CiRect(0, 0, kHeight, kWidth)));
        ASSERT_EQ(element_->SetImage(new CImage(CImCreation(Spool(), kWidth, kHeight), parms), false, true,
                                     false, false, false),
                  kNoErr);
        ASSERT_TRUE(element_->Image()->SetIVs(0xFF123456u)) << "the picture holds an older drawing";
        editor_.picture = element_.get();
        editor_.texture = &texture_;
    }
    void TearDown() override
    {
        element_.reset();
        ApplSpoolTest::TearDown();
    }
    // The rows drawn in each column (-1: none), and whether anything else than the curve's
    // colour and 0 is left.
    std::vector<std::vector<int32_t>> Columns(bool& foreign)
    {
        std::vector<std::vector<int32_t>> columns(kWidth);
        foreign = false;
        CImNavigator pixels(element_->Image(), nullptr, false, false);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const uint32_t p = pixels.AtAbs(0, y)[x].Get();
                if ((p & 0xFFFFFFu) == 0x00FFC4u)
                    columns[size_t(x)].push_back(y);
                else if (p != 0)
                    foreign = true;
            }
        return columns;
    }
    // Where the curve of a filter meets column i.
    static int32_t CurveRow(const STextureFilter& f, int32_t i)
    {
        const double u = double(i) / kWidth;
        STextureContext context;
        context.a = u;
        const double t = FilterValue(context, f, (1.0 - std::sin(12.48 * u)) * 0.5);
        return int32_t(kHeight - std::floor(std::floor(kHeight * t) * 0.95) - 2);
    }

    C3dTexture texture_;
    std::unique_ptr<CImElement> element_;
    CDte2CurveEditor editor_;
};

// Each selection draws its own component's filter, the combination the output filter: the picture
// is cleared first and the curve passes through its point in every inner column. The column
// fraction is the filters' context input A (filter 9 scales by it).
TEST_F(Dte2CurveTest, TheSelectedComponentsCurveIsDrawnThroughItsPoints)
{
    for (int32_t k = 0; k < 3; ++k)
        texture_.data.components[k].filter = STextureFilter{99, 0, 0, 0};  // filters to 0
    texture_.data.outputFilter = STextureFilter{99, 0, 0, 0};
    const STextureFilter curves[] = {{0, 0, 0, 0}, {9, 0, 1, 0}, {3, 0, 7, 0}, {12, 0, 1.5f, -0.2f}};
    for (int32_t selection = 0; selection < 4; ++selection) {
        SCOPED_TRACE(selection);
        STextureFilter& shown =
            selection == 3 ? texture_.data.outputFilter : texture_.data.components[selection].filter;
        shown = curves[selection];
        editor_.selection = selection;
        ASSERT_TRUE(element_->Image()->SetIVs(0xFF123456u));
        ASSERT_EQ(editor_.DrawFilterCurve(false), kNoErr);
        bool foreign = true;
        const auto columns = Columns(foreign);
        EXPECT_FALSE(foreign) << "the picture is cleared to 0 before the curve is drawn";
        for (int32_t i = 1; i < kWidth - 1; ++i) {
            const int32_t row = CurveRow(shown, i);
            if (row < 1 || row > kHeight - 2)
                continue;
            // The line's fixed-point steps may leave a steep segment's end one column short.
            const auto drawnAt = [&](int32_t x) {
                const auto& drawn = columns[size_t(x)];
                return std::find(drawn.begin(), drawn.end(), row) != drawn.end();
            };
            EXPECT_TRUE(drawnAt(i) || drawnAt(i - 1)) << "column " << i << " row " << row;
        }
        EXPECT_TRUE(columns[0].empty() && columns[kWidth - 1].empty()) << "kept off the picture's edge";
        shown = STextureFilter{99, 0, 0, 0};
    }
    // A curve at 0 lies on the bottom inner row.
    editor_.selection = 1;
    ASSERT_EQ(editor_.DrawFilterCurve(true), kNoErr);
    bool foreign = true;
    const auto columns = Columns(foreign);
    for (int32_t i = 1; i < kWidth - 1; ++i)
        EXPECT_EQ(columns[size_t(i)], std::vector<int32_t>{kHeight - 2}) << "column " << i;
}

// A filter that answers no number (a stored gain that is none) leaves its columns undrawn; a
// missing texture or picture and a selection outside 0..3 answer 16.
TEST_F(Dte2CurveTest, NoNumbersAndBadSelectionsAreSafe)
{
    texture_.data.components[0].filter = STextureFilter{4, 0, std::nanf(""), 0};
    EXPECT_EQ(editor_.DrawFilterCurve(false), kNoErr);
    bool foreign = true;
    for (const auto& column : Columns(foreign))
        EXPECT_TRUE(column.empty());
    EXPECT_FALSE(foreign);

    for (int32_t selection : {-1, 4}) {
        editor_.selection = selection;
        EXPECT_EQ(editor_.DrawFilterCurve(false), kErrInvalidParameter);
    }
    editor_.selection = 0;
    editor_.texture = nullptr;
    EXPECT_EQ(editor_.DrawFilterCurve(false), kErrInvalidParameter);
    editor_.texture = &texture_;
    editor_.picture = nullptr;
    EXPECT_EQ(editor_.DrawFilterCurve(false), kErrInvalidParameter);
}

} // namespace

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
    void OpenPresetLibraryForAdding(C3dTexture* t, const char* tag, int32_t* result) override
    {
        log.push_back(std::string("add ") + tag + (t == texture ? " working" : " other") +
                      (result == &resultSlot && *result == 0 ? " slot" : ""));
    }
    bool OnSecondMonitor() const override { return secondMonitor; }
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
    editor.resultSlot = 5;
    EXPECT_EQ(editor.OnAddTexture(), 0);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"delay 2", "library setup", "add dte working slot"}));

    editor.log.clear();
    editor.setupError = 13;
    EXPECT_EQ(editor.OnAddTexture(), 13) << "a library that cannot be set up is not opened";
    EXPECT_EQ(editor.log.back(), "library setup");
}

TEST_F(Dte2WindowTest, EditTextureCopiesTheEditedTextureOrStartsFromDefaults)
{
    C3dTexture working, edited;
    working.SetDefaults();
    edited.SetDefaults();
    edited.scale = C3dVector(3, 3, 3);
    CDte2Window editor;
    EXPECT_EQ(editor.EditTexture(&edited), kErrInvalidParameter) << "no working texture";
    editor.texture = &working;

    ASSERT_EQ(editor.EditTexture(&edited), 0);
    EXPECT_EQ(editor.source, &edited);
    EXPECT_DOUBLE_EQ(working.scale.x, 3.0);
    EXPECT_EQ(editor.log, (std::vector<std::string>{"window setup", "refresh", "modal"}));

    editor.log.clear();
    editor.secondMonitor = true;
    ASSERT_EQ(editor.EditTexture(nullptr), 0);
    EXPECT_EQ(editor.source, nullptr);
    C3dTexture fresh;
    fresh.SetDefaults();
    EXPECT_DOUBLE_EQ(working.scale.x, fresh.scale.x) << "a new texture's defaults";
    EXPECT_EQ(editor.log.back(), "modeless");
}

} // namespace

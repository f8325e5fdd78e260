#include "imagegate/util/LibraryServices.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

// An application whose user holds the cancel key as the test says, counting the questions.
class LibraryServicesAppl : public CHeadlessAppl {
public:
    LibraryServicesAppl() : CHeadlessAppl("Quarn") {}
    bool UserCancelDown() override
    {
        ++asked;
        return cancelling;
    }
    bool cancelling = false;
    int asked = 0;
};

class LibraryServicesTest : public ::testing::Test {
protected:
    void SetUp() override { appl_ = std::make_unique<LibraryServicesAppl>(); }
    void TearDown() override
    {
        GlobalProgressDisable(0);
        appl_.reset();
    }
    LibraryServicesAppl& Appl() { return *appl_; }

private:
    std::unique_ptr<LibraryServicesAppl> appl_;
};

} // namespace

TEST_F(LibraryServicesTest, PollsReportEvery800MsAndAskAboutCancellingEvery300)
{
    ProgressState state;
    ASSERT_EQ(ProgressBegin(state, 100, "Reading"), kNoErr);
    ASSERT_NE(state.progress, nullptr);
    EXPECT_EQ(state.updateInterval, 800);
    EXPECT_EQ(state.cancelInterval, 300);
    const uint32_t t0 = state.startTick;

    // Nothing pending: the level never moves, whatever the time.
    EXPECT_EQ(ProgressPollAt(&state, t0 + 5000), kNoErr);
    EXPECT_EQ(state.progress->CompletedSteps(), 0u);
    EXPECT_EQ(Appl().asked, 1);

    state.pendingPosition = 10;
    EXPECT_EQ(ProgressPollAt(&state, t0 + 5100), kNoErr) << "the last cancel test was 100 ms ago";
    EXPECT_EQ(Appl().asked, 1) << "the application is not asked within 300 ms";
    EXPECT_EQ(state.reportedPosition, 10) << "more than 800 ms since the last report";
    EXPECT_EQ(state.progress->CompletedSteps(), 10u);

    Appl().cancelling = true;
    EXPECT_EQ(ProgressPollAt(&state, t0 + 5200), kNoErr);
    EXPECT_EQ(ProgressPollAt(&state, t0 + 5500), kStatusCancelled);
    EXPECT_EQ(ProgressPollAt(&state, t0 + 5510), kStatusCancelled) << "a cancel leaves the stamp: asked again";
    EXPECT_EQ(Appl().asked, 3);
    ProgressEnd(&state);
    EXPECT_EQ(state.progress, nullptr);
    EXPECT_EQ(ProgressPoll(&state), kStatusCancelled) << "no level";

    GlobalProgressDisable(1);
    EXPECT_EQ(ProgressPoll(&state), kNoErr) << "disabled progress polls 0, cancel key or not";
    EXPECT_EQ(OpenProgress(10, "x"), nullptr);
}

TEST_F(LibraryServicesTest, AdvancingToAPositionAndPlugInCallNesting)
{
    CProgress* progress = OpenProgress(50, "Saving");
    ASSERT_NE(progress, nullptr);
    ProgressAdvanceTo(progress, nullptr, 20);
    EXPECT_EQ(progress->CompletedSteps(), 20u);
    ProgressAdvanceTo(progress, "Still saving", 15);
    EXPECT_EQ(progress->CompletedSteps(), 20u) << "never backwards";
    CloseProgress(progress);

    EXPECT_EQ(PlugInCallLevel(), 0);
    BeginPlugInCall();
    BeginPlugInCall();
    EXPECT_TRUE(PlugInCallIsModal());
    EndPlugInCall();
    EXPECT_EQ(PlugInCallLevel(), 1);
    EXPECT_TRUE(PlugInCallIsModal()) << "the outer call keeps the modality";
    EndPlugInCall();
    EXPECT_FALSE(PlugInCallIsModal());
    EndPlugInCall();
    EXPECT_EQ(PlugInCallLevel(), 0) << "an unmatched end does nothing";

    NotifyError("a message");
    EXPECT_EQ(Appl().Errors().size(), 1u);
}

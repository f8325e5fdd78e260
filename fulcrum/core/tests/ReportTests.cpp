#include "fulcrum/core/ErrorReport.h"

#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SBoxLog {
    std::vector<std::string> texts;
    platform::BoxAnswer answer = platform::BoxAnswer::Yes;
};
SBoxLog gBoxes;

platform::BoxAnswer Answer(const char* title, const char* text)
{
    EXPECT_STREQ(title, "NOTIFICATION!");
    gBoxes.texts.emplace_back(text);
    return gBoxes.answer;
}

class Reports : public testing::Test {
protected:
    void SetUp() override
    {
        gBoxes = {};
        platform::SetBoxAnswerer(Answer);
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        if (!captured_)
            testing::internal::GetCapturedStderr();
        platform::SetBoxAnswerer(nullptr);
        gFulcrumDontNotify_ = 0;
        err_ = 0;
    }
    std::string Output()
    {
        captured_ = true;
        return testing::internal::GetCapturedStderr();
    }
    bool captured_ = false;
};

} // namespace

TEST_F(Reports, LinesFollowTheirFormats)
{
    err_ = -43;
    Notify_("a.cpp", 1);
    NotifyN_("a.cpp", 2, -5);
    NotifyU_("a.cpp", 3, 4000000000u);
    NotifyH_("a.cpp", 4, 0xBEEF);
    NotifyF_("a.cpp", 5, 1.5);
    NotifyR_("a.cpp", 6, "why");
    NotifyOS_("a.cpp", 7);
    Assert_("b.cpp", 8);
    AssertR_("b.cpp", 9, nullptr);
    AssertOS_("b.cpp", 10);
    Verify_("c.cpp", 11);
    VerifyR_("c.cpp", 12, "text");
    VerifyOS_("c.cpp", 13);
    EXPECT_EQ(Output(),
              "-- Notify: [a.cpp]-[1]\r\n"
              "-- NotifyN: [a.cpp]-[2] - [-5]\r\n"
              "-- NotifyU: [a.cpp]-[3] - [4000000000]\r\n"
              "-- NotifyH: [a.cpp]-[4] - [$BEEF]\r\n"
              "-- NotifyF: [a.cpp]-[5] - [1.500000]\r\n"
              "-- NotifyR: [a.cpp]-[6] - [why]\r\n"
              "-- NotifyOS: [a.cpp]-[7] - Code: [-43]\r\n"
              "== Assert: [b.cpp]-[8]\r\n"
              "== AssertR: [b.cpp]-[9] - []\r\n"
              "== AssertOS: [b.cpp]-[10] - Code: [-43]\r\n"
              "== Verify: [c.cpp]-[11]\r\n"
              "== VerifyR: [c.cpp]-[12] - [text]\r\n"
              "== VerifyOS: [c.cpp]-[13] - Code: [-43]\r\n");
    ASSERT_EQ(gBoxes.texts.size(), 7u); // only notifications ask
    EXPECT_EQ(gBoxes.texts[1],
              "-- NotifyN: [a.cpp]-[2] - [-5]\r\n\n[Continue: Yes]  [Debug: No]  [Ignore line 2 : Cancel]");
}

TEST_F(Reports, StatusesAndTheSilenceFlagKeepReportsQuiet)
{
    for (int32_t status : {24, 25, 26, 27}) {
        err_ = status;
        NotifyOS_("a.cpp", 1);
        AssertOS_("a.cpp", 2);
        VerifyOS_("a.cpp", 3);
    }
    gFulcrumDontNotify_ = 1;
    err_ = 5;
    Notify_("a.cpp", 4);
    NotifyOS_("a.cpp", 5);
    Assert_("a.cpp", 6); // assertions are not silenced
    EXPECT_EQ(Output(), "== Assert: [a.cpp]-[6]\r\n");
    EXPECT_TRUE(gBoxes.texts.empty());
}

TEST_F(Reports, LongLinesAreCutToTheBuffer)
{
    std::string longText(400, 'x');
    NotifyR_("a.cpp", 1, longText.c_str());
    std::string out = Output();
    EXPECT_EQ(out.size(), 255u);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

TEST_F(Reports, SiteKeyHashesSignedCharacters)
{
    EXPECT_EQ(FulcrumNotifySiteKey_("a", 10), 10u + 4u * ((97u * 16451u) & 0xFFFFu));
    // A byte above 127 counts as negative: (-1 x 16451) modulo 2^32, low 16 bits.
    EXPECT_EQ(FulcrumNotifySiteKey_("\xFF", 0), 4u * ((0u - 16451u) & 0xFFFFu));
    EXPECT_EQ(FulcrumNotifySiteKey_("ab", 3), 3u + 4u * (((97u * 16451u) & 0xFFFFu) + ((98u * 16451u) & 0xFFFFu)));
}

TEST_F(Reports, CancelledSitesStaySilentUntilSixtyFourLaterCancelsOverwriteThem)
{
    gBoxes.answer = platform::BoxAnswer::Cancel;
    Notify_("site.cpp", 1000);
    Notify_("site.cpp", 1000);
    EXPECT_EQ(gBoxes.texts.size(), 1u);

    for (uint32_t line = 1; line <= 63; ++line)
        Notify_("other.cpp", line);
    Notify_("site.cpp", 1000);
    EXPECT_EQ(gBoxes.texts.size(), 64u); // still silenced

    Notify_("other.cpp", 64); // the 64th later cancel takes its slot
    Notify_("site.cpp", 1000);
    EXPECT_EQ(gBoxes.texts.size(), 66u);

    gBoxes.answer = platform::BoxAnswer::Yes;
    Notify_("other.cpp", 2); // still silenced
    EXPECT_EQ(gBoxes.texts.size(), 66u);
}

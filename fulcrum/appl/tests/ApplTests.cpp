#include "fulcrum/appl/HeadlessAppl.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemRecover.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(Appl, OneApplicationObjectWhileItLives)
{
    EXPECT_EQ(CAppl::appl_, nullptr);
    {
        CHeadlessAppl appl;
        EXPECT_EQ(CAppl::appl_, &appl);
        EXPECT_TRUE(appl.IsValid());
        EXPECT_EQ(CPlatform::Appl(), &appl);
        EXPECT_EQ(appl.ResEnv(), nullptr);
        EXPECT_EQ(appl.SpoolEnv(), nullptr);
        EXPECT_EQ(appl.DiscardEnv(), nullptr);
        EXPECT_EQ(appl.MemRecoverCF().TargetPool(), CMemPool::Objects());
        EXPECT_TRUE(appl.ShowMenuBar());
    }
    EXPECT_EQ(CAppl::appl_, nullptr);
}

TEST(Appl, TellShowsTheTextOfCodesThatDeserveAReport)
{
    CHeadlessAppl appl;
    for (int32_t silent : {0, 24, 25, 26, 27})
        appl.Tell(silent);
    appl.Tell("something else", 9, 0);
    EXPECT_TRUE(appl.Errors().empty());

    appl.Tell(-43);
    appl.Tell("errors_", 9, 0);
    appl.Tell(31);
    ASSERT_EQ(appl.Errors().size(), 3u);
    EXPECT_EQ(appl.Errors()[0], "A file error has occurred (file not found).");
    EXPECT_EQ(appl.Errors()[1], "An unexpected error has occurred (out of memory).");
    EXPECT_EQ(appl.Errors()[2], "An unexpected error (code 31) has occurred.");
}

namespace {

// Prints what it shows, so that a death test can see it.
class CPrintingAppl : public CHeadlessAppl {
public:
    void NotifyError(const char* text) override { std::fprintf(stderr, "shown: %s\n", text); }
    bool ShowMenuBar() override
    {
        std::fprintf(stderr, "menu bar shown\n");
        return true;
    }
};

} // namespace

TEST(ApplDeathTest, FatalReportsEndWithAFailureStatus)
{
    EXPECT_EXIT(
        {
            CPrintingAppl appl;
            appl.TellFatal(-39);
        },
        testing::ExitedWithCode(EXIT_FAILURE),
        "shown: A file error has occurred \\(unexpected end-of-file\\).\n"
        "shown: The program will be terminated now because of an unrecoverable error.\n"
        "menu bar shown");
    EXPECT_EXIT(Fatality_(__FILE__, __LINE__, "no application"), testing::ExitedWithCode(EXIT_FAILURE),
                "unrecoverable error");
}

namespace {

// The platform's own error box, on a created application.
class CBoxAppl : public CHeadlessAppl {
public:
    CBoxAppl() : CHeadlessAppl("Quarn") {}
    void NotifyError(const char* text) override { CPlatform::NotifyError(text); }
};

} // namespace

TEST(Platform, HeadlessErrorsGoToTheErrorOutputInTheSystemEncoding)
{
    if (platform::HasDisplay())
        GTEST_SKIP() << "a display would show the box";
    CBoxAppl appl; // the process keeps the "C" locale: plain ASCII
    testing::internal::CaptureStderr();
    appl.NotifyError("Out of memory!");
    appl.NotifyError("caf\x8E");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quarn: Out of memory!\nQuarn: caf?\n");
    EXPECT_EQ(appl.OsModality(), 0u) << "the box's OS modality ends with it";
}

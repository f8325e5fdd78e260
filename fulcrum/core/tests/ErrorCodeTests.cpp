#include "fulcrum/core/ErrorReport.h"

#include "fulcrum/appl/HeadlessAppl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

TEST(ErrorCodes, FailureNormalisation)
{
    EXPECT_EQ(FulcrumError_(0), 1);
    EXPECT_EQ(FulcrumError_(-43), -43);
    for (int32_t code : {0, 24, 25, 26, 27})
        EXPECT_FALSE(FulcrumReportError_(code)) << code;
    for (int32_t code : {1, 23, 28, -43})
        EXPECT_TRUE(FulcrumReportError_(code)) << code;
}

TEST(ErrorCodes, SystemErrorMap)
{
    struct SCase {
        int32_t win32;
        int32_t code;
    } cases[] = {
        {0, 0}, {2, -43}, {3, -43}, {4, 19}, {5, -54}, {32, -54}, {110, -54}, {6, 10}, {13, 10},
        {8, 9}, {14, 9}, {15, -120}, {267, -120}, {29, -36}, {1127, -36}, {38, -39}, {39, -34},
        {112, -34}, {80, 17}, {87, 16}, {170, 18}, {183, 7}, {1, 1}, {999999, 1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(FulcrumWinError_(c.win32), c.code) << c.win32;
        EXPECT_EQ(FWE_(c.win32), c.code == 0 ? 1 : c.code) << c.win32;
        EXPECT_EQ(FulcrumWinE_(c.win32), FWE_(c.win32));
    }

    struct SErrno {
        int value;
        int32_t code;
    } errnos[] = {
        {0, 0}, {ENOENT, -43}, {ENOTDIR, -43}, {EACCES, -54}, {EPERM, -54}, {EROFS, -54},
        {ETXTBSY, -54}, {EMFILE, 19}, {ENFILE, 19}, {ENOMEM, 9}, {EBADF, 10},
        {ENAMETOOLONG, -120}, {EINVAL, -120}, {EIO, -36}, {ENOSPC, -34}, {EDQUOT, -34},
        {EEXIST, 17}, {EBUSY, 18}, {EXDEV, 1},
    };
    for (const SErrno& e : errnos) {
        EXPECT_EQ(FulcrumErrnoError_(e.value), e.code) << std::strerror(e.value);
        errno = e.value;
        EXPECT_EQ(FulcrumWinError_(), e.code);
        errno = e.value;
        EXPECT_EQ(FWE_(), e.code == 0 ? 1 : e.code);
    }
}

TEST(ErrorCodes, BuiltInTextsAndEntryNumbers)
{
    CHeadlessAppl appl;
    struct SCase {
        int32_t code;
        int32_t entry;
        const char* text;
    } cases[] = {
        {1, 1, "An unexpected error has occurred (generic failure)."},
        {2, 9, "An unexpected error has occurred (invalid format)."},
        {9, 16, "An unexpected error has occurred (out of memory)."},
        {23, 30, "An unexpected error has occurred (invalid nesting)."},
        {28, 31, "This feature has not yet been implemented."},
        {30, 33, "An unexpected error has occurred (impossible to expand)."},
        {100, 34, "A file error has occurred (composite file expected)."},
        {121, 37, "An unexpected error occurred while updating the canvas."},
        {-34, 6, "A disk error has occurred (disk full)."},
        {-36, 2, "A file error has occurred (damaged media)."},
        {-39, 3, "A file error has occurred (unexpected end-of-file)."},
        {-43, 4, "A file error has occurred (file not found)."},
        {-54, 8, "An unexpected error has occurred (permission error)."},
        {-120, 7, "A disk error has occurred (invalid path or directory)."},
        {25, 0, "An unexpected error (code 25) has occurred."},
        {-7, 0, "An unexpected error (code -7) has occurred."},
    };
    char buffer[192];
    for (const SCase& c : cases) {
        EXPECT_EQ(FulcrumErrorEntry_(c.code), c.entry) << c.code;
        EXPECT_STREQ(FulcrumErrorDesc_(c.code, buffer, sizeof buffer), c.text);
    }
    char tiny[8];
    EXPECT_STREQ(FulcrumErrorDesc_(1, tiny, sizeof tiny), "An unex");
}

namespace {

std::string gEntry0 = "Fehler %d!";

bool GermanEntries(int32_t entry, char* buffer, size_t size)
{
    std::string text = entry == 0 ? gEntry0 : "Eintrag " + std::to_string(entry);
    std::snprintf(buffer, size, "%s", text.c_str());
    return true;
}

} // namespace

TEST(ErrorCodes, TranslatedTextsComeFromTheirEntries)
{
    CHeadlessAppl appl;
    FulcrumSetErrorTextProc_(GermanEntries);
    char buffer[192];
    EXPECT_STREQ(FulcrumErrorDesc_(-36, buffer, sizeof buffer), "Eintrag 2");
    EXPECT_STREQ(FulcrumErrorDesc_(2, buffer, sizeof buffer), "Eintrag 9");
    EXPECT_STREQ(FulcrumErrorDesc_(25, buffer, sizeof buffer), "Fehler 25!");

    // A translated entry 0 is used only with exactly one integer conversion.
    struct SCase {
        const char* entry0;
        const char* expected;
    } cases[] = {
        {"100%% kaputt: %i", "100% kaputt: 31"},
        {"%s %d", "An unexpected error (code 31) has occurred."},
        {"%d %d", "An unexpected error (code 31) has occurred."},
        {"ohne Nummer", "An unexpected error (code 31) has occurred."},
        {"%n", "An unexpected error (code 31) has occurred."},
    };
    for (const SCase& c : cases) {
        gEntry0 = c.entry0;
        EXPECT_STREQ(FulcrumErrorDesc_(31, buffer, sizeof buffer), c.expected) << c.entry0;
    }
    FulcrumSetErrorTextProc_(nullptr);
}

TEST(ErrorCodesDeathTest, TextLookupWithoutAValidApplicationEndsTheProgram)
{
    char buffer[192];
    EXPECT_EXIT(FulcrumErrorDesc_(1, buffer, sizeof buffer), testing::ExitedWithCode(EXIT_FAILURE),
                "unrecoverable error");
}

TEST(ErrorCodes, ExceptionsCarryTheirMessage)
{
    CXPRunTimeError runtime("disk gone");
    EXPECT_STREQ(runtime.what(), "disk gone");
    CXPInvalidArgument invalid(nullptr);
    EXPECT_STREQ(invalid.what(), "");
    const CXPLogicError& asLogic = invalid;
    const std::runtime_error& asStd = asLogic;
    EXPECT_STREQ(asStd.what(), "");
}

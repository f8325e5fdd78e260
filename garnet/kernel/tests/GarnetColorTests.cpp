/*
 * Checks the colour conversions, line clipping and small geometry helpers by calling them with
 * worked values, then the diagnostic messages. The message tests run in a fixture that installs a
 * sink in place of the message boxes; the sink records what it is given and returns an answer that
 * the test has chosen. That answer, the box count, the last caption and the log switch are
 * globals, so the fixture sets them up before each test and undoes its installation afterwards.
 * The abort test runs its call in a child process, since the call is expected to end it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "garnet/kernel/GarnetColor.h"
#include "garnet/kernel/GarnetDiagnostics.h"

TEST(GarnetColor, HexTextAndPackedColours)
{
    // The four unpackers share one signature, so one loop serves them. With one byte, 7f is spread
    // over red, green and blue and alpha is 255; with two, 80 is the grey and C0 = 192 the alpha.
    // Text that is no number, empty or null gives opaque black.
    struct Case {
        void (*unpack)(const char*, unsigned char*);
        const char* text;
        unsigned char rgba[4];
    } cases[] = {
        {unpackColor3, "FF8000", {255, 128, 0, 255}},
        {unpackColor4, "11223344", {17, 34, 51, 68}},
        {unpackColor1, "7f", {127, 127, 127, 255}},
        {unpackColor2, "80C0", {128, 128, 128, 192}},
        {unpackColor3, "not hex", {0, 0, 0, 255}},
        {unpackColor3, "", {0, 0, 0, 255}},
        {unpackColor3, nullptr, {0, 0, 0, 255}},
        {unpackColor4, "FFFFFFFFFFFFFFFFFFFF", {255, 255, 255, 255}}, // out of range reads as the largest
    };
    for (const Case& c : cases) {
        // The nines show up any channel that an unpacker fails to write.
        unsigned char got[4] = {9, 9, 9, 9};
        c.unpack(c.text, got);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(got[k], c.rgba[k]) << (c.text ? c.text : "(null)") << " channel " << k;
    }
    int32_t packed = 0;
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 becomes 7F, and in the three-digit form 0.5
    // x 15 = 7.5 becomes 7.
    glToNffColor6(&packed, orange);
    EXPECT_EQ(packed, 0xFF7F00);
    glToNffColor3(&packed, orange);
    EXPECT_EQ(packed, 0xF70);
    float back[4];
    // The digit 7 comes back as 7 / 15, about 0.467, so a trip through the three-digit form does
    // not restore the original 0.5.
    nffToGlColor3(0xF70, back);
    EXPECT_FLOAT_EQ(back[1], 7.0f / 15.0f);
    // The packed value carries no alpha, and its top byte is 0 here, yet the alpha handed back is
    // 1.
    vertToGlColor(0xFF7F00, back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
}

TEST(GarnetColor, HueSaturationValue)
{
    const float blue[3] = {0, 0, 1}, red[3] = {1, 0, 0};
    float hsv[3];
    // Hue is a fraction of the full circle: blue at 240 of 360 degrees is 2/3 and red is 0.
    RGBtoHSV(blue, hsv);
    EXPECT_NEAR(hsv[0], 2.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(hsv[1], 1.0f);
    EXPECT_FLOAT_EQ(hsv[2], 1.0f);
    RGBtoHSV(red, hsv);
    EXPECT_FLOAT_EQ(hsv[0], 0.0f);
    // These are hue, saturation and value. With saturation 0 the hue of 0.5 has no effect and each
    // channel equals the value, 0.3.
    const float grey[3] = {0.5f, 0.0f, 0.3f};
    float rgb[3];
    HSVtoRGB(grey, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.3f);
    EXPECT_FLOAT_EQ(rgb[2], 0.3f);
    // Round trip, and hues outside the circle wrap instead of leaving the output unset.
    const float teal[3] = {0.1f, 0.6f, 0.55f};
    RGBtoHSV(teal, hsv);
    HSVtoRGB(hsv, rgb);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(rgb[k], teal[k], 1e-5f);
    // The hue of teal is (2 + 0.45 / 0.5) / 6, about 0.483. Both 2.483 and -0.517 name the same
    // angle and must give the same colour; the -9 fill would reveal an output left unset.
    const float wrapped[3] = {hsv[0] + 2.0f, hsv[1], hsv[2]}, below[3] = {hsv[0] - 1.0f, hsv[1], hsv[2]};
    float w1[3] = {-9, -9, -9}, w2[3] = {-9, -9, -9};
    HSVtoRGB(wrapped, w1);
    HSVtoRGB(below, w2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(w1[k], teal[k], 1e-4f);
        EXPECT_NEAR(w2[k], teal[k], 1e-4f);
    }
}

TEST(GarnetColor, ClipLineAgainstALimit)
{
    float p[3] = {0, 0, 0}, q[3] = {2, 2, 2};
    // The line crosses x = 1 halfway, so the far end moves to (1, 1, 1): the other two coordinates
    // are interpolated along with the clipped one. In these cases 257 comes back when the second
    // end moved, 17 when the first did, 2 when the whole line is beyond the limit and 0 when
    // nothing changed.
    EXPECT_EQ(ClipLineMax(p, q, 0, 1.0f), 257u);
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    EXPECT_FLOAT_EQ(q[1], 1.0f);
    EXPECT_FLOAT_EQ(q[2], 1.0f);
    float a[3] = {0, 4, 0}, b[3] = {0, 0, 2};
    // Here the first end is outside: y falls from 4 to 0 and meets 2 halfway, where z is 1.
    EXPECT_EQ(ClipLineMax(a, b, 1, 2.0f), 17u);
    EXPECT_FLOAT_EQ(a[1], 2.0f);
    EXPECT_FLOAT_EQ(a[2], 1.0f);
    float c[3] = {0, 0, 5}, d[3] = {0, 0, 6};
    EXPECT_EQ(ClipLineMax(c, d, 2, 1.0f), 2u);
    EXPECT_EQ(ClipLineMin(c, d, 2, 1.0f), 0u);
    EXPECT_EQ(ClipLineMin(c, d, 2, 5.5f), 17u);
    EXPECT_FLOAT_EQ(c[2], 5.5f);
    EXPECT_EQ(ClipLineMax(c, d, 7, 1.0f), 0u); // no such axis: untouched
}

TEST(GarnetColor, FrustumNormalAndSphereMapping)
{
    float ext[4];
    // A 90-degree angle at distance 1 gives a half height of 1, and the aspect of 2 makes the half
    // width 2. Index 1 is the right bound and index 2 the bottom.
    computeFrustumExtents(1.5707964f, 2.0f, 1.0f, ext);
    EXPECT_NEAR(ext[1], 2.0f, 1e-5f);
    EXPECT_NEAR(ext[2], -1.0f, 1e-5f);
    const float a[3] = {1, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, -1, 0};
    float n[3];
    // With b as the corner the result is (c - b) x (a - b) = (0, 0, 1), so swapping a and c would
    // turn the normal round.
    computeNormalizedVector(a, b, c, n);
    EXPECT_NEAR(n[2], 1.0f, 1e-6f);
    const float line[3] = {2, 0, 0};
    // Three points on one line have a zero cross product; the result is then 0, not the NaN that
    // dividing by its length would give.
    computeNormalizedVector(a, b, line, n);
    EXPECT_EQ(n[0], 0.0f);
    float uv[2];
    const float up[3] = {0, 1, 0}, ahead[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    posToUV(up, uv);
    EXPECT_FLOAT_EQ(uv[1], 1.0f);
    posToUV(ahead, uv);
    EXPECT_FLOAT_EQ(uv[0], 0.5f);
    posToUV(none, uv);
    EXPECT_EQ(uv[0], 0.0f);
}

namespace {

std::string garnetColorTestsLastCaption;
int32_t garnetColorTestsAnswer = kGarnetAnswerOk;
int garnetColorTestsBoxes = 0;

// Joins caption and text with a bar so that one comparison covers both. The returned answer is
// what lets abortMsg return or end the process.
int32_t GarnetColorTestsSink(const char* text, const char* caption, uint32_t)
{
    ++garnetColorTestsBoxes;
    garnetColorTestsLastCaption = std::string(caption) + "|" + text;
    return garnetColorTestsAnswer;
}

struct GarnetDiagnosticsFixture : ::testing::Test {
    void SetUp() override
    {
        // The process id in the name keeps test processes running at the same time out of each
        // other's log.
        dir = std::filesystem::temp_directory_path() / ("garnet_diag_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        SetGarnetErrorLogPath((dir / "garnetError.log").string());
        SetGarnetMessageSink(GarnetColorTestsSink);
        garnetColorTestsBoxes = 0;
        garnetColorTestsAnswer = kGarnetAnswerOk;
    }
    void TearDown() override
    {
        // The switch is a global that would outlive the fixture, so it goes off first; the default
        // path and sink follow before the directory is removed.
        useErrorLog = 0;
        SetGarnetErrorLogPath("garnetError.log");
        SetGarnetMessageSink(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

} // namespace

TEST_F(GarnetDiagnosticsFixture, LoggedErrorsAppendOneLineEach)
{
    useErrorLog = 1;
    errorMsg("first");
    errorMsg("second");
    abortMsg("abort ignores the log"); // the sink answers OK: returns
    // The file is read straight after the calls, so each line has to be written out by the time
    // errorMsg returns.
    std::ifstream log(dir / "garnetError.log");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(log, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" - GARNET ERROR - first"), std::string::npos);
    EXPECT_NE(lines[1].find(" - GARNET ERROR - second"), std::string::npos);
    EXPECT_EQ(lines[0][2], '/'); // starts with the time string mm/dd/yyyy
    // With the log on, the two errors open no box; the single one counted is from abortMsg.
    EXPECT_EQ(garnetColorTestsBoxes, 1);
    EXPECT_EQ(garnetColorTestsLastCaption, "GARNET ABORT|abort ignores the log");
}

TEST_F(GarnetDiagnosticsFixture, MessagesAndFormats)
{
    VerifyMemW(this, "nothing");
    EXPECT_EQ(garnetColorTestsBoxes, 0);
    VerifyMemW(nullptr, "gone");
    EXPECT_EQ(garnetColorTestsLastCaption, "GARNET WARNING|gone");
    infoMsg("name [%s]", "terrain");
    EXPECT_EQ(garnetColorTestsLastCaption, "GARNET INFO|name [terrain]");
    // The caller's allowance is too small for the number: the text still comes out whole.
    infoMsg("value %f", 1e30, 1ul);
    // The text needs 31 digits, a point and 6 decimals, 38 characters, where the caller allowed
    // for 1.
    EXPECT_EQ(garnetColorTestsLastCaption, "GARNET INFO|value 1000000000000000019884624838656.000000");
    infoMsg("count %ld", 42L, 0ul);
    EXPECT_EQ(garnetColorTestsLastCaption, "GARNET INFO|count 42");
    garnetCallAssert("a.cpp", 12, "Assert");
    EXPECT_EQ(garnetColorTestsLastCaption, "Assert|file [a.cpp]  line [12]");
    EXPECT_EQ(std::string(GarnetVersionString()).rfind("Garnet  v7.2 DLL\n", 0), 0u);
}

TEST_F(GarnetDiagnosticsFixture, AbortEndsTheProcessWithAFailureStatus)
{
    // Must be set before the exit check, because the child process needs this answer when it
    // reaches abortMsg.
    garnetColorTestsAnswer = kGarnetAnswerAbort;
    EXPECT_EXIT(abortMsg("stop"), ::testing::ExitedWithCode(EXIT_FAILURE), "");
}

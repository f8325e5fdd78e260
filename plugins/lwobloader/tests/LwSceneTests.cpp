/*
 * Writes small LightWave scene texts to a test folder, imports them into a recording host, and
 * compares what the host got with numbers worked out from the text. The scene text and the
 * fixture's host share no state between runs: a new LwSceneHost is made for each import. The first
 * test follows one large scene through objects, links, lights and camera; the second feeds damaged
 * and truncated texts and looks at result codes; the third calls the placement matrix on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwScene.h"
#include "plugins/lwobloader/tests/LwFixtures.h"

using namespace lwtest;

namespace {

// One item's motion of a single key.
std::string LwSceneMotion(const char* keyword, const char* key)
{
    // The 9 is the channel count and the 1 the key count, so key must hold nine numbers: three of
    // position, then heading, pitch and bank, then three of scale.
    return std::string(keyword) + " (unnamed)\n  9\n  1\n  " + key + "\n  0 0 0 0 0\nEndBehavior 1\n";
}

// Reads back an integer that the host recorded in a float slot. The bits are copied, not
// converted, since a flag such as 0x400 is not a meaningful float value. The data must hold at
// least one float.
int32_t LwSceneFlags(const std::vector<float>& data)
{
    int32_t flags = 0;
    std::memcpy(&flags, data.data(), sizeof(flags));
    return flags;
}

// Gives the first object of that name, or null. The pointer goes into host.objects, so it holds
// only while that list is not changed.
const LwSceneHost::SObject* LwSceneFind(const LwSceneHost& host, const std::string& name)
{
    for (const auto& o : host.objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

// One square: 4 corners, the points 0 to 3, then surface number 1, which counts from one and so
// means "Box".
const std::string kLwSceneBox =
    Form("LWOB", SquarePoints() + Chunk("SRFS", S0("Box")) +
                     Chunk("POLS", U2(4) + U2(0) + U2(1) + U2(2) + U2(3) + U2(1)) +
                     Chunk("SURF", S0("Box") + Sub("LUMI", U2(0)) + Sub("DIFF", U2(200))));

TEST(LwscScene, ObjectsLightsCameraAndBackdropArePlacedAndLinked)
{
    // The object file lies in scenes/Objects and the scene in scenes/a, so the relative name with
    // its backslash must be found from the folder above the scene's own.
    PlugInTestFolder folder;
    folder.Write("scenes/Objects/box.lwo", kLwSceneBox);
    // The head uses CR LF and the rest plain LF, so both line ends are read. Parent and target
    // numbers count from one in the order of the object blocks: 1 is the box, 2 the file that is
    // not there, 3 Handle and 4 Orphan. The missing file must keep its number, or later links
    // would shift. The bone's ParentObject 3 would tie Handle to itself if it were taken.
    const std::string scene =
        "LWSC\r\n1\r\n\r\nFirstFrame 1\r\nAmbientColor 255 128 0\r\n"
        "AmbIntensity (envelope)\r\n1\r\n2\r\n0.5\r\n0 0 0 0 0\r\n0.9\r\n30 0 0 0 0\r\nEndBehavior 1\r\n"
        "LoadObject Objects\\box.lwo\r\nShowObject 6 7\r\n" +
        LwSceneMotion("ObjectMotion", "1 2 3 90 0 0 0 1 1") + "PivotPoint 0.5 0 0\r\nShadowOptions 7\r\n" +
        "LoadObject Objects\\gone.lwo\nShowObject 6 7\n" + LwSceneMotion("ObjectMotion", "0 0 0 0 0 0 1 1 1") +
        "ShadowOptions 0\n" + "AddNullObject Handle\nShowObject 6 7\n" +
        LwSceneMotion("ObjectMotion", "0 5 0 0 0 0 1 1 1") +
        "ParentObject 1\nAddBone\nPivotPoint 9 9 9\nParentObject 3\nShadowOptions 7\n" +
        "AddNullObject Orphan\nShowObject 6 7\n" + LwSceneMotion("ObjectMotion", "0 0 0 0 0 0 1 1 1") +
        "ParentObject 9\nShadowOptions 7\n" + "AddLight\nLightName Lamp\nShowLight 0 7\n" +
        LwSceneMotion("LightMotion", "0 4 0 0 0 0 1 1 1") +
        "LightColor 255 255 128\nLgtIntensity 0.5\nLightType 1\nLightFalloff 1\nLightRange 12\nShadowType 1\n" +
        "AddLight\nLightName Spot\nShowLight 0 7\n" + LwSceneMotion("LightMotion", "0 0 0 0 90 0 1 1 1") +
        "TargetObject 1\nLgtIntensity 1\nLightType 2\nConeAngle 30\nEdgeAngle 6\nShadowType 0\n" +
        "AddLight\nLightName Strange\nShowLight 0 7\n" + LwSceneMotion("LightMotion", "0 0 0 0 0 0 1 1 1") +
        "LightType 3\nShadowType 1\n" + "ShowCamera 1 2\n" + LwSceneMotion("CameraMotion", "0 0 -5 0 0 0 1 1 1") +
        "ZoomFactor 3.2\nDepthOfField 0\n" + "ShowCamera 1 2\n" + LwSceneMotion("CameraMotion", "1 1 1 0 0 0 1 1 1") +
        "ZoomFactor 1\nDepthOfField 0\n" + "SolidBackdrop 1\nBackdropColor 0 0 255\nZenithColor 0 40 80\n"
                                            "DataOverlayLabel  \n";
    LwSceneHost host;
    // The result is 0 although gone.lwo was never written: a missing object does not stop the
    // scene.
    ASSERT_EQ(ImportLightWaveFile(&host.table, folder.Write("scenes/a/scene.lws", scene).c_str()), 0);
    // The sky keeps its intensity; with no distant light the backdrop hides the sun; one loaded
    // object is not grouped.
    EXPECT_EQ(host.scene, (std::vector<std::string>{"ambient 1.000 0.502 0.000 0.750", "backdrop 0.000 0.000 1.000 1"}));

    // The box: its surface's ambient level is the scene's ambient intensity (first key 0.5).
    ASSERT_EQ(host.meshes.size(), 1u);
    EXPECT_EQ(host.meshes[0].name, "Box_0");
    // 0.5 * 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(host.Value(0, 1), 127);
    // The next three values, 1, 2 and 4, add up to the 7 given as ShadowOptions.
    EXPECT_EQ(host.Value(0, 19), 1);
    EXPECT_EQ(host.Value(0, 17), 2);
    EXPECT_EQ(host.Value(0, 18), 4);
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "end LWOB Group 0 out"), host.calls.end()); // not fitted
    const LwSceneHost::SObject* box = LwSceneFind(host, "LWOB Group");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->data.at(15), (std::vector<float>{0.5f, 0, 0}));
    // Twelve floats: three rows of three for the turned and scaled axes, then the position at 9 to
    // 11.
    const std::vector<float>& m = box->data.at(3);
    // Scale x 0 became 1e-7, turned by the heading of 90 degrees onto -z.
    EXPECT_NEAR(m[2], -1e-7f, 1e-12);
    EXPECT_NEAR(m[0], 0, 1e-12);
    EXPECT_EQ(std::vector<float>(m.begin() + 9, m.end()), (std::vector<float>{1, 2, 3}));
    EXPECT_GE(box->keys, 1);

    // The null object is the box's child (the bone's lines not taken); the one whose parent is
    // beyond the list stays alone.
    const LwSceneHost::SObject* handle = LwSceneFind(host, "Handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->type, int32_t(('s' << 24) | ('p' << 16) | ('h' << 8) | 'r'));
    EXPECT_EQ(LwSceneFlags(handle->data.at(10)) & 1, 1);
    // Still the origin, where the bone's PivotPoint would have left 9 9 9.
    EXPECT_EQ(handle->data.at(15), (std::vector<float>{0, 0, 0}));
    ASSERT_NE(handle->parent, nullptr);
    EXPECT_EQ(LwSceneHost::Object(handle->parent), box);
    EXPECT_FLOAT_EQ(handle->data.at(4)[10], -0.5f);
    EXPECT_EQ(LwSceneFind(host, "Orphan")->parent, nullptr);

    const LwSceneHost::SObject* lamp = LwSceneFind(host, "Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->type, int32_t(('s' << 24) | ('p' << 16) | ('h' << 8) | 'l'));
    // Colour parts arrive as 0 to 255 and are kept as fractions, so blue 128 becomes about 0.502.
    EXPECT_NEAR(lamp->data.at(22)[2], 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(lamp->data.at(21)[0], 0.7f);
    EXPECT_EQ(LwSceneFlags(lamp->data.at(10)), 0x20000000);
    EXPECT_FLOAT_EQ(lamp->data.at(23)[0], 12.0f);
    // The motion's scale is 1 1 1, yet the diagonal is 0.2: the lamp has a size of its own. The
    // last three floats are its position 0 4 0.
    EXPECT_EQ(lamp->data.at(3), (std::vector<float>{0.2f, 0, 0, 0, 0.2f, 0, 0, 0, 0.2f, 0, 4, 0}));

    const LwSceneHost::SObject* spot = LwSceneFind(host, "Spot");
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->type, int32_t(('c' << 24) | ('o' << 16) | ('n' << 8) | 'l'));
    EXPECT_FLOAT_EQ(spot->data.at(29)[0], 1.0f);
    // The cone angle of 30 degrees is pi / 6 and counts from the axis, so the full width at
    // distance one is 2 * tan(30°), about 1.155.
    EXPECT_NEAR(spot->data.at(0)[0], 2 * std::tan(M_PI / 6), 1e-5);
    EXPECT_EQ(spot->data.at(0)[5], -1.0f);
    EXPECT_EQ(LwSceneFlags(spot->data.at(10)), 0x400 | 0x800);
    EXPECT_EQ(LwSceneHost::Object(spot->target), box);
    // LightType 3 adds no object, and the import still succeeds.
    EXPECT_EQ(LwSceneFind(host, "Strange"), nullptr);

    // The second camera block wins.
    const LwSceneHost::SObject& camera = host.objects[0];
    EXPECT_EQ(LwSceneFlags(camera.data.at(9)), 0x20000000);
    // 2.5918 is 3.3 * pi / 4, and pi / 4 is the arc tangent of 1, which fits the second block's
    // ZoomFactor 1 and not the first block's 3.2.
    EXPECT_NEAR(camera.data.at(20)[0], 2.5918f, 1e-4);
    EXPECT_EQ(std::vector<float>(camera.data.at(3).begin() + 9, camera.data.at(3).end()), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(camera.keys, 2);
}

TEST(LwscScene, BadScenesAnswerTheirCodes)
{
    PlugInTestFolder folder;
    // Stops before ShadowType, which a light block needs; the first case below shows the code when
    // it never comes.
    const std::string light = "AddLight\nLightName L\nShowLight 0 7\n" + LwSceneMotion("LightMotion", "0 0 0 0 0 0 1 1 1");
    const struct {
        const char* label;
        std::string text;
        int32_t result;
    } cases[] = {
        {"a light without ShadowType", "LWSC\n1\n" + light + "LightType 1\n", kPlugErrFile},
        {"another magic", "LWSX\n1\n", kPlugErrOpen},
        {"version 2", "LWSC\n2\n", kPlugErrUnsupported},
        {"no version", "LWSC\n", kPlugErrFile},
        {"an ambient colour of two numbers", "LWSC\n1\nAmbientColor 1 2\n", kPlugErrOpen},
        {"a motion of eight channels", "LWSC\n1\nAddLight\nLightName L\nShowLight\nLightMotion\n8\n", kPlugErrOpen},
        {"a light without a name", "LWSC\n1\nAddLight\nLightName\n", kPlugErrOpen},
        {"an envelope not ending", "LWSC\n1\nAmbIntensity (envelope)\n1\n1\n0.5\n0 0 0 0 0\nKey\n", kPlugErrOpen},
        {"an overlong word", "LWSC\n1\n" + std::string(2000, 'W') + " 1 2 3\n", 0},
    };
    for (const auto& c : cases) {
        LwSceneHost host;
        // The sixteen line ends give every text some blank lines after its last word, so a case
        // does not stop right at its final character.
        EXPECT_EQ(ImportLightWaveFile(&host.table, folder.Write("bad.lws", c.text + std::string(16, '\n')).c_str()), c.result)
            << c.label;
    }
    // A camera without a zoom factor.
    LwSceneHost host;
    ASSERT_EQ(ImportLightWaveFile(&host.table, folder.Write("camera.lws", "LWSC\n1\nShowCamera\n" +
                                                                              LwSceneMotion("CameraMotion", "0 0 0 0 0 0 1 1 1") +
                                                                              "DepthOfField 0\n")
                                                   .c_str()),
              0);
    // Twice the value for ZoomFactor 1 above: pi / 2 in place of pi / 4, the widest angle an arc
    // tangent can approach.
    EXPECT_NEAR(host.objects[0].data.at(20)[0], 3.3f * float(M_PI) / 2, 1e-5);

    // Cut anywhere, a scene answers a code and stops.
    const std::string whole = "LWSC\n1\nAmbientColor 1 2 3\nLoadObject box.lwo\nShowObject\n" +
                              LwSceneMotion("ObjectMotion", "0 0 0 0 0 0 1 1 1") + "ShadowOptions 1\n" + light +
                              "ShadowType 0\nSolidBackdrop 1\nBackdropColor 1 1 1\nDataOverlayLabel\n";
    // Begins with an empty file and ends one character short of the whole text.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        LwSceneHost h;
        // Calls the scene reader directly, so a text cut inside its first word still reaches it.
        const int32_t result = ReadLwscScene(&h.table, folder.Write("cut.lws", whole.substr(0, cut)).c_str());
        EXPECT_TRUE(result == 0 || result == kPlugErrFile || result == kPlugErrOpen) << cut;
    }
}

TEST(LwscScene, PlacementMatrixTurnsBankPitchHeadingInThatOrder)
{
    // The last row proves the order for pitch and heading. Pitch 90 takes the y axis to 0 0 1, and
    // heading 90 then takes that to 1 0 0, the second row expected. Heading first would leave y
    // alone, and pitch would then give 0 0 1.
    const struct {
        float heading, pitch, bank;
        float rows[9];
    } cases[] = {
        {0, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {90, 0, 0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {0, 90, 0, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {0, 0, 90, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {90, 90, 0, {0, 0, -1, 1, 0, 0, 0, -1, 0}},
    };
    for (const auto& c : cases) {
        const float scale[3] = {1, 1, 1}, position[3] = {4, 5, 6};
        float m[12];
        ScenePlacementMatrix(scale, c.heading, c.pitch, c.bank, position, m);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m[i], c.rows[i], 1e-6) << c.heading << " " << c.pitch << " " << c.bank << " at " << i;
        // The position is not turned or scaled, so it can be compared exactly, while the rows need
        // a tolerance for the sines and cosines.
        EXPECT_EQ(m[9], 4.0f);
        EXPECT_EQ(m[11], 6.0f);
    }
}

} // namespace

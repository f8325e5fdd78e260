/*
 * Checks what the attribute plugs of the compressed format put into a bit stream: vertex and face
 * colours, texture coordinates and the quality curve. Each test prepares a small grid object, lets
 * a plug write through UMFPlugTwoPasses and decodes the stream by hand in the order of writing.
 * The channels share one stream, so reading them in another order would give wrong values. Objects
 * that lack the data must be refused with an exact error text.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"
#include "plugins/terrainsaver/mesh/tests/MultiResGrid.h"
#include "plugins/terrainsaver/mesh/tests/UMFPlugPasses.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace yqk;

class UMFAttributePlugsTest : public MeshLogTest {};

// The 3 x 3 grid's vertices by id (the grid has one more, unused, vertex at the end).
std::vector<DuVertex*> UMFAttributeVertices(DuTrans& object)
{
    // The result is indexed by vertex id; an id with no listed vertex stays null.
    std::vector<DuVertex*> byId(size_t(object.coords.count), nullptr);
    for (DuVertex* v = object.Triang()->Vertices(); v; v = v->next)
        byId[size_t(v->id)] = v;
    return byId;
}

TEST_F(UMFAttributePlugsTest, ColourDifferencesToTheParentAndAbsoluteColoursReadBackFromTheirChannels)
{
    auto object = MultiResGrid_(3, MultiResTexturing_::Colours);
    std::vector<DuVertex*> v = UMFAttributeVertices(*object);
    // Record colours fall from vertex 0 to 1, so the differences are negative.
    *RecordArea<uint32_t>(v[0], object->vertColorOffset) = 0x00C08040u;
    *RecordArea<uint32_t>(v[1], object->vertColorOffset) = 0x00102030u;
    object->vertColors[0] = 0x00FF00FFu;
    object->vertColors[1] = 0x00010203u;
    UMFTriang triang;
    triang.Attach(object->Triang(), false);

    UMFOVColorPlug inRecord;
    UMFOVertColorPlug array;
    UMFPlugList plugs;
    HistWriteSettings settings;
    AddVertexColorPlugs(plugs, inRecord, array, settings, object.get());
    ASSERT_EQ(plugs.Size(), 2u);
    EXPECT_EQ(plugs[0].name, "vc");
    EXPECT_EQ(plugs[1].name, "vc") << "both vertex-colour plugs go under one name";
    EXPECT_FALSE(plugs[0].hasWords);

    struct Case {
        UMFOVertexColorPlug* plug;
        uint32_t first, second;
    };
    for (const Case& c : {Case{&inRecord, 0x00C08040u, 0x00102030u}, Case{&array, 0x00FF00FFu, 0x00010203u}}) {
        MemBitStream out;
        UMFPlugTwoPasses(*c.plug, triang, out, [&](BitStream& s) {
            c.plug->WriteVertex(s, triang, nullptr, v[0]);
            // The vertex without a parent is written as absolute colours and the one with a parent
            // as differences to it.
            c.plug->WriteVertex(s, triang, v[0], v[1]);
        });
        // Six channels per colour plug: the first three carry differences and the last three
        // absolute values, one per byte from the lowest up. All the headers come before the first
        // value.
        ArithChannelReader channels[6];
        for (ArithChannelReader& r : channels)
            r.ReadHeader(out);
        for (int i = 0; i < 3; ++i) {
            // For the record colours the low bytes are 0x40 and 0x30, so the difference is 48 - 64
            // = -16; the next two give -96 and -176. With a single difference per channel, it is
            // the minimum too.
            const int32_t a = int32_t((c.first >> (8 * i)) & 0xFF), b = int32_t((c.second >> (8 * i)) & 0xFF);
            EXPECT_EQ(channels[i].min, b - a) << "the model starts at the smallest difference";
            EXPECT_EQ(channels[3 + i].ReadNext(out), a);
        }
        // The differences are read in a loop of their own because the parentless vertex was
        // written completely before the second one.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(channels[i].ReadNext(out), int32_t((c.second >> (8 * i)) & 0xFF) - int32_t((c.first >> (8 * i)) & 0xFF));
        EXPECT_EQ(out.Position(), out.End());
    }

    // Face colours: red, red - green, red - blue.
    UMFOFaceColorPlug faces;
    faces.SetObject(object.get());
    DuFace* f = object->Triang()->Faces();
    *RecordArea<uint32_t>(f, object->faceColorOffset) = 0x00FF2010u;
    MemBitStream out;
    UMFPlugTwoPasses(faces, triang, out, [&](BitStream& s) { faces.WriteFace(s, triang, f); });
    ArithChannelReader channels[3];
    for (ArithChannelReader& r : channels)
        r.ReadHeader(out);
    // The low byte 0x10 is red, 0x20 is green and 0xFF is blue, so the three values are 16, -16
    // and -239. Keeping the differences signed is what the last one tests.
    EXPECT_EQ(channels[0].ReadNext(out), 0x10);
    EXPECT_EQ(channels[1].ReadNext(out), 0x10 - 0x20);
    EXPECT_EQ(channels[2].ReadNext(out), 0x10 - 0xFF);

    // Without the data the plugs refuse the object.
    DuTrans bare;
    bare.ResetTriang(true, false);
    for (const auto& refuse : std::vector<std::pair<const char*, std::function<void()>>>{
             {"no vcolors", [&] { UMFOVColorPlug().SetObject(&bare); }},
             {"no colors", [&] { UMFOVertColorPlug().SetObject(&bare); }},
             {"no obj", [&] { UMFOFaceColorPlug().SetObject(nullptr); }}}) {
        try {
            refuse.second();
            // Reached when nothing was thrown; without it a plug that accepts the object would
            // pass unnoticed.
            ADD_FAILURE() << refuse.first;
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), refuse.first);
        }
    }
}

TEST_F(UMFAttributePlugsTest, TextureCoordinatesGetBitsFromTheTextureSizeAndCoincidentOnesNone)
{
    struct Case {
        float spread;    // the coordinates lie in [0, spread] on both axes
        int32_t bits[2];
    };
    // 256 x 64 texels at 8 bits a texel: 2048 and 512 steps over the unit square.
    for (const Case& c : {Case{1.0f, {12, 10}}, Case{0.0f, {0, 0}}}) {
        SCOPED_TRACE(c.spread);
        auto object = MultiResGrid_(3, MultiResTexturing_::None);
        auto* texture = new TxtInfo("ground");
        texture->SetPicture(new Picture(256, 64, 0, 3), true);
        texture->writeId = 4;
        object->SetTxtInfo(texture);
        // Columns and rows map to 0, half and all of the spread. The second remainder sends the
        // extra vertex 9 back to row 0, so that it cannot widen the bounds.
        for (int32_t i = 0; i < object->coords.count; ++i)
            object->txtCoords.Append({c.spread * float(i % 3) / 2, c.spread * float(i / 3 % 3) / 2});
        std::vector<DuVertex*> v = UMFAttributeVertices(*object);
        UMFTriang triang;
        triang.Attach(object->Triang(), false);
        UMFOTxtPlug plug;
        plug.Setup(object.get(), 8);
        EXPECT_EQ(plug.Quantizer().bits[0], c.bits[0]);
        EXPECT_EQ(plug.Quantizer().bits[1], c.bits[1]);
        // Vertex 8 is the far corner of the grid; at 12 bits its value is 4095.
        EXPECT_EQ(plug.Grid(8)[0], c.spread ? (1u << c.bits[0]) - 1 : 0u) << "the max corner is the top grid value";

        MemBitStream out;
        UMFPlugTwoPasses(plug, triang, out, [&](BitStream& s) {
            plug.WriteVertex(s, triang, nullptr, v[4]);
            plug.WriteVertex(s, triang, v[4], v[8]);
        });
        EXPECT_EQ(out.ReadInt(), 5) << "the texture's write id + 1";
        // The bounds follow as the minimum on both axes, then the maximum on both, then a five-bit
        // width for each axis.
        EXPECT_EQ(out.ReadFloat(), 0.0f);
        EXPECT_EQ(out.ReadFloat(), 0.0f);
        EXPECT_EQ(out.ReadFloat(), c.spread);
        EXPECT_EQ(out.ReadFloat(), c.spread);
        EXPECT_EQ(int32_t(out.ReadBits(5)), c.bits[0]);
        EXPECT_EQ(int32_t(out.ReadBits(5)), c.bits[1]);
    }

    auto object = MultiResGrid_(3, MultiResTexturing_::None);
    // The order of the two entries matters: the second one gives the shared object its texture
    // info, after which the first error could no longer occur.
    for (const auto& [what, setup] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"no txtinfo", [&] { UMFOTxtPlug().Setup(object.get(), 8); }},
             {"no plist", [&] {
                  object->SetTxtInfo(new TxtInfo("t"));
                  UMFOTxtPlug().Setup(object.get(), 8);
              }}}) {
        try {
            setup();
            ADD_FAILURE() << what;
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), what);
        }
    }
}

TEST_F(UMFAttributePlugsTest, TheQualityCurveIsOneSkippableBlockAndOnlyForACompressedHistoryWithOne)
{
    auto object = MultiResGrid_(3, MultiResTexturing_::None);
    ConvertToUMF(object.get());
    DuTriang& t = *object->Triang();
    HistWriteSettings settings;
    UMFQualCurveFactory factory;
    UMFPlugList none;
    factory.CreateWriters(none, settings, object.get());
    EXPECT_TRUE(none.Empty()) << "no history, no curve";

    // The history attaches itself to the triangulation, which is how the factory finds it through
    // the object.
    auto* history = new UMFHistory(&t, true, true);
    factory.CreateWriters(none, settings, object.get());
    EXPECT_TRUE(none.Empty()) << "a history without a curve";

    auto* curve = new QualityCurve;
    // Errors and levels are parallel arrays, one pair to a point. The negative entries make sure
    // that the sign survives in both.
    curve->errors.Append(0.5f);
    curve->levels.Append(7);
    curve->errors.Append(-2.25f);
    curve->levels.Append(-1);
    curve->params[0] = 96;
    curve->params[1] = 3;
    history->SetQualityCurve(curve, false);
    UMFPlugList plugs;
    factory.CreateWriters(plugs, settings, object.get());
    ASSERT_EQ(plugs.Size(), 1u);
    EXPECT_EQ(plugs[0].name, "qc2");
    EXPECT_EQ(plugs[0].words[0], -8);

    UMFTriang triang;
    triang.Attach(&t, false);
    MemBitStream out;
    // The callback is empty because the curve belongs to no vertex or face; the plug writes it
    // without being asked for one.
    UMFPlugTwoPasses(*plugs[0].plug, triang, out, [](BitStream&) {});
    // The length counts the bits that follow it and not its own, so the start is taken after it
    // has been read. A reader that does not know the block can skip this many bits.
    const int32_t bits = out.ReadInt();
    const int32_t start = out.Position();
    EXPECT_EQ(out.ReadInt(), 2);
    EXPECT_EQ(out.ReadFloat(), 0.5f);
    EXPECT_EQ(int32_t(out.Read32()), 7);
    EXPECT_EQ(out.ReadFloat(), -2.25f);
    EXPECT_EQ(int32_t(out.Read32()), -1);
    EXPECT_EQ(out.ReadShortInt(), 96);
    EXPECT_EQ(out.ReadShortInt(), 3);
    EXPECT_EQ(out.Position() - start, bits);
    EXPECT_EQ(out.Position(), out.End()) << "the collect pass writes nothing";
}

}  // namespace

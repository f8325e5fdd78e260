/*
 * Checks which writer plugs the per-object factory and the coordinate factory add to a UMFPlugList
 * for a given DuTrans, and which bits the per-object plugs put in the stream. The tests fill an
 * object and its settings, let a factory append to the list, and compare the joined plug names.
 * One test goes on to run Begin on the list and reads the stream back field by field, in the order
 * in which the plugs stand.
 */
#include "plugins/terrainsaver/mesh/UMFObjectPlugs.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/HistWriteSettings.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace yqk;

std::string UMFObjectPlugsNames(const UMFPlugList& plugs)
{
    std::string names;
    for (size_t i = 0; i < plugs.Size(); ++i)
        names += (i ? " " : "") + plugs[i].name;
    return names;
}

// Which object plugs an object gets, in order, and their directory words.
TEST(MeshUMFObjectPlugs, TheFactoryAddsThePlugsTheObjectsDataCallsFor)
{
    struct {
        const char* what;
        uint32_t flags;
        bool material;
        XForm xform;
        bool props;
        bool xformOption;
        const char* names;
    } const cases[] = {
        {"nothing to say", 0, false, XForm{}, false, true, ""},
        {"valid normals it does not carry", DuTrans::kNormalsValid, false, XForm{}, false, true, "ds"},
        {"all four", 0x20000, true, XForm{2.0f}, true, true, "ds m xf vp"},
        {"identity transform", 0, false, XForm{1.0f, 0, 0, 0, 1, 0, 0, 0}, false, true, ""},
        {"transform not wanted", 0, false, XForm{2.0f}, true, false, "vp"},
    };
    // Each case has its own object and list, so no plug carries over. A transform calls for "xf"
    // only when it differs from the identity and the xform option is on: scale 2 with the option
    // off leaves just "vp", and an identity spelled out in full adds nothing.
    for (const auto& c : cases) {
        DuTrans object;
        object.SetFlags(c.flags);
        if (c.material)
            object.SetMaterial(new MaterialParams{});
        object.SetXForm(c.xform);
        if (c.props)
            object.SetProperty("k", "v");
        HistWriteSettings settings;
        settings.xform = c.xformOption;
        settings.props = false;  // a property table is written all the same
        UMFPlugList plugs;
        UMFPerObjectFactory().CreateWriters(plugs, settings, &object);
        EXPECT_EQ(UMFObjectPlugsNames(plugs), c.names) << c.what;
        for (size_t i = 0; i < plugs.Size(); ++i) {
            // Only "m" goes without directory words, and its first word stays 0. The directory
            // stores each word with 8 added, so -6 is written as 2 and -8 as 0.
            const int32_t expected = plugs[i].name == "ds" ? -6 : plugs[i].name == "m" ? 0 : -8;
            EXPECT_EQ(plugs[i].hasWords, plugs[i].name != "m") << c.what;
            EXPECT_EQ(plugs[i].words[0], expected) << c.what;
        }
    }
}

// The written records: the display bits, a material of only an exponent (7 + 7 bits, 128 kept
// to 127), the transform block, the property block.
TEST(MeshUMFObjectPlugs, EachPlugWritesItsRecordAtTheStart)
{
    DuTrans object;
    object.SetFlags(0x8000 | 0x80000);
    auto* material = new MaterialParams{};
    material->mask = MaterialParams::kExponentPresent;
    material->exponent = 128;
    object.SetMaterial(material);
    XForm x;
    x.scale = 3.0f;
    x.qw = 0.5f;
    x.tx = -2.0f;
    object.SetXForm(x);
    object.SetProperty("name", "hill");

    UMFPlugList plugs;
    UMFPerObjectFactory().CreateWriters(plugs, HistWriteSettings{}, &object);
    // Asserted, not just expected, since the reads below count on this order of records.
    ASSERT_EQ(UMFObjectPlugsNames(plugs), "ds m xf vp");
    UMFTriang triang;
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    plugs.Begin(s, triang, UMFHeader{});
    s.Reset(BitStream::kRead);
    // The two flag bits set above come back as the values 1 and 4 in one integer.
    EXPECT_EQ(s.ReadInt(), 1 | 4);
    // The mask marks only the exponent as present, so no colour lies between the mask and the
    // exponent.
    EXPECT_EQ(s.ReadBits(7), 0x10u);
    EXPECT_EQ(s.ReadBits(7), 127u);
    // Length of the transform body in bits: eight floats of 32 bits make 256. The scale is the
    // first field of XForm but the last one in the stream, behind the q and t values.
    EXPECT_EQ(s.ReadInt(), 8 * 32);
    for (float f : {0.0f, 0.0f, 0.0f, 0.5f, -2.0f, 0.0f, 0.0f, 3.0f})
        EXPECT_EQ(s.ReadFloat(), f);
    // The property block's length leaves out the length itself, hence the position taken right
    // after reading it. The body is the count of pairs, then name and value.
    const int32_t bits = s.ReadInt();
    const int32_t start = s.Position();
    EXPECT_EQ(s.ReadInt(), 1);
    CharArray text;
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "name");
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "hill");
    EXPECT_EQ(s.Position() - start, bits);
    EXPECT_EQ(s.Position(), s.End());
}

TEST(MeshUMFObjectPlugs, TheCoordinateFactoryWantsTheOptionAndCoordinates)
{
    DuTrans object;
    HistWriteSettings settings;
    UMFPlugList plugs;
    // The same list serves all three calls, so the second Empty check also covers what the first
    // call left there.
    UMFCoordFactory().CreateWriters(plugs, settings, &object);
    EXPECT_TRUE(plugs.Empty()) << "no coordinates";
    object.coords.Append({0.0f, 0.0f, 0.0f});
    object.coords.Append({8.0f, 1.0f, 0.0f});
    settings.coords = false;
    UMFCoordFactory().CreateWriters(plugs, settings, &object);
    EXPECT_TRUE(plugs.Empty()) << "coordinates not wanted";
    settings.coords = true;
    // With 3 bits the longest extent, 8, is split into 2^3 = 8 steps of 1. Eight steps have nine
    // end points, 0 to 8, which need 4 bits; the y extent of 1 has two, 0 and 1, and needs 1 bit.
    settings.coord_bits = 3;
    UMFCoordFactory().CreateWriters(plugs, settings, &object);
    ASSERT_EQ(UMFObjectPlugsNames(plugs), "c");
    EXPECT_FALSE(plugs[0].hasWords);
    const auto* coord = dynamic_cast<const UMFOCoordPlug*>(plugs[0].plug);
    ASSERT_NE(coord, nullptr);
    EXPECT_EQ(coord->Quantizer().bits[0], 4) << "8 steps of 1 on the longest axis";
    EXPECT_EQ(coord->Quantizer().bits[1], 1);
}

}  // namespace

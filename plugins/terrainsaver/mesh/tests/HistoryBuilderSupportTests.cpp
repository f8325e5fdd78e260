/*
 * Checks three conversions against tables of expected results: float colours to a packed word, a
 * mesh material to a flagged property record and its merge into another, and a corner change to a
 * corner number. The tests share no state, and a failing row prints its inputs.
 */
#include "plugins/terrainsaver/mesh/HistoryBuilderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace yqk;

TEST(HistoryBuilderSupportTests, ColoursPackTruncatedAndClamped)
{
    struct Case {
        float r, g, b;
        uint32_t packed;
    };
    // Red sits in the lowest byte. Scaling by 255 truncates, so 0.5 gives 127.5 and packs as 0x7F,
    // and 0.999 gives 254.7 and packs as 0xFE. Values outside 0 to 1 are clamped, and NaN packs as
    // 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{1.0f, 0.5f, -0.2f, 0x007FFFu}, Case{0, 0, 1, 0xFF0000u},
             Case{2.0f, 0.999f, 0.004f, 0x01FEFFu}, Case{nan, 1, 0, 0x00FF00u}})
        EXPECT_EQ(PackColorRGB(c.r, c.g, c.b), c.packed) << c.r << ' ' << c.g << ' ' << c.b;
}

TEST(HistoryBuilderSupportTests, MaterialsConvertAndMergeByTheirPresenceFlags)
{
    IMeshMaterial m;
    m.ambient = {1, 0, 0, 0};
    m.diffuse = {0, 1, 0, 0};
    m.specular = {0, 0, 1, 0};
    struct Case {
        float shininess;
        uint16_t exponent;
    };
    for (const Case c : {Case{20, 128}, Case{5, 64}, Case{-3, 0}}) {
        m.shininess = c.shininess;
        MaterialParams p;
        MaterialToProps(m, p);
        EXPECT_EQ(p.exponent, c.exponent) << c.shininess;
        // 0x17 is colours 0 to 2 plus the exponent bit 0x10; colour 3 stays absent.
        EXPECT_EQ(p.mask, 0x17);
        EXPECT_EQ(p.colors[0], 0xFFu);
        EXPECT_EQ(p.colors[1], 0xFF00u);
        EXPECT_EQ(p.colors[2], 0xFF0000u);
    }

    MaterialParams target;
    for (uint32_t i = 0; i < 4; ++i)
        target.colors[i] = i + 1;
    target.mask = 0xF;
    const MaterialParams before = target;
    MergeMaterialProps(target, MaterialParams{});
    EXPECT_EQ(target, before);

    MaterialParams source;
    for (uint32_t& c : source.colors)
        c = 9;
    // Just colour 1 and the exponent are flagged, so the other nines must not reach the target.
    // The exponent 300 is cut to 128.
    source.mask = 0x2 | MaterialParams::kExponentPresent;
    source.exponent = 300;
    MergeMaterialProps(target, source);
    EXPECT_EQ(std::vector<uint32_t>(target.colors, target.colors + 4), (std::vector<uint32_t>{1, 9, 3, 4}));
    EXPECT_EQ(target.mask, 0x1F);
    EXPECT_EQ(target.exponent, 128);
}

TEST(HistoryBuilderSupportTests, ChangedCornersFollowTheFaceRotation)
{
    const std::vector<uint8_t> rotation = {0, 1, 2};
    struct Case {
        int32_t face, type;
        bool vertex, normal, texture;
        int32_t corner;
    };
    for (const Case c : {Case{1, 8, false, false, true, 0}, Case{0, 8, false, false, true, 1},
             Case{2, 8, false, false, true, 2}, Case{1, 1, true, false, false, 2},
             Case{2, 6, false, true, false, 0}, Case{3, 8, false, false, false, -1},
             Case{0, 10, false, false, false, -1}}) {
        // One variable serves all three calls, so a call that answers false must leave it alone;
        // -1 survives when no kind matches.
        int32_t corner = -1;
        const CornerChange change{c.face, c.type, 0, 0};
        EXPECT_EQ(CornerOfVertexChange(change, rotation, corner), c.vertex) << c.face << ' ' << c.type;
        EXPECT_EQ(CornerOfNormalChange(change, rotation, corner), c.normal) << c.face << ' ' << c.type;
        EXPECT_EQ(CornerOfTexChange(change, rotation, corner), c.texture) << c.face << ' ' << c.type;
        EXPECT_EQ(corner, c.corner) << c.face << ' ' << c.type;
    }
}

}  // namespace

/*
 * Pins down the arithmetic of colours with 16 bits a channel. The first tests cover conversion to
 * and from 8-bit colours, the field layout, negation and ink conversion. The later ones run layer
 * modes on a top and a base pixel, first singly against worked results, then as runs fetched by
 * code through GlueFn, which must agree with the single-pixel results even when writing over the
 * base.
 */
#include "fulcrum/imaging/ImVector64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Mode = void (*)(const CImVector64*, const CImVector64*, CImVector64*);

TEST(ImVector64, WidensByRepeatingTheByteAndNarrowsToTheHighByte)
{
    // Each byte is multiplied by 257, so 0x80 becomes 0x8080 and 0xFF reaches the full 0xFFFF.
    // Narrowing takes the high byte without rounding: 0x00FF becomes 0.
    const CImVector64 wide(CImVector(0x80FF0001u));
    EXPECT_EQ(wide, CImVector64(0x8080, 0xFFFF, 0, 0x0101));
    EXPECT_EQ(CImVector(CImVector64(0x80FF, 0x7FFF, 0x0100, 0x00FF)), 0x807F0100u);
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t grey = v * 0x01010101u;
        ASSERT_EQ(CImVector(CImVector64(CImVector(grey))), grey);
    }
}

TEST(ImVector64, KeepsAlphaRedAndGreenBlueWords)
{
    const CImVector64 v(0x1111, 0x2222, 0x3333, 0x4444);
    EXPECT_EQ(v.AR_(), 0x11112222u);
    EXPECT_EQ(v.GB_(), 0x33334444u);
    // The vector is made of two 32-bit words, and on a little-endian machine the low half of each
    // comes first, which puts red before alpha and blue before green.
    uint16_t fields[4];
    std::memcpy(fields, &v, sizeof fields);
    EXPECT_EQ(fields[0], 0x2222); // red, alpha, blue, green
    EXPECT_EQ(fields[1], 0x1111);
    EXPECT_EQ(fields[2], 0x4444);
    EXPECT_EQ(fields[3], 0x3333);

    // Values beyond 16 bits keep their low half.
    EXPECT_EQ(CImVector64(0x1FFFFu, 0x10002u, 3, 4), CImVector64(0xFFFF, 2, 3, 4));
    // A plain word is repeated into both halves, giving the channels 0x1234, 0x5678, 0x1234,
    // 0x5678. A CImVector argument is widened instead, so the argument's type matters.
    EXPECT_EQ(CImVector64(0x12345678u), CImVector64(0x12345678u, 0x12345678u));

    // The steps below build on one another, so their order matters. Negation is 0xFFFF minus the
    // value: 0x2222 becomes 0xDDDD.
    CImVector64 w(v);
    w.NegRGB();
    EXPECT_EQ(w, CImVector64(0x1111, 0xDDDD, 0xCCCC, 0xBBBB));
    w.NegA();
    EXPECT_EQ(w.A_(), 0xEEEEu);
    w.SetGB(5, 6);
    w.SetR(7);
    EXPECT_EQ(w, CImVector64(0xEEEE, 7, 5, 6));
    w.Black();
    EXPECT_EQ(w, CImVector64(0xFFFF, 0, 0, 0));

    CImVector48 g(0x12345u);
    EXPECT_EQ(g, CImVector48(0x2345, 0x2345, 0x2345));
    g.NegG();
    EXPECT_EQ(g, CImVector48(0x2345, 0xDCBA, 0x2345));
    g.Neg();
    EXPECT_EQ(g, CImVector48(0xDCBA, 0x2345, 0xDCBA));
}

TEST(ImVector64, ConvertsToInkComplementsOverTheColourCube)
{
    struct Case {
        CImVector64 colour, inks; // inks: 1-cyan, 1-magenta, 1-yellow, 1-black
    };
    // White, black, red, green, blue and one point inside the cube. All four fields are replaced,
    // so the incoming alpha is lost: white with alpha 0 comes out with 65533 there.
    const Case cases[] = {
        {CImVector64(0, 65535, 65535, 65535), CImVector64(65533, 65533, 65533, 65535)},
        {CImVector64(0, 0, 0, 0), CImVector64(22782, 30718, 31998, 2)},
        {CImVector64(0, 65535, 0, 0), CImVector64(65533, 4607, 0, 65535)},
        {CImVector64(0, 0, 65535, 0), CImVector64(16895, 65533, 5119, 65535)},
        {CImVector64(0, 0, 0, 65535), CImVector64(2559, 8447, 65533, 65535)},
        {CImVector64(0xFFFF, 32768, 16384, 49152), CImVector64(31276, 27755, 51107, 59392)},
    };
    for (const Case& c : cases) {
        CImVector64 v = c.colour;
        v.CvtToCMYK();
        EXPECT_EQ(v, c.inks) << c.colour;
    }
}

struct LayerCase {
    const char* name;
    Mode mode;
    CImVector64 top, base, expected;
};

// Blend averages the alphas and Overlay combines them; the other modes in the table keep the
// base's alpha and use the top's alpha, if at all, as a weight or an offset.
TEST(ImVector64, LayerModesFollowTheirChannelRules)
{
    using V = CImVector64;
    // An alpha of 32768 is a half: Add gives 10000 + 20000 = 30000. An alpha of 65535 counts as a
    // full weight there, so a top of 1 turns 2 into 3. Lighten first lowers the top by 65535 -
    // 64535 = 1000, so 5000 becomes 4000 and the base's 4500 wins; Darken raises it likewise to
    // 6000. Difference moves the base towards |top - base|: at a quarter, 1000 under 65535 gives
    // 750 + 16133 = 16883. Similarity moves it towards 65535 - |top - base|.
    const LayerCase cases[] = {
        {"Blend averages alpha too", &V::Blend, V(0x1000, 100, 65535, 1), V(0x3001, 301, 0, 2), V(0x2000, 200, 32767, 1)},
        {"Add opaque clamps", &V::Add, V(65535, 40000, 1, 0), V(0x1234, 30000, 2, 5), V(0x1234, 65535, 3, 5)},
        {"Add half", &V::Add, V(32768, 40000, 3, 65535), V(7, 10000, 10, 40000), V(7, 30000, 11, 65535)},
        {"Subtract half", &V::Subtract, V(32768, 40000, 3, 65535), V(7, 10000, 10, 40000), V(7, 0, 9, 7233)},
        {"Multiply opaque", &V::Multiply, V(65535, 65535, 32768, 0), V(9, 65535, 65535, 65535), V(9, 65534, 32767, 0)},
        {"Multiply clear still darkens", &V::Multiply, V(0, 0, 0, 0), V(1, 65535, 0, 1000), V(1, 65533, 0, 999)},
        {"Screen opaque", &V::Screen, V(65535, 65535, 0, 32768), V(2, 0, 0, 32768), V(2, 65535, 1, 49152)},
        {"Lighten lowers the top", &V::Lighten, V(64535, 5000, 500, 65535), V(3, 4500, 100, 64000), V(3, 4500, 100, 64535)},
        {"Darken raises the top", &V::Darken, V(64535, 5000, 500, 65535), V(3, 7000, 2000, 65535), V(3, 6000, 1500, 65535)},
        {"Procedural opaque", &V::Procedural, V(65535, 65535, 32768, 65535), V(0, 16384, 49152, 32767), V(0, 32767, 49153, 65533)},
        {"Procedural half", &V::Procedural, V(32768, 65535, 32768, 65535), V(0, 16384, 49152, 32767), V(0, 24575, 49152, 49150)},
        {"Reverse half", &V::Reverse, V(32768, 16384, 49152, 32767), V(0, 65535, 32768, 65535), V(0, 49151, 40960, 65534)},
        {"Difference quarter", &V::Difference, V(16384, 0, 65535, 99), V(5, 1000, 1000, 200), V(5, 1000, 16883, 175)},
        {"Similarity quarter", &V::Similarity, V(16384, 0, 65535, 99), V(5, 1000, 1000, 200), V(5, 16883, 1000, 16508)},
        {"Difference2 quarter", &V::Difference2, V(16384, 0, 65535, 99), V(5, 1000, 1000, 200), V(5, 16883, 1000, 16459)},
        {"BlendInto quarter", &V::BlendInto, V(16384, 0, 65535, 99), V(5, 1000, 1000, 200), V(5, 750, 17133, 174)},
        {"BlendInto opaque", &V::BlendInto, V(65535, 1, 2, 3), V(5, 1000, 1000, 200), V(5, 1, 2, 3)},
        {"BlendInto clear", &V::BlendInto, V(0, 1, 2, 3), V(5, 1000, 1000, 200), V(5, 1000, 1000, 200)},
        {"Overlay opaque top", &V::Overlay, V(65535, 1, 2, 3), V(9, 7, 8, 9), V(65535, 1, 2, 3)},
        {"Overlay clear top", &V::Overlay, V(0, 1, 2, 3), V(9, 7, 8, 9), V(9, 7, 8, 9)},
        {"Overlay on clear base", &V::Overlay, V(1, 1, 2, 3), V(0, 7, 8, 9), V(1, 1, 2, 3)},
        {"Overlay on opaque base", &V::Overlay, V(16384, 65535, 0, 100), V(65535, 0, 65535, 99), V(65535, 16383, 49151, 99)},
        // Combined alpha 32768 + (32767 * 32768 >> 16) = 0xBFFF; the top's share 43690/65536.
        {"Overlay half over half", &V::Overlay, V(32768, 65535, 0, 1000), V(32768, 0, 65535, 1000), V(0xBFFF, 43689, 21845, 1000)},
    };
    for (const LayerCase& c : cases) {
        // Prefilled with a pattern so that a field the mode failed to write would show up.
        CImVector64 out(0xDEADBEEFu);
        c.mode(&c.top, &c.base, &out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(ImVector64, RunFormsApplyThePixelFormAndMayWriteOverTheBase)
{
    std::vector<CImVector64> top, base;
    for (uint32_t i = 0; i < 37; ++i) {
        // Alpha starts at 0 and rises with i. Red passes 16 bits from i = 8 (72008) and keeps its
        // low half.
        top.emplace_back(i * 1771u, i * 9001u, 65535 - i * 311u, i * i * 40u);
        base.emplace_back(65535 - i * 1500u, i * 123u, i * 1700u, 65535 - i * i * 45u);
    }
    // Code 0 has no function and code 1 is a plain fill, checked below, so the loop starts at 2.
    for (int32_t code = 2; code < CImVector64::NumGlueFns(); ++code) {
        const CImVector64::GlueProc run = CImVector64::GlueFn(code);
        ASSERT_NE(run, nullptr) << code;
        std::vector<CImVector64> expected(top.size()), out = base;
        for (size_t i = 0; i < top.size(); ++i) {
            // The reference is made one pixel at a time into separate storage; the run below then
            // uses out as both base and destination.
            run(&top[i], &base[i], &expected[i], 1);
        }
        run(top.data(), out.data(), out.data(), int32_t(out.size()));
        EXPECT_EQ(out, expected) << "mode " << code;
    }

    std::vector<CImVector64> out(3, CImVector64(0x12345678u));
    CImVector64::GlueFn(1)(top.data(), base.data(), out.data(), 2);
    EXPECT_EQ(out[0], CImVector64(0xFFFF, 0, 0, 0));
    EXPECT_EQ(out[1], CImVector64(0xFFFF, 0, 0, 0));
    EXPECT_EQ(out[2], CImVector64(0x12345678u)); // past the count
    // A negative count must write nothing.
    CImVector64::GlueFn(3)(top.data(), base.data(), out.data(), -4);
    EXPECT_EQ(out[2], CImVector64(0x12345678u));
}

TEST(ImVector64, GlueFnKnowsFifteenModesByCode)
{
    EXPECT_EQ(CImVector64::NumGlueFns(), 16);
    for (int32_t code : {0, 16, -1, 1000})
        EXPECT_EQ(CImVector64::GlueFn(code), nullptr) << code;
    // The mode names are overloaded for one pixel and for a run; the cast selects the run form.
    EXPECT_EQ(CImVector64::GlueFn(3), static_cast<CImVector64::GlueProc>(&CImVector64::Add));
    EXPECT_EQ(CImVector64::GlueFn(14), static_cast<CImVector64::GlueProc>(&CImVector64::Overlay));
    EXPECT_EQ(CImVector64::GlueFn(15), static_cast<CImVector64::GlueProc>(&CImVector64::BlendInto));
}

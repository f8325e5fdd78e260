/*
 * Checks blend functions that work on 32-bit words holding alpha, red, green and blue from the top
 * byte down. The table of families ties together three forms of a mode: full strength, weighted by
 * the top pixel's alpha, and the plain form that picks between them. Fixed examples pin down
 * channel values and limits, while repeatable random words go through the alpha choice and through
 * slow per-channel arithmetic that the packed code must match bit for bit. The remaining tests
 * cover small pixel helpers, mask extraction and icon drawing. Words are mostly compared as hex
 * text, so a failure shows its channels.
 */
#include "fulcrum/imaging/PixelBlends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Fn = uint32_t (*)(uint32_t, uint32_t);

// Says what a plain form must equal at top alpha 255: the full form for Standard, the weighted
// form for the other two. At alpha 0 the base is expected back under all three.
enum class Rule { Standard, UnlessClear, AlwaysWeighted };

// One blend mode in its three forms, called with the top pixel first and the base second. The full
// form must give the same result whatever the top's alpha; the weighted form uses that alpha.
struct Family {
    const char* name;
    Fn full, weighted, plain;
    Rule rule;
};

// IVBlend_ takes a lane mask as a third argument, so this wrapper gives it the two-argument shape
// of Fn. The mask 0x00FF00FF selects red and blue, which lie far enough apart to be computed in
// one word.
uint32_t Blend3(uint32_t a, uint32_t b) { return IVBlend_(a, b, 0x00FF00FFu); }

// The alpha test walks this table, so a mode is covered there only if it has a row with the right
// rule. A wrong rule shows up as a failure at alpha 255.
const Family kFamilies[] = {
    {"Blend", IVBlendFS, Blend3, IVBlend, Rule::Standard},
    {"Multiply", IVMultiplyFS, IVMultiply_, IVMultiply, Rule::Standard},
    {"Screen", IVScreenFS, IVScreen_, IVScreen, Rule::Standard},
    {"Add", IVAddFS, IVAdd_, IVAdd, Rule::Standard},
    {"Sub", IVSubFS, IVSub_, IVSub, Rule::Standard},
    {"AddNorm", IVAddNormFS, IVAddNorm_, IVAddNorm, Rule::Standard},
    {"SubNorm", IVSubNormFS, IVSubNorm_, IVSubNorm, Rule::Standard},
    {"Lighten", IVLightenFS, IVLighten_, IVLighten, Rule::UnlessClear},
    {"Darken", IVDarkenFS, IVDarken_, IVDarken, Rule::UnlessClear},
    {"Procedural", IVProceduralFS, IVProcedural_, IVProcedural, Rule::Standard},
    {"Reverse", IVReverseFS, IVReverse_, IVReverse, Rule::Standard},
    {"Difference", IVDifferenceFS, IVDifference_, IVDifference, Rule::Standard},
    {"Difference2", IVDifference2FS, IVDifference2_, IVDifference2, Rule::Standard},
    {"Similarity", IVSimilarityFS, IVSimilarity_, IVSimilarity, Rule::Standard},
    {"Extrapolate", IVExtrapolateFS, IVExtrapolate_, IVExtrapolate, Rule::UnlessClear},
    {"ColorOnly", IVColorOnlyFS, IVColorOnly_, IVColorOnly, Rule::UnlessClear},
    {"Luminosity", IVLuminosityFS, IVLuminosity_, IVLuminosity, Rule::UnlessClear},
    {"RedMask", IVRedMaskFS, IVRedMask_, IVRedMask, Rule::AlwaysWeighted},
    {"GreenMask", IVGreenMaskFS, IVGreenMask_, IVGreenMask, Rule::AlwaysWeighted},
    {"BlueMask", IVBlueMaskFS, IVBlueMask_, IVBlueMask, Rule::AlwaysWeighted},
    {"CyanMask", IVCyanMaskFS, IVCyanMask_, IVCyanMask, Rule::AlwaysWeighted},
    {"MagentaMask", IVMagentaMaskFS, IVMagentaMask_, IVMagentaMask, Rule::AlwaysWeighted},
    {"YellowMask", IVYellowMaskFS, IVYellowMask_, IVYellowMask, Rule::AlwaysWeighted},
};

// Fixed width makes two texts equal exactly when the words are equal, so comparing the texts is as
// strict as comparing the numbers.
std::string Hex(uint32_t w)
{
    // Two characters for 0x, eight digits and the closing null make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", w);
    return text;
}

// The seed is fixed and the generator's sequence is set by the C++ standard, so a failing pair
// comes back on the next run. Each call starts afresh, which makes a shorter list the beginning of
// a longer one.
std::vector<uint32_t> RandomWords(size_t count)
{
    std::mt19937 gen(20261216u);
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words)
        w = gen();
    return words;
}

// Shift 24 reads alpha, 16 red, 8 green and 0 blue.
uint32_t Ch(uint32_t w, int shift) { return (w >> shift) & 0xFFu; }

// y + floor((x - y) * w / 256) with true division, for checking the packed forms.
uint32_t FloorMix(uint32_t y, uint32_t x, uint32_t w)
{
    // The casts keep the product signed; with unsigned operands a top darker than its base would
    // wrap to a huge number.
    const int32_t n = (int32_t(x) - int32_t(y)) * int32_t(w);
    // Integer division in C++ cuts toward zero, so negative values are rounded down by hand. For y
    // = 1, x = 0, w = 1, n is -1 and q is -(256 / 256) = -1, giving 0; a bare n / 256 would leave
    // 1.
    const int32_t q = n >= 0 ? n / 256 : -((-n + 255) / 256);
    // For bytes and a weight from 0 to 256 the sum stays within 0 to 255, so callers can shift it
    // into place without masking.
    return uint32_t(int32_t(y) + q);
}

} // namespace

// Top 0xC81E80 at alpha 0x60 over base 0x64DC80 at alpha 0x5A: the channel pairs (200, 100),
// (30, 220) and (128, 128) take both sides of every rule.
TEST(PixelBlends, ModesGiveTheirChannelRules)
{
    constexpr uint32_t a = 0x60C81E80u, b = 0x5A64DC80u;
    struct Case {
        const char* name;
        Fn fn;
        uint32_t expected;
    };
    // Red in Multiply: 200 x 100 / 256 gives 78 (0x4E) at full strength, and the weighted form
    // moves the base toward it by 96/256: 100 + floor(-22 x 96 / 256) = 91 (0x5B). Lighten and
    // Darken instead shift the top by 255 - 96 = 159 before comparing: red 200 - 159 = 41 loses to
    // 100, and green 30 + 159 = 189 (0xBD) beats 220 as the darker.
    const Case cases[] = {
        {"BlendFS", IVBlendFS, 0x5AC81E80u},         {"Blend_", Blend3, 0x5A899480u},
        {"MultiplyFS", IVMultiplyFS, 0x5A4E1940u},   {"Multiply_", IVMultiply_, 0x5A5B9268u},
        {"ScreenFS", IVScreenFS, 0x5ADEE1C0u},       {"Screen_", IVScreen_, 0x5A93DE99u},
        {"AddFS", IVAddFS, 0x5AFFFAFFu},             {"Add_", IVAdd_, 0x5AAFE7B0u},
        {"SubFS", IVSubFS, 0x5A00BE00u},             {"Sub_", IVSub_, 0x5A19D150u},
        {"AddNormFS", IVAddNormFS, 0x5AAD7B81u},     {"AddNorm_", IVAddNorm_, 0x5A7FB780u},
        {"SubNormFS", IVSubNormFS, 0x5A1BFF7Fu},     {"SubNorm_", IVSubNorm_, 0x5A49FF80u},
        {"LightenFS", IVLightenFS, 0x5AC8DC80u},     {"Lighten_", IVLighten_, 0x5A64DC80u},
        {"DarkenFS", IVDarkenFS, 0x5A641E80u},       {"Darken_", IVDarken_, 0x5A64BD80u},
        {"ProceduralFS", IVProceduralFS, 0x5A9CC07Fu}, {"Procedural_", IVProcedural_, 0x5A79D17Fu},
        {"ReverseFS", IVReverseFS, 0x5ABA337Fu},     {"Reverse_", IVReverse_, 0x5A849C7Fu},
        {"DifferenceFS", IVDifferenceFS, 0x5A64BE00u}, {"Difference_", IVDifference_, 0x5A64D050u},
        {"Difference2FS", IVDifference2FS, 0x5A2D0501u}, {"Difference2_", IVDifference2_, 0x5A4F8B50u},
        {"SimilarityFS", IVSimilarityFS, 0x5A9B41FFu}, {"Similarity_", IVSimilarity_, 0x5A78A1AFu},
        {"ExtrapolateFS", IVExtrapolateFS, 0x5A00FF80u}, {"Extrapolate_", IVExtrapolate_, 0x5A3EFF80u},
        {"ColorOnlyFS", IVColorOnlyFS, 0x5AFF64C6u}, {"ColorOnly_", IVColorOnly_, 0x5AA4AE9Au},
        {"LuminosityFS", IVLuminosityFS, 0x5A1E963Au}, {"Luminosity_", IVLuminosity_, 0x5A49C165u},
        {"RedMaskFS", IVRedMaskFS, 0x5AC8DC80u},     {"CyanMaskFS", IVCyanMaskFS, 0x5A641E80u},
        {"MagentaMaskFS", IVMagentaMaskFS, 0x5AC8DC80u}, {"YellowMaskFS", IVYellowMaskFS, 0x5AC81E80u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.fn(a, b)), Hex(c.expected)) << c.name;
}

TEST(PixelBlends, FullStrengthEdgeValues)
{
    struct Case {
        const char* name;
        Fn fn;
        uint32_t a, b, expected;
    };
    // Multiply shifts by 8 instead of dividing by 255, so 255 x 255 = 65025 gives 254, and screen,
    // its mirror image, gives 1 for black. The normalised modes are centred on 127: 255 + 255 -
    // 127 = 383 is clamped to 255. In the Difference2 row the two values of each channel add up to
    // 255, which gives 0. The Lighten rows call the plain form, so their alpha matters.
    const Case cases[] = {
        {"multiply white by white stays short of white", IVMultiplyFS, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFEFEFEu},
        {"screen black over black lifts to 1", IVScreenFS, 0xFF000000u, 0xFF000000u, 0xFF010101u},
        {"normalised add of 127 and 0", IVAddNormFS, 0x007F7F7Fu, 0x00000000u, 0x00000000u},
        {"normalised add clamps 383", IVAddNormFS, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu},
        {"normalised subtract of equals is 127", IVSubNormFS, 0x00123456u, 0x00123456u, 0x007F7F7Fu},
        {"procedural base 128 top 255", IVProceduralFS, 0x00FFFFFFu, 0x00808080u, 0x00FDFDFDu},
        {"difference from the negative", IVDifference2FS, 0x0012F000u, 0x00ED0FFFu, 0x00000000u},
        {"lighten at alpha 255 is full strength", IVLighten, 0xFF204060u, 0x00305050u, IVLightenFS(0xFF204060u, 0x00305050u)},
        {"lighten at alpha 1 lowers the top by 254", IVLighten, 0x01FFFE80u, 0x00000000u, 0x00010000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.fn(c.a, c.b)), Hex(c.expected)) << c.name;
}

TEST(PixelBlends, AlphaDecidesBetweenBaseFullAndWeightedForms)
{
    const std::vector<uint32_t> words = RandomWords(1024);
    for (const Family& f : kFamilies) {
        for (size_t i = 0; i + 1 < words.size(); i += 2) {
            const uint32_t colour = words[i] & 0x00FFFFFFu, b = words[i + 1];
            const uint32_t clear = colour, opaque = colour | 0xFF000000u;
            // The remainder lies in 0 to 253, so the alpha is 1 to 254 and never reaches either
            // end, where the plain form may take another path.
            const uint32_t partial = colour | (1 + words[i] % 254) << 24;
            ASSERT_EQ(Hex(f.plain(clear, b)), Hex(b)) << f.name << " at alpha 0";
            ASSERT_EQ(Hex(f.plain(partial, b)), Hex(f.weighted(partial, b))) << f.name;
            // This is the one place where the rule counts; the checks at alpha 0 and at partial
            // alpha are the same for every family.
            const uint32_t atOpaque = f.rule == Rule::Standard ? f.full(opaque, b) : f.weighted(opaque, b);
            ASSERT_EQ(Hex(f.plain(opaque, b)), Hex(atOpaque)) << f.name << " at alpha 255";
            // Full strength ignores the top's alpha; every form keeps the base's alpha except
            // in the masks' untouched channels, which come from the base anyway.
            ASSERT_EQ(f.full(clear, b), f.full(opaque, b)) << f.name;
            ASSERT_EQ(f.weighted(partial, b) >> 24, b >> 24) << f.name;
        }
    }
}

// The packed red-and-blue forms against plain per-channel floor division.
TEST(PixelBlends, PackedLanesRoundLikeSingleChannels)
{
    const std::vector<uint32_t> words = RandomWords(4096);
    for (size_t i = 0; i + 2 < words.size(); i += 3) {
        // The remainder by 257 lets the weight reach 256, the full weight, which an alpha byte
        // cannot express. The step of three gives each round its own top, base and weight.
        const uint32_t a = words[i], b = words[i + 1], w = words[i + 2] % 257, alpha = a >> 24;
        // The base's alpha is carried over and the top's alpha serves as the weight. Since that is
        // at most 255, 255 over 0 ends at 254.
        const uint32_t blend = (b & 0xFF000000u) | FloorMix(Ch(b, 16), Ch(a, 16), alpha) << 16 |
                               FloorMix(Ch(b, 8), Ch(a, 8), alpha) << 8 | FloorMix(Ch(b, 0), Ch(a, 0), alpha);
        ASSERT_EQ(Hex(IVBlend_(a, b, 0x00FF00FFu)), Hex(blend)) << Hex(a) << " over " << Hex(b);

        uint32_t all = 0;
        // The loop includes the top byte because AlphaBlend mixes alpha like a colour channel.
        // PixelBlend must give the same colours with alpha forced to 255.
        for (int shift = 0; shift < 32; shift += 8)
            all |= FloorMix(Ch(b, shift), Ch(a, shift), w) << shift;
        ASSERT_EQ(Hex(AlphaBlend(a, b, w, 0x00FF00FFu)), Hex(all)) << "weight " << w;
        ASSERT_EQ(Hex(PixelBlend(a, b, w, 0x00FF00FFu)), Hex(all | 0xFF000000u)) << "weight " << w;
    }
    // The two end weights must return one input exactly, alpha included, with no rounding loss.
    EXPECT_EQ(AlphaBlend(0x12345678u, 0x9ABCDEF0u, 256, 0x00FF00FFu), 0x12345678u);
    EXPECT_EQ(AlphaBlend(0x12345678u, 0x9ABCDEF0u, 0, 0x00FF00FFu), 0x9ABCDEF0u);
}

// The mask modes compute on the whole base word: the base's lower channels enter the rounding.
TEST(PixelBlends, ChannelMasksCarryTheLowerBaseChannelsIntoRounding)
{
    const std::vector<uint32_t> words = RandomWords(4096);
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const uint32_t a = words[i], b = words[i + 1], alpha = a >> 24;
        const int32_t rb = int32_t(Ch(b, 16)), gb = int32_t(Ch(b, 8)), bb = int32_t(Ch(b, 0));
        const int32_t ra = int32_t(Ch(a, 16)), ga = int32_t(Ch(a, 8)), ba = int32_t(Ch(a, 0));
        // Rounds toward minus infinity, as a right shift of a signed value does. The 64-bit
        // operands also keep the products signed, although alpha is unsigned.
        auto floorDiv = [](int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); };
        // Blue is the lowest channel, so nothing below it can affect its rounding.
        const uint32_t blue = uint32_t(bb + floorDiv(int64_t(ba - bb) * alpha, 256));
        const uint32_t green = uint32_t(gb + floorDiv(int64_t(ga - gb) * alpha + bb, 256));
        // Red sits above two base channels, so the fraction is taken over 65536 with green and
        // blue as its low part. At alpha 0 that part is below 65536 and adds nothing, so the
        // base's red is unchanged.
        const uint32_t red = uint32_t(rb + floorDiv(256 * int64_t(ra - rb) * alpha + 256 * gb + bb, 65536));
        const uint32_t keep = b & 0xFF000000u;
        ASSERT_EQ(Hex(IVRedMask(a, b)), Hex((b & ~0x00FF0000u) | red << 16));
        ASSERT_EQ(Hex(IVGreenMask(a, b)), Hex((b & ~0x0000FF00u) | green << 8));
        ASSERT_EQ(Hex(IVBlueMask(a, b)), Hex((b & ~0x000000FFu) | blue));
        ASSERT_EQ(Hex(IVCyanMask(a, b)), Hex(keep | Ch(b, 16) << 16 | green << 8 | blue));
        ASSERT_EQ(Hex(IVMagentaMask(a, b)), Hex(keep | red << 16 | Ch(b, 8) << 8 | blue));
        ASSERT_EQ(Hex(IVYellowMask(a, b)), Hex(keep | red << 16 | green << 8 | Ch(b, 0)));
    }
    // Green 0 pulled all the way to 255 only reaches 254 without a carry from blue.
    EXPECT_EQ(Hex(IVGreenMask(0xFF00FF00u, 0x00000000u)), Hex(0x0000FE00u));
    // 255 x 255 = 65025, and blue adds 255 to make 65280, which is exactly 255 x 256. Without it
    // the quotient stops at 254.
    EXPECT_EQ(Hex(IVGreenMask(0xFF00FF00u, 0x000000FFu)), Hex(0x0000FFFFu));
}

TEST(PixelBlends, PixelUtilities)
{
    constexpr uint32_t w = 0x80FF8001u;
    struct Case {
        const char* name;
        uint32_t value, expected;
    };
    // The helpers differ in their parameters, so the rows hold results already computed instead of
    // function pointers. Comparing the paired rows shows the role of the underscore: PixInv_ turns
    // alpha 0x80 into 0x7F, while PixInv keeps 0x80. AlphaMult returns only an alpha, with the
    // colour bytes at 0.
    const Case cases[] = {
        {"AlphaByte", AlphaByte(w), 0x80},       {"RedByte", RedByte(w), 0xFF},
        {"GreenByte", GreenByte(w), 0x80},       {"BlueByte", BlueByte(w), 0x01},
        {"Byte0", Byte0(0x11223344u), 0x11},    {"Byte3", Byte3(0x11223344u), 0x44},
        {"PixInv_", PixInv_(w), 0x7F007FFEu},   {"PixInv", PixInv(w), 0x80007FFEu},
        {"MakeRGB keeps low bytes", MakeRGB(0x1FF, 0x280, 0x301), 0x00FF8001u},
        {"PixMult_", PixMult_(w, 128), 0x007F4000u},
        {"PixMult", PixMult(w, 256), w},
        {"PixScreen_", PixScreen_(w, 128), 0xFFFFC080u},
        {"PixScreen", PixScreen(w, 0), 0x80FFFFFFu},
        {"PixFade_", PixFade_(w, 128), 0x00BF7F40u},
        {"PixFade to grey", PixFade(w, 0), 0x807F7F7Fu},
        {"PixFade unchanged", PixFade(w, 255), 0x80FE7F00u},
        {"AlphaMult", AlphaMult(0x7F123456u, 0x80FFFFFFu), 0x40000000u},
        {"AlphaMult opaque", AlphaMult(0xFF000000u, 0xC8000000u), 0xC8000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.value), Hex(c.expected)) << c.name;
}

TEST(PixelBlends, ExtrMaskTakesItsAlphaFromRed)
{
    // Red differs by 255 between the two inputs, so alpha is 0 and the colour is expected as 127
    // in each channel. Equal inputs, in the next check, mean alpha 255 and an unchanged colour.
    EXPECT_EQ(Hex(ExtrMask(0x00000000u, 0x00FFFFFFu)), Hex(0x007F7F7Fu));
    EXPECT_EQ(Hex(ExtrMask(0x00123456u, 0x00123456u)), Hex(0xFF123456u));
    // Red 200 over black, 100 over white: crossed, so alpha 255; blue spreads by 50 but is not
    // looked at for the alpha.
    EXPECT_EQ(Hex(ExtrMask(0x00C8640Au, 0x0064963Cu)), Hex(0xFF967C0Cu));
    // Red spreads from 10 to 60, so alpha is 255 - 50 = 205 (0xCD), and dividing the alpha back
    // out of red gives 10 x 255 / 205, cut to 12 (0x0C).
    EXPECT_EQ(Hex(ExtrMask(0x000A0000u, 0x003C0000u)), Hex(0xCD0C0000u));
}

TEST(PixelBlends, IconFadeKeepsTheBackgroundAlphaWhenPartlyCovered)
{
    EXPECT_EQ(Hex(IconFade(0xFFC86432u, 0x20FF0010u, 128)), Hex(0x20B21814u));
    // At 256 the icon pixel replaces the background together with its alpha, unlike the partial
    // case above.
    EXPECT_EQ(Hex(IconFade(0xFFC86432u, 0x20FF0010u, 256)), Hex(0xFFC86432u));
    EXPECT_EQ(Hex(IconFade(0x80C86432u, 0x20FF0010u, 100)), Hex(0x20FF0010u));
    // A strength above 256 is expected to leave the background as it was, even under an opaque
    // icon pixel.
    EXPECT_EQ(Hex(IconFade(0xFFC86432u, 0x20FF0010u, 300)), Hex(0x20FF0010u));
}

TEST(PixelBlends, IconColorizeTintsByPaletteEntry)
{
    uint32_t palette[256];
    // Red rises and green falls with the index, so a wrong entry is noticed. The alpha 0x11 tells
    // an entry copied whole, as at pixel alpha 0xFF, from one made opaque, as at 0xF0. The index
    // is the pixel's blue byte: 0x05 selects 0x1105FA40.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0x11000000u | i << 16 | (255 - i) << 8 | 0x40u;
    struct Case {
        const char* name;
        uint32_t pixel, expected;
    };
    const Case cases[] = {
        {"opaque takes the entry whole", 0xFF123405u, palette[5]},
        {"opaque ignores red and green", 0xFFABCD05u, palette[5]},
        {"below 0xF0 stays", 0xEF123405u, 0xEF123405u},
        {"0xF0 is the entry, opaque", 0xF0000005u, 0xFF05FA40u},
        // Weight 32 of entry (5, 250, 64) into (0, 0, 5): 0 + 0, 0 + 31, 5 + 7.
        {"0xFE takes 32/256 of it", 0xFE000005u, 0xFF001F0Cu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(IconColorize(c.pixel, palette)), Hex(c.expected)) << c.name;
}

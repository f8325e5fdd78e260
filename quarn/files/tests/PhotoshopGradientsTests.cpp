// Photoshop gradient files built here byte by byte: stops in each colour model, and damaged
// files.

#include "quarn/files/PhotoshopGradients.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Gradient.h"

namespace {

using GrdBytes = std::vector<uint8_t>;

// High byte first: 4096 goes in as 0x10, 0x00. The casts keep just the low 16 bits of v.
void GrdPut16(GrdBytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// The upper half goes first, so 4096 becomes 00 00 10 00.
void GrdPut32(GrdBytes& b, uint32_t v)
{
    GrdPut16(b, v >> 16);
    GrdPut16(b, v & 0xFFFF);
}

// Fields stand in file order. Location and midpoint take 32 bits each, the model and its three
// components 16 each. Location 4096 reads back as position 1 and midpoint 50 as 0.5.
struct SGrdColourStop {
    uint32_t location, midpoint, model, c1, c2, c3;
};
struct SGrdAlphaStop {
    uint32_t location, midpoint, opacity;
};

// Lays out one gradient: name with its length in front, counted colour stops, counted transparency
// stops, then six zero bytes. The length has a single byte, so a name may have at most 255
// characters.
GrdBytes GrdGradient(const char* name, const std::vector<SGrdColourStop>& colours,
                     const std::vector<SGrdAlphaStop>& alphas)
{
    GrdBytes b;
    b.push_back(uint8_t(std::strlen(name)));
    b.insert(b.end(), name, name + std::strlen(name));
    GrdPut16(b, uint32_t(colours.size()));
    for (const auto& c : colours) {
        GrdPut32(b, c.location);
        GrdPut32(b, c.midpoint);
        for (uint32_t v : {c.model, c.c1, c.c2, c.c3})
            GrdPut16(b, v);
        // Four closing bytes bring a colour stop to 20 bytes; a transparency stop takes 10 and has
        // no such tail.
        GrdPut32(b, 0);
    }
    GrdPut16(b, uint32_t(alphas.size()));
    for (const auto& a : alphas) {
        GrdPut32(b, a.location);
        GrdPut32(b, a.midpoint);
        GrdPut16(b, a.opacity);
    }
    GrdPut32(b, 0);
    GrdPut16(b, 0);
    return b;
}

// A negative count writes the true number of gradients; any other value is written as given, so a
// test can announce more gradients than follow.
GrdBytes GrdFile(const std::vector<GrdBytes>& gradients, uint32_t version = 3, int32_t count = -1)
{
    GrdBytes b = {'8', 'B', 'G', 'R'};
    GrdPut16(b, version);
    GrdPut16(b, count < 0 ? uint32_t(gradients.size()) : uint32_t(count));
    for (const GrdBytes& g : gradients)
        b.insert(b.end(), g.begin(), g.end());
    return b;
}

class PhotoshopGradientsTest : public ScratchApplTest {
protected:
    int32_t Read(const GrdBytes& bytes, std::vector<C3dGradient*>& table)
    {
        {
            // Each call reuses the same file name, so truncation matters: a short case must not
            // keep the tail of a longer one. The inner scope closes the stream, which puts the
            // bytes in the file before the reader opens it.
            std::ofstream out(Path("g.grd"), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return ReadPhotoshopGradients(table, CFileSp(Path("g.grd").c_str()));
    }
};

} // namespace

TEST_F(PhotoshopGradientsTest, StopsOfEveryModelBecomePivots)
{
    const GrdBytes file = GrdFile({
        GrdGradient("Sunset",
                    {{0, 50, 0, 65535, 32768, 0},
                     {4096, 25, 1, 0, 65535, 65535},       // HSB: pure red
                     {2048, 50, 1, 21845, 65535, 65535},   // HSB: a third of the way round, green
                     {1024, 50, 7, 100, 200, 300},          // Lab: white
                     {3072, 50, 2, 0, 0, 0}},               // CMYK: white
                    {{0, 50, 255}, {4096, 100, 0}}),
        GrdGradient("Plain", {{0, 50, 0, 0, 0, 0}}, {}),  // no transparency stop
    });
    std::vector<C3dGradient*> table;
    ASSERT_EQ(Read(file, table), kNoErr);
    ASSERT_EQ(table.size(), 2u);
    const C3dGradient& g = *table[0];
    ASSERT_EQ(g.ColorCount(), 5u);
    // Sorted by position: 0, 0.25, 0.5, 0.75, 1.
    EXPECT_FLOAT_EQ(g.ColorPivot(0).red, 1.0f);
    // 32768 / 65535 is slightly above one half, hence the tolerance.
    EXPECT_NEAR(g.ColorPivot(0).green, 0.5, 1e-4);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).midpoint, 0.5f);
    const auto white = [](const C3dGradient::SGradientColorEntry& e) {
        return e.red == 1.0f && e.green == 1.0f && e.blue == 1.0f;
    };
    EXPECT_FLOAT_EQ(g.ColorPivot(1).position, 0.25f);
    EXPECT_TRUE(white(g.ColorPivot(1))) << "Lab";
    // 21845 / 65535 is one third of the hue circle; the tolerance absorbs the rounding of the
    // conversion to RGB.
    EXPECT_NEAR(g.ColorPivot(2).red, 0.0, 1e-4);
    EXPECT_NEAR(g.ColorPivot(2).green, 1.0, 1e-4);
    EXPECT_TRUE(white(g.ColorPivot(3))) << "CMYK";
    EXPECT_FLOAT_EQ(g.ColorPivot(4).position, 1.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(4).red, 1.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(4).green, 0.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(4).blue, 0.0f);
    // This stop was second in the file and is last here: its midpoint of 25 has to travel with it
    // through the sort.
    EXPECT_FLOAT_EQ(g.ColorPivot(4).midpoint, 0.25f);
    ASSERT_EQ(g.AlphaCount(), 2u);
    EXPECT_FLOAT_EQ(g.AlphaPivot(0).alpha, 1.0f);
    EXPECT_FLOAT_EQ(g.AlphaPivot(1).alpha, 0.0f);
    EXPECT_FLOAT_EQ(g.AlphaPivot(1).midpoint, 1.0f);
    // The second gradient comes out right only if the reader consumed exactly the bytes of the
    // first.
    EXPECT_EQ(table[1]->ColorCount(), 1u);
    EXPECT_EQ(table[1]->AlphaCount(), 0u);
    FreeGradientTable(table);
    EXPECT_TRUE(table.empty());

    // A file of no gradient reads as an empty table.
    ASSERT_EQ(Read(GrdFile({}), table), kNoErr);
    EXPECT_TRUE(table.empty());
}

TEST_F(PhotoshopGradientsTest, DamagedFilesGiveTheirCodesAndLeaveNoGradient)
{
    // This file has 70 bytes: 8 of header, then 2 of name, 42 of colour stops, 12 of transparency
    // stops and 6 closing zeros.
    const GrdBytes good = GrdFile({GrdGradient("A", {{0, 50, 0, 1, 2, 3}, {4096, 50, 0, 4, 5, 6}}, {{0, 50, 255}})});
    std::vector<C3dGradient*> table;
    struct {
        const char* what;
        GrdBytes bytes;
        int32_t code;
    } cases[] = {
        {"version 5", GrdFile({}, 5), kErrInvalidFormat},
        {"another signature", GrdBytes{'8', 'B', 'P', 'S', 0, 3, 0, 0}, kErrInvalidFormat},
        {"three bytes", GrdBytes{'8', 'B', 'G'}, -36},
        {"more gradients than the file holds", GrdFile({}, 3, 0xFFFF), kErrInvalidFormat},
        {"a stop count past the end", [] {
             GrdBytes b = GrdFile({});
             // Bytes 6 and 7 hold the gradient count, high byte first, so this sets it to 1.
             b[7] = 1;  // one gradient
             b.insert(b.end(), {0, 0xFF, 0xFF});  // no name, 65535 colour stops
             return b;
         }(), kErrInvalidFormat},
    };
    // The cases share one table, so a gradient left behind by a refused file shows up at once.
    for (const auto& c : cases) {
        EXPECT_EQ(Read(c.bytes, table), c.code) << c.what;
        EXPECT_TRUE(table.empty()) << c.what;
    }
    EXPECT_EQ(ReadPhotoshopGradients(table, CFileSp(Path("missing.grd").c_str())), -43);
    // Cut at every length.
    for (size_t n = 0; n < good.size(); ++n) {
        const int32_t code = Read(GrdBytes(good.begin(), good.begin() + long(n)), table);
        // Below four bytes the signature itself is incomplete and the read error comes back. From
        // 4 to 69 the format is refused, even when only closing zeros are lost.
        EXPECT_EQ(code, n < 4 ? -36 : kErrInvalidFormat) << n;
        EXPECT_TRUE(table.empty()) << n;
    }
    EXPECT_EQ(Read(good, table), kNoErr);
    FreeGradientTable(table);
}

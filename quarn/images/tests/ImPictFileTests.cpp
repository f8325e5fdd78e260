// Pictures embedded in older scene files: version-2 PICT data built here byte by byte, decoded,
// and damaged.

#include "quarn/images/ImPictFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

namespace {

using PictBytes = std::vector<uint8_t>;

void PictPut16(PictBytes& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void PictPut32(PictBytes& b, uint32_t v)
{
    PictPut16(b, v >> 16);
    PictPut16(b, v & 0xFFFF);
}

// Literal runs of at most 128 bytes.
PictBytes PictPackLiteral(const PictBytes& row)
{
    PictBytes packed;
    for (size_t at = 0; at < row.size(); at += 128) {
        const size_t n = std::min<size_t>(128, row.size() - at);
        packed.push_back(uint8_t(n - 1));
        packed.insert(packed.end(), row.begin() + long(at), row.begin() + long(at + n));
    }
    return packed;
}

struct SPictShape {
    int32_t kind = 2;  // 1 PackBitsRect, 2 DirectBitsRect
    int16_t width = 2, height = 2;
    uint16_t components = 3;
    uint16_t pixelType = 16;
    uint16_t rowBytes = 0;  // 0: 4 x width
    std::vector<uint32_t> colours;  // kind 1: 0x00RRGGBB entries
    bool opcodesBefore = false;     // a clip region, a long comment and a no-data opcode first
};

// The picture data: header, opcodes, the pixel map and the rows as given (already packed, each
// with its count in front).
PictBytes PictData(const SPictShape& s, const std::vector<PictBytes>& packedRows)
{
    PictBytes b;
    PictPut16(b, 0);
    for (int16_t v : {int16_t(0), int16_t(0), s.height, s.width})
        PictPut16(b, uint16_t(v));
    PictPut16(b, 0x0011);
    PictPut16(b, 0x02FF);
    PictPut16(b, 0x0C00);
    b.resize(40, 0);
    if (s.opcodesBefore) {
        PictPut16(b, 0x0001);  // clip region of 10 bytes
        PictPut16(b, 10);
        b.resize(b.size() + 8, 0);
        PictPut16(b, 0x00A1);  // long comment of 4 bytes
        PictPut16(b, 100);
        PictPut16(b, 4);
        b.insert(b.end(), {'a', 'b', 'c', 'd'});
        PictPut16(b, 0x001E);  // no data: two bytes
    }
    PictPut16(b, s.kind == 1 ? 0x0098 : 0x009A);
    if (s.kind == 2)
        PictPut32(b, 0xFF);  // base address
    const uint16_t rowBytes = s.rowBytes ? s.rowBytes : uint16_t(4 * s.width);
    PictPut16(b, 0x8000 | rowBytes);
    for (int16_t v : {int16_t(0), int16_t(0), s.height, s.width})
        PictPut16(b, uint16_t(v));
    PictPut16(b, 0);      // version
    PictPut16(b, 4);      // pack type
    PictPut32(b, 0);      // pack size
    PictPut32(b, 72 << 16);
    PictPut32(b, 72 << 16);
    PictPut16(b, s.pixelType);
    PictPut16(b, 32);     // pixel size
    PictPut16(b, s.components);
    PictPut16(b, 8);      // component size
    PictPut32(b, 0);
    PictPut32(b, 0);
    PictPut32(b, 0);
    if (s.kind == 1) {
        PictPut32(b, 0);
        PictPut16(b, 0);
        PictPut16(b, uint16_t(s.colours.size() - 1));
        for (size_t i = 0; i < s.colours.size(); ++i) {
            PictPut16(b, uint16_t(i));
            for (int shift : {16, 8, 0})
                PictPut16(b, uint16_t(((s.colours[i] >> shift) & 0xFF) * 0x101));
        }
    }
    b.resize(b.size() + 18, 0);  // source, destination, mode
    for (const PictBytes& row : packedRows) {
        if (rowBytes < 250) {
            b.push_back(uint8_t(row.size()));
        } else {
            PictPut16(b, uint16_t(row.size()));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    PictPut16(b, 0x00FF);
    return b;
}

class ImPictFileTest : public ScratchApplTest {
protected:
    // The decoded pixels, row by row; empty when the decode failed (its code in err).
    std::vector<uint32_t> Decode(const PictBytes& data, int32_t& err)
    {
        qimages::CImPictFile pict(data.data(), uint32_t(data.size()));
        err = qimages::DecodePict(pict);
        std::vector<uint32_t> pixels;
        if (err)
            return pixels;
        std::unique_ptr<CImage> image(pict.ReleaseImage());
        EXPECT_TRUE(pict.IsDecoded());
        const CiRect all = image->TotalArea();
        CImNavigator nav(image.get(), &all);
        for (uint32_t y = 0; y < image->TotalRows(); ++y)
            for (uint32_t x = 0; x < image->UnitsPerRow(); ++x)
                pixels.push_back(reinterpret_cast<const uint32_t*>(nav.B_() + y * nav.BytesPerRow())[x]);
        return pixels;
    }
};

} // namespace

TEST_F(ImPictFileTest, DirectAndIndexedPixelMapsDecode)
{
    // Three planes: red, green, blue; four: alpha first.
    SPictShape three;
    three.opcodesBefore = true;
    const PictBytes threeData = PictData(three, {PictPackLiteral({0x10, 0x20, 0x30, 0x40, 0x50, 0x60}),
                                                 PictPackLiteral({1, 2, 3, 4, 5, 6})});
    {
        qimages::CImPictFile pict(threeData.data(), uint32_t(threeData.size()));
        C2iVector size;
        ASSERT_EQ(qimages::ReadPictSize(pict, size), kNoErr);
        EXPECT_EQ(size.x, 2);
        EXPECT_EQ(size.y, 2);
        EXPECT_EQ(pict.PixMapKind(), 2);
    }
    int32_t err = 0;
    EXPECT_EQ(Decode(threeData, err), (std::vector<uint32_t>{0xFF103050, 0xFF204060, 0xFF010305, 0xFF020406}));
    EXPECT_EQ(err, kNoErr);

    SPictShape four;
    four.components = 4;
    four.height = 1;
    EXPECT_EQ(Decode(PictData(four, {PictPackLiteral({0x80, 0x00, 1, 2, 3, 4, 5, 6})}), err),
              (std::vector<uint32_t>{0x80010305, 0x00020406}));

    // Indexed: the colour table's high bytes; an index past the table is black.
    SPictShape indexed;
    indexed.kind = 1;
    indexed.width = 3;
    indexed.height = 1;
    indexed.colours = {0x112233, 0xAABBCC};
    EXPECT_EQ(Decode(PictData(indexed, {PictPackLiteral({1, 0, 200})}), err),
              (std::vector<uint32_t>{0xFFAABBCC, 0xFF112233, 0xFF000000}));
    EXPECT_EQ(err, kNoErr);
}

TEST_F(ImPictFileTest, PackedRunsAndLongRowsUnpack)
{
    int32_t err = 0;
    // A flag of -128 repeats its byte 129 times: 43 pixels of three planes.
    SPictShape runs;
    runs.width = 43;
    runs.height = 1;
    const std::vector<uint32_t> grey(43, 0xFF777777);
    EXPECT_EQ(Decode(PictData(runs, {{0x80, 0x77}}), err), grey);
    // A flag of -n repeats its byte n + 1 times, and the row goes on after the run.
    SPictShape mixed;
    mixed.height = 1;
    EXPECT_EQ(Decode(PictData(mixed, {{0xFF, 0x11, 0x00, 0x22, 0xFE, 0x33}}), err),
              (std::vector<uint32_t>{0xFF112233, 0xFF113333}));
    // A run past the row buffer is cut at its end (the buffer holds 8 x 43 bytes).
    EXPECT_EQ(Decode(PictData(runs, {{0x80, 0x77, 0x80, 0x77, 0x80, 0x77}}), err), grey);
    EXPECT_EQ(err, kNoErr);

    // Row bytes of 250 and more give two-byte counts.
    SPictShape wide;
    wide.width = 63;
    wide.height = 2;
    wide.rowBytes = 252;
    PictBytes plane;
    for (int i = 0; i < 3 * 63; ++i)
        plane.push_back(uint8_t(i));
    const std::vector<uint32_t> pixels = Decode(PictData(wide, {PictPackLiteral(plane), PictPackLiteral(plane)}), err);
    ASSERT_EQ(err, kNoErr);
    ASSERT_EQ(pixels.size(), 126u);
    EXPECT_EQ(pixels[62], 0xFF3E7DBCu);
    EXPECT_EQ(pixels[63 + 1], 0xFF01407Fu);

    // A count larger than the row buffer unpacks nothing: the row repeats the one before.
    SPictShape two;
    two.height = 2;
    PictBytes tooLong(251, 0);
    EXPECT_EQ(Decode(PictData(two, {PictPackLiteral({9, 9, 9, 9, 9, 9}), tooLong}), err),
              (std::vector<uint32_t>{0xFF090909, 0xFF090909, 0xFF090909, 0xFF090909}));
}

TEST_F(ImPictFileTest, WhatIsNotAPictureOfThisKindIsRefused)
{
    const PictBytes good = PictData(SPictShape(), {PictPackLiteral({1, 2, 3, 4, 5, 6}), PictPackLiteral({1, 2, 3, 4, 5, 6})});
    struct SCase {
        const char* what;
        PictBytes data;
        int32_t code;
    };
    std::vector<SCase> cases;
    auto changed = [&](size_t at, uint8_t value) {
        PictBytes b = good;
        b[at] = value;
        return b;
    };
    cases.push_back({"no version opcode", changed(11, 0x12), 5});
    cases.push_back({"version 1", changed(12, 0x01), 6});
    cases.push_back({"another header", changed(14, 0x0D), 6});
    // The other byte order: every word swapped.
    PictBytes swapped = good;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    cases.push_back({"little-endian words", swapped, 5});
    SPictShape indexed;
    indexed.pixelType = 0;
    cases.push_back({"pixel type 0", PictData(indexed, {PictPackLiteral({1, 2, 3, 4, 5, 6})}), 2});
    SPictShape twoPlanes;
    twoPlanes.components = 2;
    cases.push_back({"two planes", PictData(twoPlanes, {PictPackLiteral({1, 2, 3, 4})}), 2});
    SPictShape tall;
    tall.height = 30000;
    cases.push_back({"taller than its data", PictData(tall, {}), 2});
    SPictShape empty;
    empty.width = 0;
    cases.push_back({"no width", PictData(empty, {}), 2});
    PictBytes noPixMap(good.begin(), good.begin() + 40);
    PictPut16(noPixMap, 0x00FF);
    cases.push_back({"no pixel map", noPixMap, 2});
    for (const SCase& c : cases) {
        int32_t err = 0;
        EXPECT_TRUE(Decode(c.data, err).empty()) << c.what;
        EXPECT_EQ(err, c.code) << c.what;
    }

    qimages::CImPictFile nothing(nullptr, 100);
    C2iVector size;
    EXPECT_EQ(qimages::ReadPictSize(nothing, size), 4);

    // Cut at every length: an error each time, and never a read past the end.
    for (size_t n = 0; n + 2 < good.size(); ++n) {
        const PictBytes cut(good.begin(), good.begin() + long(n));
        int32_t err = 0;
        EXPECT_TRUE(Decode(cut, err).empty()) << n;
        EXPECT_NE(err, kNoErr) << n;
    }

    // A target image of another size.
    qimages::CImPictFile pict(good.data(), uint32_t(good.size()));
    CImParms parms;
    CImage target(CImCreation(appl_->SpoolEnv(), 3, 2), parms);
    pict.SetImage(&target);
    EXPECT_EQ(qimages::DecodePict(pict), kErrInvalidParameter);
    CImage right(CImCreation(appl_->SpoolEnv(), 2, 2), parms);
    pict.SetImage(&right);
    EXPECT_EQ(qimages::DecodePict(pict), kNoErr);
    EXPECT_EQ(pict.ReleaseImage(), nullptr) << "the caller's image stays the caller's";
}

TEST_F(ImPictFileTest, APictFileIsReadPastItsHeader)
{
    const PictBytes data = PictData(SPictShape(), {PictPackLiteral({1, 2, 3, 4, 5, 6}), PictPackLiteral({1, 2, 3, 4, 5, 6})});
    {
        std::ofstream out(Path("picture.pct"), std::ios::binary);
        const std::string header(512, 'h');
        out.write(header.data(), long(header.size()));
        out.write(reinterpret_cast<const char*>(data.data()), long(data.size()));
    }
    qimages::CImPictFile file{CFileSp(Path("picture.pct").c_str())};
    EXPECT_FALSE(file.IsLoaded());
    ASSERT_EQ(qimages::LoadPictFile(file), kNoErr);
    EXPECT_TRUE(file.IsLoaded());
    ASSERT_EQ(qimages::DecodePict(file), kNoErr);
    std::unique_ptr<CImage> image(file.ReleaseImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->UnitsPerRow(), 2u);

    WriteFile("short.pct", std::string(300, 'h'));
    qimages::CImPictFile shortFile{CFileSp(Path("short.pct").c_str())};
    EXPECT_EQ(qimages::LoadPictFile(shortFile), kErrInvalidFormat);
    qimages::CImPictFile missing{CFileSp(Path("missing.pct").c_str())};
    EXPECT_NE(qimages::LoadPictFile(missing), kNoErr);
    EXPECT_FALSE(missing.IsLoaded());
}

TEST(ImPictFileWords, ARectanglesWordsAreSwappedInPlace)
{
    int16_t rect[4] = {0x0102, 0x0304, int16_t(0xFF00), 0x0080};
    qimages::SwapRectWords(rect);
    EXPECT_EQ(rect[0], 0x0201);
    EXPECT_EQ(rect[1], 0x0403);
    EXPECT_EQ(rect[2], 0x00FF);
    EXPECT_EQ(rect[3], int16_t(0x8000));
}

/*
 * Exercises the star field from catalogue bytes to drawn colour: reading records, spectral
 * colours, seeded random fields, filing of stars into a 90 by 45 cell grid and the lookup when a
 * ray is coloured. Catalogue tests write a temporary file and point the process-wide resource
 * location at it; the fixture restores the location and removes the file. Grid tests fill a field
 * by hand, where the stars must be added before the grid is built, and then ask which cells list a
 * given star.
 */
#include "quarn/sky/StarField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/sky/3dSky.h"

namespace {

// A 52-byte catalogue record: class, subclass text, right ascension, declination, magnitude.
std::string StarRecord(char cls, const char* subclass, float ra, float dec, float mag)
{
    // Bytes start as zero, so the subclass text is terminated by the filler; it must stay short of
    // offset 32, where the right ascension begins.
    std::string r(kStarRecordSize, '\0');
    r[1] = cls;
    std::memcpy(&r[2], subclass, std::strlen(subclass));
    // Writes the float low byte first, whatever the byte order of the machine: 1.0f, bits
    // 0x3f800000, becomes 00 00 80 3f.
    auto put = [&](size_t at, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            r[at + i] = char(bits >> (8 * i));
    };
    put(32, ra);
    put(36, dec);
    put(48, mag);
    return r;
}

class StarFieldTest : public PooledTest {
protected:
    // A copy of the text, not the returned pointer, since the tests overwrite the location.
    std::string saved = StarfieldResourceLocation();
    std::string path;
    ~StarFieldTest() override
    {
        SetStarfieldResourceLocation(saved.c_str());
        if (!path.empty())
            std::remove(path.c_str());
    }
    void WriteCatalogue(const std::string& bytes)
    {
        char name[] = "/tmp/starcatXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
        path = name;
        SetStarfieldResourceLocation(path.c_str());
    }
    // Cells are stored row by row, 90 to a row, so column 67 of row 22 is cell 2047. An empty or
    // absent list counts as not filed.
    static bool Filed(const C3dStarField& field, uint32_t column, uint32_t row, int32_t star)
    {
        const C3dStarField::CellList* list = field.Cell(row * C3dStarField::kGridWidth + column);
        for (uint32_t i = 0; list && i < list->Used(); ++i)
            if (*(*list)[i] == star)
                return true;
        return false;
    }
};

} // namespace

TEST_F(StarFieldTest, GridPositionsOfDirections)
{
    const struct {
        C3dVector d;
        double u, v;
    } cases[] = {
        {C3dVector(0, 0, 0), 0.75, 0.5},  // an empty star
        {C3dVector(0, 1, 0), 0.0, 1.0},
        {C3dVector(0, -1, 0), 0.0, 0.0},
        {C3dVector(0, 0, 1), 0.25, 0.5},
        {C3dVector(-1, 0, 0), 0.5, 0.5},
    };
    for (const auto& c : cases) {
        double u = -1, v = -1;
        C3dStarField::GridPosition(c.d, u, v);
        EXPECT_NEAR(u, c.u, 1e-12) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_NEAR(v, c.v, 1e-12);
    }
    // A zero direction maps to u 0.75 and v 0.5: 0.75 * 90 = 67.5 gives column 67 and 0.5 * 45 =
    // 22.5 gives row 22.
    const SStarCellRange cell = C3dStarField::CellRange(C3dVector(0, 0, 0), 0.0);
    EXPECT_EQ(cell.firstColumn, 67);
    EXPECT_EQ(cell.lastColumn, 67);
    EXPECT_EQ(cell.firstRow, 22);
}

TEST_F(StarFieldTest, SpectralColoursBySubclassGroup)
{
    const struct {
        char cls;
        const char* sub;
        int r, g, b;
    } cases[] = {
        {'G', " 5", 251, 242, 189},  // a blank first character is early
        {'G', "1", 251, 242, 189},   {'K', "5", 251, 160, 141}, {'A', "7x", 251, 250, 216},
        {'M', "12", 236, 124, 124},  {'O', "3", 167, 175, 251}, {'Q', "2", 255, 255, 255},
    };
    for (const auto& c : cases) {
        const std::string rec = StarRecord(c.cls, c.sub, 0, 0, 0);
        float r, g, b;
        SpectralColour(reinterpret_cast<const uint8_t*>(rec.data()), r, g, b);
        EXPECT_FLOAT_EQ(r, float(c.r / 255.0)) << c.cls << c.sub;
        EXPECT_FLOAT_EQ(g, float(c.g / 255.0)) << c.cls << c.sub;
        EXPECT_FLOAT_EQ(b, float(c.b / 255.0)) << c.cls << c.sub;
    }
    // Digits up to the record's end are read within it.
    auto rec = std::make_unique<uint8_t[]>(kStarRecordSize);
    // With digits in every byte after the class there is no terminator, so the subclass parser has
    // to stop at the record's size.
    std::memset(rec.get(), '9', kStarRecordSize);
    rec[1] = 'B';
    float r, g, b;
    SpectralColour(rec.get(), r, g, b);
    EXPECT_FLOAT_EQ(r, float(241 / 255.0));
    // The sign covers minutes and seconds too: -(10 + 30/60 + 36/3600) = -10.51.
    EXPECT_DOUBLE_EQ(DmsToDegrees(-10, 30, 36), -10.51);
}

TEST_F(StarFieldTest, CatalogueFillsEverySecondSlot)
{
    WriteCatalogue(StarRecord('G', " ", 6.0f, 0.0f, 0.0f) + StarRecord('K', "5", 0.0f, 45.0f, 3.5f) +
                   StarRecord('A', "0", 12.0f, -30.0f, 7.0f) + StarRecord('B', "0", 1.0f, 1.0f, 1.0f) +
                   std::string(20, 'x'));  // a short last record ends the reading
    C3dSky sky;
    // Slots 0, 2 and 4 take the first three records and slots 1 and 3 stay empty, so five stars
    // use three records.
    sky.StarCount = 5;
    sky.StarInt = 2.0;
    ASSERT_EQ(sky.LoadStarCatalogue(), 0);
    ASSERT_NE(sky.StarField, nullptr);
    const C3dStarField& field = *sky.StarField;
    ASSERT_EQ(field.Used(), 5u);
    EXPECT_EQ(field.FieldScale, 1.0);
    const C3dStar& first = *field.GetEntry(0);
    EXPECT_EQ(first.flags, C3dStar::kHalo);
    // The three checked brightnesses lie on StarInt * (1 - magnitude / 7): 2 for magnitude 0, 1
    // for 3.5 and 0 for 7.
    EXPECT_DOUBLE_EQ(first.brightness, 2.0);
    const float red = float(251 / 255.0), blue = float(189 / 255.0);
    // The catalogue colour is moved halfway to white: blue 0.741 becomes 0.871.
    EXPECT_FLOAT_EQ(first.colour.r, red + (1 - red) * 0.5f);
    EXPECT_FLOAT_EQ(first.colour.b, blue + (1 - blue) * 0.5f);
    EXPECT_NEAR(first.direction.x, 0.0, 1e-6);  // six hours: a quarter turn
    EXPECT_NEAR(first.direction.z, 1.0, 1e-6);
    EXPECT_NEAR(field.GetEntry(2)->direction.y, std::sin(45 * 0.0174533), 1e-6);
    EXPECT_DOUBLE_EQ(field.GetEntry(2)->brightness, 1.0);
    EXPECT_DOUBLE_EQ(field.GetEntry(4)->brightness, 0.0);
    EXPECT_EQ(field.GetEntry(1)->flags, 0);
    EXPECT_EQ(field.GetEntry(3)->flags, 0);
    // Empty stars share one cell.
    EXPECT_TRUE(Filed(field, 67, 22, 1));
    EXPECT_TRUE(Filed(field, 67, 22, 3));
    // Both limits are cosines, so the wider halo has the smaller value.
    EXPECT_LT(first.outer, first.core);
}

TEST_F(StarFieldTest, DamagedRecordsLoadAsHarmlessStars)
{
    const float nan = std::nanf(""), inf = INFINITY;
    // Converting NaN, an infinity or a huge float to an integer cell index is undefined in C++, so
    // positions have to be brought into range before the cast.
    WriteCatalogue(StarRecord('G', "99999999999999999999", nan, nan, nan) + StarRecord('K', "1", inf, -inf, -1e30f) +
                   StarRecord('\xff', "\xff", 1e30f, 1e30f, 1e30f));
    C3dSky sky;
    sky.StarCount = 6;
    ASSERT_EQ(sky.LoadStarCatalogue(), 0);
    ASSERT_NE(sky.StarField, nullptr);
    EXPECT_EQ(sky.StarField->GetEntry(4)->flags, C3dStar::kHalo);
    // Every cell list holds each star at most once.
    for (uint32_t i = 0; i < sky.StarField->Cells.Used(); ++i)
        EXPECT_LE(sky.StarField->Cell(i)->Used(), 6u);
}

TEST_F(StarFieldTest, MissingCatalogueNoCountsAndBadLocation)
{
    C3dSky sky;
    SetStarfieldResourceLocation("/nonexistent/starcat.dat");
    sky.StarCount = 4;
    EXPECT_EQ(sky.LoadStarCatalogue(), -43);
    ASSERT_NE(sky.StarField, nullptr);  // kept, with empty stars
    EXPECT_EQ(sky.StarField->GetEntry(0)->flags, 0);

    // With both counts at zero the loader returns success and drops the field kept by the failed
    // load.
    sky.StarCount = 0;
    sky.CometCount = 0;
    EXPECT_EQ(sky.LoadStarCatalogue(), 0);
    EXPECT_EQ(sky.StarField, nullptr);
    EXPECT_EQ(sky.MakeRandomStarField(), 0);
    EXPECT_EQ(sky.StarField, nullptr);

    try {
        SetStarfieldResourceLocation(nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid string for the Starfield resource location.");
    }
    EXPECT_STREQ(StarfieldResourceLocation(), "/nonexistent/starcat.dat");
    const std::string longText(700, 'a');
    // The result points past the source's terminator, 700 + 1 characters on, although the stored
    // text is cut to 511.
    EXPECT_EQ(SetStarfieldResourceLocation(longText.c_str()), longText.c_str() + 701);
    EXPECT_EQ(std::strlen(StarfieldResourceLocation()), 511u);
}

TEST_F(StarFieldTest, RandomFieldsRepeatFromTheirSeedWithCometsFirst)
{
    C3dSky a, b;
    for (C3dSky* s : {&a, &b}) {
        s->StarSeed = 12345;
        s->StarCount = 300;
        s->CometCount = 4;
        s->StarInt = 3.0;
        ASSERT_EQ(s->MakeRandomStarField(), 0);
    }
    ASSERT_EQ(a.StarField->Used(), 304u);
    for (uint32_t i = 0; i < 304; ++i) {
        const C3dStar& x = *a.StarField->GetEntry(i);
        const C3dStar& y = *b.StarField->GetEntry(i);
        ASSERT_EQ(std::memcmp(&x.direction, &y.direction, sizeof x.direction), 0) << i;
        EXPECT_EQ(x.flags, i < 4 ? C3dStar::kComet : C3dStar::kHalo) << i;
        EXPECT_NEAR(x.direction.Length(), 1.0, 1e-12);
        // An outer cosine above |y| means the halo's radius is smaller than the star's distance to
        // the nearer pole, so a random halo does not reach over a pole.
        EXPECT_GT(x.outer, std::fabs(x.direction.y));
        EXPECT_GE(x.core, x.outer);
    }
    EXPECT_NEAR(a.StarField->GetEntry(0)->outer, std::cos(7 * 0.01745329251994), 1e-12);
    b.StarSeed = 54321;
    ASSERT_EQ(b.MakeRandomStarField(), 0);
    EXPECT_NE(std::memcmp(&a.StarField->GetEntry(10)->direction, &b.StarField->GetEntry(10)->direction,
                          sizeof(C3dVector)),
              0);
}

TEST_F(StarFieldTest, GridFilesHalosAcrossThePoleRowAndTheSeam)
{
    C3dStarField field;
    // The star is 0.02 radians from the pole and its halo reaches 0.05, so the pole lies inside.
    // Its own column would be 22, yet a cap round the pole touches column 0 as well.
    C3dStar nearPole;
    nearPole.direction = C3dVector(0.0, std::cos(0.02), std::sin(0.02));
    nearPole.outer = std::cos(0.05);
    nearPole.core = std::cos(0.01);
    // About 0.57 degrees past the seam with a 3 degree halo, it spans roughly -2.4 to 3.6 degrees;
    // at 4 degrees a column that is 89 and 0.
    C3dStar atSeam;
    atSeam.direction = C3dVector(1.0, 0.0, 0.01);
    atSeam.direction.Normalize();
    atSeam.outer = std::cos(3 * 0.01745329251994);
    atSeam.core = 1.0;
    ASSERT_TRUE(field.Grow(nearPole, 1));
    ASSERT_TRUE(field.Grow(atSeam, 1));
    ASSERT_EQ(field.BuildGrid(), 0);
    EXPECT_EQ(field.GridWidth, 90u);
    EXPECT_EQ(field.GridHeight, 45u);
    EXPECT_TRUE(Filed(field, 0, 44, 0));
    EXPECT_TRUE(Filed(field, 0, 0, 0));  // row 45 wraps to row 0
    EXPECT_TRUE(Filed(field, 0, 22, 1));
    EXPECT_TRUE(Filed(field, 89, 22, 1));
    EXPECT_FALSE(Filed(field, 45, 22, 1));
}

TEST_F(StarFieldTest, TheSkyDrawsAStarInItsCellOnly)
{
    C3dSky sky;
    sky.SkyFlags = 0x2;
    sky.SkyFlags2 = 0x2;
    sky.StarCount = 1;
    sky.Render = SSkyRenderValues();
    sky.SunGlowS = 0.0;
    sky.SkyFlags |= 0x8000;  // no sun or moon
    sky.StarField = new C3dStarField;
    C3dStar star;
    star.flags = C3dStar::kHalo;
    star.direction = C3dVector(0.0, 0.0, 1.0);
    star.colour = C3dColor(0.5f, 0.25f, 1.0f);
    star.brightness = 1.0;
    star.core = std::cos(0.01);
    star.outer = std::cos(0.02);
    ASSERT_TRUE(sky.StarField->Grow(star, 1));
    sky.StarField->FieldScale = 1.0;
    ASSERT_EQ(sky.StarField->BuildGrid(), 0);
    auto look = [&](const C3dVector& d) {
        SRay ray;
        ray.direction = d;
        sky.SkyColorST(ray, -1.0f, false);
        return ray.color;
    };
    const C3dColor at = look(C3dVector(0.0, 0.0, 1.0));
    EXPECT_FLOAT_EQ(at.r, 0.5f);
    EXPECT_FLOAT_EQ(at.b, 1.0f);
    // This ray is about 0.1 radians off, outside the 0.02 halo, and falls into column 21 while the
    // star is filed in 22.
    C3dVector beside(0.1, 0.0, 1.0);
    beside.Normalize();
    EXPECT_FLOAT_EQ(look(beside).r, 0.0f);
}

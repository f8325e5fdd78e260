/*
 * Checks how CPositioner turns a container, and sometimes a proposed rectangle, into a placed one,
 * then how its settings travel through stored bytes and who deletes it once an element holds it.
 * CiRect takes top, left, bottom, right while the vectors take x, y, so the expected numbers
 * change order between the two. A record goes through Write, Read and SetupFromRecord, and its
 * values are then read back from the positioner. Only the last test needs an element, and it alone
 * runs on the global pool fixture.
 */
#include "fulcrum/ui/Positioner.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Exposes the conversions.
class CTestPositioner : public CPositioner {
public:
    using CPositioner::CiRect_;
    using CPositioner::C2iVector_;
};

TEST(Positioner, TheRulePlacesARectangleInItsContainer)
{
    const CiRect container(10, 20, 110, 220); // 200 wide, 100 high
    CPositioner fill(C2Vector(0, 0), C2iVector(0, 0), C2Vector(1, 1), C2iVector(0, 0), C2Vector(0, 0), true, true,
                     true, true);
    ExpectRect(fill.Position(container), 10, 20, 110, 220);

    // A fraction of the container plus an offset gives the anchor, and align times the size is
    // taken off it. Across: 20 + 0.5 * 200 - 0.5 * 20 = 110; down: 10 + 0.5 * 100 - 0.5 * 10 = 55.
    CPositioner centred(C2Vector(0.5f, 0.5f), C2iVector(0, 0), C2Vector(0, 0), C2iVector(20, 10),
                        C2Vector(0.5f, 0.5f), true, true, true, true);
    ExpectRect(centred.Position(container), 55, 110, 65, 130);
    // Fixed components ignore what is proposed.
    ExpectRect(centred.Position(container, CiRect(0, 0, 3, 3)), 55, 110, 65, 130);

    // The width is the fixed 30 and the height half of 100. Left is 20 + 200 - 4 - 30 = 186, top
    // is 10 + 2 = 12.
    CPositioner rightEdge(C2Vector(1, 0), C2iVector(-4, 2), C2Vector(0, 0.5f), C2iVector(30, 0), C2Vector(1, 0),
                          true, true, true, true);
    ExpectRect(rightEdge.Position(container), 12, 186, 62, 216);
}

TEST(Positioner, FreeComponentsFollowTheProposalAndAreKept)
{
    CPositioner free;
    ExpectRect(free.Position(CiRect(0, 0, 50, 50), CiRect(5, 6, 25, 46)), 5, 6, 25, 46);
    // With nothing fixed, offset and size take over the proposal: left 6 and top 5 become SPos, 46
    // - 6 = 40 and 25 - 5 = 20 become SSize.
    EXPECT_EQ(free.SPos().x, 6.0f);
    EXPECT_EQ(free.SPos().y, 5.0f);
    EXPECT_EQ(free.SSize().x, 40.0f);
    EXPECT_EQ(free.SSize().y, 20.0f);
    // Relative to the container's top-left on a free axis; the fixed x size stays the rule's.
    CPositioner halfWide(C2Vector(0, 0), C2iVector(0, 0), C2Vector(0.5f, 0), C2iVector(0, 0), C2Vector(0, 0), true,
                         false, false, false);
    // The width is half of the container's 200. The proposed 5 and 6 are added to its top 100 and
    // left 200, and the proposed height of 20 is kept.
    ExpectRect(halfWide.Position(CiRect(100, 200, 300, 400), CiRect(5, 6, 25, 46)), 105, 206, 125, 306);
}

TEST(Positioner, RoundingGoesHalfUpAndSaturates)
{
    // The finite results match floor(x + 0.5): the tie -2.5 goes up to -2, while -2.6 becomes
    // floor(-2.1) = -3. NaN, infinity and the huge values need their own answers, because a plain
    // cast of them to int32_t is undefined.
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {2.5f, 3}, {-2.5f, -2}, {2.4f, 2}, {-2.6f, -3}, {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 2147483647},
        {1e30f, 2147483647},
        {-1e30f, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(CTestPositioner::C2iVector_(C2Vector(c.in, c.in)).x, c.out);
    }
    CPositioner p;
    p.SetSPos(C2Vector(2.5f, -2.5f));
    // The integer getter applies the same rounding to a fractional offset.
    EXPECT_EQ(p.SiPos().x, 3);
    EXPECT_EQ(p.SiPos().y, -2);
}

TEST(Positioner, RecordsRoundTripAndMalformedOnesAreRefused)
{
    SPositionerRecord in;
    in.dPos[0] = 0.5f, in.dPos[1] = 0.25f;
    in.sPos[0] = -3, in.sPos[1] = 7;
    in.dSize[0] = 1, in.sSize[1] = 12;
    in.align[0] = 0.5f, in.align[1] = 1;
    // The extra 0xF0 bits must not switch on the two flags left out, which the checks of FixYSize
    // and FixXPos confirm.
    in.flags = SPositionerRecord::kFixXSize | SPositionerRecord::kFixYPos | 0xF0;
    uint8_t bytes[SPositionerRecord::kSize];
    SPositionerRecord::Write(in, bytes);
    EXPECT_EQ(std::memcmp(bytes, "posi0100", 8), 0);
    EXPECT_EQ(bytes[24], 0x3F); // 0.5f big-endian
    EXPECT_EQ(bytes[27], 0x00);

    SPositionerRecord out;
    ASSERT_EQ(SPositionerRecord::Read(bytes, sizeof bytes, out), 0) << out;
    CPositioner p;
    p.SetupFromRecord(out);
    EXPECT_EQ(p.DPos().y, 0.25f);
    EXPECT_EQ(p.SPos().x, -3.0f);
    EXPECT_EQ(p.SSize().y, 12.0f);
    EXPECT_EQ(p.Align().y, 1.0f);
    EXPECT_TRUE(p.FixXSize());
    EXPECT_FALSE(p.FixYSize());
    EXPECT_FALSE(p.FixXPos());
    EXPECT_TRUE(p.FixYPos());

    // The storage procedure swaps the words in place and back.
    uint8_t copy[SPositionerRecord::kSize];
    std::memcpy(copy, bytes, sizeof copy);
    int32_t error = 0;
    // Code 5 leaves the words in machine order, so the float can be copied straight out; code 7
    // must bring back the exact stored bytes.
    ASSERT_TRUE(SPositionerRecord::Storage(5, copy, sizeof copy, error));
    float machine;
    std::memcpy(&machine, copy + 24, 4);
    EXPECT_EQ(machine, 0.5f);
    ASSERT_TRUE(SPositionerRecord::Storage(7, copy, sizeof copy, error));
    EXPECT_EQ(std::memcmp(copy, bytes, sizeof copy), 0);

    // The size has to match exactly: Read and Storage both refuse one byte too many, and Read
    // refuses one too few.
    uint8_t longer[SPositionerRecord::kSize + 1] = {};
    std::memcpy(longer, bytes, sizeof bytes);
    EXPECT_EQ(SPositionerRecord::Read(longer, sizeof longer, out), kErrInvalidFormat);
    EXPECT_FALSE(SPositionerRecord::Storage(5, longer, sizeof longer, error));
    EXPECT_EQ(error, kErrInvalidFormat);
    EXPECT_EQ(SPositionerRecord::Read(bytes, sizeof bytes - 1, out), kErrInvalidFormat);
    EXPECT_EQ(SPositionerRecord::Read(nullptr, 68, out), kErrInvalidFormat);
    bytes[7] = '1'; // version "0101"
    EXPECT_EQ(SPositionerRecord::Read(bytes, sizeof bytes, out), kErrInvalidFormat);
    // The version is restored first, so the next refusal can come only from the changed tag.
    bytes[7] = '0';
    bytes[0] = 'P';
    EXPECT_EQ(SPositionerRecord::Read(bytes, sizeof bytes, out), kErrInvalidFormat);
}

class ElementPositionerTest : public GlobalPoolTest {};

TEST_F(ElementPositionerTest, TheElementOwnsItsPositioner)
{
    CElement e(CElemCreate(CiRect(0, 0, 5, 5)));
    auto* first = new CPositioner;
    EXPECT_EQ(e.SetPositioner(first, true), 0);
    EXPECT_EQ(e.SetPositioner(first, true), 0); // the same one again: kept, not deleted
    EXPECT_EQ(e.Positioner(), first);
    CPositioner kept;
    EXPECT_EQ(e.SetPositioner(&kept, true), 0); // first deleted here
    // The held positioner lives on the stack, so it has to be detached without a delete before the
    // element ends.
    e.ResetPositioner(false);
    EXPECT_EQ(e.Positioner(), nullptr);
    EXPECT_EQ(e.SetPositioner(new CPositioner, false), 0); // deleted with the element
}

} // namespace

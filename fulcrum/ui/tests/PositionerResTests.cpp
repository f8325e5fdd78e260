#include "fulcrum/ui/Positioner.h"

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/ui/Element.h"

#include <string>

namespace {

class PositionerResTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("dialog.res");
        ASSERT_TRUE(env_->IsValid());
        // 'posi' 7 "centred": a 20 x 10 rectangle centred in its container.
        SPositionerRecord record;
        record.signature = FourCC("posi");
        record.version = FourCC("0100");
        record.dPos[0] = record.dPos[1] = 0.5f;
        record.sSize[0] = 20.0f;
        record.sSize[1] = 10.0f;
        record.align[0] = record.align[1] = 0.5f;
        record.flags = 0xF;
        uint8_t bytes[SPositionerRecord::kSize];
        SPositionerRecord::Write(record, bytes);
        CResRef seven("posi", int32_t(7));
        seven.SetName("centred");
        AddBytes(*env_, seven, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
        // 'posi' 8 "short": one byte missing.
        CResRef eight("posi", int32_t(8));
        eight.SetName("short");
        AddBytes(*env_, eight, std::string(reinterpret_cast<char*>(bytes), sizeof bytes - 1));
    }
    void TearDown() override
    {
        env_.reset();
        ResEnvTest::TearDown();
    }

    std::unique_ptr<CTestResEnv> env_;
};

} // namespace

TEST_F(PositionerResTest, PositionersComeFromRecordsByNameOrIdentity)
{
    struct Case {
        int32_t identity;
        const char* name;
        int32_t result;
    };
    const Case cases[] = {
        {7, nullptr, kNoErr},
        {0, "centred", kNoErr},
        {99, "centred", kNoErr}, // a name wins over the identity
        {8, nullptr, kErrInvalidFormat},
        {0, "short", kErrInvalidFormat},
        {9, nullptr, kErrNotFound},
        {7, "absent", kErrNotFound},
    };
    for (const Case& c : cases) {
        CPositioner* made = reinterpret_cast<CPositioner*>(1);
        const int32_t result = c.name ? CPositioner::CreateFromRes(made, *env_, c.name)
                                      : CPositioner::CreateFromRes(made, *env_, c.identity);
        if (c.name && c.identity) {
            CPositioner p;
            EXPECT_EQ(p.SetupFromRes(*env_, c.identity, c.name), result);
        }
        EXPECT_EQ(result, c.result) << c.identity << " " << (c.name ? c.name : "-");
        if (c.result != kNoErr) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        const CiRect placed = made->Position(CiRect(0, 0, 100, 200));
        EXPECT_EQ(placed.left, 90);
        EXPECT_EQ(placed.top, 45);
        EXPECT_EQ(placed.right, 110);
        EXPECT_EQ(placed.bottom, 55);
        delete made;
    }
}

TEST_F(PositionerResTest, AnElementKeepsItsPositionerWhenTheRecordFails)
{
    CElement element{CElemCreate()};
    ASSERT_EQ(element.SetPositioner(*env_, "centred", true), kNoErr);
    CPositioner* first = element.Positioner();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SSize().x, 20.0f);
    EXPECT_EQ(element.SetPositioner(*env_, int32_t(8), true), kErrInvalidFormat);
    EXPECT_EQ(element.Positioner(), first);
    ASSERT_EQ(element.SetPositioner(*env_, int32_t(7), true), kNoErr);
    EXPECT_NE(element.Positioner(), nullptr);
}

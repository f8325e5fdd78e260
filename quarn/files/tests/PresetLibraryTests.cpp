#include "quarn/files/PresetLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/core/Random.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

TEST(PresetDescription, FieldsAreCutToTheirLengthsAndSurviveTheRecord)
{
    CPresetDescription d;
    d.SetName(std::string(70, 'n').c_str());
    d.SetText(std::string(500, 't').c_str());
    EXPECT_EQ(d.Name(), std::string(63, 'n'));
    EXPECT_EQ(d.Text(), std::string(456, 't'));

    uint8_t record[kPresetDescriptionSize];
    d.Encode(record);
    EXPECT_EQ(record[63], 0);  // the name's terminator
    EXPECT_EQ(record[64], 't');
    EXPECT_EQ(record[520], 0);
    CPresetDescription back;
    ASSERT_TRUE(back.Decode(record, sizeof record));
    EXPECT_EQ(back.Name(), d.Name());
    EXPECT_EQ(back.Text(), d.Text());

    // A record of another size is refused; unterminated fields stop at their ends.
    EXPECT_FALSE(back.Decode(record, sizeof record - 1));
    std::memset(record, 'x', sizeof record);
    ASSERT_TRUE(back.Decode(record, sizeof record));
    EXPECT_EQ(back.Name(), std::string(64, 'x'));
    EXPECT_EQ(back.Text(), std::string(457, 'x'));

    d.SetName(nullptr);
    d.SetText(nullptr);
    EXPECT_EQ(d.Name(), "");
    EXPECT_EQ(d.Text(), "");
}

TEST(PresetDescription, AReservedNameIsMadeUniqueOnce)
{
    struct Case {
        const char* name;
        const char* reserved;
        const char* expected;
    } cases[] = {
        {"Terranean", "Terranean", "Terranean 01"},
        {"Terranean 01", "Terranean", "Terranean 01"},
        {"terranean", "Terranean", "terranean"}, // exact comparison
        {"Terranean", nullptr, "Terranean"},
    };
    for (const Case& c : cases) {
        CPresetDescription d;
        d.SetName(c.name);
        d.MakeUniqueName(c.reserved);
        EXPECT_EQ(d.Name(), c.expected) << c.name;
    }
}

TEST(PresetDescription, KindsNameTheirTypes)
{
    EXPECT_STREQ(PresetResourceType(kObjectPresets), "C3dRootObjList");
    EXPECT_STREQ(PresetPreviewType(kObjectPresets), "objprevcimage");
    EXPECT_STREQ(PresetDescriptionType(kObjectPresets), "objpresetdesc");
    EXPECT_STREQ(PresetDescriptionType(kMaterialPresets), "CPresetDescr");
    EXPECT_STREQ(PresetPreviewType(kTexturePresets), "txtprevcimage");
    EXPECT_EQ(PresetPreviewType(3), nullptr);
    EXPECT_EQ(PresetDescriptionType(-1), nullptr);
}

class PresetIdTest : public ResEnvTest {};

TEST_F(PresetIdTest, AFreshIdIsNeitherZeroNorTaken)
{
    auto env = Open("objects.obp");
    ASSERT_TRUE(env->IsValid());
    const CRndSeed start = CRandom::gs;
    int32_t first = 0;
    ASSERT_EQ(NewObjectPresetId(first, env.get()), kNoErr);
    EXPECT_NE(first, 0);
    // With the first draw taken, the same draws give the next one.
    AddBytes(*env, CResRef("C3dRootObjList", first), "list");
    CRandom::gs = start;
    int32_t second = 0;
    ASSERT_EQ(NewObjectPresetId(second, env.get()), kNoErr);
    EXPECT_NE(second, first);
    EXPECT_NE(second, 0);
    EXPECT_EQ(NewObjectPresetId(second, nullptr), kErrInvalidParameter);
}

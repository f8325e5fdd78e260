/*
 * Looks up a creator in the database for family and type code pairs, and checks what the creators
 * it finds build. A pair marked as made must yield a valid entity that reports the same two codes
 * and has no owner; the other pairs must yield a null creator.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

namespace {
class CreatorTableTest : public PooledTest {};
} // namespace

TEST_F(CreatorTableTest, EachPairMakesItsClassAndOtherFamiliesOfTheSameTypeMakeNothing)
{
    struct Case {
        // Four characters and the terminator, the form in which FourCC takes its text.
        char family[5];
        char type[5];
        bool made;
    } const cases[] = {
        {"3dob", "grou", true},  {"3dob", "blob", true},  {"3dob", "tmsh", true}, {"3dob", "tmin", true}, {"3dob", "path", true},
        {"3dob", "tree", true},  {"3dob", "sphr", true},  {"3dob", "cube", true},  {"3dob", "slab", true},
        {"3dob", "plne", true},  {"3dob", "cylr", true},  {"3dob", "cone", true},  {"3dob", "toru", true}, {"3dob", "pyra", true}, {"3dob", "circ", true}, {"3dob", "sqre", true},  {"lght", "cylr", false}, {"3dob", "cyln", false}, {"lght", "grou", false},
        {"camr", "tmsh", false}, {"3dob", "none", false},
    };
    C3dBaseSys db;
    for (const Case& c : cases) {
        const C3dBaseSys::CCreator creator = db.CreatorForType(FourCC(c.family), FourCC(c.type));
        // The assertion message names the pair, since one loop runs the whole table.
        ASSERT_EQ(creator != nullptr, c.made) << c.family << "/" << c.type;
        if (!creator)
            continue;
        // The entity belongs to no database, so the test owns it and frees it at the end of the
        // round.
        std::unique_ptr<C3dBase> entity(creator());
        ASSERT_NE(entity, nullptr) << c.type;
        EXPECT_EQ(entity->FamilyCode(), FourCC(c.family)) << c.type;
        EXPECT_EQ(entity->TypeCode(), FourCC(c.type));
        EXPECT_TRUE(entity->IsValid()) << c.type;
        EXPECT_EQ(entity->Owner(), nullptr) << "the creator adds nothing to a database";
    }
}

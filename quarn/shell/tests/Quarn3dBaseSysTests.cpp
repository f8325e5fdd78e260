/*
 * Checks which creator functions CQuarn3dBaseSys hands out for pairs of four-character codes: its
 * own for a path, the same answer as C3dBaseSys for three other codes, and none for a path asked
 * for under lght.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/edit/Quarn3dObjectUI.h"

namespace {
class Quarn3dBaseSysTest : public PooledTest {};
} // namespace

TEST_F(Quarn3dBaseSysTest, TheApplicationDatabaseMakesItsOwnPathAndLeavesTheRestToTheBase)
{
    CQuarn3dBaseSys db;
    const C3dBaseSys::CCreator pathCreator = db.CreatorForType(FourCC("3dob"), FourCC("path"));
    ASSERT_NE(pathCreator, nullptr);
    std::unique_ptr<C3dBase> path(pathCreator());
    auto* quarnPath = dynamic_cast<CQuarn3dPath*>(path.get());
    ASSERT_NE(quarnPath, nullptr);
    EXPECT_NE(dynamic_cast<CQuarn3dPathUI*>(quarnPath->Companion()), nullptr) << "the path edits its vertices";

    C3dBaseSys base;
    // Equality also holds when both sides answer null, so a code that neither database can make
    // passes here too.
    for (uint32_t code : {FourCC("grou"), FourCC("tmsh"), FourCC("blob")})
        EXPECT_EQ(db.CreatorForType(FourCC("3dob"), code), base.CreatorForType(FourCC("3dob"), code)) << FourCCText(code);
    EXPECT_EQ(db.CreatorForType(FourCC("lght"), FourCC("path")), nullptr);
}

#include <gtest/gtest.h>

#include <memory>

#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/view/tests/OrthoDrawFixture.h"

namespace {

constexpr uint32_t kGroupWireBack = 0xFF000000u;

// A 60 x 60 view, 20 pixels per unit.
class GroupWireframeTest : public OrthoDrawFixture {
protected:
    void SetUp() override { SetUpView(60, 20.0f, kGroupWireBack); }

    // The lit pixels after drawing the group's wireframe on a clear image.
    int Lit(C3dGroup& group)
    {
        Fill(image_.get(), std::vector<uint32_t>(60 * 60, kGroupWireBack));
        EXPECT_TRUE(group.DrawWireframe(draw_, 0, false, false));
        int n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                n += PixelAt(image_.get(), x, y) != kGroupWireBack;
        return n;
    }

};

TEST_F(GroupWireframeTest, CornerMarksOnlyForABooleanMemberShownAsABox)
{
    C3dGroup* group = NewValidEntity<C3dGroup>();
    C3dSphere* sphere = NewValidEntity<C3dSphere>();
    ASSERT_TRUE(group && sphere);
    ASSERT_EQ(sphere->LinkToParent(group, true, false), 0);
    group->MarkDirty();
    const int plain = Lit(*group);
    EXPECT_GT(plain, 0);
    // A box-shown member without a role, and a positive member not shown as a box: the box only.
    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, sphere, true);
    EXPECT_EQ(Lit(*group), plain);
    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, sphere, false);
    C3dObject::SetAttributeFlag(C3dObject::kPositiveRole, sphere, true);
    EXPECT_EQ(Lit(*group), plain);
    // Both: the marks across the corners add pixels.
    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, sphere, true);
    EXPECT_GT(Lit(*group), plain);
    (void)sphere->LinkToParent(nullptr, true, false);
    DisposeObject(sphere);
    DisposeObject(group);
}

}  // namespace

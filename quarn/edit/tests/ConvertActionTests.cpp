// The convert action's undo and redo: the old and the new form of an object trade places in
// the scene, and the parent and the children go over to the form that comes back.

#include "quarn/edit/ConvertAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {
class ConvertActionTest : public PooledTest {};

// A test object of a chosen family.
class CConvertActionObject : public CTestObject {
public:
    CConvertActionObject(const char (&type)[5], const char* family) : CTestObject(type), family_(family) {}
    uint32_t FamilyCode() const override { return std::strcmp(family_, "lght") == 0 ? FourCC("lght") : FourCC("3dob"); }

private:
    const char* family_;
};
} // namespace

// A linked child with a child of its own, converted: undo puts the old object back under the
// parent with its child, redo gives both to the new object again.
TEST_F(ConvertActionTest, UndoAndRedoMoveTheParentAndTheChildrenToTheObjectThatComesBack)
{
    C3dBaseSys db;
    auto* parent = new CTestObject;
    auto* oldObject = new CTestObject;
    auto* grandchild = new CTestObject;
    auto* newObject = new CTestObject("cube");
    for (C3dObject* o : {parent, oldObject, grandchild, newObject})
        ASSERT_EQ(db.Add(o), kNoErr);
    ASSERT_EQ(oldObject->LinkToParent(parent, true, false), kNoErr);
    ASSERT_EQ(grandchild->LinkToParent(oldObject, true, false), kNoErr);

    // The conversion as the converters leave it: the new object in the old one's place.
    CConvertAction action(&db);
    ASSERT_TRUE(action.IsValid());
    ASSERT_EQ(newObject->LinkToParent(parent, true, false), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, newObject, true);
    ASSERT_EQ(oldObject->LinkToParent(nullptr, true, false), kNoErr);
    ASSERT_EQ(MoveChildren(newObject, oldObject), kNoErr);
    ASSERT_EQ(action.DeleteObject(oldObject, false), kNoErr);
    ASSERT_TRUE(action.AddCreated(newObject, false));
    ASSERT_EQ(grandchild->Parent(), newObject);
    EXPECT_EQ(oldObject->CountChildren(false), 0u);

    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(oldObject->Owner(), &db);
    EXPECT_NE(newObject->Owner(), &db);
    EXPECT_EQ(oldObject->Parent(), parent) << "back under its parent";
    EXPECT_EQ(grandchild->Parent(), oldObject) << "with its child";
    EXPECT_EQ(newObject->Parent(), nullptr);
    EXPECT_EQ(newObject->CountChildren(false), 0u);
    EXPECT_TRUE(oldObject->AttributeFlags() & C3dObject::kHidden) << "the member bit goes along";

    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(newObject->Owner(), &db);
    EXPECT_EQ(newObject->Parent(), parent);
    EXPECT_EQ(grandchild->Parent(), newObject);
    EXPECT_EQ(oldObject->Parent(), nullptr);
    EXPECT_TRUE(newObject->AttributeFlags() & C3dObject::kHidden);
    EXPECT_EQ(db.Count(), 3u);
    EXPECT_EQ(parent->CountChildren(false), 1u) << "one form under the parent at a time";
}

// A body that becomes a light gets a light's material (bit 4, value 0.5), is lit and filtered
// by its material, and joins family 3; a light that becomes a body loses them; a light that
// becomes another light keeps its material as it is.
TEST_F(ConvertActionTest, ALightsMaterialComesWithTheLightAndGoesWithIt)
{
    struct Case {
        const char* what;
        const char* oldFamily;
        const char* newFamily;
        bool lightBit;
        float value;
        int32_t family;
    } cases[] = {
        {"body to light", "3dob", "lght", true, 0.5f, 3},
        {"light to body", "lght", "3dob", false, 0.0f, 0},
        {"light to light", "lght", "lght", false, 0.25f, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CConvertActionObject oldObject("sphr", c.oldFamily), newObject("cube", c.newFamily);
        C3dMaterial material;
        material.ValueChannel(kMatTrans).constantA = 0.25f;
        newObject.SetMaterialUncounted(&material);
        newObject.SetFamily(7);
        AdjustConvertedLightMaterial(&newObject, &oldObject);
        EXPECT_EQ((material.Flags() & 0x4) != 0, c.lightBit);
        EXPECT_EQ(material.ValueChannel(kMatTrans).constantA, c.value);
        EXPECT_EQ(newObject.GetFamily(), c.family);
        EXPECT_EQ((newObject.AttributeFlags() & 0x1100) == 0x1100, c.lightBit);
        newObject.SetMaterialUncounted(nullptr);
    }
}

// The new object takes the old one's world box, a flat axis becoming 0.01, and its place under
// the old one's parent; without the placement mode it takes the very frame.
TEST_F(ConvertActionTest, TheNewObjectTakesTheOldOnesPlaceAndAFlatAxisGetsAWidth)
{
    C3dBaseSys db;
    auto* parent = new CTestObject;
    ASSERT_EQ(db.Add(parent), kNoErr);
    C3dObject *flat = nullptr, *made = nullptr, *copy = nullptr;
    ASSERT_EQ(CreateSquare(flat, &db), kNoErr);
    ASSERT_EQ(CreateCube(made, &db), kNoErr);
    ASSERT_EQ(CreateCube(copy, &db), kNoErr);
    flat->FitObjectToBox(C3dVector(4, 0, 2));
    ASSERT_EQ(flat->PlaceAtWorldPosition(C3dVector(1, 2, 3), false, false), kNoErr);
    ASSERT_EQ(flat->LinkToParent(parent, true, false), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, flat, true);

    ASSERT_EQ(CopyPlacementForConversion(flat, made, true), kNoErr);
    EXPECT_EQ(made->Parent(), parent);
    EXPECT_EQ(flat->Parent(), nullptr);
    EXPECT_TRUE(made->AttributeFlags() & C3dObject::kHidden);
    C3dVector size, position;
    made->GetWorldBoxSize(size, position);
    EXPECT_NEAR(size.x, 4.0, 1e-9);
    EXPECT_NEAR(size.y, 0.01, 1e-9) << "the flat axis";
    EXPECT_NEAR(size.z, 2.0, 1e-9);
    const SBoundingBox& box = made->WorldBounds();
    EXPECT_NEAR((box.min.x + box.max.x) / 2, 1.0, 1e-9);
    EXPECT_NEAR((box.min.z + box.max.z) / 2, 3.0, 1e-9);

    // A moved origin: the new object's origin stands where the old one's stood.
    C3dObject *pivoted = nullptr, *replacing = nullptr;
    ASSERT_EQ(CreateSphere(pivoted, &db), kNoErr);
    ASSERT_EQ(CreateCube(replacing, &db), kNoErr);
    ASSERT_EQ(pivoted->PlaceAtWorldPosition(C3dVector(-2, 1, 0), false, false), kNoErr);
    C3dObjectTransform& pt = pivoted->GetTransform();
    pt.originMatrix.m[3][0] = 0.5;
    pt.validBits = 0;
    C3dVector wasAt, wasFrame, nowAt, nowFrame;
    pivoted->GetWorldPosition(wasAt);
    pivoted->WorldOrigin(wasFrame);
    ASSERT_GT(std::fabs(wasAt.x - wasFrame.x), 0.1) << "the origin is off the frame";
    ASSERT_EQ(CopyPlacementForConversion(pivoted, replacing, true), kNoErr);
    replacing->GetWorldPosition(nowAt);
    replacing->WorldOrigin(nowFrame);
    EXPECT_NEAR(nowAt.x, wasAt.x, 1e-9);
    EXPECT_NEAR(nowAt.y, wasAt.y, 1e-9);
    EXPECT_NEAR(nowFrame.x, wasFrame.x, 1e-9) << "the box stays too";

    ASSERT_EQ(CopyPlacementForConversion(made, copy, false), kNoErr);
    const C34Matrix& a = made->GetTransform().mainMatrix;
    const C34Matrix& b = copy->GetTransform().mainMatrix;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a.m[r][k], b.m[r][k]) << r << k;
}

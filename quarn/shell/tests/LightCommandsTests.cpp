/*
 * Runs the light commands and the object conversions against a host that keeps a record of what it
 * is asked to do. CreateLightCommand calls back into the host to make, size, place and name a
 * light; the tests then compare the host's records and the light itself with what each element
 * name should give. New lights go into the host's own database, which is emptied when the host
 * goes. The converters use the same host, but a replacement is only noted there, so the old object
 * stays in the database and can be converted again.
 */
#include "quarn/shell/LightCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/LightCopyFixture.h"
#include "quarn/material/Gradient.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/tests/NullCommandHost.h"

namespace {

// Lights go into its database; the last fit, place and name are kept.
class CLightCommandTestHost : public CNullCommandHost, public CLightCommandHost {
public:
    C3dBaseSys db;
    // The last light made, kept apart from the database so that a test can reach it without a
    // search; null means none was made.
    C3dObject* made = nullptr;
    C3dVector fitSize, placedAt;
    // Starts at -1, which no case expects, so a command that never names its light is noticed.
    int32_t nameTemplate = -1;
    bool shift = false;
    int picks = 0;
    bool option = false;
    std::vector<std::pair<C3dObject*, C3dObject*>> replaced;

    // The body runs before the members are destroyed, so the database is emptied while it is still
    // whole.
    ~CLightCommandTestHost() override { (void)db.RemoveAll(true, false); }
    C3dBaseSys* Database() override { return &db; }
    int32_t CreateObject(C3dObject*& out, CCreatorCallback callback, int32_t) override
    {
        // The object is recorded before it is added, so made is set even if adding fails. A
        // callback that gives nothing is reported as out of memory.
        out = made = callback();
        return out ? AddToBaseSystem(&db, out) : kErrOutOfMemory;
    }
    int32_t NameNewObject(int32_t index, C3dObject*) override
    {
        nameTemplate = index;
        return 0;
    }
    void FitObjectToBox(const C3dVector& size, C3dObject*) override { fitSize = size; }
    int32_t PlaceAtWorldPosition(C3dObject*, const C3dVector& p, bool, bool) override
    {
        placedAt = p;
        return 0;
    }
    bool OptionKeyDown() override { return option; }
    int32_t ReplaceConvertedObject(C3dObject* oldObject, C3dObject* newObject) override
    {
        // The pair is only written down: the old object is neither removed nor deleted, and the
        // count tells whether a converter asked for a replacement at all.
        replaced.emplace_back(oldObject, newObject);
        return 0;
    }
    bool ShiftKeyDown() override { return shift; }
    int32_t PickGradientFile(C3dGradient*& out) override
    {
        // Counts the requests and hands out a new gradient in place of one read from a file.
        ++picks;
        out = NewGradient();
        return out ? 0 : kErrOutOfMemory;
    }
};

using LightCommandsTest = LightCopyTest;

}  // namespace

TEST_F(LightCommandsTest, EachElementMakesItsClass)
{
    // The last two columns are read only for parallel and cluster lights; for the other classes
    // they are 0 and unused.
    struct Case {
        const char* element;
        uint32_t type;
        int32_t nameTemplate;
        uint32_t shape;   // parallel beam or cluster volume
        uint32_t layout;  // cluster layout
    } cases[] = {
        {"radial light", FourCC("sphr"), 17, 0, 0},
        {"spotlight", FourCC("cone"), 18, 0, 0},
        {"square spotlight", FourCC("pyrm"), 19, 0, 0},
        {"parallel light", FourCC("cube"), 16, 0, 0},
        {"round parallel light", FourCC("cyln"), 20, 0, 0},
        {"distant light", FourCC("dist"), 24, 0, 0},
        {"parallel light round", FourCC("prll"), 25, FourCC("roun"), 0},
        {"parallel light square", FourCC("prll"), 25, FourCC("sqre"), 0},
        {"dome light sphere", FourCC("clst"), 27, FourCC("sphr"), FourCC("dome")},
        {"dome light cube", FourCC("clst"), 27, FourCC("cube"), FourCC("dome")},
        {"fill light sphere", FourCC("clst"), 29, FourCC("sphr"), FourCC("3dfl")},
        {"fill light cube", FourCC("clst"), 29, FourCC("cube"), FourCC("3dfl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // A new host for each case keeps the light and the name number of the case before from
        // passing the checks.
        CLightCommandTestHost host;
        ASSERT_EQ(CreateLightCommand(host, host, c.element), 0);
        C3dObject* light = host.made;
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->TypeCode(), c.type);
        EXPECT_EQ(host.nameTemplate, c.nameTemplate);
        EXPECT_EQ(host.fitSize.x, 2.0);
        EXPECT_EQ(host.placedAt.y, 3.0);
        EXPECT_EQ(light->GetFamily(), 3);
        EXPECT_TRUE(C3dObject::TestAttributeFlag(light, C3dLight::kLightOn));
        EXPECT_FALSE(C3dObject::TestAttributeFlag(light, C3dLight::kUseGel));
        // The radial light keeps its main flags; the others take 0x4000000 and 0x10000000.
        EXPECT_EQ((light->Flags() & 0x14000000u) == 0x14000000u, c.type != FourCC("sphr"));
        // The casts pick out the checks that belong to one class; a light of another class gives
        // null and skips them.
        if (auto* parallel = dynamic_cast<C3dParallelLight*>(light)) {
            EXPECT_EQ(parallel->shape, c.shape);
        }
        if (auto* cluster = dynamic_cast<C3dClusterLight*>(light)) {
            EXPECT_EQ(cluster->clusterShape, c.shape);
            EXPECT_EQ(cluster->layout, c.layout);
            EXPECT_GE(cluster->quality, 16);
        }
        if (auto* round = dynamic_cast<C3dRoundBeamLight*>(light)) {
            EXPECT_EQ(round->falloff, 0.0);
        }
    }
    CLightCommandTestHost host;
    // A name that is no light's answers 1, and no object is made.
    EXPECT_EQ(CreateLightCommand(host, host, "sphere"), 1);
    EXPECT_EQ(host.made, nullptr);
}

TEST_F(LightCommandsTest, ShiftTakesAGradientFileExceptForTheSpotlight)
{
    CLightCommandTestHost host;
    host.shift = true;
    ASSERT_EQ(CreateLightCommand(host, host, "spotlight"), 0);
    // Shift is held, yet the spotlight does not ask for a file and ends up without a distance
    // gradient.
    EXPECT_EQ(host.picks, 0);
    EXPECT_EQ(static_cast<C3dLight*>(host.made)->DistanceGradient(), nullptr);

    ASSERT_EQ(CreateLightCommand(host, host, "radial light"), 0);
    // The same host is used again, so the one pick belongs to the radial light alone.
    EXPECT_EQ(host.picks, 1);
    auto* light = static_cast<C3dLight*>(host.made);
    EXPECT_NE(light->DistanceGradient(), nullptr);
    EXPECT_EQ(light->gradientRange, 10.0);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(light, C3dLight::kUsesDistanceGradient));
}

// With a database the routine enters the light there and the database becomes its owner. With null
// the light belongs to the caller, so the test disposes of that one itself.
TEST_F(LightCommandsTest, CreatorRoutinesEnterTheDatabase)
{
    C3dBaseSys db;
    C3dObject* out = nullptr;
    ASSERT_EQ(CreateCylinderLight(out, &db), 0);
    EXPECT_EQ(out->TypeCode(), FourCC("cyln"));
    EXPECT_EQ(out->Owner(), &db);
    ASSERT_EQ(CreateHDRILight(out, nullptr), 0);
    EXPECT_EQ(out->TypeCode(), FourCC("hdri"));
    DisposeObject(out);
    (void)db.RemoveAll(true, false);
}

TEST_F(LightCommandsTest, ConversionsTellLightsFromObjectsOfTheirShape)
{
    // The light and the cone have the same shape, so a converter that judged by shape alone would
    // treat the light as a cone already and leave it.
    CLightCommandTestHost host;
    C3dConeLight* light = nullptr;
    ASSERT_EQ(NewEntityInDatabase(light, &host.db), 0);
    C3dObject* cone = nullptr;
    ASSERT_EQ(CreateCone(cone, &host.db), 0);
    C3dObject* made = nullptr;
    const CObjectConverter toCone = FindObjectConverter("convert to cone", false);
    ASSERT_EQ(toCone(host, light, made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->FamilyCode(), FourCC("3dob"));
    // made still points at the cone from the first conversion. It is cleared so that a null
    // afterwards shows that converting a cone to a cone made nothing.
    made = nullptr;
    ASSERT_EQ(toCone(host, cone, made), 0);
    EXPECT_EQ(made, nullptr);
    // Only the light was replaced; the call on the real cone answered 0 without asking the host.
    EXPECT_EQ(host.replaced.size(), 1u);

    // With Option the plane conversion makes an 8 x 2 x 8 slab and leaves slabs alone.
    const CObjectConverter toSlab = FindObjectConverter("convert to plane", true);
    ASSERT_EQ(toSlab(host, cone, made), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeCode(), FourCC("slab"));
    // The new slab is kept as the next input before made is cleared to show whether anything else
    // is made.
    C3dObject* slab = made;
    made = nullptr;
    ASSERT_EQ(toSlab(host, slab, made), 0);
    EXPECT_EQ(made, nullptr);
}

/*
 * Follows an object's export from scene to plug-in calls. The tests build groups, meshes and
 * spheres in a scratch database, run ExportMeshesThroughPlugIn against a recording set of
 * plug-ins, and compare the whole call list, so order counts as much as content. A run loads the
 * plug-ins, looks for formats, then begins, sends and ends each part, and unloads last. The final
 * test takes TessellateInto alone, which turns a primitive into a mesh.
 */
#include "quarn/files/ObjectExport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/EntityCreator.h"

namespace {

// Records what the export asked of the plug-ins.
class CObjectExportTestPlugins : public CObjectExportPlugins {
public:
    int32_t Load(const char* extension) override
    {
        calls.push_back(std::string("load ") + extension);
        return loadCode;
    }
    void UnloadAll() override { calls.push_back("unload"); }
    int32_t FindFormats(int32_t request) override
    {
        calls.push_back("formats " + std::to_string(request));
        return 0;
    }
    int32_t BeginExport(const char*, PluginExportRecord& record, bool) override
    {
        // The name is taken at this moment: the first part is begun under the exported group's
        // name but sent under its own.
        calls.push_back(std::string("begin ") + record.name);
        return beginCode;
    }
    int32_t ExportObject(PluginExportRecord& record) override
    {
        // The number is the part's flags: 1 first, 2 last, 3 for a single part, 0 between.
        calls.push_back(std::string("send ") + record.name + " " + std::to_string(record.partFlags));
        return 0;
    }
    int32_t EndExport(PluginExportRecord&, bool last) override
    {
        calls.push_back(last ? "end last" : "end");
        return 0;
    }

    // Answers for Load and BeginExport; the other calls succeed, so a test picks the step that
    // fails.
    int32_t loadCode = 0;
    int32_t beginCode = 0;
    std::vector<std::string> calls;
};

class ObjectExportTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        database_ = std::make_unique<C3dBaseSys>();
    }
    void TearDown() override
    {
        // The database goes before the application it was made under, the reverse of SetUp.
        database_.reset();
        ScratchApplTest::TearDown();
    }
    template <class T>
    T* Add(const char* name)
    {
        T* o = NewValidEntity<T>();
        EXPECT_EQ(database_->Add(o), kNoErr);
        o->SetName(name);
        return o;
    }
    C3dTriangleMesh* AddMesh(const char* name)
    {
        auto* mesh = Add<C3dTriangleMesh>(name);
        // One triangle, so that the mesh has something to send.
        EXPECT_EQ(mesh->AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
        return mesh;
    }

    std::unique_ptr<C3dBaseSys> database_;
};

} // namespace

TEST_F(ObjectExportTest, AGroupSendsItsMeshesAtAnyDepthBegunUnderItsName)
{
    auto* group = Add<C3dGroup>("Rocks");
    auto* inner = Add<C3dGroup>("Inner");
    // The tree is Rocks with a, ball, Inner (holding b) and c, in that order. Meshes are collected
    // depth first, so b, one level down, comes before c, while ball waits until all meshes are
    // through although it is the second child.
    ASSERT_EQ(group->AddChild(AddMesh("a")), kNoErr);
    ASSERT_EQ(group->AddChild(Add<C3dSphere>("ball")), kNoErr);
    ASSERT_EQ(group->AddChild(inner), kNoErr);
    ASSERT_EQ(inner->AddChild(AddMesh("b")), kNoErr);
    ASSERT_EQ(group->AddChild(AddMesh("c")), kNoErr);

    CObjectExportTestPlugins plugins;
    ASSERT_EQ(ExportMeshesThroughPlugIn(group, plugins), kNoErr);
    // The sphere goes too, after the meshes, as a mesh of its surface: one scene of four parts.
    EXPECT_EQ(plugins.calls, (std::vector<std::string>{"load .vlb", "formats 6", "begin Rocks", "send a 1", "end",
                                                       "begin b", "send b 0", "end", "begin c", "send c 0", "end",
                                                       "begin ball", "send ball 2", "end last", "unload"}));
}

TEST_F(ObjectExportTest, AGroupOfPrimitivesSendsThemAndAGroupOfNothingSaysSo)
{
    auto* balls = Add<C3dGroup>("Balls");
    ASSERT_EQ(balls->AddChild(Add<C3dSphere>("ball")), kNoErr);
    CObjectExportTestPlugins plugins;
    EXPECT_EQ(ExportMeshesThroughPlugIn(balls, plugins), kNoErr);
    // The only part is first and last at once, hence 3, and is begun under the group's name.
    EXPECT_EQ(plugins.calls, (std::vector<std::string>{"load .vlb", "formats 6", "begin Balls", "send ball 3",
                                                       "end last", "unload"}));
    // A group with nothing to send and an object that is no mesh load no plug-in.
    plugins.calls.clear();
    // The two answers differ: a group without anything to send reports that nothing was done,
    // while a lone primitive counts as success.
    EXPECT_EQ(ExportMeshesThroughPlugIn(Add<C3dGroup>("Empty"), plugins), kStatusNothingToChange);
    EXPECT_EQ(ExportMeshesThroughPlugIn(Add<C3dSphere>("alone"), plugins), kNoErr);
    EXPECT_TRUE(plugins.calls.empty());
}

TEST_F(ObjectExportTest, FailuresEndTheExportAndAlwaysUnload)
{
    // A failed load skips the format search, and a failed begin skips sending and ending the part;
    // the unload comes in each case. Cancelling is passed on as it is, whereas a begin that
    // answers kPluginStatusNotReported comes out as kStatusReserved27.
    struct {
        int32_t loadCode, beginCode, result;
        std::vector<std::string> calls;
    } cases[] = {
        {kStatusCancelled, 0, kStatusCancelled, {"load .vlb", "unload"}},
        {0, kStatusCancelled, kStatusCancelled, {"load .vlb", "formats 6", "begin m", "unload"}},
        {0, kPluginStatusNotReported, kStatusReserved27, {"load .vlb", "formats 6", "begin m", "unload"}},
    };
    C3dTriangleMesh* mesh = AddMesh("m");
    // The mesh is shared by the rounds but the recorder is new, so each call list starts empty.
    for (const auto& c : cases) {
        CObjectExportTestPlugins plugins;
        plugins.loadCode = c.loadCode;
        plugins.beginCode = c.beginCode;
        EXPECT_EQ(ExportMeshesThroughPlugIn(mesh, plugins), c.result);
        EXPECT_EQ(plugins.calls, c.calls);
    }
}

TEST_F(ObjectExportTest, ATessellatedObjectKeepsItsWorldPlaceNameAndFamily)
{
    // Moved off the origin so that a lost or doubled offset shows in the bounds.
    auto* sphere = Add<C3dSphere>("Moon");
    (void)sphere->OffsetPosition(C3dVector(10, 0, 0), false, false);
    sphere->SetFamily(4);
    C3dTriangleMesh mesh;
    ASSERT_EQ(TessellateInto(sphere, &mesh), kNoErr);
    EXPECT_STREQ(mesh.Name(), "Moon");
    EXPECT_EQ(mesh.GetFamily(), 4);
    // Without faces the bounds below would say nothing about the surface.
    EXPECT_GT(mesh.FaceCount(), 0u);
    const SBoundingBox& box = mesh.WorldBounds();
    // Placed once: the tessellation is already in world space.
    EXPECT_NEAR((box.min.x + box.max.x) / 2.0, 10.0, 1e-3);
    // The widths are compared as well, since a wrongly scaled mesh could still have its middle at
    // 10; adding the offset twice would put that middle at 20.
    EXPECT_NEAR(box.max.x - box.min.x, sphere->WorldBounds().max.x - sphere->WorldBounds().min.x, 0.05);  // mesh bounds carry a small margin
}

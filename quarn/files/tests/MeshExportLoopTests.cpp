/*
 * Runs the export loop over one to three small meshes against a target that records what each part
 * was begun with. The loop calls BeginExport once per mesh, then ExportObject, so the recorded
 * lists hold one entry per part in sending order. The target can also fail at a chosen part to
 * show where the loop stops.
 */
#include "quarn/files/MeshExportLoop.h"

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"

namespace {

class CRecordingTarget : public CMeshExportTarget {
public:
    std::vector<int32_t> partFlags;
    std::vector<int32_t> partCounts;
    std::vector<bool> dialogs;
    // Part indices start at 0, so -1 fails none.
    int32_t failExportAt = -1;

    int32_t BeginExport(const char*, PluginExportRecord& record, bool showSaveDialog) override
    {
        partFlags.push_back(record.partFlags);
        partCounts.push_back(record.partCount);
        dialogs.push_back(showSaveDialog);
        return kNoErr;
    }
    int32_t ExportObject(PluginExportRecord&) override
    {
        // BeginExport has already added this part, so the list's size less 1 is its index.
        return int32_t(partFlags.size()) - 1 == failExportAt ? kErrGeneric : kNoErr;
    }
    int32_t EndExport(PluginExportRecord&, bool) override { return kNoErr; }
};

class MeshExportLoopTest : public PooledTest {
protected:
    MeshExportLoopTest()
    {
        for (C3dTriangleMesh& m : meshes_)
            EXPECT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)), 0);
    }
    C3dTriangleMesh meshes_[3];
};

} // namespace

TEST_F(MeshExportLoopTest, PartsAreMarkedFirstAndLast)
{
    struct Case {
        size_t meshes;
        std::vector<int32_t> flags;
    } const cases[] = {
        {1, {3}},
        {3, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<C3dTriangleMesh*> list;
        for (size_t i = 0; i < c.meshes; ++i)
            list.push_back(&meshes_[i]);
        CRecordingTarget target;
        ASSERT_EQ(ExportMeshesThroughPlugIn(list, target), kNoErr);
        EXPECT_EQ(target.partFlags, c.flags);
        EXPECT_EQ(target.partCounts, std::vector<int32_t>(c.meshes, int32_t(c.meshes)));
        // Only the first part may ask for a file name.
        EXPECT_TRUE(target.dialogs[0]);
        if (c.meshes > 1) {
            EXPECT_FALSE(target.dialogs[1]);
        }
    }
}

TEST_F(MeshExportLoopTest, APlugInErrorEndsTheExport)
{
    CRecordingTarget target;
    target.failExportAt = 1;
    EXPECT_EQ(ExportMeshesThroughPlugIn({&meshes_[0], &meshes_[1], &meshes_[2]}, target), kErrGeneric);
    // Parts 0 and 1 were begun; the third never was.
    EXPECT_EQ(target.partFlags.size(), 2u);
}

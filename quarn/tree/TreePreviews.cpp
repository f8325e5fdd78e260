// The preview objects of blobs and trees: blobs share their sphere, a tree draws its skeleton
// as lines in a wireframe geometry of its own.

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/PreviewTessellators.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/tree/3dTree.h"

namespace {

// The tree's skeleton as lines, when it changed (its mark cleared).
void TreePreviewLines(CGarnetGeometry& geometry, C3dTree& tree)
{
    if (!tree.skeletonChanged)
        return;
    tree.skeletonChanged = 0;
    C3dTreeData* data = tree.TreeData();
    geometry.InitPrimitiveArray(1);
    GarnetPrimitive& lines = geometry.GetPrimitive(0);
    lines.SetPrimitiveType(kGarnetLines);
    if (!data)
        return;
    const auto& points = data->skeletonVertices;
    for (const auto& segment : data->skeletonSegments) {
        if (segment[0] < 0 || segment[1] < 0 || size_t(segment[0]) >= points.size() || size_t(segment[1]) >= points.size())
            continue;
        for (int32_t end : segment) {
            GarnetVertex v;
            const C3dVector& p = points[size_t(end)];
            v.SetPosition(float(p.x), float(p.y), float(p.z));
            if (lines.AppendVertex(v))
                return;
        }
    }
}

} // namespace

int32_t C3dBlob::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotBlob, &TessellatePreviewBlob);
}

int32_t C3dTree::BuildPreviewObject(const CGarnetRenderStyle&)
{
    if (!EnsureOwnPreview(*this, previewGeometry_))
        return kErrOutOfMemory;
    CGarnetObject* preview = PreviewObject();
    TreePreviewLines(*previewGeometry_, *this);
    previewGeometry_->SetGeometryType(kGarnetWireframeGeometry);
    preview->SetGeometry(previewGeometry_.get(), previewGeometry_.get(), previewGeometry_.get());
    return kNoErr;
}

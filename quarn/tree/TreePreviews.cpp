// The preview objects of blobs and trees: blobs share their sphere, a tree draws its skeleton
// as lines in a wireframe geometry of its own.

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetGeometry.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/PreviewTessellators.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"

int32_t C3dBlob::BuildPreviewObject(const CGarnetRenderStyle& style)
{
    return BuildSharedCurvedPreview(*this, style, kPreviewSlotBlob, &TessellatePreviewBlob);
}

int32_t C3dTree::BuildPreviewObject(const CGarnetRenderStyle&)
{
    if (!EnsureOwnPreview(*this, previewGeometry_))
        return kErrOutOfMemory;
    CGarnetObject* preview = PreviewObject();
    BuildTreePreviewLines(*previewGeometry_, *this);
    previewGeometry_->SetGeometryType(kGarnetWireframeGeometry);
    preview->SetGeometry(previewGeometry_.get(), previewGeometry_.get(), previewGeometry_.get());
    return kNoErr;
}

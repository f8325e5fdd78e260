#include "quarn/view/PreviewObject.h"

#include <algorithm>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/ui/Element.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/GroupMaterial.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

// The previews that show themselves in an element. The refresh procedure finds its preview
// here, so that neither side dangles when the other goes first. User-interface thread only.
std::vector<CPreviewObject*>& ShownPreviews()
{
    static std::vector<CPreviewObject*> previews;
    return previews;
}

void Forget(CPreviewObject* preview)
{
    auto& previews = ShownPreviews();
    previews.erase(std::remove(previews.begin(), previews.end(), preview), previews.end());
}

} // namespace

CPreviewObject::CPreviewObject()
{
    raytraceParm_.SetTables(&objectTable_, &lightTable_, nullptr);
    raytracePreview_.SetParameters(&raytraceParm_);
}

CPreviewObject::~CPreviewObject()
{
    Forget(this);
    ReleaseSky_();
}

uint32_t CPreviewObject::AddTreeHeld_(C3dObject* object, bool withDescendants)
{
    // A failed add still counts the object as visited.
    (void)AddObjectUnique(objectTable_, object, true);
    uint32_t visited = 1;
    if (withDescendants) {
        const uint32_t n = object->CountChildren(false);
        for (uint32_t i = 0; i < n; ++i)
            if (C3dObject* child = object->GetChild(i))
                visited += AddTreeHeld_(child, true);
    }
    return visited;
}

uint32_t CPreviewObject::AddObjectTree(C3dObject* object, bool withDescendants)
{
    if (!object)
        return 0;
    CHolder holder(&objectTable_, true, true);
    if (!holder.IsHeld())
        return 0;
    return AddTreeHeld_(object, withDescendants);
}

void CPreviewObject::ReplacePreviewed(const C3dObjectTable& list)
{
    CHolder holder(&objectTable_, true, true);
    if (!holder.IsHeld())
        return;
    const uint32_t used = objectTable_.Used();
    const uint32_t dropped = used < 2 ? used : 2;
    (void)objectTable_.Remove(used - dropped, dropped);
    for (uint32_t i = 0; i < list.Used(); ++i)
        (void)AddObjectUnique(objectTable_, *list[i], true);
    raytracePreview_.Restart(1);
}

int32_t CPreviewObject::ApplyMaterialToTarget(C3dAnimBase* material)
{
    if (!target_)
        return kNoErr;
    target_->SetMaterial(material);
    if (target_->TypeCode() == FourCC("grou"))
        (void)ApplyMaterialToGroupMembers(target_, material);
    return kNoErr;
}

void CPreviewObject::SetImageElement(CElement* element)
{
    Forget(this);
    imageElement_ = element;
    if (!element)
        return;
    element->SetCustom(&CPreviewObject::RefreshProcedure);
    ShownPreviews().push_back(this);
}

int32_t CPreviewObject::RefreshProcedure(CElement* element, CElement*&, const C2iVector&, const CCFEntryParms&)
{
    for (CPreviewObject* preview : ShownPreviews())
        if (preview->imageElement_ == element) {
            preview->refresh_ = 1;
            return kStatusHandled;
        }
    return kNoErr;
}

#include "quarn/shell/Quarn3dDocument.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/view/Quarn3dObjectUI.h"

namespace {
C3dObjectUI* NewQuarnPathCompanion_()
{
    return NewOrNull_<CQuarn3dPathUI>();
}

// A path whose companion could not be made or attached is not valid and gives null.
C3dBase* NewQuarnPath_()
{
    return NewValidEntity<CQuarn3dPath>(&NewQuarnPathCompanion_);
}
} // namespace

CQuarn3dBaseSys::CQuarn3dBaseSys(uint32_t preallocation, uint32_t expansion) : C3dBaseSys(preallocation, expansion) {}

CQuarn3dBaseSys::~CQuarn3dBaseSys() = default;

C3dBaseSys::CCreator CQuarn3dBaseSys::CreatorForType(uint32_t family, uint32_t type) const
{
    if (family == FourCC("3dob") && type == FourCC("path"))
        return &NewQuarnPath_;
    return C3dBaseSys::CreatorForType(family, type);
}

CQuarn3dDocument::CQuarn3dDocument() = default;

CQuarn3dDocument::~CQuarn3dDocument() = default;

C3dBaseSys* CQuarn3dDocument::CreateBaseSys(uint32_t preallocation, uint32_t expansion)
{
    try {
        return new CQuarn3dBaseSys(preallocation, expansion);
    } catch (...) {
        return nullptr;
    }
}

int32_t CQuarn3dDocument::Modified()
{
    const int32_t result = RebuildSpools(true);
    if (CDocWindow* window = CDocWindow::sDocWindow)
        (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, true);
    return result;
}

int32_t CQuarn3dDocument::Paste()
{
    const int32_t result = C3dDocument::Paste();
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    return result;
}

int32_t CQuarn3dDocument::ModifiedResult()
{
    const int32_t result = RebuildSpools(true);
    if (result == kNoErr)
        if (CDocWindow* window = CDocWindow::sDocWindow)
            (void)window->NotifyObjectInfoChanged(CDocWindow::kInfoAttributes, false);
    return result;
}

int32_t CQuarn3dDocument::KeyAdded()
{
    if (CDocWindow* window = CDocWindow::sDocWindow)
        return window->NotifyKeyAdded();
    return kNoErr;
}

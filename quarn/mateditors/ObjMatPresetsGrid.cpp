// The preset window's thumbnail grid, its pop-up menu entries and its teardown.

#include "quarn/mateditors/ObjMatPresets.h"

#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/Menu.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/PictureFit.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/view/PreviewObject.h"

namespace preset_window {
// The window's own picture list.
struct SPictureListHolder {
    CPictTexture::CImageList list;
};
} // namespace preset_window

CObjMatPresets::CObjMatPresets(int32_t kind, CSpoolSys* scratch) : kind_(kind), scratch_(scratch)
{
    texture_ = new (std::nothrow) C3dTexture;
    if (texture_)
        texture_->Reference();
}

CObjMatPresets::~CObjMatPresets()
{
    ClearPresetMenu();
    delete pictureList;
    pictureList = nullptr;
    SetWorkingMaterial(nullptr);
    if (texture_)
        (void)texture_->Unreference();
    delete gridImage;
    gridImage = nullptr;
    libraryFolders.clear();
    categoryFiles.clear();
    delete textEdits;
    delete texture_;
    delete previewScene;
    for (int i = 2; i >= 0; --i)
        delete texts[i];
    menuEntries.clear();
    delete menu;
}

void CObjMatPresets::SetWorkingMaterial(C3dMaterial* material)
{
    if (material == material_)
        return;
    if (material)
        material->Reference();
    C3dMaterial* old = material_;
    material_ = material;
    if (old && old->Unreference())
        delete old;
}

void CObjMatPresets::ClearPresetMenu()
{
    for (STxtMenu& entry : menuEntries)
        delete entry.object;
    menuEntries.clear();
    if (menu)
        (void)menu->RemoveAll();
}

int32_t CObjMatPresets::DrawThumbnail(int32_t presetId, CImage* gridPicture, const CiRect& area)
{
    const char* type = PresetPreviewType(kind_);
    if (!Library() || !gridPicture || !type || !scratch_)
        return 0;
    CImParms own;
    CImage preview(CImCreation(scratch_, 0, 0), own);
    CImResRef ref(presetId, false);
    ref.SetType(type);
    CImParms parms(true, ref, CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc, CSuParms::kDefaultPriority);
    if (CResourceEnv::LoadResource(Library(), preview, parms, true) != 0)
        return 0;
    (void)DrawPictureFitted(gridPicture, &area, &preview, false, 0);
    return 0;
}

int32_t CObjMatPresets::BuildThumbnails()
{
    int32_t error = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        SThumbnailCell& cell = cells[i];
        const int64_t index = int64_t(firstVisible) + int64_t(i);
        if (index >= 0 && index < int64_t(presets.size())) {
            const SPresetEntry& preset = presets[size_t(index)];
            const int32_t drawn = DrawThumbnail(preset.id, gridImage, cell.area);
            if (drawn && !error)
                error = drawn;
            cell.presetId = preset.id;
            cell.enabled = true;
            cell.marked = preset.marked > 0;
            if (cell.element) {
                (void)cell.element->Show(false);
                (void)cell.element->SetUserData(CExObject::kUserData1, cell.marked ? 1 : 0);
            }
            continue;
        }
        cell.presetId = -1;
        cell.enabled = cell.marked = false;
        if (cell.element)
            (void)cell.element->SetUserData(CExObject::kUserData1, 0);
        if (!gridImage)
            continue;
        CImNavigator nav(gridImage, nullptr, true, true);
        if (!nav.IsValid())
            return 9;
        const CiRect& a = cell.area;
        for (int32_t y = a.top - 1; y < a.bottom + 1; ++y)
            for (int32_t x = a.left - 1; x < a.right + 1; ++x)
                if (x >= 0 && y >= 0 && x < nav.TotalX() && y < nav.TotalY())
                    *nav.AtAbs(x, y) = CImVector(0u);
    }
    if (WindowVisible() && grid)
        (void)grid->Invalidated(true);
    return error;
}

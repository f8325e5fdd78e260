#include "quarn/shell/DocumentEditors.h"

#include <new>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/edit/EditPoly.h"
#include "quarn/edit/EditTori.h"
#include "quarn/terrain/editor/TerrainEditor.h"

namespace {

std::unique_ptr<CResourceEnv> DocumentEditorsOpen(const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name + ".dat";
    auto env = std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
    return env->IsValid() ? std::move(env) : nullptr;
}

} // namespace

SDocumentEditors::SDocumentEditors() = default;

SDocumentEditors::~SDocumentEditors()
{
    terrainEditor.reset();
    brushPresets.reset();
    meshEditor.reset();
    torusEditor.reset();
}

int32_t CreateDocumentEditors(SDocumentEditors& editors, CUICmFunction* function, const std::string& dataFolder,
                              CSpoolSys* scratch, const SBrushPresetPlaces& brushPlaces)
{
    int32_t first = kNoErr;
    auto note = [&first](int32_t err) {
        if (first == kNoErr)
            first = err;
    };
    if (!editors.terrainEditor) {
        if (!(editors.terrainResources = DocumentEditorsOpen(dataFolder, "terraineditor"))) {
            note(kErrNotFound);
        } else {
            CTerrainEditor* made = nullptr;
            note(CreateTerrainEditor(made, function, editors.terrainResources.get()));
            editors.terrainEditor.reset(made);
        }
    }
    if (!editors.brushPresets) {
        if (!(editors.brushResources = DocumentEditorsOpen(dataFolder, "brushpresets"))) {
            note(kErrNotFound);
        } else {
            auto* made = new (std::nothrow)
                CBrushPatterns(function, editors.brushResources.get(), scratch, brushPlaces);
            if (!made)
                note(kErrOutOfMemory);
            else if (made->Status() != kNoErr || !made->IsValid())
                note(made->Status() != kNoErr ? made->Status() : kErrFailedCreation);
            editors.brushPresets.reset(made);
        }
    }
    if (!editors.meshEditor) {
        if (!(editors.meshResources = DocumentEditorsOpen(dataFolder, "editpoly"))) {
            note(kErrNotFound);
        } else {
            CEditPoly* made = nullptr;
            note(CEditPoly::Create(made, function, editors.meshResources.get()));
            editors.meshEditor.reset(made);
        }
    }
    if (!editors.torusEditor) {
        if (!(editors.torusResources = DocumentEditorsOpen(dataFolder, "edittori"))) {
            note(kErrNotFound);
        } else {
            CEditTori* made = nullptr;
            note(CEditTori::Create(made, function, editors.torusResources.get()));
            editors.torusEditor.reset(made);
        }
    }
    return first;
}

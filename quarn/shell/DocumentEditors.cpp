/*
 * Opens one read-only resource file per editor and builds the editor from it, keeping both in the
 * caller's SDocumentEditors. The four go through one shared lambda in a fixed order, and a failure
 * in one does not stop the rest. An editor already held is skipped, so a repeat call tries just
 * the empty slots.
 */
#include "quarn/shell/DocumentEditors.h"

#include <new>
#include <type_traits>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "quarn/editui/EditPoly.h"
#include "quarn/editui/EditTori.h"
#include "quarn/terrainui/TerrainEditor.h"

namespace {

std::unique_ptr<CResourceEnv> DocumentEditorsOpen(const std::string& folder, const char* name)
{
    // Folder "data" and name "editpoly" give "data/editpoly.dat".
    const std::string path = folder + "/" + name + ".dat";
    auto env = std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
    return env->IsValid() ? std::move(env) : nullptr;
}

} // namespace

// Defined here because the unique_ptr members need complete editor types, which the header merely
// forward-declares.
SDocumentEditors::SDocumentEditors() = default;

SDocumentEditors::~SDocumentEditors()
{
    // The resource members are destroyed after this body, so they outlast the editors.
    terrainEditor.reset();
    brushPresets.reset();
    meshEditor.reset();
    torusEditor.reset();
}

int32_t CreateDocumentEditors(SDocumentEditors& editors, CUICmFunction* function, const std::string& dataFolder,
                              CSpoolSys* scratch, const SBrushPresetPlaces& brushPlaces)
{
    int32_t first = kNoErr;
    // Opens the editor's file and makes it with create (its error noted); nothing for an editor
    // that exists already.
    auto make = [&](auto& editor, std::unique_ptr<CResourceEnv>& resources, const char* file, auto create) {
        if (editor)
            return;
        int32_t err = kErrNotFound;
        if ((resources = DocumentEditorsOpen(dataFolder, file))) {
            typename std::remove_reference_t<decltype(editor)>::pointer made = nullptr;
            err = create(made, resources.get());
            // Takes ownership even when create reported an error, so whatever it made is still
            // freed.
            editor.reset(made);
        }
        // The earliest error is kept: if the brush file fails to open and the torus editor then
        // fails too, the result stays kErrNotFound.
        if (first == kNoErr)
            first = err;
    };
    make(editors.terrainEditor, editors.terrainResources, "terraineditor",
         [function](CTerrainEditor*& made, CResourceEnv* env) { return CreateTerrainEditor(made, function, env); });
    make(editors.brushPresets, editors.brushResources, "brushpresets",
         [&](CBrushPatterns*& made, CResourceEnv* env) {
             made = new (std::nothrow) CBrushPatterns(function, env, scratch, brushPlaces);
             if (!made)
                 return int32_t(kErrOutOfMemory);
             // A constructor returns no code, so the object's own status is reported first, then
             // its validity.
             return made->Status() != kNoErr ? made->Status() : made->IsValid() ? kNoErr : kErrFailedCreation;
         });
    make(editors.meshEditor, editors.meshResources, "editpoly",
         [function](CEditPoly*& made, CResourceEnv* env) { return CEditPoly::Create(made, function, env); });
    make(editors.torusEditor, editors.torusResources, "edittori",
         [function](CEditTori*& made, CResourceEnv* env) { return CEditTori::Create(made, function, env); });
    return first;
}

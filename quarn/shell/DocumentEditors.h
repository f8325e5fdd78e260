#pragma once
// The editors the document window's edit command opens: the terrain editor (with the brush
// preset window it opens), the mesh editor and the torus editor. Each is made once, from its
// resource file in the program's data folder, when the program sets up its windows, and lives
// until the program ends; the edit command finds each through its Current().

#include <cstdint>
#include <memory>
#include <string>

#include "quarn/terrainui/BrushPresets.h"

class CEditPoly;
class CEditTori;
class CResourceEnv;
class CSpoolSys;
class CTerrainEditor;
class CUICmFunction;

struct SDocumentEditors {
    SDocumentEditors();
    // The windows go before the resource files they were made from.
    ~SDocumentEditors();
    SDocumentEditors(const SDocumentEditors&) = delete;
    SDocumentEditors& operator=(const SDocumentEditors&) = delete;

    std::unique_ptr<CResourceEnv> terrainResources;
    std::unique_ptr<CResourceEnv> brushResources;
    std::unique_ptr<CResourceEnv> meshResources;
    std::unique_ptr<CResourceEnv> torusResources;
    std::unique_ptr<CTerrainEditor> terrainEditor;
    std::unique_ptr<CBrushPatterns> brushPresets;
    std::unique_ptr<CEditPoly> meshEditor;
    std::unique_ptr<CEditTori> torusEditor;
};

// Makes every editor whose resource file ("terraineditor.dat", "brushpresets.dat",
// "editpoly.dat", "edittori.dat") opens in dataFolder; the brush preset folders lie below
// installRoot and the documents roots. Windows are set up on first use. 0, or the first
// failure: 6 for a resource file that cannot be opened, else the editor's creation error (the
// other editors are made all the same).
int32_t CreateDocumentEditors(SDocumentEditors& editors, CUICmFunction* function, const std::string& dataFolder,
                              CSpoolSys* scratch, const SBrushPresetPlaces& brushPlaces);

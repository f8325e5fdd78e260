#pragma once
// The preset window's readers of files of the older layouts: the materials of an older-layout
// material file (".shd") become presets of the open material library.

#include <cstdint>

#include "quarn/mateditors/ObjMatPresets.h"

class CPresetFileReaders : public CPresetImportReaders {
public:
    explicit CPresetFileReaders(CSpoolSys* scratch) : scratch_(scratch) {}

    // Object files of the older layouts are not read here: 28.
    int32_t ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window) override;
    int32_t ReadOlderObjects(const CFileSp& file, C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups) override;
    // Each "C3dBaseMaterial" resource of the file, in table order, converted from the older
    // record and stored as a preset under the material's own name; the first error (a damaged
    // record gives 2 and stops, the presets stored before it stay).
    int32_t ReadWin2Materials(CResourceEnv& env, CObjMatPresets& window) override;

private:
    CSpoolSys* scratch_;
};

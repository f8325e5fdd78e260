#pragma once
// The preset window's readers of files of the older layouts: the materials of an older-layout
// material file (".shd") become presets of the open material library, the groups of an older
// object library presets of the open object library.

#include <cstdint>

#include "quarn/mateditors/ObjMatPresets.h"

class CPresetFileReaders : public CPresetImportReaders {
public:
    explicit CPresetFileReaders(CSpoolSys* scratch) : scratch_(scratch) {}

    // An older object library: each "objpreset" resource, from the last to the first, read as a
    // group with its members into database, set on the ground (its origin half its height up)
    // and stored as a new preset of the window's library with its older preview picture and
    // description. The file's code when it cannot be opened; else the first error (the presets
    // stored before it stay).
    int32_t ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window) override;
    // Older whole-file object documents are not read here: 28.
    int32_t ReadOlderObjects(const CFileSp& file, C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups) override;
    // Each "C3dBaseMaterial" resource of the file, in table order, converted from the older
    // record and stored as a preset under the material's own name; the first error (a damaged
    // record gives 2 and stops, the presets stored before it stay).
    int32_t ReadWin2Materials(CResourceEnv& env, CObjMatPresets& window) override;

private:
    CSpoolSys* scratch_;
};

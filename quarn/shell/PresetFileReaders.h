#pragma once
// The preset window's readers of files of the older layouts: the materials of an older-layout
// material file (".shd") become presets of the open material library, the groups of an older
// object library presets of the open object library.

#include <cstdint>

#include "quarn/mateditors/ObjMatPresets.h"

class CWin2File;

// The preview picture of previewType and its description ("objpresetdesc" beside
// "objprevcimage", else "CPresetDescr") copied out of the older library the reader reads into
// to, from fromId to toId; a part the older library lacks is left out. 0, 16 without a file.
int32_t CopyOldPreviewAndDescription(CWin2File& reader, const char* previewType, CResourceEnv* to, int32_t fromId,
                                     int32_t toId);
// Each "objpreset" group of the older library, from the last to the first, read with its members
// into the reader's database, set on the ground (its origin half its height up) and written into
// target as a new object preset with its older preview and description. 0 when the library has
// no such presets; else the first error (the presets written before it stay).
int32_t ImportOldObjectPresets(CWin2File& reader, CResourceEnv* target);
// Each "C3dBaseMaterial" of the older library, from the last to the first, read into a new
// material and written into target with its preview picture under the material's new id; an
// entry that cannot be read is skipped. 9 without a valid target, else the first write error.
int32_t ImportMaterialEntries(CResourceEnv* target, CWin2File& reader);

class CPresetFileReaders : public CPresetImportReaders {
public:
    explicit CPresetFileReaders(CSpoolSys* scratch) : scratch_(scratch) {}

    // An older object library into the window's library (ImportOldObjectPresets, the groups read
    // into database). The file's code when it cannot be opened; else the import's answer.
    int32_t ReadWin2Objects(const CFileSp& file, C3dBaseSys* database, CObjMatPresets& window) override;
    // Older whole-file object documents are not read here: 28.
    int32_t ReadOlderObjects(const CFileSp& file, C3dBaseSys* database, std::vector<SOlderGroupRecord>& groups) override;
    // The materials of the file into the window's library (ImportMaterialEntries).
    int32_t ReadWin2Materials(CResourceEnv& env, CObjMatPresets& window) override;
    // The material of every record of an older scene file, each stored as a new preset of the
    // window's library; the file's error when it is no older scene file, else 0.
    int32_t ReadOlderMaterials(const CFileSp& file, CObjMatPresets& window) override;

private:
    CSpoolSys* scratch_;
};

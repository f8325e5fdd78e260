#pragma once
// Resource conventions of the preset libraries: each preset is a resource of its kind's
// preset type, with a preview picture and a description carrying the same resource id.
//
// Description record ("CPresetDescr", "objpresetdesc", "txtpresetdesc"), 521 bytes:
//   0    64 bytes  preset name, at most 63 characters, NUL-terminated
//   64   457 bytes description text, at most 456 characters, NUL-terminated

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CImage;
class CImCreation;
class CImParms;
class CResourceEnv;
class CSpoolSys;

// Kinds of the material, object and texture libraries.
enum : int32_t { kMaterialPresets = 0, kObjectPresets = 1, kTexturePresets = 2 };

constexpr uint32_t kPresetDescriptionSize = 521;
constexpr uint32_t kPresetNameChars = 63;
constexpr uint32_t kPresetTextChars = 456;

// The preset, preview picture and description types of a kind; null for other kinds.
const char* PresetResourceType(int32_t kind);
const char* PresetPreviewType(int32_t kind);
const char* PresetDescriptionType(int32_t kind);

// A preset's name and text, cut to their fields when set.
class CPresetDescription {
public:
    void SetName(const char* name);
    void SetText(const char* text);
    // The name becomes reserved + " 01" when it equals reserved exactly; once, not tested again.
    void MakeUniqueName(const char* reserved);
    const std::string& Name() const { return name_; }
    const std::string& Text() const { return text_; }

    // The stored record: both fields zero-padded.
    void Encode(uint8_t (&out)[kPresetDescriptionSize]) const;
    // A record of another size answers false; each field is read up to its first zero byte,
    // and is cut to its most characters when it has none.
    bool Decode(const uint8_t* data, uint32_t size);

private:
    std::string name_;
    std::string text_;
};

// Draws random ids until one is not 0 and not the id of a "C3dRootObjList" resource of env.
// 16 without an environment; when no free id turns up within a bounded number of draws (the
// environment cannot answer), the environment's code.
int32_t NewObjectPresetId(int32_t& id, CResourceEnv* env);

// ---- Presets by name --------------------------------------------------------------------------

// The ids of the resources of a type in env (the presets of a library), in the file's order;
// none when the file holds no such resource. 16 without an environment, else the environment's code when its table cannot
// be read.
int32_t ResourceIdsOfType(CResourceEnv* env, const char* presetType, std::vector<int32_t>& ids);
// The "CPresetDescr" description of a preset of env, loaded through scratch: 6 when it has none,
// 8 when its record is not 521 bytes, 16 without an environment or scratch system.
int32_t ReadPresetDescription(CResourceEnv* env, CSpoolSys* scratch, const char* type, int32_t id,
                              CPresetDescription& out);
// The index of the first preset of presetType whose "CPresetDescr" description is named name
// exactly; -1 when none is (also for an empty library or a null name).
int32_t FindPresetByName(CResourceEnv* env, CSpoolSys* scratch, const char* presetType, const char* name);
// The byte-wise comparison (negative, 0, positive) of the name of the preset at index with name;
// -2 when index lies outside the presets, the description cannot be read or name is null.
int32_t ComparePresetName(int32_t index, CResourceEnv* env, CSpoolSys* scratch, const char* presetType,
                          const char* name);

// The material preset name of an entry of the document window's preset file names: entry 44
// "Mile High Boulder", 50 "Terranean", 55 "Tropical Delight"; null for every other entry.
const char* MaterialPresetName(int32_t entry);
// The name reserved in three of the material libraries: the library of entry 50 of the preset
// file names keeps "Terranean", entry 44 "Mile High Boulder", entry 55 "Tropical Delight"
// (paths compared without regard to case). Null for every other library.
const char* ReservedMaterialPresetName(const std::string& libraryPath, const std::vector<std::string>& presetFiles);

// Opens a material library for reading: the environment (replacing what env held) and the ids
// of its "C3dBaseMaterial" presets. 9 out of memory, the environment's code when the file cannot
// be opened (env then empty), 6 when the file holds no material (env stays open).
int32_t OpenMaterialPresetFile(const char* path, std::unique_ptr<CResourceEnv>& env, std::vector<int32_t>& ids);

// Loads the picture resource that parms name in the creation's environment into a new image of
// the application's own: read once, moved into the scratch environment and kept there as an
// anonymous image, so that its changes never reach the resource. 0 with image; 15 when the
// environment (or the one the picture was found in) is missing or not valid, 14 when it is no
// resource environment, 16 when its pool is not the scratch environment's, 9 out of memory,
// 13 when the image cannot be made, else the environment's code (image null).
int32_t ImportImageResource(CImage*& image, const CImCreation& creation, const CImParms& parms);

#pragma once
// Resource conventions of the preset libraries: each preset is a resource of its kind's
// preset type, with a preview picture and a description carrying the same resource id.
//
// Description record ("CPresetDescr", "objpresetdesc", "txtpresetdesc"), 521 bytes:
//   0    64 bytes  preset name, at most 63 characters, NUL-terminated
//   64   457 bytes description text, at most 456 characters, NUL-terminated

#include <cstdint>
#include <string>

class CResourceEnv;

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
    // A record of another size answers false; each field is read up to its first zero byte
    // within the field.
    bool Decode(const uint8_t* data, uint32_t size);

private:
    std::string name_;
    std::string text_;
};

// Draws random ids until one is not 0 and not the id of a "C3dRootObjList" resource of env.
// 16 without an environment; when no free id turns up within a bounded number of draws (the
// environment cannot answer), the environment's code.
int32_t NewObjectPresetId(int32_t& id, CResourceEnv* env);

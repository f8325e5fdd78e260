#pragma once
// CObjMatPresets: the preset library window of materials, objects and textures. Here: what a
// new preset needs of it, the picture of its preview area, the texts of its add-preset dialog,
// its name and description texts, and the storing of a new preset's preview and description.

#include <cstdint>
#include <memory>
#include <string>

#include "fulcrum/core/QuarnDataFile5.h"

class CImage;
class CResourceEnv;
class CSpoolSys;

class CObjMatPresets {
public:
    // kind: 0 materials, 1 objects, 2 textures. scratch: where pictures and descriptions are
    // made before they move into a library (not owned).
    CObjMatPresets(int32_t kind, CSpoolSys* scratch) : kind_(kind), scratch_(scratch) {}

    int32_t Kind() const { return kind_; }
    // The picture the preview area shows (not owned; null when there is none).
    void SetPreviewImage(CImage* image) { preview_ = image; }
    CImage* PreviewImage() const { return preview_; }
    // The name and text the user typed into the add-preset dialog.
    void SetAddPresetTexts(const char* name, const char* text);
    // The name and description texts the window shows.
    const std::string& NameText() const { return nameText_; }
    const std::string& DescriptionText() const { return descriptionText_; }
    // The name no preset of the open library may take; none for objects and textures.
    const char* ReservedPresetName() const { return nullptr; }

    // Stores a copy of the preview picture and a description made from the add-preset
    // dialog's texts into env under id, with the kind's types, and shows the texts. A step
    // that fails leaves its resource out of the library; the answer is 0 in every case.
    int32_t StorePreviewAndDescription(int32_t id, CResourceEnv* env);

    // The open library's composite file (owned), or null.
    void SetLibrary(std::unique_ptr<CQuarnDataFile5> library);
    CQuarnDataFile5* Library() const { return library_.get(); }
    // Lets the library go; with Control and Alt held and a writable file, its file is rebuilt
    // first (through a temporary file, under the busy pointer). 0 or the rebuild's error.
    int32_t CompactLibrary(bool controlAndAltHeld);

private:
    int32_t kind_;
    CSpoolSys* scratch_;
    CImage* preview_ = nullptr;
    std::string addName_;
    std::string addText_;
    std::string nameText_;
    std::string descriptionText_;
    std::unique_ptr<CQuarnDataFile5> library_;
};

#pragma once
// CObjMatPresets: the preset library window of materials, objects and textures. Here: what a
// new preset needs of it, the picture of its preview area, the texts of its add-preset dialog,
// its name and description texts, and the storing of a new preset's preview and description.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"

class C3dMaterial;
class C3dTexture;
class CBaseObject;
class CElement;
class CImage;
class CIxText;
class CMenu;
class CPreviewObject;
class CResourceEnv;
class CSpoolSys;
class CTextEditTable;
namespace preset_window {
struct SPictureListHolder;
}

class CObjMatPresets {
public:
    // kind: 0 materials, 1 objects, 2 textures. scratch: where pictures and descriptions are
    // made before they move into a library (not owned).
    CObjMatPresets(int32_t kind, CSpoolSys* scratch);
    // Releases in this order: the pop-up menu's entries, the picture list, the window's reference
    // on the working material (deleted when it was the last), its reference on its texture, the
    // grid image, the folder and category file tables, the text-edit table, the texture, the
    // preview scene, the three text lists (the third first), the menu's table and the menu.
    virtual ~CObjMatPresets();
    CObjMatPresets(const CObjMatPresets&) = delete;
    CObjMatPresets& operator=(const CObjMatPresets&) = delete;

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

    // ---- Thumbnail grid ----------------------------------------------------------------------
    // A preset of the current category: its id and whether it is marked (above 0).
    struct SPresetEntry {
        int32_t id = 0;
        int32_t marked = 0;
    };
    // A cell of the grid: its element (may be null) and its area in the grid image.
    struct SThumbnailCell {
        CElement* element = nullptr;
        CiRect area;
        int32_t presetId = -1;  // -1: blank
        bool enabled = false;
        bool marked = false;
    };
    // Each cell shows the preset at the first visible index + its number, enabled (and marked
    // when the preset is marked); a cell without a preset is cleared and its area of the grid
    // image, grown by one pixel on every side, is set to 0. The first error of a thumbnail.
    int32_t BuildThumbnails();
    // Draws the preset's preview picture from the library fitted into the grid image's area
    // (nothing when the library holds none); 0 or an error.
    virtual int32_t DrawThumbnail(int32_t presetId, CImage* grid, const CiRect& area);
    // The window shows; then the grid element is redrawn.
    virtual bool WindowVisible() const { return false; }

    // The working material: the window holds one reference on it (the old one is released).
    void SetWorkingMaterial(C3dMaterial* material);
    C3dMaterial* WorkingMaterial() const { return material_; }
    C3dTexture* Texture() const { return texture_; }

    // A pop-up menu entry owns its object.
    struct STxtMenu {
        CBaseObject* object = nullptr;
        std::string text;
    };
    // Deletes every entry's object, empties the entry table and removes the menu's items.
    void ClearPresetMenu();

    CElement* grid = nullptr;          // the thumbnail grid element (not owned)
    CResourceEnv* library = nullptr;   // the open preset library (not owned)
    CImage* gridImage = nullptr;       // owned
    int32_t firstVisible = 0;
    std::vector<SPresetEntry> presets;
    std::vector<SThumbnailCell> cells;
    std::vector<STxtMenu> menuEntries;
    CMenu* menu = nullptr;             // owned
    CIxText* texts[3] = {};            // owned: texts 1, 2 and 3
    CPreviewObject* previewScene = nullptr;  // owned
    CTextEditTable* textEdits = nullptr;     // owned
    preset_window::SPictureListHolder* pictureList = nullptr;  // owned
    std::vector<std::string> categoryFiles;
    std::vector<std::string> libraryFolders;

private:
    int32_t kind_;
    CSpoolSys* scratch_;
    CImage* preview_ = nullptr;
    std::string addName_;
    std::string addText_;
    std::string nameText_;
    std::string descriptionText_;
    C3dMaterial* material_ = nullptr;
    C3dTexture* texture_ = nullptr;  // referenced once by the window
};

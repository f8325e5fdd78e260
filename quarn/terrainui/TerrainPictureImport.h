#pragma once
// Pictures coming into the terrain editor: a picture read and made the terrain ("elev
// picture"), a clipboard picture pasted into a source of the pictures panel, and the colours of
// an imported picture kept as the editor's picture colour source.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class C3dHeightField;
class CImage;
class CTerrainEditor;

// The picture colour source: side x side 32-bit pixels, or none (side 0).
struct STerrainPictureColours {
    std::vector<uint32_t> pixels;
    int32_t side = 0;
    // Set whenever the source changes; whoever reads the source clears it.
    bool changed = false;
    // Set when an imported picture's colours became the terrain's colour source.
    bool inUse = false;
};

// The editor's picture colour source (one editor exists).
STerrainPictureColours& TerrainPictureColours();

// Keeps a copy of side x side pixels as the colour source; null pixels (or side 0) drop it.
// Either way the source is marked changed. A copy that cannot be made leaves none.
void SetPictureColours(int32_t side, const uint32_t* pixels);

// Where the pictures of PictureIntoTerrain come from. Hooks left empty are unavailable.
struct SPictureImportHooks {
    // Command and Option: the deep texture editor opens on the new picture (the terrain editor's
    // dtePicture, not owned).
    std::function<void(CImage* picture)> editNewPicture;
    // Command: the picture library runs until closed; false when cancelled. The chosen picture
    // stays the library's.
    std::function<bool(CImage*& chosen)> chooseLibraryPicture;
    // The picture file dialog starting at folder: 0, 24 when cancelled, or a read error. The
    // picture becomes the caller's; bits is 8 or 16; file is the path read. Empty: the image
    // library's open dialog.
    std::function<int32_t(const std::string& folder, CImage*& picture, uint32_t& bits, std::string& file)> getFile;
    // Stores the last picture folder in the persistent file; false when it cannot be saved.
    std::function<bool(const std::string& folder)> storeFolder;
    // The last picture folder.
    std::string folder;
};

// Reads a picture as the hooks and the editor's keys choose and fills the terrain with it.
// filled answers true when the terrain was filled or a side window took over, false when the
// user cancelled or the picture could not be resampled. The answer is 0, the read error, or 9
// when the terrain cannot be held.
int32_t PictureIntoTerrain(C3dHeightField* terrain, CTerrainEditor& editor, SPictureImportHooks& hooks,
                           bool& filled);

// The terrain editor's hook for a new picture: the deep texture editor (when there is one) opens
// on it as its target image, telling the terrain editor ("terrain editor") when it closes.
void OpenTextureEditorOnPicture(CImage* picture);

// Takes the clipboard's bitmap into source which (0 or 1) as a grey picture of kind "picture".
// Without a bitmap on the clipboard the editor shows its clipboard message; 9 when the picture
// cannot be resampled.
int32_t PasteSourcePicture(CTerrainEditor& editor, int32_t which);

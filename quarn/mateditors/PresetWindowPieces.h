#pragma once
// Pieces of the preset and picture-library windows that need no window of their own: the
// preset grid's scroller layout, renaming in a table of named entries, opaque thumbnails, the
// clipboard picture of an image, and the library file's read-only state.

#include <cstdint>
#include <vector>

class CImage;
class CImElement;
class CQuarnDataFile5;

// The scroller of a grid of presets, ten a row and five rows shown: thumb height and top for
// n presets at the scroll position (0 .. 10 x (rows - 5)).
struct SPresetScroller {
    int32_t rows = 1;
    int32_t thumbHeight = 204;
    int32_t thumbTop = 10;
};
SPresetScroller LayoutPresetScroller(int32_t presets, int32_t scrollPosition);

// An entry of a table of named entries.
struct SNamedEntry {
    char name[256];
    int32_t id;
};
// The entry with the identity takes the name (cut to 255 characters); false when none has it.
bool RenameTableEntry(SNamedEntry* entries, uint32_t count, int32_t id, const char* name);

// Probes 10000 random pixels; when none has a non-zero alpha, every alpha byte becomes 255.
// True when the image was made opaque.
bool MakeThumbnailOpaque(CImage& image);

// The image as a device-independent bitmap: a 40-byte little-endian header, 24 bits a pixel
// (blue, green, red), rows bottom-up, each padded to 4 bytes. Empty when the image cannot be
// read.
std::vector<uint8_t> ImageToDIB(CImage& image);

// The pixels of the element's picture into the image, which takes its size: 0, or 9 when the
// element has no picture or the copy fails.
int32_t CopyImagePixels(CImElement* element, CImage& out);

// Whether the library's composite file is read-only (false for none).
bool IsLibraryReadOnly(CQuarnDataFile5* library);

#pragma once
// The render image kept beside a saved scene as a BMP file (the Preferences' "image with
// scene"): written after the scene is saved.

#include <cstdint>

class CDocWindow;

// Writes the window's document render image beside the document's file, the parts still to
// be rendered transparent; 0 also when the image is blank and nothing is written.
[[nodiscard]] int32_t SaveRenderedImageAsBmp(CDocWindow* window);

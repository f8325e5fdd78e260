#pragma once
// The render image kept beside a saved scene as a BMP file (the Preferences' "image with
// scene"): written after the scene is saved. Also an image saved as a BMP where the user says.

#include <cstdint>

class CDocWindow;
class CFileSp;
class CImage;

// Writes the window's document render image beside the document's file, the parts still to
// be rendered transparent; 0 also when the image is blank and nothing is written.
[[nodiscard]] int32_t SaveRenderedImageAsBmp(CDocWindow* window);

// The filter of the BMP save dialog.
inline constexpr char kBmpDialogFilter[] = "BMP(*.bmp;)\0*.bmp\0";

// Asks for a BMP file's path with the application's save dialog, which starts in the folder of
// saved images the persistence file remembers; the chosen folder is remembered there. 0; 24
// when the user cancelled; else the dialog's error.
[[nodiscard]] int32_t AskBmpFileName(CFileSp& out);
// Asks so, then writes the image there (replacing a file of that name): 0; 24 when the user
// cancelled (nothing is written); else the dialog's or the writing's error.
[[nodiscard]] int32_t SaveImageAsBmpWithDialog(CImage* image);

#pragma once
// An image saved as a BMP file where the user says, through the program's save dialog.

#include <cstdint>

class CFileSp;
class CImage;

// The filter of the BMP save dialog.
inline constexpr char kBmpDialogFilter[] = "BMP(*.bmp;)\0*.bmp\0";

// Asks for a BMP file's path with the application's save dialog, which starts in the folder of
// saved images the persistence file remembers; the chosen folder is remembered there. 0; 24
// when the user cancelled; else the dialog's error.
[[nodiscard]] int32_t AskBmpFileName(CFileSp& out);
// Asks so, then writes the image there (replacing a file of that name): 0; 24 when the user
// cancelled (nothing is written); else the dialog's or the writing's error.
[[nodiscard]] int32_t SaveImageAsBmpWithDialog(CImage* image);

#pragma once
// A picture file opened into the document's render image: from the File menu's "Open Picture..."
// through the image library's open dialog, or without a dialog for a dropped file that is no
// scene. The dialog starts in, and keeps, the folder of its own remembered slot.

#include <cstdint>

class CDocWindow;
class CFileSp;
class CImage;

// Slot of the remembered folders that the open-picture dialog keeps.
constexpr uint32_t kFolderOpenRenderPicture = 3;

// Opens the picture into the window's render image, which takes the picture's size; the window
// then shows the image. 0 when done (also for an empty file without the dialog), 1 when the
// folder cannot be remembered, 9 when the picture is not valid or cannot be copied, else the
// image library's code (24 after a cancel); the render image is unchanged on every failure.
int32_t OpenPictureIntoRenderImage(const CFileSp& file, CDocWindow& window, bool withDialog);

// A picture read at 16 bits becomes grey: v = (R & 0xF8) | (G >> 5) in red, green and blue, and
// its alpha byte cleared.
void GreyFromSixteenBitPicture(CImage& image);

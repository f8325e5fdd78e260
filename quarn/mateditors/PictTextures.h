#pragma once
// CPictTextures: the picture-texture library window (layout "picttextures"). Here: its
// construction and teardown, the visibility of its picture buttons, its empty grid slots, the
// hover procedures of its elements and image buttons, and the image utilities the library
// uses (fitted previews, frames, checkers, alpha shown as grey). The window's grid and picture
// operations are built on these elsewhere.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"

class CElement;
class CImage;
class CSpoolSys;

class CPictTextDlg;

class CPictTextures : public CUIHostCanvas {
public:
    static constexpr int32_t kSlots = 30;
    static constexpr int32_t kPictureButtons = 11;
    // The buttons shown and hidden together.
    static const char* const kPictureButtonNames[kPictureButtons];

    // Builds the canvas, remembers the owner, becomes the current library and makes the checker
    // and the three 10 x 10 working images.
    CPictTextures(CUICmFunction* function, CResourceEnv* env, CUIHostCanvas* owner);
    ~CPictTextures() override;
    CPictTextures(const CPictTextures&) = delete;
    CPictTextures& operator=(const CPictTextures&) = delete;

    static CPictTextures* Current();

    // Lays the window out from the resource "picttextures": 0, or the layout's error. (The
    // library's grid and buttons are bound by the window's own set-up, built on this.)
    int32_t SetupDialog(CResourceEnv* env) override;

    // While the window shows and is the current library, Command with 'z' or 'Z' sends it the
    // message "undo" (group "picttextures"); other keys go to the host window.
    int32_t HandleKeyDown(CPlatformData& data) override;

    // True hides the eleven picture buttons, false shows them (both redrawn).
    void SetPictureButtonsHidden(bool hidden);
    // Every slot "grid 0".."grid 29" without a picture (user datum 0 clear) is hidden.
    void ClearSlots();

    // Hover of the library's elements: a point inside makes the element the hovered one (26);
    // outside, the hovered one is let go (0).
    static int32_t HoverProc(CElement* element, const C2iVector& point);
    // Hover of image buttons: look 0 outside; inside look 1, or look 2 when the application's
    // highlight setting is off.
    static int32_t ImageButtonHover(CElement* element, const C2iVector& point, bool highlightSetting);
    static CElement* HoveredElement();

    // The grey of an unavailable picture: g = (2 R + B + A) >> 3, g + g / 2 + 32; alpha kept.
    static uint32_t GreyPixel(uint32_t packed);

    CUIHostCanvas* Owner() const { return owner_; }
    CImage* Checker() const { return checker_; }
    CImage* WorkImage(int32_t i) const { return i >= 0 && i < 3 ? work_[i] : nullptr; }
    int32_t pictureCounter = 0;  // numbers the names of new pictures

    // The library's delete command: with a picture selected, the picture dialog (when there is
    // one) is opened modally with messageName as the message it answers with; otherwise, with
    // ask, the window is sent "delete preset" (group "picttextures"); otherwise a beep. 26.
    int32_t DeletePresetCommand(const char* messageName, bool ask);
    int32_t selectedPicture = -1;              // the selected picture's slot, -1 for none
    CPictTextDlg* pictureDialog = nullptr;     // not owned

private:
    CUIHostCanvas* owner_ = nullptr;
    CImage* checker_ = nullptr;
    CImage* work_[3] = {};
};

// Makes the library window: 9 when memory runs out, 13 when the window is not valid or its
// working images cannot be made (it is deleted), else 0.
int32_t CreatePictTextures(CPictTextures*& out, CUICmFunction* function, CResourceEnv* env, CUIHostCanvas* owner);

// ---- Image utilities ----------------------------------------------------------------------------

// The rectangle of a source of that size fitted into the target, keeping its proportions,
// centred.
CiRect FitRect(const CiRect& target, const C2iVector& sourceSize);
// The first and last row and column of the image's active area take the value. 0 or 9.
int32_t FrameImage(CImage& image, uint32_t packed);
// Alpha 0 over the active area, then 255 inside rect. 0 or 9.
int32_t KeepRectOpaque(CImage& image, const CiRect& rect);
// Each target pixel becomes the grey of the source pixel's alpha, with alpha 0. 0 or 9.
int32_t AlphaToGrey(CImage& target, CImage& source);
// A new 16 x 16 checker: light grey (192) with the squares (rows 8-16, columns 0-8) and (rows
// 0-8, columns 8-16) opaque white. 0, or 9 when it cannot be made.
int32_t MakeChecker(CImage*& out, CSpoolSys* spool);
// Covers the image's active area with copies of the checker (a new one when null). 0 or 9.
int32_t TileImage(CImage* checker, CImage& image);
// Every alpha becomes 255 - alpha; false when the image cannot be held.
bool InvertAlpha(CImage& image);

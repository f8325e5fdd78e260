/*
 * The code builds and tears down the picture library window, tracks the hovered element, and
 * supplies helpers for name dialogs and pixel work. The newest window registers itself in a
 * file-level pointer, and a second one remembers the element under the pointer. Windows should be
 * made through CreatePictTextures, because the constructor cannot report that its images failed.
 * The utilities that write pixels here share one visitor, which holds the image, walks its active
 * area and answers false when the hold fails; most of them turn that into an out-of-memory code.
 */
#include "quarn/mateditors/PictTextures.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/imaging/ShadowData.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/PictTextDlg.h"
#include "quarn/material/3dCImage.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"

namespace {

CPictTextures* gCurrentPictTextures = nullptr;
CElement* gPictHoverElement = nullptr;

// The file-dialog texts used until the window's text list gives its own.
constexpr const char* kPictTexturesDefaultTexts[CPictTextures::kFileTexts] = {
    "2D Picture List(*.lst)", "*.lst", "All Files(*.*)", "*.*", "2DTexture.lst", "Save List", "Open List"};

// The caller gets a valid image that it must delete, or null. An image that was allocated but is
// not valid is deleted here, so a null test is enough.
CImage* NewPictImage(CSpoolSys* spool, uint32_t w, uint32_t h)
{
    CImParms own;
    auto* image = new (std::nothrow) CImage(CImCreation(spool, w, h), own);
    if (image && !image->IsValid()) {
        delete image;
        image = nullptr;
    }
    return image;
}

// Calls visit(pixel) over the active area of the held image; false when it cannot be held.
template <class Visit>
bool VisitActivePixels(CImage& image, bool write, Visit visit)
{
    // The hold lasts until the function returns, on each path, so visit may use the pixel only
    // during its call.
    CHolder hold(&image, write, write);
    if (!hold.IsHeld() || !image.Get())
        return false;
    // An active area reaching past the image's total area is cut back, so the walk stays inside
    // the pixels. Visitors receive this cut area, with coordinates counted from the image's
    // corner.
    const CiRect area = CiRect::Intersection(image.ActiveArea(), image.TotalArea());
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Rows are a full image width apart, even when the active area is narrower: with 16 units
        // per row, row 2 starts at pixel 32.
        CImVector* row = image.Get() + size_t(y) * image.UnitsPerRow();
        for (int32_t x = area.left; x < area.right; ++x)
            visit(row[x], x, y, area);
    }
    return true;
}

} // namespace

const char* const CPictTextures::kPictureButtonNames[kPictureButtons] = {
    "pict load",  "pict copy",  "pict paste",   "pict white",  "pict black", "alpha load",
    "alpha copy", "alpha paste", "alpha invert", "alpha white", "alpha black",
};

CPictTextures::CPictTextures(CUICmFunction* function, CResourceEnv* env, CAppl* appl, CUIHostCanvas* owner)
    : CUIHostCanvas(function, env, WS_POPUP), appl_(appl), owner_(owner)
{
    gCurrentPictTextures = this;
    CSpoolSys* spool = appl ? appl->SpoolEnv() : nullptr;
    MakeChecker(checker_, spool);
    // A failed allocation just leaves null in its place; CreatePictTextures looks for that
    // afterwards.
    for (CImage*& image : work_)
        image = NewPictImage(spool, 10, 10);
    for (int32_t i = 0; i < kFileTexts; ++i)
        fileTexts_[i] = kPictTexturesDefaultTexts[i];
}

int32_t CreatePictTextures(CPictTextures*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl,
                           CUIHostCanvas* owner)
{
    // Cleared first, so the caller holds null after any failure.
    out = nullptr;
    auto* window = new (std::nothrow) CPictTextures(function, env, appl, owner);
    if (!window)
        return kErrOutOfMemory;
    // Without its last working image the window cannot be used, as one whose canvas failed.
    if (!window->IsValid() || !window->WorkImage(2)) {
        // The destructor also withdraws the registration made by the constructor, so Current()
        // does not return the deleted window.
        delete window;
        return kErrFailedCreation;
    }
    out = window;
    return kNoErr;
}

CPictTextures::~CPictTextures()
{
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    for (int32_t i = 0; i < 3; ++i) {
        // An element still showing this preview must let go of it before the image is deleted, or
        // it would keep a dangling pointer. An element showing another image is left alone.
        if (previewElements_[i] && previewElements_[i]->Image() == previews_[i])
            previewElements_[i]->SetImage(nullptr, true, false, false, false, false);
        delete previews_[i];
    }
    delete filterSource_;
    delete filterResult_;
    delete undoBackup_;
    delete checker_;
    for (CImage* image : work_)
        delete image;
    if (gCurrentPictTextures == this)
        gCurrentPictTextures = nullptr;
    // Cleared without asking whose element it is; the next hover inside an element sets it again.
    gPictHoverElement = nullptr;
}

int32_t CPictTextures::HandleKeyDown(CPlatformData& data)
{
    if (Visible() && gCurrentPictTextures == this && data.CommandWasDown()) {
        // Both cases are accepted, so Shift or Caps Lock does not stop the command.
        const uint32_t c = data.CharCode() & 0xFF;
        if (c == 'z' || c == 'Z') {
            CUIMessage undo(CUIMessage::kUIMsgNotify, "undo", "", "picttextures", CUIMessage::kMsgLocal);
            return DispatchUIMessage(&undo);
        }
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

int32_t CPictTextures::DeletePresetCommand(const char* messageName, bool ask)
{
    // A selected picture takes precedence over ask. If there is then no dialog, nothing opens and
    // nothing beeps, but the command still counts as handled.
    if (gPictLibraryCurrent) {
        if (pictureDialog) {
            pictureDialog->messageName = messageName ? messageName : "";
            pictureDialog->Open(this);
        }
    } else if (ask) {
        CUIMessage remove(CUIMessage::kUIMsgNotify, "delete preset", "", "picttextures", CUIMessage::kMsgLocal);
        DispatchUIMessage(&remove);
    } else {
        platform::MessageBeep(0);
    }
    return kStatusHandled;
}

CPictTextures* CPictTextures::Current()
{
    return gCurrentPictTextures;
}

void CPictTextures::SetPictureButtonsHidden(bool hidden)
{
    CHoElement* root = HoElement();
    if (!root)
        return;
    for (const char* name : kPictureButtonNames) {
        CElement* button = nullptr;
        // A button missing from the layout is skipped, and the others still change.
        if (root->FindByPathName(name, button) != kNoErr || !button)
            continue;
        button->SetShown(!hidden, true);
    }
}

void CPictTextures::ClearSlots()
{
    CHoElement* root = HoElement();
    if (!root)
        return;
    for (int32_t i = 0; i < kSlots; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "pict grid|grid %d", i);
        CElement* slot = nullptr;
        if (root->FindByPathName(name, slot) != kNoErr || !slot)
            continue;
        // User datum 0 holds the slot's picture pointer, the same one ShowImageInElement reads, so
        // zero marks an empty slot.
        if (slot->UserData(CExObject::kUserData0) == 0) {
            slot->SetUserData(CExObject::kUserData0, 0);
            slot->Hide(true);
        }
    }
}

CElement* CPictTextures::HoveredElement()
{
    return gPictHoverElement;
}

int32_t CPictTextures::HoverProc(CElement* element, const C2iVector& point)
{
    if (!element)
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        gPictHoverElement = element;
        return kStatusHandled;
    }
    // Only the element that is hovered may clear the pointer. When the pointer moves from one
    // element to another and the new one is called first, the old one's call must not wipe out the
    // new entry.
    if (gPictHoverElement == element)
        gPictHoverElement = nullptr;
    return kNoErr;
}

int32_t CPictTextures::ImageButtonHover(CElement* element, const C2iVector& point, bool highlightSetting)
{
    auto* button = dynamic_cast<CImElement*>(element);
    if (!button)
        return kNoErr;
    const uint32_t look = !button->LocalLocation().InOpenR(point) ? 0u : highlightSetting ? 1u : 2u;
    // Look 2 draws the shadow and the glow each with the other's opacity: swapped when the look
    // comes, swapped back when it goes, so that moving inside the button swaps nothing.
    const CIxImage* looks = button->IxImage();
    // The image still on show tells whether the swap is in force, so no flag is kept. SetImage
    // therefore has to come after this test.
    const bool showsSwapped = looks && looks->Image(2u) && button->Image() == looks->Image(2u);
    // The swap happens only on entering or leaving look 2. Opacities of 0.8 and 0.2 become 0.2 and
    // 0.8 on entry, and the same exchange restores them on leaving.
    if (showsSwapped != (look == 2)) {
        CShadowData shadow = button->ImShadowData(), glow = button->ImGlowData();
        const float opacity = shadow.Opacity();
        shadow.SetOpacity(glow.Opacity());
        glow.SetOpacity(opacity);
        button->SetImShadowData(shadow, false);
        button->SetImGlowData(glow, false);
    }
    return button->SetImage(look, false, false, false, true);
}

void CPictTextures::OpenNameDialog(CUIHostCanvas& dialog, CTextEdit& field, const char* text)
{
    OpenEditDialogModal(dialog);
    CEditControl::SetText(field.Window(), text ? text : "");
    field.SetFocus(true);
    field.SetSelection(0, CTextEdit::kSelectToEnd);
}

std::string CPictTextures::NameDialogText(CTextEdit& field)
{
    return field.GetText();
}

bool CPictTextures::SelectFirstNameField(CTextEditTable& fields)
{
    // The count is tested before indexing, and a null first entry is treated like an empty table.
    CTextEdit* first = fields.Used() > 0 ? *fields[0] : nullptr;
    if (!first)
        return false;
    first->SetFocus(true);
    first->SetSelection(0, CTextEdit::kSelectToEnd);
    return true;
}

uint32_t CPictTextures::GreyPixel(uint32_t packed)
{
    const uint32_t a = packed >> 24, r = (packed >> 16) & 0xFF, b = packed & 0xFF;
    // Green plays no part. For 0xFF804020 the sum is 256 + 32 + 255 = 543, shifted to 67, then 67
    // + 33 + 32 = 132, giving 0xFF848484. The result runs from 32 to 222, so it cannot spill into
    // the next channel.
    uint32_t g = (2 * r + b + a) >> 3;
    g = g + (g >> 1) + 32;
    return (a << 24) | (g << 16) | (g << 8) | g;
}

// ---- Image utilities ----------------------------------------------------------------------------

int32_t FrameImage(CImage& image, uint32_t packed)
{
    // The area's bottom and right are exclusive, hence the - 1: an area from 0 to 10 is framed at
    // 0 and 9.
    const bool held = VisitActivePixels(image, true, [&](CImVector& p, int32_t x, int32_t y, const CiRect& a) {
        if (y == a.top || y == a.bottom - 1 || x == a.left || x == a.right - 1)
            p = CImVector(packed);
    });
    return held ? kNoErr : kErrOutOfMemory;
}

int32_t KeepRectOpaque(CImage& image, const CiRect& rect)
{
    const bool held = VisitActivePixels(image, true, [&](CImVector& p, int32_t x, int32_t y, const CiRect&) {
        // One pass sets both kinds of alpha and keeps the colour bits, so hidden pixels still
        // carry their colour. The rectangle is in image coordinates.
        const uint32_t alpha = rect.InOpenR(C2iVector(x, y)) ? 0xFF000000u : 0u;
        p = CImVector((uint32_t(p) & 0x00FFFFFFu) | alpha);
    });
    return held ? kNoErr : kErrOutOfMemory;
}

int32_t AlphaToGrey(CImage& target, CImage& source)
{
    CHolder from(&source);
    if (!from.IsHeld() || !source.Get())
        return kErrOutOfMemory;
    const int32_t sw = int32_t(source.UnitsPerRow()), sh = int32_t(source.TotalRows());
    const bool held = VisitActivePixels(target, true, [&](CImVector& p, int32_t x, int32_t y, const CiRect&) {
        // Target pixels beyond the source's size keep what they had, and the source is not read
        // outside its rows.
        if (x >= sw || y >= sh)
            return;
        const uint32_t a = uint32_t(source.Get()[size_t(y) * size_t(sw) + size_t(x)]) >> 24;
        // The multiplication copies the alpha into red, green and blue: 0x80 becomes 0x00808080.
        p = CImVector(a * 0x010101u);
    });
    return held ? kNoErr : kErrOutOfMemory;
}

int32_t MakeChecker(CImage*& out, CSpoolSys* spool)
{
    out = NewPictImage(spool, 16, 16);
    if (!out)
        return kErrOutOfMemory;
    const bool held = VisitActivePixels(*out, true, [](CImVector& p, int32_t x, int32_t y, const CiRect&) {
        // The comparisons differ in exactly two quarters: (x 2, y 9) is white, while (2, 2) and
        // (9, 9) are grey.
        const bool white = (y >= 8) != (x >= 8);
        p = CImVector(white ? 0xFFFFFFFFu : 0xFFC0C0C0u);
    });
    // A checker that could not be painted is not handed out, so out is either complete or null.
    if (!held) {
        delete out;
        out = nullptr;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t TileImage(CImage* checker, CImage& image)
{
    CImage* own = nullptr;
    if (!checker) {
        CAppl* appl = CAppl::Appl();
        if (const int32_t error = MakeChecker(own, appl ? appl->SpoolEnv() : nullptr))
            return error;
        checker = own;
    }
    int32_t result = kErrOutOfMemory;
    {
        // The inner block ends this hold before the checker made here is deleted below.
        CHolder tile(checker);
        if (tile.IsHeld() && checker->Get()) {
            const int32_t tw = int32_t(checker->UnitsPerRow()), th = int32_t(checker->TotalRows());
            if (tw > 0 && th > 0 &&
                VisitActivePixels(image, true, [&](CImVector& p, int32_t x, int32_t y, const CiRect& a) {
                    // The pattern starts at the active area's corner, not the image's. With left
                    // at 5 and a tile 16 wide, x = 22 reads column 17 % 16 = 1.
                    p = checker->Get()[size_t((y - a.top) % th) * size_t(tw) + size_t((x - a.left) % tw)];
                }))
                result = kNoErr;
        }
    }
    // This is null when the caller supplied the checker, so the caller's image is left alone.
    delete own;
    return result;
}

void ShowImageInElement(CImElement* element, bool redraw, uint32_t frame)
{
    if (!element)
        return;
    const auto* picture = reinterpret_cast<C3dCImage*>(element->UserData(CExObject::kUserData0));
    // A missing or invalid picture is passed on as null instead of returning early, so that the
    // element does not go on showing its former picture.
    DrawPictureFitted(element->Image(), nullptr, picture && picture->IsValid() ? picture->Image() : nullptr,
                      false, frame);
    if (redraw)
        element->Invalidated(false);
}

bool InvertAlpha(CImage& image)
{
    return VisitActivePixels(image, true, [](CImVector& p, int32_t, int32_t, const CiRect&) {
        const uint32_t v = uint32_t(p);
        // Only the top byte changes: 0x40123456 becomes 0xBF123456, as 255 - 64 = 191. A second
        // call restores the original.
        p = CImVector((v & 0x00FFFFFFu) | ((255u - (v >> 24)) << 24));
    });
}

#pragma once
// CEditPalette: the second tab of the palette strip (layout "edit palette" of "editpalette.dat"):
// controls that act on the document window's selection. The "resize", "rotate" and "reposition"
// pads keep their zones in the alpha of their normal picture (1 to 254; image N of a pad is the
// highlight of zone N); a press in a zone and a drag left or right resizes, turns or moves the
// selection along the zone's axis through the window's bounds manipulation, the views following
// live. Around them: the align buttons, the randomize mode and its button, the "convert object"
// fly-out, the options menus and the tab row. The element under the pointer breathes between its
// normal and highlight pictures, and its help goes to the status line and the mouse-over text.

#include <cstdint>
#include <memory>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/palettes/PaletteHover.h"

class CAppl;
class CDocWindow;
class CImElement;

class CEditPalette : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "edit palette";
    static constexpr int32_t kAlignCursorX = 114, kAlignCursorY = 111, kAlignCursorZ = 123;
    static constexpr int32_t kDragCursor = 112, kSpaceCursor = 108, kResizeCursor = 116;
    static constexpr float kQuarterTurn = 0.7853975f;

    CEditPalette(CUICmFunction* commands, CResourceEnv* env, CAppl* appl);
    ~CEditPalette() override;
    CEditPalette(const CEditPalette&) = delete;
    CEditPalette& operator=(const CEditPalette&) = delete;

    // The program's edit palette, or null.
    static CEditPalette* Get();
    // The application of the edit palette that holds the element, or null.
    static CAppl* ApplOf(CElement* element);

    // Lays out "edit palette", binds every element, joins the heartbeat chain: 0, the layout's
    // error or 13.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The "convert object" command (named by its "convert to ..." text) over the document
    // window's selection, placed unless Option is held: ConvertSelection's answer; 0 without a
    // document window.
    int32_t ConvertCommand(const char* name);

    // The zone of an element's image 0 at the point (element coordinates): its alpha when 1 to
    // 254, else 0 (no image, alpha 0 or 255, a point off the picture).
    static int32_t HitZone(CElement* element, const C2iVector& point);
    // The cursor the reposition, rotate and resize pads show over a zone (0 the standard one;
    // -1 for a rotate zone that takes no pointer); the resize pad's zone may change with Option.
    static int32_t RepositionCursor(int32_t zone);
    static int32_t RotateCursor(int32_t zone);
    static int32_t ResizeCursor(int32_t& zone, bool option);
    // The reposition drag's axis of a zone (-1: none) and its step per pixel.
    static int32_t RepositionAxis(int32_t zone);
    static double RepositionStep(bool option) { return option ? 0.00125 : 0.05; }
    // The rotate drag's axis code of a zone (0: none).
    static int32_t RotateAxis(int32_t zone);
    // One pass of a rotate drag of d pixels: the total angle and the step; with Shift the pixels
    // add up in pixelTotal and the angle goes in quarter turns per 64 pixels.
    static void RotateStep(int32_t d, bool shift, bool option, int32_t& pixelTotal, float& total, float& step);
    // The align code of a button name (1 to 10), 0 for another name.
    static int32_t AlignCode(const char* name);

    // The randomize mode: the image index of "randomize".
    int32_t RandomizeMode() const;
    // The anchor of the align options menu (the bounds manipulation's align-to-first).
    bool Anchor() const { return anchor_ != 0; }
    // The menus: 300 and 304, 301 to 303 (mode 0 resize, 1 rotate, 2 reposition) and 305, opened
    // at a desktop point; the choice is carried out. 0, or the menu's loading error.
    int32_t OptionsMenu(int32_t menu, const char* element, const C2iVector& at);
    int32_t TransformMenu(int32_t mode, const char* element, const C2iVector& at);
    int32_t RandomizeMenu(const C2iVector& at);
    // What a transform or randomize menu choice does (item numbers from 1); exposed for the menus'
    // checks: the item checked now.
    int32_t CheckedTransformItem() const;
    int32_t ChooseTransformItem(int32_t mode, const char* element, uint32_t item, uint32_t code, uint32_t camsItem);
    int32_t ChooseOptionsItem(const char* element, uint32_t code);
    int32_t ChooseRandomizeItem(uint32_t item, uint32_t code);

    // Element procedures.
    static int32_t EditButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t EditPointer(CElement* element, const C2iVector& point);
    static int32_t RepositionPointer(CElement* element, const C2iVector& point);
    static int32_t RotatePointer(CElement* element, const C2iVector& point);
    static int32_t ResizePointer(CElement* element, const C2iVector& point);
    static int32_t RepositionButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t RotateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t RandomizePointer(CElement* element, const C2iVector& point);
    static int32_t RandomizeButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ConvertButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t OptionsButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TabTextButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TabTextPointer(CElement* element, const C2iVector& point);
    static int32_t PlopupButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PlopupPointer(CElement* element, const C2iVector& point);
    // One step of the breathing highlight: image N blended into a copy of image 0 by the pulse
    // level, which walks 0 .. 256 by 20 and turns at both ends.
    static void PulseImage(CElement* element, uint32_t image);

    // The hover state of the palette (one for the program): the hovered element and the pulse.
    using SHover = SPaletteHover;
    static SHover& Hover();

    // The palette's beat: the pointer procedures, the cursor and the help of the hovered element
    // (the status line and the mouse-over text), withdrawn when the pointer leaves.
    int32_t Heartbeat();

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    CDocWindow* Doc_() const;
    CElement* Find_(const char* name) const;
    void AnnounceHelp_(CElement* element, uint32_t index);
    void WithdrawHelp_();
    int32_t Send_(const char* name, const char* group, intptr_t par2);

    CElement* resize_ = nullptr;
    CElement* rotate_ = nullptr;
    CElement* reposition_ = nullptr;
    CElement* randomize_ = nullptr;
    CElement* randomizeControl_ = nullptr;
    uint32_t editSpaceCommand_ = 0;
    uint8_t anchor_ = 0;
    bool subscribed_ = false;
    CElement* announced_ = nullptr;
    int32_t announcedZone_ = 0;
    SConvertPaletteState conversion_;
};

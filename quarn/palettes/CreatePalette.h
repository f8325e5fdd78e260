#pragma once
// CCreatePalette: the strip of create buttons. It creates nothing itself: a press on a button's
// opaque part shows the pressed picture until the mouse button is let go and then sends the
// kind-1 message naming the button, which the document window's dispatcher carries out. The
// button under the pointer breathes between its normal and highlight pictures, and its help goes
// to the status line and the mouse-over text; the tab row switches between the palettes.

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/palettes/PaletteHover.h"

class CAppl;

class CCreatePalette : public CUIHostCanvas {
public:
    CCreatePalette(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CCreatePalette() override;
    // "create text" brings the palette forward (and from the image view the working view back):
    // 26. Other messages: 0 while hidden, else the canvas's.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    CCreatePalette(const CCreatePalette&) = delete;
    CCreatePalette& operator=(const CCreatePalette&) = delete;

    static constexpr const char* kLayoutName = "create palette";
    // The program's create palette, or null.
    static CCreatePalette* Get() { return sPalette_; }

    // The layout, then the button procedure on every element but the tab label: 0, the layout's
    // error or 13 without an environment.
    int32_t SetupDialog(CResourceEnv* env) override;

    // A press where the button's picture is opaque (alpha 250 or more): the pressed picture
    // (entry 1 of a list of one or two, else 2) until the mouse button is let go, wherever the
    // pointer went, then the normal one, and the message naming the button is sent. A press on
    // a clear part falls through (0).
    static int32_t CreateButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    // "water plane", "cloud plane" and "ground plane", pressed where the picture is opaque (else
    // the press falls through, 0): the pressed picture; let go within 10
    // ticks, the message naming the button goes with Par0 = 1 when Option is held (a slab), else
    // 0 (an infinite plane). Held longer, menu 444 pops up at the pointer: 'srfc' (or a menu that
    // cannot be loaded) sends Par0 0, another item Par0 1, and a dismissed menu sends nothing (26).
    static int32_t PlaneButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    // The pointer over a button's opaque part hovers it: a first flash, then after 60 ticks a
    // pulse every 2 ticks or more; 26 while over it. Leaving draws it as it is.
    static int32_t CreatePointer(CElement* element, const C2iVector& point);
    // "edit text" and "sky&fog text": the message once the button is let go.
    static int32_t TabTextButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    // "talk text": lit while the pointer is over it; let go outside, nothing.
    static int32_t TalkTextButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t TabTextPointer(CElement* element, const C2iVector& point);
    // The plopups: drawn at half opacity while their message goes.
    static int32_t PlopupButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t PlopupPointer(CElement* element, const C2iVector& point);
    // The palette's hover state.
    static SPaletteHover& Hover();
    // The palette's beat: the pointer procedures, then the help of a newly hovered element (its
    // text list: kind 5 with texts 0 and 1, and the mouse-over text), withdrawn when none is.
    int32_t Heartbeat();

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    // The application of the create palette that holds the element, or null.
    static CAppl* ApplOf_(CElement* element);
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CCreatePalette* sPalette_;
    bool subscribed_ = false;
    CElement* announced_ = nullptr;
};

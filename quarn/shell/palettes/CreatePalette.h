#pragma once
// CCreatePalette: the strip of create buttons. It creates nothing itself: a press on a button's
// opaque part shows the pressed picture until the mouse button is let go and then sends the
// kind-1 message naming the button, which the document window's dispatcher carries out.

#include "fulcrum/ui/UIHostCanvas.h"

class CCreatePalette : public CUIHostCanvas {
public:
    CCreatePalette(CUICmFunction* function, CResourceEnv* env);
    ~CCreatePalette() override;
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

private:
    static CCreatePalette* sPalette_;
};

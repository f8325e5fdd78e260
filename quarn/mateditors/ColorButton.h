#pragma once
// CColorButton: a colour swatch of a dialog whose colour the user picks by pressing it and
// dragging over the screen (the palettes' colour drag). The control keeps the colour, fills the
// swatch with it and tells its dialog through the callback (kCtrlMsgColorChanged) when a pick ends.

#include <cstdint>
#include <string>

#include "fulcrum/ui/UIControl.h"

class CCoElement;

class CColorButton : public CUIControl {
public:
    // The callback's code when a pick ends with a new colour.
    static constexpr uint32_t kCtrlMsgColorChanged = kColourButton;

    CColorButton() = default;
    ~CColorButton() override = default;

    // Binds the swatch procedure to the element named name among parent's children (the root's
    // when parent is null) and shows black. 0, also without such an element.
    virtual int32_t Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback);
    // 0xRRGGBB: fills the swatch (and its picture) and keeps the colour.
    void SetColor(uint32_t rgb);
    uint32_t Color() const { return colour_; }
    CCoElement* Element() const { return element_; }
    const char* GetName() const { return Text_(name_); }

    // The end of a pick (kind 4) naming the swatch: the colour of the message's Par2 is set and
    // reported; 0. Other kinds naming it: 0. A message naming another element: kNotTaken.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // The swatch's button procedure: the colour drag from the pointer, kind 3 messages while it
    // moves and a kind-4 message with the picked colour at the release; the owner's answer to
    // that last message.
    static int32_t SwatchProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

private:
    CCoElement* element_ = nullptr;
    std::string name_;
    uint32_t colour_ = 0;
};

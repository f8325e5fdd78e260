#include "quarn/mateditors/ColorButton.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/imaging/ImCanvas.h"
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/ColourField.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/ColorPicker.h"
#include "quarn/mateditors/ColourPickerDrag.h"

namespace {

// The drag of a colour button's swatch: the picked colour fills the swatch as the pointer moves
// and reaches the owner as kind 3 (moving) and kind 4 (released) messages naming the swatch; the
// colour field shows beside the swatch meanwhile.
class CColorButtonPickHost : public CHueStripPickHost {
public:
    CColorButtonPickHost(CElement* element, const C2iVector& point) : element_(element), point_(point) {}
    bool OptionHeld() const override
    {
        auto* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
        return platform && platform->OptionDown();
    }
    // With Option the colour picker dialog opens on the swatch instead.
    int32_t OptionTakesOver() override { return HandleColorSwatchClick(element_, point_); }
    CiRect ElementDesktopRect() const override { return element_->LocalToFulcrumDesktop(element_->LocalLocation()); }
    bool TrackPointer(C2iVector& desktop) override { return EditDialogTrackPointer(desktop); }
    void Notify(int32_t kind, uint32_t colour) override
    {
        if (kind != CUIMessage::kUIMsgTrack && kind != CUIMessage::kUIMsgTrackEnd)
            return;
        CUIMessage message(CUIMessage::EUIMsgType(kind), element_, C2iVector(0, 0), C2iVector(0, 0),
                           CUIMessage::kMsgLocal);
        message.SetPar2(int32_t(colour & 0x00FFFFFFu));
        answer = element_->Notification(message, element_);
    }
    int32_t answer = 0;

private:
    CElement* element_;
    C2iVector point_;
};

} // namespace

int32_t CColorButton::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    element_ = dynamic_cast<CCoElement*>(FindBound_(canvas, parent, name, &SwatchProc));
    Bind_(canvas, parent, callback);
    SetText_(name_, name);
    SetColor(0);
    return 0;
}

void CColorButton::SetColor(uint32_t rgb)
{
    colour_ = rgb & 0x00FFFFFFu;
    if (!element_)
        return;
    const CImVector fill(0xFF000000u | colour_);
    auto* image = dynamic_cast<CImElement*>(element_);
    CImage* picture = image ? image->Image() : nullptr;
    element_->SetFillColor(fill, !picture);
    if (!picture)
        return;
    picture->ResetActiveArea();
    CImNavigator pixels(picture, nullptr, true, true);
    for (uint32_t y = 0; pixels.IsValid() && y < picture->TotalRows(); ++y)
        for (uint32_t x = 0; x < picture->UnitsPerRow(); ++x) {
            CImVector* p = pixels.AtAbs(int32_t(x), int32_t(y));
            *p = CImVector((p->Get() & 0xFF000000u) | colour_);
        }
    image->ImChanged(false, false, true);
}

int32_t CColorButton::DispatchUIMessage(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name || name_.empty() || name_ != name)
        return kNotTaken;
    if (message->MsgType() == CUIMessage::kUIMsgTrackEnd) {
        SetColor(uint32_t(message->Par2()));
        SendCallBackMsg(kCtrlMsgColorChanged, 0, 0, this);
    }
    return 0;
}

int32_t CColorButton::SwatchProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    if (!element)
        return 0;
    hit = element;
    CColorButtonPickHost host(element, point);
    if (const int32_t taken = ColourPickerDrag(host, EditDialogPointer()))
        return taken;
    return host.answer;
}

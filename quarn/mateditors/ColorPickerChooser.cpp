#include "quarn/mateditors/ColorPickerChooser.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/FieldFocus.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/mateditors/ColorPicker.h"

namespace {

// The swatch the picker answers to: OK tells it the colour with a kind-4 message.
class CColorPickerChooserSwatch : public CElement {
public:
    CColorPickerChooserSwatch() : CElement(CElemCreate(CiRect(), false, true, false, "color chooser")) {}

    int32_t Notification(const CCFEntryParms& message, [[maybe_unused]] CElement* source) override
    {
        const auto* ui = dynamic_cast<const CUIMessage*>(&message);
        if (ui && ui->MsgType() == CUIMessage::kUIMsgTrackEnd) {
            chosen = true;
            colour = uint32_t(ui->Par2()) & 0x00FFFFFFu;
        }
        return kStatusHandled;
    }

    bool chosen = false;
    uint32_t colour = 0;
};

uint32_t ColorPickerChooserSwap(uint32_t c)
{
    return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

} // namespace

platform::ColorDialogAnswer ChooseThroughColorPicker(platform::ColorDialogRequest& request)
{
    CColorPicker* picker = CColorPicker::Current();
    CAppl* appl = picker ? picker->Appl() : nullptr;
    if (!picker || !appl || picker->Visible() || picker->Setup() != kNoErr)
        return platform::ColorDialogAnswer::Cancelled;
    // One swatch for the program's life: the picker may keep pointing at it after a Cancel.
    static auto* const swatch = new CColorPickerChooserSwatch;
    swatch->chosen = false;
    picker->OpenWithColor(swatch, ColorPickerChooserSwap(request.color & 0x00FFFFFFu), C2iVector(0, 0));
    picker->BeginModal(false);
    // The keys go to the first component field, its whole text selected, as for a swatch.
    if (CTextEdit* field = GetElementTextEdit(picker->FocusField())) {
        ClearFieldFocusMarks(picker->FocusField()->Parent());
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    // The application's nested loop, as a modal window's: until OK or Cancel hides the picker.
    while (CColorPicker::Current() == picker && picker->Visible())
        appl->RunningLoop();
    if (!swatch->chosen)
        return platform::ColorDialogAnswer::Cancelled;
    request.color = ColorPickerChooserSwap(swatch->colour);
    return platform::ColorDialogAnswer::Chosen;
}

void InstallColorPickerChooser()
{
    platform::SetColorDialogProvider(&ChooseThroughColorPicker);
}

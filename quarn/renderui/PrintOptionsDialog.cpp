/*
 * Runs the print options dialog: it fills the controls from the shared print settings, tracks
 * clicks and hands the result to ApplyPrintOptions. The check marks live in entry_, which clicks
 * change at once, while the numbers stay in the text fields until Entry reads them.
 * RunPrintOptionsDialog makes the dialog on first use and reopens the same one later; Open loads
 * the current settings each time, so edits dropped by Cancel do not come back. Both ways out end
 * in Close_, but OK gets there only when the values are accepted.
 */
#include "quarn/renderui/PrintOptionsDialog.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdlib>
#include <string>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/SharedServices.h"

CPrintOptionsDialog* CPrintOptionsDialog::sPrintOptions = nullptr;
std::function<void(const char*, const char*)> CPrintOptionsDialog::sShowMessage;

namespace {

// The value serves both as the answer to a message dealt with and as the result when the dialog
// cannot be shown; CPrintImage::PrintOptions takes any result but zero as an error.
constexpr int32_t kPrintOptionsHandled = 26;

// Reads leading digits, so "12abc" gives 12, while an empty field or one without a number gives
// the fallback. The clamp matters where long is wider than 32 bits: 9999999999 becomes 2147483647
// instead of wrapping in the cast.
int32_t PrintOptionsNumber(CTextEdit* field, int32_t fallback)
{
    const char* text = field ? field->GetText() : nullptr;
    if (!text)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end == text ? fallback : int32_t(std::max(-2147483647L, std::min(n, 2147483647L)));
}

} // namespace

CPrintOptionsDialog::CPrintOptionsDialog(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
    sPrintOptions = this;
}

CPrintOptionsDialog::~CPrintOptionsDialog()
{
    // Another dialog may have registered itself since, and its pointer must stay.
    if (sPrintOptions == this)
        sPrintOptions = nullptr;
}

int32_t CPrintOptionsDialog::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (int32_t err = FindSetElementProcs("ok", &DefIxImButton, nullptr, &DefIxImOKKey))
        return err;
    if (int32_t err = FindSetElementProcs("cancel", &DefIxImButton, nullptr, &DefIxImCancelKey))
        return err;
    CElement* found = nullptr;
    const struct {
        const char* name;
        CImElement** out;
    } boxes[] = {{"center page", &centre_}, {"default dpi", &defaultDpi_}, {"custom dpi", &customDpi_}};
    for (const auto& b : boxes) {
        if (int32_t err = FindGetElementProcs(b.name, found, &DefLocalNotifyButton, nullptr, nullptr))
            return err;
        *b.out = dynamic_cast<CImElement*>(found);
        if (!*b.out)
            return kErrNotFound;
    }
    // A repeated setup must not add the fields twice. The order is fixed too: copies becomes field
    // 0 and the resolution field 1, and Show and Entry address them by these numbers.
    if (fields_.Used() == 0)
        for (CElement** element : {&copiesElement_, &dpiElement_}) {
            const char* name = element == &copiesElement_ ? "copies" : "dpi";
            if (int32_t err = FindGetElementProcs(name, found, &TextFieldClick, &TextFieldHover, nullptr))
                return err;
            *element = found;
            CTextEdit* field = nullptr;
            if (int32_t err = AddNumericField(field, *this, fields_, found))
                return err;
        }
    currentTextElement = copiesElement_;
    return kNoErr;
}

// A check mark is an image made opaque or fully transparent. Both resolution marks come from the
// one flag, so exactly one of them is lit.
void CPrintOptionsDialog::ShowChecks_()
{
    if (centre_)
        centre_->SetImOpacity(entry_.centre ? 1.0f : 0.0f, true);
    if (defaultDpi_)
        defaultDpi_->SetImOpacity(entry_.defaultResolution ? 1.0f : 0.0f, true);
    if (customDpi_)
        customDpi_->SetImOpacity(entry_.defaultResolution ? 0.0f : 1.0f, true);
}

void CPrintOptionsDialog::Show(const SPrintOptionsEntry& entry)
{
    // The entry is kept as well as shown, because Entry falls back on its numbers when a field
    // holds none.
    entry_ = entry;
    const int32_t numbers[2] = {entry.copies, entry.resolution};
    for (uint32_t i = 0; i < 2 && i < fields_.Used(); ++i) {
        CTextEdit* field = *fields_[i];
        field->SetText(std::to_string(numbers[i]).c_str());
        MirrorFieldText(field);
    }
    ShowChecks_();
}

SPrintOptionsEntry CPrintOptionsDialog::Entry() const
{
    // The check marks come from the copy; the fields then override the numbers. If the dialog
    // opened with 2 copies and the field was emptied, the result is still 2.
    SPrintOptionsEntry entry = entry_;
    entry.copies = PrintOptionsNumber(fields_.Used() > 0 ? *fields_[0] : nullptr, entry_.copies);
    entry.resolution = PrintOptionsNumber(fields_.Used() > 1 ? *fields_[1] : nullptr, entry_.resolution);
    return entry;
}

bool CPrintOptionsDialog::Accept()
{
    std::string message, title;
    // The resources are passed along because the text of a refusal is looked up there.
    if (ApplyPrintOptions(Entry(), ResEnv(), message, title))
        return true;
    if (sShowMessage)
        sShowMessage(message.c_str(), title.c_str());
    else
        platform::MessageBox(DestWindow(), message.c_str(), title.c_str(), MB_SETFOREGROUND | MB_TASKMODAL);
    return false;
}

int32_t CPrintOptionsDialog::Open()
{
    if (!IsSetup())
        if (Setup() != kNoErr)
            return kPrintOptionsHandled;
    // The values go in before the dialog appears, so it does not open with those of its last use.
    Show(CurrentPrintOptions());
    OpenEditDialogModal(*this);
    if (!Visible())
        return kPrintOptionsHandled;
    // The copies field starts with its whole text selected, so typing replaces the number.
    if (CTextEdit* field = FieldOfElement(copiesElement_)) {
        ClearFieldFocus(*this);
        field->SetFocus(true);
        field->SelectAll(true);
    }
    return kNoErr;
}

void CPrintOptionsDialog::Close_()
{
    ClearFieldFocus(*this);
    EndModal();
    Hide();
}

int32_t CPrintOptionsDialog::DispatchUIMessage(CUIMessage* message)
{
    // Messages of other groups, other types or for a hidden dialog are left to the base class.
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify || !message->GroupEqual(kLayout) || !Visible())
        return CUIHostCanvas::DispatchUIMessage(message);
    if (message->NameEqual("center page")) {
        entry_.centre = !entry_.centre;
        ShowChecks_();
        return kPrintOptionsHandled;
    }
    if (message->NameEqual("default dpi") || message->NameEqual("custom dpi")) {
        // The clicked name decides the flag, so clicking the mark already lit changes nothing.
        entry_.defaultResolution = message->NameEqual("default dpi");
        ShowChecks_();
        return kPrintOptionsHandled;
    }
    // Clicks on the text fields need no action here and are answered as handled, which keeps them
    // from the base class.
    if (message->NameEqual("copies") || message->NameEqual("dpi"))
        return kPrintOptionsHandled;
    if (message->NameEqual("ok")) {
        if (Accept())
            Close_();
        return kPrintOptionsHandled;
    }
    if (message->NameEqual("cancel")) {
        Close_();
        return kPrintOptionsHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

bool CPrintOptionsDialog::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The fields are drawn after the canvas, or its picture would cover their text.
    fields_.RedrawInRect(rect);
    return done;
}

namespace {

// The dialog RunPrintOptionsDialog made, with its resources.
CResourceEnv* gPrintOptionsEnv = nullptr;
CPrintOptionsDialog* gPrintOptionsMade = nullptr;

} // namespace

int32_t RunPrintOptionsDialog(CUICmFunction* commands)
{
    // A dialog that already exists is used whoever made it; the command function is needed only to
    // make a new one.
    CPrintOptionsDialog* dialog = CPrintOptionsDialog::sPrintOptions;
    if (!dialog) {
        if (!commands)
            return kPrintOptionsHandled;
        // Its resources lie in the data folder beside the program.
        if (!gPrintOptionsEnv && OpenAppResourceFile("Data/", CPrintOptionsDialog::kFile, &gPrintOptionsEnv) != kNoErr)
            return kPrintOptionsHandled;
        gPrintOptionsMade = new (std::nothrow) CPrintOptionsDialog(commands, gPrintOptionsEnv);
        if (!gPrintOptionsMade || !gPrintOptionsMade->IsValid()) {
            ReleasePrintOptionsDialog();
            return kPrintOptionsHandled;
        }
        dialog = gPrintOptionsMade;
    }
    return dialog->Open();
}

void ReleasePrintOptionsDialog()
{
    // The dialog goes before the resources it was made with. Its destructor clears sPrintOptions,
    // so the next run makes a new dialog. A dialog made elsewhere is left alone.
    delete gPrintOptionsMade;
    gPrintOptionsMade = nullptr;
    delete gPrintOptionsEnv;
    gPrintOptionsEnv = nullptr;
}

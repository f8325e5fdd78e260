/*
 * Runs a modal dialog in which four typed numbers make up a start time, and turns them into a
 * frame number. SetupDialog ties four layout elements to four text fields; the element, field and
 * value arrays share one index, and FieldOf maps an element back to it. The element and field
 * procedures are static and get no dialog pointer, so they find the dialog through one file-level
 * pointer that the constructor sets. Keys store numbers as typed, TakeField brings them into range
 * on a notify message, and StartFrame works from the stored values.
 */
#include "quarn/shell/TvAnimeImporter.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/FieldFocus.h"

namespace {

CTvAnimeImporter* gTvAnimeImporter = nullptr;
const char* const kTvAnimeFieldNames[CTvAnimeImporter::kFields] = {"text start hour", "text start minute",
                                                                   "text start second", "text start frame"};

} // namespace

CTvAnimeImporter::CTvAnimeImporter(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, WS_POPUP)
{
    gTvAnimeImporter = this;
}

CTvAnimeImporter::~CTvAnimeImporter()
{
    textEdits_.DeleteFields();
    // If another dialog was constructed since, the pointer is already that one's and must stay.
    if (gTvAnimeImporter == this)
        gTvAnimeImporter = nullptr;
}

CTvAnimeImporter* CTvAnimeImporter::Current()
{
    return gTvAnimeImporter;
}

int32_t CTvAnimeImporter::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (!textEdits_.IsValid())
        return kErrOutOfMemory;
    if (int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (int32_t err =
            FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey))
        return err;
    CHoElement* root = HoElement();
    for (int32_t i = 0; i < kFields; ++i) {
        auto* text = FindEditDialogElement<CTxElement>(root, kTvAnimeFieldNames[i]);
        if (!text)
            return kErrNotFound;
        elements_[i] = text;
        text->SetHeartbeat(&CTvAnimeImporter::FieldHoverProc);
        text->SetButton(&CTvAnimeImporter::FieldClickProc);
        text->SetKey(&CTvAnimeImporter::FieldKey);
        for (CElement* e = text; e; e = e->Parent())
            e->SetWanted(CElement::kWantsHeartbeat | CElement::kWantsButton, true);
        // On a repeated setup a field that already exists is kept with its contents; only its
        // element is bound again.
        if (fields_[i])
            continue;
        const CTextEditCreation creation(text->Location(), DestWindow(), 5, 2, false);
        if (CTextEditTable::AddEdit(fields_[i], textEdits_, creation, true) != kNoErr || !fields_[i])
            return kErrOutOfMemory;
        fields_[i]->SetFlags(CTextEdit::kNumeric | CTextEdit::kWholeNumbers | CTextEdit::kStepKeys);
        // FieldKeyProc gets this element back as its user data and finds the field's index from
        // it.
        fields_[i]->SetUserData(text);
        fields_[i]->SetCallback(&CTvAnimeImporter::FieldKeyProc);
        fields_[i]->SetInt(values_[i]);
    }
    cursorField_ = fields_[kHour];
    return kNoErr;
}

// kFields doubles as the answer "none of ours", also for a null element, so callers test for it
// before using the result as an index.
CTvAnimeImporter::EField CTvAnimeImporter::FieldOf(const CElement* element) const
{
    for (int32_t i = 0; i < kFields; ++i)
        if (element && elements_[i] == element)
            return EField(i);
    return kFields;
}

// The I-beam shows over a focused field only. cursorField_ remembers the field that last set it,
// so just that field's element puts the arrow back and the other three leave the cursor alone.
int32_t CTvAnimeImporter::FieldHoverProc(CElement* element, const C2iVector& point)
{
    CTvAnimeImporter* dialog = gTvAnimeImporter;
    const EField at = dialog ? dialog->FieldOf(element) : kFields;
    if (at == kFields)
        return kNoErr;
    CTextEdit* field = dialog->fields_[at];
    if (field && field->IsFocused() && element->LocalLocation().InOpenR(point)) {
        CCursor::SetCursor(CCursor::kIBeam);
        dialog->cursorField_ = field;
        return kStatusHandled;
    }
    if (dialog->cursorField_ == field)
        CCursor::SetCursor(CCursor::kArrow);
    return kNoErr;
}

int32_t CTvAnimeImporter::FieldClickProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CTvAnimeImporter* dialog = gTvAnimeImporter;
    const EField at = dialog ? dialog->FieldOf(element) : kFields;
    if (at == kFields)
        return kNoErr;
    CTextEdit* field = dialog->fields_[at];
    // The other fields give up the focus before this one takes it. A click in the field that
    // already has it changes no focus.
    if (field && !field->IsFocused()) {
        for (CTextEdit* other : dialog->fields_)
            if (other && other != field)
                other->SetFocus(false);
        field->SetFocus(true);
    }
    hit = element;
    return kNoErr;
}

int32_t CTvAnimeImporter::FieldKeyProc(void* userData, LPARAM*, CPlatformData& event)
{
    CTvAnimeImporter* dialog = gTvAnimeImporter;
    auto* element = static_cast<CElement*>(userData);
    const EField at = dialog ? dialog->FieldOf(element) : kFields;
    if (at == kFields)
        return kNoErr;
    // The number is stored truncated but not yet clamped; TakeField applies the range later.
    dialog->values_[at] = int32_t(dialog->fields_[at]->GetNumber());
    CElement* target = nullptr;
    return FieldKey(element, target, event);
}

CTextEdit* CTvAnimeImporter::FieldOfElement_(const CElement* element, void* context)
{
    auto* dialog = static_cast<CTvAnimeImporter*>(context);
    const EField at = dialog ? dialog->FieldOf(element) : kFields;
    return at == kFields ? nullptr : dialog->fields_[at];
}

int32_t CTvAnimeImporter::FieldKey(CElement* element, CElement*& target, CPlatformData& key)
{
    CTvAnimeImporter* dialog = gTvAnimeImporter;
    if (!dialog || !element)
        return kNoErr;
    STextFieldKeyProc how;
    how.focus.step = SFieldFocus::kRemember;
    how.focus.current = &dialog->currentElement_;
    how.focus.fieldOf = &CTvAnimeImporter::FieldOfElement_;
    how.focus.context = dialog;
    how.fixedStep = true;
    how.plainMessage = true;
    how.typed = &dialog->typed_;
    return TextFieldKeyProc(element, target, key, how);
}

void CTvAnimeImporter::TakeField(EField field)
{
    if (field < 0 || field >= kFields || !fields_[field])
        return;
    // The frame's bound follows the frame rate: at 30 the highest frame is 29, and with a rate of
    // 0 the max keeps the bound at 0, so that clamp never gets an upper bound below its lower one.
    // 75 typed as minutes becomes 59.
    const int32_t maxima[kFields] = {999, 59, 59, std::max(0, framesPerSecond_ - 1)};
    const int32_t number = int32_t(fields_[field]->GetNumber());
    const int32_t kept = std::clamp(number, 0, maxima[field]);
    if (kept != number) {
        fields_[field]->SetInt(kept);
        fields_[field]->SetSelection(0, CTextEdit::kSelectToEnd);
        platform::MessageBeep(0);
    }
    values_[field] = kept;
}

// At 30 frames per second, 1 h 2 min 3 s and frame 4 give (3 + 120 + 3600) x 30 + 4 = 111694.
int32_t CTvAnimeImporter::StartFrame() const
{
    return (values_[kSecond] + values_[kMinute] * 60 + values_[kHour] * 3600) * framesPerSecond_ + values_[kFrame];
}

void CTvAnimeImporter::Close_()
{
    open_ = false;
    EndModal();
}

int32_t CTvAnimeImporter::DispatchUIMessage(CUIMessage* message)
{
    const char* id = message ? message->IDName() : nullptr;
    if (!id)
        return CUIHostCanvas::DispatchUIMessage(message);
    // A message without a group counts as the dialog's own, so the opening message must carry a
    // group, and one other than the layout's name.
    const bool ours = !message->IDGroup() || message->GroupEqual(kLayout);
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !ours && std::strcmp(id, kLayout) == 0) {
        open_ = true;
        BeginModal(false);
        return kStatusHandled;
    }
    if (!Visible())
        return kNoErr;
    // The id "text edit" names no single field, so it takes all four; a field's own name takes
    // just that one.
    if (message->MsgType() == CUIMessage::kUIMsgNotify && ours) {
        for (int32_t i = 0; i < kFields; ++i)
            if (std::strcmp(id, "text edit") == 0 || std::strcmp(id, kTvAnimeFieldNames[i]) == 0)
                TakeField(EField(i));
        if (std::strcmp(id, "cancel") == 0) {
            Close_();
            return kStatusHandled;
        }
        if (std::strcmp(id, "ok") == 0) {
            // Each field is taken once more before closing, so a number typed but not yet taken is
            // clamped too.
            for (int32_t i = 0; i < kFields; ++i)
                TakeField(EField(i));
            Close_();
            for (int32_t i = 0; i < kFields; ++i)
                fields_[i]->SetInt(values_[i]);
            if (cursorField_)
                cursorField_->SetSelection(0, CTextEdit::kSelectToEnd);
            return kStatusHandled;
        }
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

bool CTvAnimeImporter::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    // The text fields are drawn after the canvas so that they lie on top of it.
    const bool done = CUIHostCanvas::Repaint(rect);
    textEdits_.RedrawInRect(rect);
    return done;
}

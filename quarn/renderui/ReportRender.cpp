#include "quarn/renderui/ReportRender.h"

#include <cmath>
#include <cstdio>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/EditDialogSupport.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/light/LightRoutines.h"
#include "quarn/scene/RenderStatistics.h"

namespace {

constexpr uint32_t kReportKeyEscape = 27;
constexpr double kReportWholeLimit = 1000000.0;
constexpr double kReportNoPixels = 1e-10;

void ReportTotal(CTxElement* element, CResourceEnv* env, double value)
{
    if (!element)
        return;
    if (value > kReportWholeLimit) {
        FormatReportNumber(element, env, value);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%ld", long(value));
    ShowNumberText(element, text);
}

void ReportPerPixel(CTxElement* element, CResourceEnv* env, double value, double pixels)
{
    if (!element)
        return;
    if (std::fabs(pixels) <= kReportNoPixels) {
        SetCentredText(element, "N/A");
        return;
    }
    FormatReportNumber(element, env, value);
}

} // namespace

int32_t FormatReportNumber(CTxElement* element, CResourceEnv* env, double value)
{
    return SetAbbreviatedNumber(element, env, value);
}

void SetCentredText(CTxElement* element, const char* text)
{
    if (!element)
        return;
    element->SetTxLocalString(text ? text : "", 0, true, true, true, false, CIntlSupport::kDefaultEncoding);
    element->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), true, true, false);
    CiRect covered;
    if (element->TxCoverage(covered, false, false, CElEffects::kClipNone) != kNoErr)
        covered = CiRect();
    const CiRect place = element->Location();
    const float x = float((double(place.Width()) + 0.5) * 0.5 - double(covered.Width()) * 0.5);
    const float y = float((double(place.Height()) + 0.5) * 0.5 - double(covered.Height()) * 0.5);
    element->SetTxLogicalOrigin(C2Vector(x, y), true, true, false);
    element->TxChanged(true, true, true);
}

void FormatElapsedTime(uint32_t seconds, char* text, size_t size)
{
    if (!text || size == 0)
        return;
    text[0] = '\0';
    AppendElapsedTime(seconds, text, size);
}

CReportRender::CReportRender(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CreateReportRender(CReportRender*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t CReportRender::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    if (int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    for (uint32_t i = 0; i < kTexts; ++i) {
        CElement* found = nullptr;
        if (int32_t err = FindGetElementProcs(kTextNames[i], found, nullptr, nullptr, nullptr))
            return err;
        texts_[i] = dynamic_cast<CTxElement*>(found);
    }
    return kNoErr;
}

int32_t CReportRender::HandleKeyDown(CPlatformData& data)
{
    if (!Visible() || !UICmF() || UICmF()->Modality() != raisedModality_)
        return 0;
    if (data.CharCode() == kReportKeyEscape || data.WParam() == kReportKeyEscape) {
        EndModal();
        Hide();
        return kStatusHandled;
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

int32_t CReportRender::DispatchUIMessage(CUIMessage* message)
{
    if (!message || (!Visible() && !(message->MsgType() == CUIMessage::kUIMsgNotify &&
                                     !message->GroupEqual(kLayout) && message->NameEqual(kLayout))))
        return 0;
    if (message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(kLayout) && message->NameEqual("ok")) {
        EndModal();
        Hide();
        return kStatusHandled;
    }
    if (message->MsgType() == CUIMessage::kUIMsgNotify && !message->GroupEqual(kLayout) &&
        message->NameEqual(kLayout)) {
        OpenEditDialogModal(*this);
        raisedModality_ = Modality();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t FillRenderReport(const SRenderStatistics& s, CReportRender& dialog, const char* title)
{
    if (!dialog.IsSetup())
        if (int32_t err = dialog.Setup())
            return err;
    CResourceEnv* env = dialog.ResEnv();
    char text[256];
    std::snprintf(text, sizeof text, "%s", title ? title : "");
    SetCentredText(dialog.Text(0), text);
    SRenderStatistics split = s;
    FormatElapsedTime(split.days * 86400u + split.hours * 3600u + split.minutes * 60u + split.seconds, text,
                      sizeof text);
    SetCentredText(dialog.Text(1), text);

    const double pixels = double(s.samplesDone);
    const double primary = double(s.primaryRays), shadow = double(s.shadowRays);
    const double hits = double(s.hits), misses = double(s.misses);
    const auto per = [pixels](double v) { return std::fabs(pixels) <= kReportNoPixels ? 0.0 : v / pixels; };
    ReportTotal(dialog.Text(2), env, pixels);
    ReportTotal(dialog.Text(3), env, double(s.pixelsAntialiased));
    const double totals[6][2] = {{primary, per(primary)},
                                 {shadow, per(shadow)},
                                 {primary + shadow, per(primary) + per(shadow)},
                                 {hits, per(hits)},
                                 {misses, per(misses)},
                                 {hits + misses, per(hits) + per(misses)}};
    for (uint32_t i = 0; i < 6; ++i) {
        ReportTotal(dialog.Text(4 + 2 * i), env, totals[i][0]);
        ReportPerPixel(dialog.Text(5 + 2 * i), env, totals[i][1], pixels);
    }
    if (!dialog.Visible()) {
        CUIMessage open(CUIMessage::kUIMsgNotify, CReportRender::kLayout, "", "doc window", CUIMessage::kMsgLocal);
        dialog.DispatchUIMessage(&open);
    }
    return kNoErr;
}

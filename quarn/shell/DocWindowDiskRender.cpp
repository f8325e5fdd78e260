// The document window as the render to disk's window (CDiskRenderWindow): the document's render
// parameters and settings, the program's progress window and the cancel question.

#include <cstdio>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/render/CancelRender.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/skyui/ProgressWindow.h"

C3dRaytraceParm* CDocWindow::RaytraceParm()
{
    return document_.GetRaytraceParm();
}

int32_t CDocWindow::PrepareRender()
{
    const int32_t result = document_.PrepareRender();
    renderRunning_ = result == kNoErr ? 1 : 0;
    return result;
}

void CDocWindow::FinishRender()
{
    renderRunning_ = 0;
    document_.EndRender();
}

void CDocWindow::ImageSize(int32_t& width, int32_t& height)
{
    width = height = 0;
    CDocSettings* settings = document_.GetDocSettings();
    if (!settings)
        return;
    CHolder holder(settings);
    if (!holder.IsValid() || !settings->Record())
        return;
    width = settings->Record()->renderWidth;
    height = settings->Record()->renderHeight;
}

void CDocWindow::SetImageSize(int32_t width, int32_t height)
{
    CDocSettings* settings = document_.GetDocSettings();
    if (!settings)
        return;
    CHolder holder(settings, true);
    if (!holder.IsValid() || !settings->Record())
        return;
    settings->Record()->renderWidth = width;
    settings->Record()->renderHeight = height;
}

void CDocWindow::DocumentName(char* out, uint32_t size)
{
    if (out && size)
        std::snprintf(out, size, "%s", document_.GetTitle());
}

bool CDocWindow::ShowProgress(const char* text, double done, double total)
{
    // The report's text is set before the window is shown, so that its first drawing shows it.
    SetProgress(text, total > 0.0 ? float(done / total) : 0.0f);
    if (!ProgressWindowShown())
        ShowProgressWindow(false);
    CAppl* appl = CAppl::Appl();
    return appl && appl->UserCancelDown();
}

void CDocWindow::HideProgress()
{
    if (ProgressWindowShown())
        HideProgressWindow(false);
}

int32_t CDocWindow::ConfirmCancelRender(int32_t kind)
{
    return ::ConfirmCancelRender(UICmF(), ResEnv(), kind);
}

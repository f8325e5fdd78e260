// The document window as the host of sky changes: what the sky and fog palette's changes ask
// of the window, passed to the window's own notices.

#include "quarn/shell/DocWindow.h"

#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyImages.h"

C3dDocument* CDocWindow::CSkyHost_::Document()
{
    return &window_.Document();
}

void CDocWindow::CSkyHost_::InvalidateViews(uint32_t redraw, uint32_t flags)
{
    window_.sceneChanged_ = 1;
    window_.InvalidateViews(redraw != 0, flags != 0);
}

void CDocWindow::CSkyHost_::NotifyObjectInfoChanged(int32_t reason)
{
    // The sky palette tells only changes of the sky and its sun.
    window_.documentFlags_ |= kDocumentChanged;
    window_.NotifyObjectInfoChanged(reason, false);
}

void CDocWindow::CSkyHost_::NotifyKeyAdded()
{
    window_.NotifyKeyAdded();
}

void CDocWindow::CSkyHost_::DispatchUIMessage(int32_t kind, const char* element, const char* target)
{
    CUICmFunction* commands = window_.UICmF();
    if (!commands || !element)
        return;
    CUIMessage message(CUIMessage::EUIMsgType(kind), element, nullptr, target, CUIMessage::kMsgLocal);
    commands->SendUIMessage(&message);
}

void CDocWindow::CSkyHost_::SetRedrawFlags(uint32_t bits)
{
    window_.SetRedrawFlags(window_.RedrawFlags() | bits);
}

std::string CDocWindow::CSkyHost_::DataFolder()
{
    // The folder of the data files beside the program: where a file of it would resolve.
    CAppl* appl = CAppl::Appl();
    CFileSp probe;
    if (!appl || appl->ResolveDataRelative("starcat.dat", probe) != 0 || !probe.Path())
        return std::string();
    std::string path = probe.Path();
    const std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CDocWindow::CSkyHost_::EvaluateScene()
{
    CDocWindow::EvaluateScene(&window_, nullptr);
}

void CDocWindow::CSkyHost_::StopRender()
{
    // The document's render reads the sky: its progress is dropped, and the render request
    // that follows a change renders the picture again from the start.
    window_.DiscardDocumentRender();
}

bool CDocWindow::CSkyHost_::PreviewVisible()
{
    const bool shown = window_.previewWindow ? window_.previewWindow->Visible() : window_.IsPreviewScreenVisible();
    return window_.previewSkyView && shown;
}

void CDocWindow::CSkyHost_::RenderPreviewSky(C3dSky& sky)
{
    if (window_.previewSkyView)
        sky.RenderPreviewTexture(window_.previewSkyView, *window_.Document().GetRaytraceParm());
}

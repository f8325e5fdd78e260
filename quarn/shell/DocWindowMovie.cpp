// The document window's movie run: every frame of the make-movie dialog's range evaluated,
// rendered and handed to the dialog's movie plug-in.

#include "quarn/shell/DocWindow.h"

#include <exception>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/render/CancelRender.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/images/MoviePlugIns.h"
#include "quarn/shell/NetworkMovieHooks.h"
#include "quarn/view/PreviewScreen.h"

namespace {

constexpr int32_t kDocMovieProgressList = 1000;
// The evaluation flag of a wireframe movie's frames.
constexpr uint32_t kDocMovieWireEvaluation = 0x1;

// Puts a byte back when the run ends, on every path.
class CDocMovieKeep {
public:
    CDocMovieKeep(uint8_t& slot, uint8_t value) : slot_(slot), old_(slot) { slot_ = value; }
    ~CDocMovieKeep() { slot_ = old_; }
    CDocMovieKeep(const CDocMovieKeep&) = delete;
    CDocMovieKeep& operator=(const CDocMovieKeep&) = delete;

private:
    uint8_t& slot_;
    uint8_t old_;
};

uint32_t DocMovieSelector(EMovieSelector s) { return uint32_t(s); }

// A network movie starts the job the dialog prepared; the server writes the movie.
int32_t StartNetworkMovie()
{
    if (!NetworkMovieHooks().start)
        return kErrGeneric;
    try {
        NetworkMovieHooks().start();
    } catch (const std::exception&) {
        return kErrGeneric;
    }
    return kNoErr;
}

// The movie record's picture: the frame image's size and rows, 32-bit at 72 dpi.
void DescribeMovieFrames(PluginMovieRecord& record, CImage* frame)
{
    record.resolution = 72.0f;
    record.bitsPerPixel = 32;
    record.width = frame ? int32_t(frame->UnitsPerRow()) : 0;
    record.height = frame ? int32_t(frame->TotalRows()) : 0;
    record.rowBytes = frame ? int32_t(frame->BytesPerRow() ? frame->BytesPerRow() : frame->UnitsPerRow() * 4u) : 0;
    record.firstRow = 0;
    record.rowCount = record.height;
}

// Asks for the frame's render: a wireframe frame redraws the views, a ray-traced one renders.
void RequestMovieFrame(CDocWindow& window, C3dRaytraceParm* parm, bool wire)
{
    if (wire) {
        window.InvalidateViews(true, true);
        return;
    }
    // The noise starts each frame afresh: the render threads' own states too where
    // the frame renders on several.
    ResetNoiseStateForProcessors(GetProcessorCount());
    if (parm)
        parm->ResetProgress();
    window.SprayHost().renderRequest |= CRenderWindow::kRequestRender | CRenderWindow::kRequestBlit |
                                        CRenderWindow::kRequestForgetRect | CRenderWindow::kRequestForgetImage;
}

// Renders a ray-traced frame until it is done, a cancel is confirmed or the render fails; a
// cancel the user takes back resumes the frame where it stopped.
int32_t RenderMovieFrame(CDocWindow& window, C3dRaytraceParm* parm)
{
    CDocSprayWindow& host = window.SprayHost();
    int32_t rendered = RenderCommand(host);
    while (rendered != kRenderDone && rendered != kStatusHandled) {
        if (rendered != kStatusCancelled)
            return rendered; // a failed render is no stop request
        if (window.ConfirmCancelRender(CCancelRender::kMovie))
            return kStatusCancelled;
        if (!parm || parm->progress[C3dRaytraceParm::kSavedBlockSize] == -1)
            break;
        host.renderRequest |= CRenderWindow::kRequestRender | CRenderWindow::kRequestBlit;
        rendered = RenderCommand(host);
    }
    return kNoErr;
}

// Tells the time palette the run ended and, after a movie written whole, opens the movie.
void NotifyMovieEnded(CUICmFunction* commands, bool written)
{
    if (!commands)
        return;
    const CUIMessage palette(CUIMessage::kUIMsgNotify, "time palette", "", "docwindow", CUIMessage::kMsgGlobal);
    commands->SendUIMessage(&palette);
    if (written) {
        const CUIMessage open(CUIMessage::kUIMsgNotify, "open movie", "", CMakeMovie::kLayout, CUIMessage::kMsgGlobal);
        commands->SendUIMessage(&open);
    }
}

} // namespace

C3dRaytraceParm* CDocWindow::RefreshDocument() { return document_.GetRaytraceParm(); }

int32_t CDocWindow::RenderMovie(bool wire)
{
    if (useNetworkMovie)
        return StartNetworkMovie();
    CMakeMovie* dialog = CMakeMovie::sMakeMovie;
    if (!dialog)
        return kErrNotFound;
    PluginMovieRecord& record = dialog->record;
    const CDocMovieKeep running(movieRunning, 1);
    wireframeMovie = wire ? 1 : 0;

    // A wireframe movie is drawn in the working view, a ray-traced one fills the image view.
    const bool toWorking = wire && (displayFlags_ & kDocStateImage);
    const bool toImage = !wire && (displayFlags_ & (kDocStateWorking | kDocStateRenderInView));
    if (toWorking || toImage) {
        ToggleInterface(toWorking || (displayFlags_ & kDocStateWorking));
        ForceUpdate();
    }
    if (patchMarquee_)
        patchMarquee_->Hide(true);
    // The whole picture renders.
    sprayHost_.RenderRect() = CiRect(0, 0, sprayHost_.ImageHeight(), sprayHost_.ImageWidth());
    CAppl* appl = CAppl::Appl();
    if (appl)
        appl->FlushQueue();
    if (ResEnv()) {
        CIxText progressList(*ResEnv(), kDocMovieProgressList, 0);
        if (progressList.Result() != kNoErr) {
            wireframeMovie = 0;
            return progressList.Result();
        }
    }
    CMoviePlugIns* plugins = MoviePlugIns();
    if (!plugins) {
        wireframeMovie = 0;
        return kErrNotFound;
    }
    if (const int32_t err = plugins->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension)) {
        wireframeMovie = 0;
        return err;
    }
    CHolder objectsHeld(&document_.ObjectTable());
    if (plugins->FormatCount() <= 0 || !objectsHeld.IsHeld()) {
        plugins->UnloadAllPlugIns();
        wireframeMovie = 0;
        return kErrNotFound;
    }
    const int32_t format = int32_t(dialog->formatIndex);
    const intptr_t listener = reinterpret_cast<intptr_t>(this);
    CProgress::SubscribeToTLCF(listener, &CDocWindow::RenderProgressTick);
    // A wireframe movie's frames skip what only a render needs; taken from the preview window
    // when it shows, they are drawn there without its overlays.
    SetDisplayFlag(kDocMovieWireEvaluation, wire);
    const bool capture = wire && IsPreviewScreenVisible() && previewWindow;
    if (capture) {
        SetDisplayFlag(kDocMovieWireEvaluation, false);
        if (CPreviewScreenFrame::sCurrent)
            CPreviewScreenFrame::sCurrent->SetCaptureMode(true);
    }

    w3dCAnimManager& clock = document_.Clock();
    const double savedStart = clock.PlayRangeStart(), savedEnd = clock.PlayRangeEnd();
    const int32_t savedMode = clock.PlayMode();
    clock.SetPlayStartTime(dialog->StartTime());
    clock.SetPlayEndTime(dialog->EndTime());
    clock.SetCurrentTime(clock.PlayRangeStart());
    clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
    // No beep and no report after each frame.
    const uint8_t savedReport = sprayHost_.reportOption;
    sprayHost_.reportOption = 0;

    CImage* frame = wire ? viewImage_ : document_.RenderImage();
    DescribeMovieFrames(record, frame);

    int32_t result = kNoErr;
    CHolder frameHeld(frame, true);
    if (!frame || !frameHeld.IsHeld()) {
        result = kErrOutOfMemory;
    } else {
        record.pixels = reinterpret_cast<uint32_t*>(frame->Get());
        record.framesPerSecond = float(clock.FrameRate());
        record.frameIndex = 0;
        record.frameNumber = int32_t(clock.RangeFirst());
        record.animationFrames = int32_t(clock.DurationFrames());
        // A file the user agreed to replace goes only now that the movie is written.
        result = dialog->DeleteReplacedMovieFile();
        record.replaced = dialog->replacedDeleted;
    }
    if (result == kNoErr)
        result = plugins->CallFormatPlugIn(format, DocMovieSelector(EMovieSelector::kPlugBeginExport), &record, false);
    if (result == kNoErr) {
        RenderTimer().RememberSeconds();
        movieFrameSeconds = 0;
        if (CTimePalette::sTimePalette)
            CTimePalette::sTimePalette->ShowMovieProgress();
        ShowRenderProgress();
        // Keys play only in animation mode: the frames step the clock as playback does, with the
        // mode held on, so that a scene keyed and then left with auto key off still moves.
        CAnimationModeKeeper animating(&clock);
        for (;;) {
            CTimer frameTimer;
            frameTimer.RememberSeconds();
            if (CTimePalette::sTimePalette)
                CTimePalette::sTimePalette->SetTimeText(clock.FormatCurrentTime(), true);
            uint8_t changed = 0;
            if ((result = EvaluateScene(this, &changed)))
                break;
            // The render data of this frame's time: the parameters asked for again and the
            // scene marked changed, as a time change marks it.
            C3dRaytraceParm* parm = RefreshDocument();
            SetSceneChangedMark(true);
            RequestMovieFrame(*this, parm, wire);
            SyncViewToCamera();
            redrawFlags_ |= kRedrawSetupView;
            UpdateViews();
            if (capture)
                CUIHostCanvas::CanvasToCImage(previewWindow->DrawingDest(), frame, C2iVector(0, 0));
            if (!wire && (result = RenderMovieFrame(*this, parm)))
                break;
            record.frameIndex = int32_t(clock.CurrentFrame() - clock.RangeFirst());
            record.frameNumber = int32_t(clock.CurrentFrame());
            record.animationFrames = int32_t(clock.DurationFrames());
            if ((result = plugins->CallFormatPlugIn(format, DocMovieSelector(EMovieSelector::kPlugExportObject),
                                                    &record, false)))
                break;
            ShowRenderProgress();
            bool last = false;
            if (appl && appl->InterruptionInQueue() && ConfirmCancelRender(CCancelRender::kMovie)) {
                result = kStatusCancelled;
                last = true;
            }
            movieFrameSeconds += uint32_t(frameTimer.DeltaSeconds());
            if (last || !clock.StepFrame())
                break;
        }
    }

    // The end steps, on every path from here.
    clock.SetPlayMode(savedMode);
    wireframeMovie = 0;
    if (CTimePalette::sTimePalette) {
        CTimePalette::sTimePalette->SetProgressText("");
        CTimePalette::sTimePalette->EndMovieProgress();
    }
    clock.SetPlayStartTime(savedStart);
    clock.SetPlayEndTime(savedEnd);
    plugins->CallFormatPlugIn(format, DocMovieSelector(EMovieSelector::kPlugEndExport), &record, false);
    CProgress::RemoveFromTLCF(listener);
    if (capture && CPreviewScreenFrame::sCurrent)
        CPreviewScreenFrame::sCurrent->SetCaptureMode(false);
    SetDisplayFlag(kDocMovieWireEvaluation, false);
    sprayHost_.reportOption = savedReport;
    plugins->UnloadAllPlugIns();
    ToggleInterface(true);
    if (wire)
        InvalidateViews(true, true);
    if (CMakeMovie::sRefreshAfterMovie)
        CMakeMovie::sRefreshAfterMovie();
    NotifyMovieEnded(UICmF(), result == kNoErr);
    record.pixels = nullptr;
    return result;
}

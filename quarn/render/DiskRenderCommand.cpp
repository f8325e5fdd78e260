/*
 * Carries one render to disk through a fixed sequence: the work image, colour grid and shadow
 * cache are made ready, the document takes on the output size, the plug-ins load, the user picks a
 * file, and one of three render loops passes rows and progress through CDiskRenderTarget. A
 * failing step leaves its code in result, which holds back the steps that depend on it. Once
 * PrepareRender has been called, even when it fails, FinishRender runs before restore on the way
 * out.
 */
#include "quarn/render/DiskRenderCommand.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Beep.h"
#include "quarn/render/DiskRenderFile.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderLoop.h"

bool gRenderingToDisk = false;

namespace {

constexpr int32_t kExportTitleText = 5;

// Rows go to the plug-ins; the progress goes to the window, whose Escape asks the user to
// confirm the cancel.
class CDiskRenderTarget : public CImageExportTarget {
public:
    CDiskRenderTarget(CDiskRenderWindow& window, CImageExportPlugins& plugins) : window_(window), plugins_(plugins) {}
    int32_t ExportRow(SImageExportRecord& record) override { return plugins_.ExportRow(record); }
    int32_t ShowProgress(const char* text, double value, double total) override
    {
        if (!window_.ShowProgress(text, value, total))
            return kNoErr;
        window_.HideProgress();
        // A non-zero answer goes back to the render loop as its status; on 0 the progress window,
        // hidden for the question, is shown again with the same values.
        if (const int32_t answer = window_.ConfirmCancelRender(1))
            return answer;
        window_.ShowProgress(text, value, total);
        return kNoErr;
    }

private:
    CDiskRenderWindow& window_;
    CImageExportPlugins& plugins_;
};

// The document title up to its first ".".
void ProposedFileName(CDiskRenderWindow& window, char* out, uint32_t size)
{
    window.DocumentName(out, size);
    // A title "scene.v2.doc" proposes "scene"; one that starts with a dot proposes an empty name.
    if (char* dot = std::strchr(out, '.'))
        *dot = '\0';
}

}  // namespace

int32_t RenderToDisk(CDiskRenderWindow& window, CImageExportPlugins& plugins, int32_t width, int32_t height,
                     bool rotated, float resolution, CImage& work)
{
    C3dRaytraceParm* parm = window.RaytraceParm();
    if (!parm)
        return kErrOutOfMemory;
    // Declared before nav, which is given its address, so it outlives nav.
    const CiRect whole = work.TotalArea();
    std::unique_ptr<CPixelNavigator> nav;
    std::unique_ptr<CHolder> gridHold;
    try {
        nav = std::make_unique<CPixelNavigator>(&work, &whole, true, true);
        if (parm->ColorGrid())
            gridHold = std::make_unique<CHolder>(parm->ColorGrid(), true, true);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // The order matters: the shadow cache is reset only after the image and any colour grid are
    // known to be held. Up to here the document's size is untouched, so these returns need no
    // restore.
    if (!nav->IsValid() || (gridHold && !gridHold->IsHeld()) || !ResetRenderShadowCache(*parm))
        return kErrOutOfMemory;
    // The picture starts from its first pixel: no mark of an earlier use of the image counts.
    if (!work.SetIVsA(0))
        return kErrOutOfMemory;

    int32_t savedWidth = 0, savedHeight = 0;
    window.ImageSize(savedWidth, savedHeight);
    window.SetImageSize(width, height);
    parm->statistics.samplesDone = 0;
    // Every path after this point restores the size and the view and unloads the plug-ins.
    const auto restore = [&]() {
        // The size goes back first, so the view is synchronised with the document's own size and
        // not the output's.
        window.SetImageSize(savedWidth, savedHeight);
        window.SyncViewToCamera();
        plugins.UnloadAll();
    };
    int32_t result = plugins.Load();
    if (result != kNoErr) {
        restore();
        return result;
    }

    SImageExportRecord record;
    record.resolution = resolution;
    // Rotation swaps the sides: an 800 x 600 picture goes out as 800 rows of 600 pixels.
    record.rowLength = rotated ? height : width;
    record.rowCount = rotated ? width : height;
    record.rotated = rotated ? 1 : 0;
    result = window.PrepareRender();
    if (result != kNoErr) {
        window.FinishRender();
        restore();
        return result;
    }
    const char* title = plugins.Text(kExportTitleText);
    char proposed[256];
    ProposedFileName(window, proposed, sizeof proposed);
    CFileSp chosen;
    const int32_t dialog = plugins.ChooseFile(title ? title : "Rendering image as ", proposed, record, chosen);
    window.DispatchPaintMessages();

    uint32_t elapsedSeconds = 0;
    char name[CFileSp::kMaxNameOut + 1] = {};
    if (dialog == kNoErr) {
        chosen.FileName(name);
        CDiskRenderFile file(chosen);
        result = file.Begin();
        // BeginExport runs only if a temporary name was found; either failure skips the render and
        // still reaches Finish.
        if (result == kNoErr)
            result = plugins.BeginExport(record, file.WriteSpec());
        if (result == kNoErr) {
            parm->statistics = SRenderStatistics();
            CTimer seconds;
            seconds.RememberSeconds();
            CDiskRenderTarget target(window, plugins);
            // Raised around the render loops alone, so the dialog and the export's opening and
            // closing fall outside it.
            gRenderingToDisk = true;
            if (GetProcessorCount() > 1)
                result = RenderToDiskThreaded(*nav, *parm, record, rotated, target);
            else if (rotated)
                result = RenderToDiskRowsRotated(*parm, *nav, record, target);
            else
                result = RenderToDiskRows(*parm, *nav, record, target);
            gRenderingToDisk = false;
            elapsedSeconds = seconds.DeltaSeconds();
            // Runs after a failed or cancelled pass too, pairing with the successful BeginExport,
            // and comes before Finish moves or deletes the file.
            plugins.EndExport(record);
        }
        // Only a completed render replaces the chosen file.
        result = file.Finish(result);
    } else if (dialog == kStatusCancelled || dialog == 27) {
        // Cancelling the dialog counts as success for the caller, but returns here so that no
        // render is reported.
        window.FinishRender();
        restore();
        return kNoErr;
    } else {
        result = dialog;
    }
    window.FinishRender();
    restore();

    if (result == kNoErr && window.reportOption == 1) {
        platform::MessageBeep(0);
        parm->statistics.SetElapsed(elapsedSeconds);
        window.lastRenderFlag = 1;
        // Copied through "%s" so a percent sign in the file name stays literal; a longer name is
        // cut to fit.
        std::snprintf(window.lastRenderName, sizeof window.lastRenderName, "%s", name);
    }
    return result;
}

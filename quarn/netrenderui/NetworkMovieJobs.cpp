/*
 * Connects the movie code to the network render server without either calling the other directly:
 * five hooks, each holding the server, forward to the functions below. The usual path is to
 * prepare a job, take the dialog's final settings into it and start it; releasing and dropping are
 * the ways out. NetworkMovieSettings builds the job description both at preparation and again when
 * the settings are taken, so later changes in the dialog replace the earlier values.
 */
#include "quarn/netrenderui/NetworkMovieJobs.h"

#include <cstring>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/NetworkMovieHooks.h"
#include "quarn/shell/SceneDocumentWriter.h"

namespace {

// The job's description from the dialog and the document: the range's frames, the render
// image's geometry, the movie record and plug-in.
SNarRenderSettings NetworkMovieSettings(CMakeMovie* dialog, CDocWindow& window)
{
    SNarRenderSettings settings;
    w3dCAnimManager& clock = window.Document().Clock();
    // Without a dialog the range and the movie fields keep the defaults of the settings type; the
    // geometry and the animation's end still come from the document.
    if (dialog) {
        settings.startFrame = MovieRangeStartFrame(*dialog);
        settings.endFrame = MovieRangeEndFrame(*dialog);
        settings.moviePlugIn = int32_t(dialog->formatIndex);
        settings.movie = dialog->record;
        settings.movieName = dialog->movieName;
    }
    settings.animationEndFrame = int32_t(clock.DurationFrames());
    if (CImage* image = window.Document().RenderImage()) {
        settings.width = int32_t(image->UnitsPerRow());
        settings.height = int32_t(image->TotalRows());
        // An image that reports no row size is taken as tightly packed with 4 bytes per pixel:
        // 1920 units give 7680 bytes.
        settings.bytesPerRow = int32_t(image->BytesPerRow() ? image->BytesPerRow() : image->UnitsPerRow() * 4u);
    }
    settings.bytesPerPixel = 4;
    settings.useTiles = CNarServer::sUseTilesDefault;
    settings.report = window.SprayHost().reportOption != 0;
    return settings;
}

} // namespace

int32_t MovieRangeStartFrame(const CMakeMovie& dialog)
{
    const int32_t* t = dialog.start;
    return MovieRangeFrame(t[CMakeMovie::kHours], t[CMakeMovie::kMinutes], t[CMakeMovie::kSeconds],
                           t[CMakeMovie::kFrames], dialog.framesPerSecond);
}

int32_t MovieRangeEndFrame(const CMakeMovie& dialog)
{
    const int32_t* t = dialog.end;
    return MovieRangeFrame(t[CMakeMovie::kHours], t[CMakeMovie::kMinutes], t[CMakeMovie::kSeconds],
                           t[CMakeMovie::kFrames], dialog.framesPerSecond);
}

void InstallNetworkMovieHooks(CNarServer* server)
{
    // The hooks keep the server's plain address, so they must be taken away with null before the
    // server is destroyed.
    SNetworkMovieHooks& hooks = NetworkMovieHooks();
    if (!server) {
        // Assigning an empty set clears all the hooks at once.
        hooks = SNetworkMovieHooks();
        return;
    }
    hooks.prepare = [server](CDocWindow& window) { PrepareNetworkMovieJob(*server, window); };
    hooks.takeSettings = [server](CMakeMovie& dialog, CDocWindow& window) {
        TakeMovieSettingsIntoJob(*server, dialog, window);
    };
    hooks.start = [server] { StartNetworkMovieJob(*server); };
    hooks.releasePending = [server] { ReleasePendingMovieJob(*server); };
    hooks.dropPrepared = [server] { DropPreparedMovieJob(*server); };
}

void PrepareNetworkMovieJob(CNarServer& server, CDocWindow& window)
{
    // The nodes are found by the server's listener, which runs from the first network movie on.
    server.Start();
    char name[260] = {};
    window.DocumentName(name, sizeof name);
    // The scene goes to the nodes as a copy: the document keeps its own file and name.
    CQuarn3dDocument& document = window.Document();
    // The function holds the document by reference and may run only while the document exists. It
    // reports success only for kNoErr, so any other result of writing counts as a failed scene.
    server.CreateNextJob(NetworkMovieSettings(CMakeMovie::sMakeMovie, window), name,
                         [&document](const std::string& path) {
                             return WriteSceneDocument(document, CFileSp(path.c_str())) == kNoErr;
                         });
}

void TakeMovieSettingsIntoJob(CNarServer& server, CMakeMovie& dialog, CDocWindow& window)
{
    // The job has to be prepared first; the exception tells the caller that there is nothing to
    // take the settings.
    CNarDispatcher* job = server.NextJob();
    if (!job)
        throw netfragprocjob_runtime_error("no prepared movie job");
    job->CaptureRenderSettings(NetworkMovieSettings(&dialog, window));
}

void StartNetworkMovieJob(CNarServer& server)
{
    server.RunNextJob();
}

void ReleasePendingMovieJob(CNarServer& server)
{
    // Only the server's current job is reset here; the prepared job is withdrawn by
    // DropPreparedMovieJob.
    server.SetCurrentJob(nullptr);
}

void DropPreparedMovieJob(CNarServer& server)
{
    server.DropNextJob();
}

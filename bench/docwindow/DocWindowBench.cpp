// doc_window_bench [--steps n]: what a user waits on in the document window's working view, in
// the started program (headless, from the built data folder) with 1,000 and 10,000 spheres:
// - a camera drag step: the "trackball control" step the virtual trackball sends for a pointer
//   move, and the view update that follows it (interactive detail);
// - a nudge: the Right arrow on one selected sphere (one step, its undo action and redraw);
// - a rubber band: the selection of every object whose box centre lies inside a rectangle over
//   the whole view, then over none of it;
// - the render image shown reduced: a 2160 x 1620 render resampled into the view as the view is
//   redrawn at full detail over it, first with the new document's three objects alone.
// Each figure is the mean of n steps (default 40), the least of three rounds, set beside the
// 16.7 ms of a 60-frames-a-second viewport.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UIMessage.h"
#include "bench/BenchProgram.h"
#include "platform/WinShim.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

int32_t gDocWindowSteps = 40;

double DocWindowBestMs(const std::function<bool(int32_t)>& step)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < gDocWindowSteps; ++i)
            if (!step(round * gDocWindowSteps + i))
                return -1.0;
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / gDocWindowSteps);
    }
    return best;
}

void DocWindowReport(const char* what, uint32_t objects, double ms)
{
    std::printf("%6u objects  %-34s %9.3f ms  (%5.1f%% of a 16.7 ms frame)\n", objects, what, ms,
                ms / 16.7 * 100.0);
}

class CDocWindowBenchApp : public CBenchProgramApp {
public:
    // The view redrawn at full detail over a 2160 x 1620 render resampled into it.
    static double ReducedRenderRedraw(CDocWindow& doc)
    {
        const C2iVector view(int32_t(doc.ViewImage()->UnitsPerRow()), int32_t(doc.ViewImage()->TotalRows()));
        if (doc.SetDocumentSize(view, C2iVector(2160, 1620)) != 0)
            return -1.0;
        const uint32_t keptState = doc.DisplayFlags();
        doc.SetDisplayFlags(CDocWindow::kDocStateWorking | CDocWindow::kDocStateRenderInView);
        const double ms = DocWindowBestMs([&](int32_t) {
            doc.InvalidateViews(false, true);
            return doc.UpdateViews() == 0;
        });
        doc.SetDisplayFlags(keptState);
        return ms;
    }

    bool Measure() override
    {
        CDocWindow* doc = PaletteManager().DocWindow();
        if (!doc || !doc->ViewImage())
            return false;
        C3dDocument& document = doc->Document();
        std::printf("working view %u x %u\n", doc->ViewImage()->UnitsPerRow(), doc->ViewImage()->TotalRows());
        DocWindowReport("settled redraw over the reduced render", document.ObjectTable().Used(),
                        ReducedRenderRedraw(*doc));
        int32_t made = 0;
        C3dObject* first = nullptr;
        for (int32_t count : {1000, 10000}) {
            for (; made < count; ++made) {
                C3dObject* sphere = nullptr;
                if (CreateSphere(sphere, document.Database()) != 0 || !sphere)
                    return false;
                const int32_t side = 100;
                const C3dVector at((made % side - side / 2) * 2.5, 0.5, (made / side) * 2.5);
                if (sphere->PlaceAtWorldPosition(at, false, false) != 0)
                    return false;
                if (!first)
                    first = sphere;
            }
            if (document.RebuildSpools(false) != 0)
                return false;
            ClearSelection(document.Selection());
            doc->InvalidateViews(true, true);
            if (doc->UpdateViews() != 0)
                return false;
            const uint32_t objects = document.ObjectTable().Used();

            // A camera drag: begin, steps of one pixel to the right, end.
            CUIMessage begin(CUIMessage::kUIMsgTrackBegin, "trackball control", nullptr, "doc window",
                             CUIMessage::kMsgLocal);
            (void)doc->DispatchUIMessage(&begin);
            doc->SetInteractive(true);
            const double drag = DocWindowBestMs([&](int32_t i) {
                CUIMessage step(CUIMessage::kUIMsgTrack, "trackball control", nullptr, "doc window",
                                CUIMessage::kMsgLocal);
                step.SetXY0(C2iVector(400 + i % 2, 300));
                step.SetXY1(C2iVector(i % 2 ? -1 : 1, 0));
                (void)doc->DispatchUIMessage(&step);
                return doc->UpdateViews() == 0;
            });
            CUIMessage end(CUIMessage::kUIMsgTrackEnd, "trackball control", nullptr, "doc window",
                           CUIMessage::kMsgLocal);
            (void)doc->DispatchUIMessage(&end);
            DocWindowReport("camera drag step + redraw", objects, drag);

            // A nudge of one selected sphere.
            ClearSelection(document.Selection());
            (void)SelectObject(document.Selection(), first, false);
            const double nudge = DocWindowBestMs([&](int32_t i) {
                bool handled = false;
                const int32_t r = doc->HandleSelectionEditKey(i % 2 ? VK_LEFT : VK_RIGHT, false, false, false, handled);
                return handled && (r == 0 || r == 26) && doc->UpdateViews() == 0;
            });
            DocWindowReport("nudge step + redraw", objects, nudge);
            ClearSelection(document.Selection());

            // The rubber band: everything, then nothing.
            const CiRect all(-1, -1, int32_t(doc->ViewImage()->TotalRows()) + 1,
                             int32_t(doc->ViewImage()->UnitsPerRow()) + 1);
            const CiRect none(0, 0, 1, 1);
            const double band = DocWindowBestMs([&](int32_t i) { return doc->SelectInRect(i % 2 ? none : all, false) == 0; });
            DocWindowReport("rubber band selection", objects, band);
            ClearSelection(document.Selection());

            DocWindowReport("settled redraw over the reduced render", objects, ReducedRenderRedraw(*doc));
            doc->SetInteractive(false);
        }
        return true;
    }

};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--steps") == 0)
            gDocWindowSteps = std::max(1, std::atoi(argv[++i]));
    return RunBenchProgram<CDocWindowBenchApp>("doc_window_bench");
}

// Landing the selection: n unit spheres in columns of ten, each floating over the one below it,
// all selected and landed at once through the document window's land command (every pass casts
// one vertical ray per sphere still to land, and lands the one nearest the ground). The time of
// the whole command, best of the runs.
//
//   landing_bench [objects [runs]]      default 100 and 1000, 3 runs

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/LandSelection.h"
#include "quarn/shell/SceneDocumentReader.h"

namespace {

using Clock = std::chrono::steady_clock;

C3dObject* NewLandingSphere()
{
    return NewValidEntity<C3dSphere>();
}

// Places the sphere's centre at the point, one unit across.
void LandingPlace(C3dObject* o, const C3dVector& centre)
{
    o->FitObjectToBox(C3dVector(1.0, 1.0, 1.0));
    o->MarkDirty();
    const SBoundingBox& b = o->WorldBounds();
    const C3dVector c((b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2);
    C3dVector at;
    o->GetWorldPosition(at);
    (void)o->PlaceAtWorldPosition(C3dVector(at.x + centre.x - c.x, at.y + centre.y - c.y, at.z + centre.z - c.z),
                                  false, false);
    o->MarkDirty();
}

// One scene of n spheres landed; the seconds, or a negative value on failure.
double LandingRun(CDocWindow& window, int n)
{
    std::vector<C3dObject*> made;
    for (int i = 0; i < n; ++i) {
        C3dObject* o = nullptr;
        if (window.CommandHost().CreateObject(o, &NewLandingSphere, 1) != kNoErr || !o)
            return -1.0;
        const int column = i / 10, level = i % 10;
        LandingPlace(o, C3dVector(3.0 * (column % 32), 5.0 + 3.0 * level, 3.0 * (column / 32)));
        made.push_back(o);
    }
    CQuarn3dDocument& document = window.Document();
    (void)document.RebuildSpools(false);
    ClearSelection(document.Selection());
    for (C3dObject* o : made)
        (void)SelectObject(document.Selection(), o, false);
    const auto start = Clock::now();
    const int32_t err = LandSelection(&window, true);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Every sphere rests on the one below it: the top of a column of ten at 10.
    double highest = 0.0;
    for (C3dObject* o : made)
        highest = std::max(highest, o->WorldBounds().max.y);
    if (err != kNoErr || std::fabs(highest - 10.0) > 1e-6) {
        std::printf("landing failed: %d, highest top %.6f\n", err, highest);
        return -1.0;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes = {100, 1000};
    if (argc > 1)
        sizes = {std::atoi(argv[1])};
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1ull << 34);
    std::string folder = (std::filesystem::temp_directory_path() / "quarnlandbenchXXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    folder += "/";
    int status = 0;
    {
        CHeadlessAppl appl;
        CFileSp scratch((folder + "scratch.tmp").c_str());
        if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
            std::printf("no environments\n");
            return 1;
        }
        InstallDocumentLightMakers();
        InstallSceneFileServices();
        for (const int n : sizes) {
            double best = 1e300;
            for (int r = 0; r < runs; ++r) {
                CResourceEnv windowEnv(CFileSp((folder + "window.res").c_str()), CFile::kPermReadWrite,
                                       CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                                       CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                       CResourceEnv::kTablePriority, false);
                CUICmFunction function;
                auto window = std::make_unique<CDocWindow>(&function, &windowEnv);
                if (const int32_t err = window->SetupDialog(nullptr)) {
                    std::printf("window set-up: %d\n", err);
                    return 1;
                }
                // A document without its sky pictures still holds and lands objects.
                (void)window->Document().PrepareDocument(false, false);
                CDocWindow::sDocWindow = window.get();
                const double s = LandingRun(*window, n);
                CDocWindow::sDocWindow = nullptr;
                if (s < 0.0) {
                    status = 1;
                    break;
                }
                best = std::min(best, s);
            }
            if (status == 0)
                std::printf("land %d spheres in columns of 10: best %.4f s of %d runs (%.1f us per sphere)\n", n,
                            best, runs, best * 1e6 / n);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

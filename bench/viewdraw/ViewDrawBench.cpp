// view_draw_bench [--frames n]: the working view's wire-frame drawing of a scene of spheres at
// 1280 x 720, as the document window draws it while a camera drag runs (interactive) and when
// it settles (full detail), for 1,000 and 10,000 spheres. Two layouts of each: every sphere in
// the picture, and the same number spread so that half of them lie beside it (a camera turned
// or moved close). Each figure is the mean of n frames (default 20), the least of three rounds;
// the goal is the 16.7 ms frame of a 60-frames-a-second viewport.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/PreviewSupport.h"

namespace {

constexpr int32_t kViewDrawWidth = 1280, kViewDrawHeight = 720;

struct SViewDrawScene {
    C3dObjectSpoolTable list;
    std::vector<C3dObject*> objects;
    ~SViewDrawScene()
    {
        {
            CHolder hold(&list, true, true);
            (void)list.Remove(0, list.Used());
        }
        for (C3dObject* o : objects)
            DisposeObject(o);
    }
};

// count spheres on a square grid in front of the eye; with spread, every other row is moved
// sideways out of the picture.
bool ViewDrawFill(SViewDrawScene& scene, int32_t count, bool spread)
{
    const int32_t side = int32_t(std::ceil(std::sqrt(double(count))));
    for (int32_t i = 0; i < count; ++i) {
        C3dObject* sphere = nullptr;
        if (CreateSphere(sphere, nullptr) != 0 || !sphere)
            return false;
        scene.objects.push_back(sphere);
        const int32_t row = i / side, column = i % side;
        double x = (double(column) - side / 2.0) * 2.5;
        if (spread && (row & 1))
            x += 4.0 * side * 2.5;
        const C3dVector at(x, 0.5, double(row) * 2.5 + 5.0);
        if (sphere->PlaceAtWorldPosition(at, false, false) != 0 || AddObjectUnique(scene.list, sphere, false) != 0)
            return false;
    }
    return true;
}

double ViewDrawFrames(C3dDraw& draw, int32_t frames, bool interactive)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < frames; ++f)
            draw.DrawScene(interactive);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / frames);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t frames = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(1, std::atoi(argv[++i]));
    CMemPool::Initialize(0, 0, 1u << 30);
    CHeadlessAppl appl;
    const std::string scratchPath = "/tmp/view_draw_bench." + std::to_string(getpid()) + ".tmp";
    CFileSp scratchFile(scratchPath.c_str());
    auto scratch = std::make_unique<CSpoolEnv>(&scratchFile, nullptr);
    if (!scratch->IsValid() || InitStaticGeometry() != 0 || BuildClassWireframes(8, 16, 32) != 0) {
        std::fprintf(stderr, "view_draw_bench: set-up failed\n");
        return 1;
    }
    int result = 0;
    {
        CImCreation creation(scratch.get(), kViewDrawWidth, kViewDrawHeight);
        CImParms parms;
        CImage image(creation, parms);
        if (!image.DoesSubscribe())
            (void)image.Subscribe(parms);
        const CiRect all = image.TotalArea();
        CImNavigator nav(&image, &all, true, true);
        C3dCamera* camera = nullptr;
        if (!image.IsValid() || !nav.IsValid() || CreateCamera(camera, nullptr) != 0 || !camera) {
            std::fprintf(stderr, "view_draw_bench: no image or camera\n");
            return 1;
        }
        (void)camera->PlaceAtWorldPosition(C3dVector(0.0, 12.0, -20.0), false, false);
        std::printf("%-8s %-14s %12s %12s\n", "spheres", "layout", "drag ms", "settled ms");
        for (int32_t count : {1000, 10000}) {
            for (bool spread : {false, true}) {
                SViewDrawScene scene;
                if (!ViewDrawFill(scene, count, spread)) {
                    std::fprintf(stderr, "view_draw_bench: the scene cannot be made\n");
                    result = 1;
                    break;
                }
                C3dDraw draw;
                draw.SetTargetImage(&nav);
                draw.camera = camera;
                draw.objectList = &scene.list;
                draw.interactiveBudget = 1000000; // measure the drawing, not the fall-back to boxes
                if (draw.SetupView() != 0) {
                    result = 1;
                    break;
                }
                const double drag = ViewDrawFrames(draw, frames, true);
                const double settled = ViewDrawFrames(draw, frames, false);
                std::printf("%-8d %-14s %12.2f %12.2f\n", count, spread ? "half beside" : "all in view", drag,
                            settled);
            }
        }
        std::printf("goal: 16.7 ms a frame (60 frames a second)\n");
        DisposeObject(camera);
    }
    FreeStaticGeometry();
    scratch.reset();
    std::remove(scratchPath.c_str());
    return result;
}

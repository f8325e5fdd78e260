// view_draw_bench [--frames n]: the working view's wire-frame drawing of a scene of spheres at
// 1280 x 720, as the document window draws it while a camera drag runs (interactive) and when
// it settles (full detail), for 1,000 and 10,000 spheres. Two layouts of each: every sphere in
// the picture, and the same number spread so that half of them lie beside it (a camera turned
// or moved close). Each figure is the mean of n frames (default 20), the least of three rounds;
// the goal is the 16.7 ms frame of a 60-frames-a-second viewport.
//
// The floor beside each figure draws the same segments (the same tables, both passes: the
// ground shadows flattened onto y = 0, then the objects) with a plain software line drawer:
// one combined matrix an object, each point projected once, the segments below the ground
// left out and those that cross it cut there (as the view does with the camera above it), each
// segment stepped in 16.16 fixed point with a per-pixel bounds test, one colour, no depth cue.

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
#include "quarn/math/34Matrix.h"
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

struct SViewDrawFloorPoint {
    double x, y, z;   // view position
    double groundY;   // world height before flattening
    double px, py;    // pixel position, when z is beyond the near depth
};

constexpr double kViewDrawFloorGround = -0.01;

// The plain line drawer's frame: answers the segments it stepped.
uint64_t ViewDrawFloorFrame(SViewDrawScene& scene, const C3dDraw& draw, bool interactive, uint32_t* pixels,
                            std::vector<SViewDrawFloorPoint>& points)
{
    const CGeometryTables* tables = gSphereTables[interactive ? 1 : 2];
    const uint32_t nv = tables->vertices.Used(), ne = tables->edges.Used();
    const SVertex* vertices = tables->vertices.First();
    const SEdge* edges = tables->edges.First();
    points.resize(nv);
    const C34Matrix& view = draw.viewMatrix;
    const double sx = double(float(draw.width) * draw.scaleX), sy = double(float(draw.height) * draw.scaleY);
    const double cx = double(draw.centreX) + draw.offsetX, cy = double(draw.centreY) + draw.offsetY;
    const double focal = draw.focal;
    const int32_t w = draw.width, h = draw.height;
    uint64_t segments = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t colour = pass ? 0xFF80C0FFu : 0xFF404040u;
        for (C3dObject* object : scene.objects) {
            C34Matrix world = object->GetWorldMatrix();
            if (pass == 0)
                world.m[0][1] = world.m[1][1] = world.m[2][1] = world.m[3][1] = 0.0;
            double m[4][3];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] = world.m[r][0] * view.m[0][c] + world.m[r][1] * view.m[1][c] +
                              world.m[r][2] * view.m[2][c] + (r == 3 ? view.m[3][c] : 0.0);
            const C34Matrix& unflattened = object->GetWorldMatrix();
            for (uint32_t i = 0; i < nv; ++i) {
                const C3dVector& p = vertices[i].point;
                SViewDrawFloorPoint& q = points[i];
                q.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
                q.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
                q.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
                q.groundY = p.x * unflattened.m[0][1] + p.y * unflattened.m[1][1] + p.z * unflattened.m[2][1] +
                            unflattened.m[3][1];
                const double f = q.z > 1e-2 ? focal / q.z : 0.0;
                q.px = q.x * f * sx + cx;
                q.py = cy - q.y * f * sy;
            }
            for (uint32_t k = 0; k < ne; ++k) {
                SViewDrawFloorPoint a = points[edges[k].first], b = points[edges[k].second];
                const bool keepA = a.groundY >= kViewDrawFloorGround, keepB = b.groundY >= kViewDrawFloorGround;
                if (!keepA && !keepB)
                    continue;
                if (!keepA || !keepB) {
                    SViewDrawFloorPoint& out = keepA ? b : a;
                    const SViewDrawFloorPoint& in = keepA ? a : b;
                    const double t = (kViewDrawFloorGround - out.groundY) / (in.groundY - out.groundY);
                    out.x += (in.x - out.x) * t;
                    out.y += (in.y - out.y) * t;
                    out.z += (in.z - out.z) * t;
                    const double f = out.z > 1e-2 ? focal / out.z : 0.0;
                    out.px = out.x * f * sx + cx;
                    out.py = cy - out.y * f * sy;
                }
                if (!(a.z > 1e-2) || !(b.z > 1e-2))
                    continue;
                const double ax = a.px, ay = a.py, bx = b.px, by = b.py;
                if (std::fabs(ax) > 1e5 || std::fabs(ay) > 1e5 || std::fabs(bx) > 1e5 || std::fabs(by) > 1e5)
                    continue;
                ++segments;
                const double dx = bx - ax, dy = by - ay;
                const bool xMajor = std::fabs(dx) >= std::fabs(dy);
                const double len = xMajor ? dx : dy;
                if (len == 0.0)
                    continue;
                const bool forward = len > 0.0;
                const double s0major = xMajor ? (forward ? ax : bx) : (forward ? ay : by);
                const double s0minor = xMajor ? (forward ? ay : by) : (forward ? ax : bx);
                const double slope = xMajor ? dy / dx : dx / dy;
                const int32_t first = int32_t(std::floor(s0major));
                const int32_t n = int32_t(std::fabs(len));
                int32_t minor = int32_t((s0minor + slope * (first - s0major)) * 65536.0);
                const int32_t step = int32_t(slope * 65536.0);
                for (int32_t i = first; i <= first + n; ++i, minor += step) {
                    const int32_t j = minor >> 16;
                    const int32_t px = xMajor ? i : j, py = xMajor ? j : i;
                    if (uint32_t(px) < uint32_t(w) && uint32_t(py) < uint32_t(h))
                        pixels[size_t(py) * size_t(w) + size_t(px)] = colour;
                }
            }
        }
    }
    return segments;
}

double ViewDrawFloorFrames(SViewDrawScene& scene, const C3dDraw& draw, int32_t frames, bool interactive,
                           uint64_t& segments)
{
    std::vector<uint32_t> pixels(size_t(draw.width) * size_t(draw.height));
    std::vector<SViewDrawFloorPoint> points;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < frames; ++f) {
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
            segments = ViewDrawFloorFrame(scene, draw, interactive, pixels.data(), points);
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / frames);
    }
    return best;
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
        std::printf("%-8s %-14s %12s %12s %12s %12s %10s\n", "spheres", "layout", "drag ms", "floor ms",
                    "settled ms", "floor ms", "segments");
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
                uint64_t dragSegments = 0, settledSegments = 0;
                const double dragFloor = ViewDrawFloorFrames(scene, draw, frames, true, dragSegments);
                const double settledFloor = ViewDrawFloorFrames(scene, draw, frames, false, settledSegments);
                std::printf("%-8d %-14s %12.2f %12.2f %12.2f %12.2f %10llu\n", count,
                            spread ? "half beside" : "all in view", drag, dragFloor, settled, settledFloor,
                            (unsigned long long)settledSegments);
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

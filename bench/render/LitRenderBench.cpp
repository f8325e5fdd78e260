// Lit scenes rendered as a user renders them, with the render threads' ray packets on and off.
// In the started program (headless, from the built data folder) the document window's own
// commands make each scene in its new document (which holds the default ground and sun): a
// radial and a distant light, then (1) a terrain from the terrain command given the terrain
// editor's classic new terrain, (2) the stone command's mesh, or (3) one of every kind (a glass
// sphere, a cube, a torus, a group of a sphere and a cube, the stone, a terrain, a metaball and
// a tree); the scenes "terrain-distant" and "mesh-distant" light (1) and (2) with two distant
// lights instead, which the scene's structure does not hold (a radial light is an object in it).
// The window's render command renders the image (the progressive passes of a plain render; with
// --single the one full pass of a render started with Shift) in three modes: camera rays and
// their shadow rays in packets, camera rays in packets only, and every ray alone; on 1 and 8
// render threads. After one untimed frame, modes and thread counts take turns, one frame each,
// for a number of rounds, each round starting with the next mode, so that a slow stretch of a
// shared machine falls on all of them alike. Per scene and thread
// count it prints each mode's seconds and processor seconds (min / median / max over the
// rounds), the ratio of each packet mode's frame to the single rays' frame of the same round
// (min / median / max), and whether every mode gave the same colours to the bit.
//
//   render_light_bench [width height] [--rounds R] [--single] [--scene S] [--threads N]
//                      [--mode shadow|camera|single] [--save folder]
//   (default 960 x 540, 3 rounds, every scene, 1 and 8 threads, every mode; --save writes each
//   scene's first image there as S.ppm)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchDocumentApp.h"
#include "bench/BenchRenderImage.h"
#include "bench/BenchTiming.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/Material.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/render/ShadowPackets.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DeleteCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/NewTerrain.h"

namespace {

struct SLitBenchOptions {
    int32_t width = 960;
    int32_t height = 540;
    int32_t rounds = 3;
    bool single = false;
    std::vector<std::string> scenes = {"terrain", "mesh", "mixed", "terrain-distant", "mesh-distant"};
    std::vector<uint32_t> threads = {1, 8};
    int32_t onlyMode = -1;  // --mode: that mode alone (for profiles), no ratios
    std::string saveFolder;  // --save: each scene's first image as a PPM file there
};
SLitBenchOptions gLitBench;

// The three ways the render threads trace: camera and shadow packets, camera packets, single.
struct SLitMode {
    const char* name;
    bool camera;
    bool shadow;
};
constexpr SLitMode kLitModes[] = {{"camera+shadow packets", true, true},
                                  {"camera packets", true, false},
                                  {"single rays", false, false}};
constexpr size_t kLitModeCount = sizeof kLitModes / sizeof kLitModes[0];

double LitProcessSeconds()
{
    rusage u{};
    (void)getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double LitLoad()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

struct SLitStats {
    double min = 0.0, median = 0.0, max = 0.0;
};
SLitStats LitSpread(std::vector<double> v)
{
    SLitStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = BenchMedian(v);
    return s;
}

class CLitRenderBenchApp : public CBenchDocumentApp {
public:
    CLitRenderBenchApp() : CBenchDocumentApp("render_light_bench") {}

    // Shift held: the render command makes its one full-resolution pass.
    bool ShiftDown() override { return gLitBench.single; }

    bool Measure() override
    {
        if (!OpenDocument(gLitBench.width, gLitBench.height))
            return false;
        if (!PlaceCamera())
            return false;
        std::printf("render_light_bench %d x %d, %s, %d rounds, load %.1f\n", gLitBench.width, gLitBench.height,
                    gLitBench.single ? "single pass (Shift)" : "progressive passes", gLitBench.rounds, LitLoad());
        for (const std::string& scene : gLitBench.scenes) {
            std::vector<C3dObject*> made;
            if (!MakeScene(scene, made))
                return false;
            if (!MeasureScene(scene))
                return false;
            if (!DeleteObjects(made))
                return false;
        }
        return true;
    }

private:
    // The camera looks from (0, 4, -6) at (0, 0.5, 1).
    bool PlaceCamera()
    {
        return AimCamera({0.0, 4.0, -6.0}, {0.0, 0.5, 1.0});
    }

    // Beside the new document's own ground and sun, a radial and a distant light, or (distant)
    // two distant lights, which the scene's structure does not hold.
    bool MakeLights(bool distant, std::vector<C3dObject*>& made)
    {
        CLightCommandHost lights;
        made.push_back(Placed(CreateLightCommand(*host_, lights, distant ? "distant light" : "radial light"),
                              {-3.0, 4.0, 0.0}));
        made.push_back(Placed(CreateLightCommand(*host_, lights, "distant light"), {3.0, 4.0, -2.0}));
        return made[made.size() - 2] && made.back() ? true : Fail("lights");
    }

    bool MakeScene(const std::string& scene, std::vector<C3dObject*>& made)
    {
        const auto add = [&](C3dObject* o) {
            made.push_back(o);
            return o != nullptr;
        };
        const auto terrain = [&] {
            auto* t = dynamic_cast<C3dHeightField*>(Placed(CreateTerrainCommand(*host_, &BenchRandom15), {0.0, 1.0, 1.0}));
            return add(t) && ClassicTerrain(*t);
        };
        const auto stone = [&] { return add(Placed(CreateStoneCommand(*host_), {0.5, 1.0, 0.0})); };
        const bool distant = scene.size() > 8 && scene.compare(scene.size() - 8, 8, "-distant") == 0;
        const std::string kind = distant ? scene.substr(0, scene.size() - 8) : scene;
        if (!MakeLights(distant, made))
            return false;
        bool ok = true;
        if (kind == "terrain") {
            ok = terrain();
        } else if (kind == "mesh") {
            ok = stone();
        } else if (kind == "mixed") {
            C3dObject* glass = Create("sphere", {-2.0, 1.0, 0.0});
            ok = add(glass);
            if (ok) {
                C3dMaterial* clear = CreateMaterial();
                clear->ValueChannel(kMatTrans).constantA = 0.6f;
                glass->SetMaterial(clear);
            }
            ok = ok && add(Create("cube", {2.0, 1.0, 1.0}));
            ok = ok && add(Placed(CreateTorusCommand(*host_), {0.5, 1.5, 2.0}));
            std::vector<C3dObject*> parts = {Create("sphere", {-1.5, 0.5, -1.0}), Create("cube", {1.5, 2.0, -1.0})};
            C3dGroup* group = nullptr;
            ok = ok && parts[0] && parts[1] && GroupObjects(*host_, &group, parts, "group", true, false) == kNoErr &&
                 add(group);
            ok = ok && stone() && terrain();
            ok = ok && add(Create("metaball", {-1.0, 1.5, 0.5}));
            ok = ok && add(Placed(CreateTreeCommand(*host_), {0.5, 0.0, 0.0}));
        } else {
            std::printf("render_light_bench: no scene \"%s\" (terrain, mesh, mixed, each with -distant)\n",
                        scene.c_str());
            return false;
        }
        return ok ? true : Fail(scene.c_str());
    }

    // The terrain editor's classic new terrain on the command's flat grid, applied to the scene's
    // terrain as the editor applies its working copy.
    bool ClassicTerrain(C3dHeightField& terrain)
    {
        C3dHeightField* work = nullptr;
        int32_t err = NewTerrainOfSide(work, terrain.GridSide());
        if (err == kNoErr)
            err = CopyTerrain(work, &terrain, 0);
        if (err == kNoErr)
            err = ClassicFractal(work);
        if (err == kNoErr)
            err = CopyTerrain(&terrain, work, 1);
        if (work)
            work->SetMaterial(nullptr);
        delete work;
        if (err != kNoErr)
            return Fail("classic terrain");
        (void)terrain.NotifyChanged(C3dObject::NextSerial(), 6);
        terrain.UpdateBounds();
        // The command's fit to 8 x 2 x 8 reads the new terrain's frame bounds, which are still
        // empty, and leaves it a few millionths wide: it is scaled to that size from its own box.
        const SBoundingBox b = terrain.LocalBounds();
        C34Matrix& origin = terrain.GetTransform().originMatrix;
        origin = C34Matrix();
        origin.m[0][0] = 8.0 / (b.max.x - b.min.x);
        origin.m[1][1] = 2.0 / (b.max.y - b.min.y);
        origin.m[2][2] = 8.0 / (b.max.z - b.min.z);
        terrain.GetTransform().validBits = 0;
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, &terrain, true);
        if (host_->PlaceAtWorldPosition(&terrain, {0.0, 1.0, 1.0}, false, false) != kNoErr)
            return Fail("placing the terrain");
        const SBoundingBox& w = terrain.WorldBounds();
        std::printf("terrain grid %d x %d, box %.3g %.3g %.3g .. %.3g %.3g %.3g\n", terrain.GridSide(),
                    terrain.GridSide(), w.min.x, w.min.y, w.min.z, w.max.x, w.max.y, w.max.z);
        return true;
    }

    // One frame through the window's render command: wall and processor seconds, image hash.
    bool Frame(const SLitMode& mode, uint32_t threads, double& wall, double& cpu, uint64_t& hash)
    {
        (void)UsePrimaryRayPackets(mode.camera);
        (void)UseShadowRayPackets(mode.shadow);
        gDefaultRenderThreadCount = threads;
        (void)doc_->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
        doc_->SetRenderRequest(CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage);
        const double cpu0 = LitProcessSeconds();
        int32_t result = 0;
        wall = BenchSeconds([&] { result = doc_->RunRenderCommand(); });
        cpu = LitProcessSeconds() - cpu0;
        (void)UsePrimaryRayPackets(true);
        (void)UseShadowRayPackets(true);
        if (result != kRenderDone || !doc_->Document().RenderImage())
            return Fail("render");
        hash = BenchRenderImageHash(*doc_->Document().RenderImage());
        return true;
    }

    bool MeasureScene(const std::string& scene)
    {
        const size_t counts = gLitBench.threads.size();
        // [thread count][mode] per round
        std::vector<std::vector<std::vector<double>>> wall(counts, std::vector<std::vector<double>>(kLitModeCount)),
            cpu = wall;
        std::vector<uint64_t> hashes(counts * kLitModeCount, 0);
        uint64_t reference = 0;  // the first frame's
        bool same = true;
        const double loadBefore = LitLoad();
        // One frame untimed first: the first render of a scene builds what later ones reuse.
        {
            double w = 0.0, c = 0.0;
            uint64_t h = 0;
            if (!Frame(kLitModes[kLitModeCount - 1], gLitBench.threads.back(), w, c, h))
                return false;
        }
        for (int32_t round = 0; round < gLitBench.rounds; ++round)
            for (size_t t = 0; t < counts; ++t)
                for (size_t turn = 0; turn < kLitModeCount; ++turn) {
                    // Each round starts with another mode.
                    const size_t m = (turn + size_t(round)) % kLitModeCount;
                    if (gLitBench.onlyMode >= 0 && m != size_t(gLitBench.onlyMode))
                        continue;
                    double w = 0.0, c = 0.0;
                    uint64_t h = 0;
                    if (!Frame(kLitModes[m], gLitBench.threads[t], w, c, h))
                        return false;
                    wall[t][m].push_back(w);
                    cpu[t][m].push_back(c);
                    uint64_t& first = hashes[t * kLitModeCount + m];
                    if (round == 0)
                        first = h;
                    if (!reference) {
                        reference = h;
                        if (!gLitBench.saveFolder.empty() &&
                            !BenchSaveRenderImagePpm(*doc_->Document().RenderImage(), gLitBench.saveFolder + "/" + scene + ".ppm"))
                            return Fail("saving the image");
                    }
                    if (h != first || h != reference) {
                        std::printf("%s: round %d, %u threads, %s: image %016llx, not %016llx\n", scene.c_str(),
                                    round, unsigned(gLitBench.threads[t]), kLitModes[m].name, (unsigned long long)h,
                                    (unsigned long long)reference);
                        same = false;
                    }
                }
        const C3dRaytraceParm* parm = doc_->Document().GetRaytraceParm();
        std::printf("\n== %s: %u primary, %u shadow rays a frame; load %.1f .. %.1f; images %s (%016llx)\n",
                    scene.c_str(), unsigned(parm->statistics.primaryRays), unsigned(parm->statistics.shadowRays),
                    loadBefore, LitLoad(), same ? "the same in every mode" : "DIFFER", (unsigned long long)reference);
        for (size_t t = 0; t < counts; ++t) {
            for (size_t m = 0; m < kLitModeCount; ++m) {
                if (wall[t][m].empty())
                    continue;
                const SLitStats w = LitSpread(wall[t][m]), c = LitSpread(cpu[t][m]);
                std::printf("%u thread%s  %-22s wall %.3f / %.3f / %.3f s   cpu %.3f / %.3f / %.3f s", unsigned(gLitBench.threads[t]),
                            gLitBench.threads[t] == 1 ? " " : "s", kLitModes[m].name, w.min, w.median, w.max, c.min,
                            c.median, c.max);
                if (m + 1 < kLitModeCount && !wall[t][kLitModeCount - 1].empty()) {
                    std::vector<double> ratio, cpuRatio;
                    for (size_t r = 0; r < wall[t][m].size(); ++r) {
                        ratio.push_back(wall[t][m][r] / wall[t][kLitModeCount - 1][r]);
                        cpuRatio.push_back(cpu[t][m][r] / cpu[t][kLitModeCount - 1][r]);
                    }
                    const SLitStats q = LitSpread(ratio), qc = LitSpread(cpuRatio);
                    std::printf("   / single: wall %.3f / %.3f / %.3f  cpu %.3f / %.3f / %.3f", q.min, q.median, q.max,
                                qc.min, qc.median, qc.max);
                }
                std::printf("\n");
            }
        }
        std::fflush(stdout);
        return same ? true : Fail("bit-for-bit images");
    }
};

} // namespace

int main(int argc, char** argv)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            gLitBench.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--single") {
            gLitBench.single = true;
        } else if (a == "--scene" && i + 1 < argc) {
            gLitBench.scenes = {argv[++i]};
        } else if (a == "--save" && i + 1 < argc) {
            gLitBench.saveFolder = argv[++i];
        } else if (a == "--mode" && i + 1 < argc) {
            const std::string m = argv[++i];
            gLitBench.onlyMode = m == "shadow" ? 0 : m == "camera" ? 1 : m == "single" ? 2 : -2;
            if (gLitBench.onlyMode < 0) {
                std::printf("--mode shadow, camera or single\n");
                return 2;
            }
        } else if (a == "--threads" && i + 1 < argc) {
            gLitBench.threads = {uint32_t(std::max(1, std::atoi(argv[++i])))};
        } else if (positional == 0) {
            gLitBench.width = std::max(16, std::atoi(argv[i]));
            ++positional;
        } else if (positional == 1) {
            gLitBench.height = std::max(16, std::atoi(argv[i]));
            ++positional;
        } else {
            std::printf("usage: render_light_bench [width height] [--rounds R] [--single] [--scene S] [--threads N] "
                        "[--mode M] [--save folder]\n");
            return 2;
        }
    }
    return RunBenchProgram<CLitRenderBenchApp>("render_light_bench");
}

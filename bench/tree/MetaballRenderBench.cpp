// Metaball scenes rendered as a user renders them: in the started program (headless, from the
// built data folder) the document window's create command makes the blobs in a new document
// (which holds the default ground and sun), beside a radial and a distant light, and the
// window's render command renders the image in one full pass (as with Shift held) on 8 render
// threads. Scenes: "blobs100" and "blobs1000", loose blobs placed as mesh_conversion_bench
// places them; "group", a group of 30 blobs of three materials (every fifth one negative, one
// of them selected) beside a cluster of 12 loose blobs; "group-positive" the same without
// negative blobs. Prints each scene's render seconds
// (the best of the rounds) and a hash of its colours, and with --save writes the image there as
// <scene>.ppm, so that two builds' images can be compared pixel by pixel.
//
//   metaball_render_bench [width height] [--rounds R] [--scene S] [--save folder] [--optimizer grid|bspT]
//   (default 640 x 480, 2 rounds, every scene, the document's own structure: a grid)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchDocumentApp.h"
#include "bench/BenchRenderImage.h"
#include "bench/BenchTiming.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/material/Material.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DeleteCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/palettes/PaletteManager.h"
#include "quarn/tree/3dBlob.h"

namespace {

struct SMetaballRenderOptions {
    int32_t width = 640;
    int32_t height = 480;
    int32_t rounds = 2;
    std::vector<std::string> scenes = {"blobs100", "blobs1000", "group", "group-positive"};
    std::string saveFolder;
    uint32_t optimizer = 0;  // --optimizer grid|bspT: the document's structure (else its own)
};
SMetaballRenderOptions gMetaballRender;

// The layout of mesh_conversion_bench's blobs.
uint32_t MetaballLayoutRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

class CMetaballRenderBenchApp : public CBenchDocumentApp {
public:
    CMetaballRenderBenchApp() : CBenchDocumentApp("metaball_render_bench") {}

    // Shift held: the render command makes its one full-resolution pass.
    bool ShiftDown() override { return true; }

    bool Measure() override
    {
        if (!OpenDocument(gMetaballRender.width, gMetaballRender.height))
            return false;
        if (gMetaballRender.optimizer)
            doc_->Document().SetOptimizerCode(gMetaballRender.optimizer);
        gBlobShiftDown = [] { return false; };
        std::vector<C3dObject*> lights;
        CLightCommandHost lightHost;
        lights.push_back(Placed(CreateLightCommand(*host_, lightHost, "radial light"), {-3.0, 6.0, -4.0}));
        lights.push_back(Placed(CreateLightCommand(*host_, lightHost, "distant light"), {3.0, 6.0, -2.0}));
        if (!lights[0] || !lights[1])
            return Fail("lights");
        std::printf("metaball_render_bench %d x %d, one pass, 8 threads, %d rounds\n", gMetaballRender.width,
                    gMetaballRender.height, gMetaballRender.rounds);
        for (const std::string& scene : gMetaballRender.scenes) {
            std::vector<C3dObject*> made;
            double reach = 0.0;
            if (!MakeScene(scene, made, reach) || !PlaceCamera(reach) || !Render(scene) || !DeleteObjects(made))
                return false;
        }
        return true;
    }

private:
    C3dBlob* Blob(const C3dVector& at)
    {
        return dynamic_cast<C3dBlob*>(Create("metaball", at));
    }

    // The blobs around the world origin, and how far they reach from it.
    bool MakeScene(const std::string& scene, std::vector<C3dObject*>& made, double& reach)
    {
        if (scene == "blobs100" || scene == "blobs1000") {
            const int n = scene == "blobs100" ? 100 : 1000;
            C3dBlob* probe = Blob({0.0, 0.0, 0.0});
            if (!probe)
                return Fail("a blob");
            // The bench's cube for blobs of radius of influence 1, scaled to the palette's blob.
            const SBoundingBox& box = probe->WorldBounds();
            const double radius = (box.max.x - box.min.x) / 2.0;
            made.push_back(probe);
            const double side = 1.2 * std::cbrt(double(n)) * radius;
            uint32_t seed = 99;
            for (int i = 1; i < n; ++i) {
                C3dVector at;
                for (double* c : {&at.x, &at.y, &at.z})
                    *c = side * (MetaballLayoutRandom(seed) / double(1u << 24) - 0.5);
                at.y += side / 2.0 + radius;
                C3dBlob* blob = Blob(at);
                if (!blob)
                    return Fail("a blob");
                made.push_back(blob);
            }
            (void)host_->PlaceAtWorldPosition(probe, {0.0, side / 2.0 + radius, 0.0}, false, false);
            reach = side;
            return true;
        }
        if (scene == "group" || scene == "group-positive") {
            C3dMaterial* materials[3] = {CreateMaterial(), CreateMaterial(), CreateMaterial()};
            const C3dColor colours[3] = {C3dColor(0.9f, 0.2f, 0.1f), C3dColor(0.1f, 0.7f, 0.2f), C3dColor(0.2f, 0.3f, 0.9f)};
            for (int k = 0; k < 3; ++k)
                materials[k]->ColorChannel(kMatDiffuseC).constantA = colours[k];
            std::vector<C3dObject*> members;
            uint32_t seed = 7;
            const auto jitter = [&seed] { return MetaballLayoutRandom(seed) / double(1u << 24) - 0.5; };
            for (int i = 0; i < 30; ++i) {
                C3dBlob* blob = Blob({3.0 * jitter() - 1.0, 1.2 + 2.0 * jitter(), 3.0 * jitter()});
                if (!blob)
                    return Fail("a blob");
                if (i % 5 == 4 && scene == "group") {
                    blob->SetNegative(true);
                    C3dObject::SetAttributeFlag(C3dBlob::kPositiveFlag, blob, false);
                    C3dObject::SetAttributeFlag(C3dBlob::kNegativeFlag, blob, true);
                }
                blob->SetMaterial(materials[i % 3]);
                members.push_back(blob);
            }
            C3dGroup* group = nullptr;
            if (GroupObjects(*host_, &group, members, "blobs", true, false) != kNoErr || !group)
                return Fail("the group");
            made.push_back(group);
            for (int i = 0; i < 12; ++i) {
                C3dBlob* blob = Blob({2.0 + 1.5 * jitter(), 1.0 + 1.5 * jitter(), 1.0 + 1.5 * jitter()});
                if (!blob)
                    return Fail("a blob");
                blob->SetMaterial(materials[i % 3]);
                made.push_back(blob);
            }
            C3dDocument& document = doc_->Document();
            ClearSelection(document.Selection());
            (void)SelectObject(document.Selection(), members[3], false);
            reach = 4.0;
            return true;
        }
        std::printf("metaball_render_bench: no scene \"%s\" (blobs100, blobs1000, group, group-positive)\n",
                    scene.c_str());
        return false;
    }

    // The camera looks at the blobs from the front, above and to the left.
    bool PlaceCamera(double reach)
    {
        const double d = 2.2 * reach + 3.0;
        return AimCamera({-0.4 * d, 0.6 * d, -d}, {0.0, reach / 2.0, 0.0});
    }

    bool Render(const std::string& scene)
    {
        gDefaultRenderThreadCount = 8;
        double best = 1e30;
        uint64_t hash = 0;
        for (int32_t round = 0; round < gMetaballRender.rounds; ++round) {
            (void)doc_->NotifyObjectInfoChanged(CDocWindow::kInfoEverything, true);
            doc_->SetRenderRequest(CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage);
            int32_t result = 0;
            best = std::min(best, BenchSeconds([&] { result = doc_->RunRenderCommand(); }));
            if (result != kRenderDone || !doc_->Document().RenderImage())
                return Fail("render");
            const uint64_t h = BenchRenderImageHash(*doc_->Document().RenderImage());
            if (round > 0 && h != hash)
                return Fail("the same image every round");
            hash = h;
        }
        std::printf("%s: %.3f s, image %016llx\n", scene.c_str(), best, (unsigned long long)hash);
        std::fflush(stdout);
        if (!gMetaballRender.saveFolder.empty() &&
            !BenchSaveRenderImagePpm(*doc_->Document().RenderImage(), gMetaballRender.saveFolder + "/" + scene + ".ppm"))
            return Fail("saving the image");
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            gMetaballRender.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--scene" && i + 1 < argc) {
            gMetaballRender.scenes = {argv[++i]};
        } else if (a == "--save" && i + 1 < argc) {
            gMetaballRender.saveFolder = argv[++i];
        } else if (a == "--optimizer" && i + 1 < argc) {
            const std::string code = argv[++i];
            gMetaballRender.optimizer = code == "bspT" ? FourCC("bspT") : FourCC("grid");
        } else if (positional == 0) {
            gMetaballRender.width = std::max(16, std::atoi(argv[i]));
            ++positional;
        } else if (positional == 1) {
            gMetaballRender.height = std::max(16, std::atoi(argv[i]));
            ++positional;
        } else {
            std::printf("usage: metaball_render_bench [width height] [--rounds R] [--scene S] [--save folder] "
                        "[--optimizer grid|bspT]\n");
            return 2;
        }
    }
    return RunBenchProgram<CMetaballRenderBenchApp>("metaball_render_bench");
}

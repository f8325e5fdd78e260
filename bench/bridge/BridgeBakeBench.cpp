// Times the texture bake of an object sent to the figure-posing program: a procedural diffuse
// texture evaluated at 256 x 256 points of the object's surface and written as a JPEG map. Beside
// it, the two costs the bake is made of, run alone: the material evaluated at the same points and
// a 256 x 256 JPEG written. Milliseconds, median of seven runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/FrImNavigator.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/ImGt.h"
#include "quarn/files/PosewrightBridge.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/TextureOps.h"
#include "quarn/mateditors/tests/TwoColourNoise.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/shell/PosewrightTransfers.h"

namespace {

// Sorts the seven times and takes the fourth. A slow first run, with its one-time costs, ends up
// last and is not the one reported.
template <class F>
double MedianMs(F&& run)
{
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

// Sets up the application, the texture and the cube, then times the bake and its two parts one
// after another, so that the last line can compare them.
int main()
{
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/";
    CHeadlessAppl appl;
    CFileSp scratch((folder + "bridge-bake-scratch.tmp").c_str());
    // Has to succeed before the image further down is made, which takes its spool environment from
    // the application.
    if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
        std::fprintf(stderr, "no scratch environment\n");
        return 1;
    }
    // Textures counted and prepared as the started program does it.
    InstallBaseTextureOps();
    C3dMaterial* material = CreateMaterial();
    C3dCube cube;
    cube.SetMaterial(material);
    if (ApplyTwoColourNoise(*material, 8.0f) != kNoErr) {
        std::fprintf(stderr, "the texture could not be applied\n");
        return 1;
    }

    PosewrightBridge bridge;
    CPosewrightTransfers transfers(bridge, nullptr);
    BridgeString name, path;
    int32_t err = kNoErr;
    // WriteMapFile also hands back the path of the map, which is kept for deleting the file at the
    // end.
    const double bake = MedianMs([&] { err = transfers.WriteMapFile(&cube, 0, *material, name, path); });
    if (err != kNoErr) {
        std::fprintf(stderr, "bake failed: %d\n", err);
        return 1;
    }

    // The bake's own side length, so that the lone evaluation and the lone JPEG stay the same size
    // as the bake if that constant changes.
    const int32_t side = CPosewrightTransfers::kBakeSide;
    const SBoundingBox bounds = cube.WorldBounds();
    // Gathers a result from every evaluation and is tested in the last printf, so that the
    // compiler cannot drop the loop as unused work.
    double sink = 0;
    const double evaluate = MedianMs([&] {
        for (int32_t x = 0; x < side; ++x)
            for (int32_t y = 0; y < side; ++y) {
                // A hit made by hand on the plane y = 1, with u along x and v along z, as the
                // tangents say. With a side of 256, x = 128 and y = 64 give the point (0.5, 1,
                // 0.25) and u = 0.5, v = 0.25. Hit and sample are new for each point, so nothing
                // carries over from the one before.
                SHitPoint hit;
                hit.objectPoint = C3dVector(x / double(side), 1, y / double(side));
                hit.worldPoint = hit.objectPoint;
                hit.u = x / double(side);
                hit.v = y / double(side);
                hit.tangentU = C3dVector(1, 0, 0);
                hit.tangentV = C3dVector(0, 0, 1);
                hit.object = &cube;
                SSurfaceSample sample;
                sample.InitFromMaterial(*material);
                material->EvaluateHitST(hit, sample, bounds);
                sink += sample.diffuseColor.r;
            }
    });

    CImParms parms;
    std::unique_ptr<CImage> image(new CImage(CImCreation(CAppl::appl_->SpoolEnv(), side, side), parms));
    CFileSp jpeg((folder + "bridge-bake-alone.jpg").c_str());
    // From here err holds the result of the lone write, which decides the exit code.
    const double write = MedianMs([&] { err = imGt::Put(image.get(), jpeg, nullptr, 0); });

    std::printf("texture bake, %d points and the JPEG map: %.1f ms\n", side * side, bake);
    std::printf("  the material evaluated alone at the points: %.1f ms\n", evaluate);
    std::printf("  a %d x %d JPEG written alone: %.1f ms\n", side, side, write);
    // 1.00 means that the bake costs no more than its two parts: 30 ms against 20 + 5 gives 1.20,
    // a fifth on top.
    std::printf("  bake / (evaluation + write): %.2f%s\n", bake / (evaluate + write), sink < 0 ? " " : "");
    std::remove(path.Text());
    std::remove(jpeg.Path());
    // Detached before the cube is destroyed at the end of main, so that it no longer refers to the
    // material by then.
    cube.SetMaterial(nullptr);
    return err == kNoErr ? 0 : 1;
}

#pragma once
// A camera, parameters and simple shadings for the pixel sampler, the antialiasing and the
// render drivers: the view grid is the one a camera at the origin looking down +z gives, with a
// square image and a view angle of 90 degrees across (so a corner ray is (1, -1, 1) in direction),
// and a shading colours a ray by its direction, so each pixel has its own colour.

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dCamera.h"

// Installs shadings for both paths for the fixture's life.
class CScopedShading {
public:
    CScopedShading(CPrimaryRayShader st, CPrimaryRayShader mt) : st_(gShadePrimaryRayST), mt_(gShadePrimaryRayMT)
    {
        gShadePrimaryRayST = st;
        gShadePrimaryRayMT = mt ? mt : st;
    }
    ~CScopedShading()
    {
        gShadePrimaryRayST = st_;
        gShadePrimaryRayMT = mt_;
    }

private:
    CPrimaryRayShader st_, mt_;
};

// Colour from the direction: red grows to the right, green upwards; blue 0.25.
inline void DirectionShading(SRay& ray)
{
    ray.color.SetRGB(float(0.5 + ray.direction.x), float(0.5 + ray.direction.y), 0.25f);
}

// The view grid of a camera made and filled the way the program makes it: the camera's view
// angle is 90 degrees across the film (the lens takes 0.8 of the angle).
inline void FillSamplerViewgrid(C3dViewgrid& view, double viewAngle = 1.5707963267948966 / 0.8,
                                int32_t width = 1, int32_t height = 1)
{
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1u << 30);
    C3dCamera* camera = nullptr;
    if (CreateCamera(camera, nullptr) != 0 || !camera)
        return;
    camera->viewAngle = viewAngle;
    FillViewgrid(view, *camera, width, height);
    DisposeObject(camera);
}

struct SSamplerScene {
    SSamplerScene()
    {
        FillSamplerViewgrid(view);
        parms.settings = &settings;
        parms.SetEnvironment(nullptr, &view);
        SelectFilter(parms);
    }
    C3dRaytraceParm parms;
    C3dViewgrid view;
    SRenderSettings settings;
    C3dVector eye{0.0, 0.0, 0.0};
};

// A render image in a scratch application.
class RenderImageTest : public ScratchApplTest {
protected:
    std::unique_ptr<CImage> MakeImage(int32_t w, int32_t h, uint32_t fill = 0)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), uint32_t(w), uint32_t(h)), own);
        CHolder hold(image.get(), true, true);
        for (int32_t i = 0; i < w * h; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    static std::vector<uint32_t> Pixels(CImage& image)
    {
        CHolder hold(&image);
        const uint32_t n = image.UnitsPerRow() * image.TotalRows();
        std::vector<uint32_t> out(n);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = uint32_t(image.Get()[i]);
        return out;
    }
};

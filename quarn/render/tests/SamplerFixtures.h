#pragma once
// A camera, parameters and simple shadings for the pixel sampler, the antialiasing and the
// render drivers: the view looks down +z from the origin through a 2 x 2 view plane at z = 1,
// and a shading colours a ray by its direction, so each pixel has its own colour.

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"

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

struct SSamplerScene {
    SSamplerScene()
    {
        view.frame = C34Matrix();
        view.frame.m[3][2] = 1.0;  // view plane centre at z = 1
        view.viewPlaneWidth = 2.0f;
        view.viewPlaneHeight = 2.0f;
        view.right = C3dVector(1.0, 0.0, 0.0);
        view.up = C3dVector(0.0, 1.0, 0.0);
        view.viewPlaneCentre = C3dVector(0.0, 0.0, 1.0);
        view.eyeDistance = 1.0;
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

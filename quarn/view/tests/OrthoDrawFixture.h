#pragma once
// Fixture of drawing tests: an orthographic view along +z onto a square image, y up, the origin
// in the middle, a given number of pixels per unit, no depth cue and no ground clipping.

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/imaging/tests/PixelFixture.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDraw.h"

struct OrthoDrawPoolReady {
    OrthoDrawPoolReady()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

class OrthoDrawFixture : private OrthoDrawPoolReady, public PixelFixture {
protected:
    // The image (side x side pixels, all background) and the view onto it.
    void SetUpView(int32_t side, float pixelsPerUnit, uint32_t background)
    {
        PixelFixture::SetUp();
        image_ = MakeImage(scratch_.get(), side, side, 0);
        Fill(image_.get(), {background});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        draw_.currentColour = 0xFFFFFF;
        draw_.projectionBits = C3dDraw::kOrthographicBit;
        draw_.orthographic = 1;
        draw_.scaleX = pixelsPerUnit / float(draw_.width);
        draw_.scaleY = pixelsPerUnit / float(draw_.height);
        draw_.depthCue = 0;
        draw_.groundClip = 0;  // the fixtures reach below the ground
        // A camera 10 units back along -z, looking along +z.
        camera_.GetTransform().mainMatrix.m[3][2] = -10;
        camera_.GetTransform().validBits = 0;
        draw_.camera = &camera_;
    }

    C3dDraw draw_;
    C3dPath camera_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

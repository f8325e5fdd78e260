#pragma once
// Image tests that fill images from pixel lists and read them back row by row.

#include "fulcrum/imaging/tests/ImageFixture.h"

#include <cstdint>
#include <memory>
#include <vector>

class PixelFixture : public ImageFixture {
protected:
    // A width x height image in the scratch environment with the given pixels, row by row (a
    // single pixel fills it).
    std::unique_ptr<CImage> Make(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels = {0})
    {
        auto image = MakeImage(scratch_.get(), width, height);
        Fill(image.get(), pixels);
        return image;
    }

    // The whole image's pixels, row by row.
    static std::vector<uint32_t> Pixels(CImage* image)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all);
        std::vector<uint32_t> out;
        if (!nav.IsValid())
            return out;
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.push_back(nav.AtAbs(x, y)->Get());
        return out;
    }

    static uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEFu;
    }

    // The pixel at a logical position.
    static uint32_t LogicalPixelAt(CImage* image, int32_t x, int32_t y)
    {
        const C2iVector origin = image->LogicalOrigin();
        return PixelAt(image, x - origin.x, y - origin.y);
    }

    static void Fill(CImage* image, const std::vector<uint32_t>& pixels)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all, true);
        ASSERT_TRUE(nav.IsValid());
        size_t i = 0;
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x, ++i)
                *nav.AtAbs(x, y) = CImVector(pixels.size() == 1 ? pixels[0] : pixels.at(i));
    }
};

/*
 * Builds images on the scratch system, paints them from a function of column and row, and hands
 * the pixels back as plain numbers for comparison. Make creates an image and passes it to Fill;
 * after the operation under test, Pixels, Row or At read the result. The switch scope changes a
 * global flag, so tests that use it have to run one after another.
 */
#pragma once
// Pixel-operation tests: small images filled and read through navigators over their whole
// area (whatever the active area), and a scope that sets the grouped-kernel switch.

#include "fulcrum/imaging/LineKernels.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

#include <functional>
#include <memory>
#include <vector>

// Sets the switch between the grouped and the plain blends for a scope.
class MmxScope {
public:
    explicit MmxScope(bool on) : saved_(mmx64::hasmmx) { mmx64::hasmmx = on ? 1 : 0; }
    // Puts back the value found on entry, not a default, so scopes may nest as long as they end in
    // reverse order.
    ~MmxScope() { mmx64::hasmmx = saved_; }
    MmxScope(const MmxScope&) = delete;
    MmxScope& operator=(const MmxScope&) = delete;

private:
    uint8_t saved_;
};

class ImageOpsFixture : public ImageFixture {
protected:
    using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>;

    std::unique_ptr<CImage> Make(uint32_t width, uint32_t height, uint32_t fill, uint32_t bytesPerRow = 0)
    {
        return Make(width, height, [fill](int32_t, int32_t) { return fill; }, bytesPerRow);
    }
    std::unique_ptr<CImage> Make(uint32_t width, uint32_t height, const PixelFn& fill, uint32_t bytesPerRow = 0)
    {
        auto image = MakeImage(scratch_.get(), width, height, bytesPerRow);
        Fill(image.get(), fill);
        return image;
    }
    static void Fill(CImage* image, const PixelFn& fill)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all, true);
        // A fatal assertion leaves only this function: Make still returns the image, with its
        // pixels not filled.
        ASSERT_TRUE(nav.IsValid());
        for (int32_t y = 0; y < nav.TotalY(); ++y) {
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = fill(x, y);
        }
    }
    static uint32_t At(CImage* image, int32_t x, int32_t y)
    {
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all);
        EXPECT_TRUE(nav.IsValid());
        // The fallback keeps a failed navigator from being read; the failure itself is already
        // reported by the line above.
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEFu;
    }
    // Row by row, left to right.
    static std::vector<uint32_t> Pixels(CImage* image)
    {
        std::vector<uint32_t> out;
        const CiRect all = image->TotalArea();
        CImNavigator nav(image, &all);
        EXPECT_TRUE(nav.IsValid());
        for (int32_t y = 0; nav.IsValid() && y < nav.TotalY(); ++y) {
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                out.push_back(nav.AtAbs(x, y)->Get());
        }
        return out;
    }
    static std::vector<uint32_t> Row(CImage* image, int32_t y)
    {
        std::vector<uint32_t> out;
        for (int32_t x = 0; x < int32_t(image->UnitsPerRow()); ++x)
            out.push_back(At(image, x, y));
        return out;
    }
};

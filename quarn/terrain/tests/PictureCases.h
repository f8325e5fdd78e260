/*
 * Makes small images, rasters and terrains for tests, and reads single elements back. Pictures and
 * rasters are allocated in the spool environment of the base fixture and reached through
 * navigators, while terrain cells are reached under a memory holder. A failed lookup returns a
 * marker value instead of dereferencing an invalid navigator.
 */
#pragma once
// Picture tests: a headless application with a scratch spool environment, pictures and 8-bit
// rasters made in it and filled or read pixel by pixel, and terrains of a side.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fulcrum/imaging/ImVector8.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "quarn/terrain/tests/TerrainCases.h"

class PictureCaseTest : public ApplSpoolTest {
protected:
    using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>;

    std::unique_ptr<CImage> MakePicture(uint32_t width, uint32_t height, const PixelFn& fill)
    {
        CImParms parms;
        std::unique_ptr<CImage> image(new CImage(CImCreation(Spool(), width, height), parms));
        CImNavigator nav(image.get(), nullptr, true, true);
        EXPECT_TRUE(nav.IsValid());
        // The filler is called row by row with x running fastest, which matters if it keeps state
        // between calls.
        if (nav.IsValid())
            for (int32_t y = 0; y < nav.TotalY(); ++y)
                for (int32_t x = 0; x < nav.TotalX(); ++x)
                    *nav.AtAbs(x, y) = CImVector(fill(x, y));
        return image;
    }
    static uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
    {
        CImNavigator nav(image);
        // The marker comes back without a recorded failure, so avoid 0xDEADBEEF as an expected
        // pixel.
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEFu;
    }
    // Writes no pixels; the caller fills the raster.
    std::unique_ptr<CIm8Grid> MakeRaster(uint32_t width, uint32_t height)
    {
        CIm8Creation creation(Spool(), width, height);
        return std::make_unique<CIm8Grid>(creation);
    }
    static uint8_t RasterAt(CIm8Grid* raster, int32_t x, int32_t y)
    {
        CIm8Navigator nav(raster);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : uint8_t(0xEE);
    }
    static std::unique_ptr<C3dHeightField> Terrain(int32_t n, const std::function<uint16_t(int32_t, int32_t)>& fill)
    {
        C3dHeightField* terrain = nullptr;
        EXPECT_EQ(NewTerrainOfSide(terrain, n), kNoErr);
        // Ownership is taken before the null check. If creation fails, the failure is recorded and
        // the caller may get null.
        std::unique_ptr<C3dHeightField> owned(terrain);
        if (owned) {
            // The holder's scope ends before the terrain is returned, so the caller must take its
            // own hold to touch the grid.
            C3dHeightField::CMemHolder holder(true, owned.get());
            for (int32_t r = 0; r < n; ++r)
                for (int32_t c = 0; c < n; ++c)
                    owned->Grid()[size_t(r) * size_t(n) + size_t(c)] = fill(c, r);
        }
        return owned;
    }
    static uint16_t Cell(C3dHeightField& terrain, int32_t c, int32_t r)
    {
        // The cell is copied into the return value before the holder is destroyed.
        C3dHeightField::CMemHolder holder(false, &terrain);
        return terrain.Grid()[size_t(r) * size_t(terrain.GridSide()) + size_t(c)];
    }
};

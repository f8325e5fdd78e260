#pragma once
// The rasterisers of a procedural texture over regular grids of points: one row of a swatch
// (flat, cube or dome), one row of the colour, value and relief images, and a texture combined
// into a 16-bit height grid. Each works on a raster source: the description it reads and
// adjusts, the context it sets before every evaluation, the output it reads and the evaluation
// itself, so that the single-thread and thread-slot-0 forms share one body. While a row or grid
// is evaluated the floating-point rounding mode is toward minus infinity; the previous mode is
// restored afterwards.

#include <cstdint>

#include "quarn/material/TextureDescription.h"
#include "quarn/material/TextureFilter.h"

class CNavigator;
class C3dTexture;

// What a rasteriser evaluates. Evaluate fills output from the whole texture; EvaluateComponent
// from component 1-3 alone.
class CTextureRasterSource {
public:
    CTextureRasterSource(STextureDescription& data, STextureContext& context, STextureOutput& output)
        : data(data), context(context), output(output)
    {
    }
    virtual ~CTextureRasterSource() = default;
    virtual void Evaluate(double x, double y, double z) = 0;
    virtual void EvaluateComponent(int32_t component, double x, double y, double z) = 0;

    STextureDescription& data;
    STextureContext& context;
    STextureOutput& output;
};

// The raster sources of a texture: its single-thread context and output, or thread slot 0's.
class CTextureRasterST final : public CTextureRasterSource {
public:
    explicit CTextureRasterST(C3dTexture& texture);
    void Evaluate(double x, double y, double z) override;
    void EvaluateComponent(int32_t component, double x, double y, double z) override;

private:
    C3dTexture& texture_;
};

class CTextureRasterMT final : public CTextureRasterSource {
public:
    explicit CTextureRasterMT(C3dTexture& texture);
    void Evaluate(double x, double y, double z) override;
    void EvaluateComponent(int32_t component, double x, double y, double z) override;

private:
    C3dTexture& texture_;
};

// Swatch shapes and what a swatch shows.
constexpr int32_t kSwatchFlat = 0;
constexpr int32_t kSwatchCube = 1;
constexpr int32_t kSwatchDome = 2;
constexpr int32_t kSwatchWholeTexture = 3;

// One swatch row of component what (0-2) or of the whole texture (3) into image row rowIndex,
// evaluated at row position rowPosition. Step 2 or more evaluates every fourth column and fills
// 4 x 4 blocks. The image is a navigator over 32-bit pixels; rows outside it are not written.
int32_t DrawTexturePreviewRow(CTextureRasterSource& source, const CNavigator& image, int32_t rowPosition,
                              int32_t rowIndex, int32_t step, int32_t what, int32_t shape);

// One row of each of the colour, value and relief images (navigators of one size).
void DrawTexturePreviewRows(CTextureRasterSource& source, const CNavigator& colour, const CNavigator& value,
                            const CNavigator& relief, int32_t row, int32_t step);

// Combines every cell of a navigator over 16-bit cells with the texture's value. The combine
// mode is the description's output colour mode, the strength the red byte of its output colour 0.
void ApplyTextureToGrid(CTextureRasterSource& source, const CNavigator& grid);

// The new cell of one combine mode: texture value u and cell v (0-65535), strength a
// (0-65535). The arithmetic is 32-bit and wraps on overflow, as stored terrains were made with
// it; the low 16 bits are the cell.
uint16_t CombineGridCell(int32_t mode, uint32_t u, uint32_t v, uint32_t a);

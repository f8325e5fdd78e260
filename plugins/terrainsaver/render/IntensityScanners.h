// The scanners of one interpolated intensity: through a 512-entry colour ramp (shade mode 1), or
// quantised into three flat bands and white (sketch, mode 2); and the pick scanner, which writes
// depth only and records one hit per band it fills (mode 9).
#pragma once

#include "plugins/terrainsaver/render/RenderArray.h"
#include "plugins/terrainsaver/render/Scanner.h"

class CPB_ScannerIntensity : public CPB_Scanner {
public:
    void SelectSpanRoutine() override;
    int32_t FillSpans(int32_t edgeA, int32_t edgeB, int32_t yFrom, int32_t yTo) override;
    // intensities: one float per point.
    int32_t FillShadedPolygon(const CPB_Point3d* points, const float* intensities, const int32_t* indices,
                              int32_t count) override;
    void FillShadedFan(const CPB_Point3d* points, const float* intensities, const int32_t* indices,
                       int32_t count) override;

    const uint32_t* ramp32 = nullptr;  // shade then highlight ramp: 512 entries
    const uint16_t* ramp16 = nullptr;
    float intensityGradX = 0, intensityGradY = 0;
    int32_t intensityStepX = 0, intensityStepY = 0;
    int32_t intensityAt0 = 0;

protected:
    // Depth and intensity gradients of the plane through the first three vertices.
    void SetIntensityPlanes(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2, float q0, float q1,
                            float q2);
    // Depth and intensity at the centre of pixel (0,0), from the first vertex.
    void SetIntensityOrigin(const CPB_Point3d& p0, float q0);
    // The pixel for an intensity in 9.23.
    virtual uint32_t Pixel_(int32_t intensity) const;
    bool sketch_ = false;  // draws only with a depth buffer
};

class CPB_ScannerSketch : public CPB_ScannerIntensity {
public:
    CPB_ScannerSketch() { sketch_ = true; }
    int32_t dark = 0, middle = 0, light = 0;

protected:
    uint32_t Pixel_(int32_t intensity) const override;
};

struct CPB_HitRecord {
    int32_t id1 = 0, id2 = 0;
    int32_t depth = 0;
    int32_t unused = 0;
};

class CPB_ScannerPick : public CPB_Scanner {
public:
    // Records beyond this are dropped: nothing here reads or empties the table.
    static constexpr uint32_t kMaxHits = 65536;

    CPB_ScannerPick() { hits.Init(0, 0, 32, true); }
    void SelectSpanRoutine() override;

    int32_t id1 = 0, id2 = 0;
    CPB_Array<CPB_HitRecord> hits;
};

// The three band colours of a sketch for a colour, as pixels of a 32- or 16-bit (5-5-5) target.
void ComputeSketchColours(const float* colour, int32_t* dark, int32_t* middle, int32_t* light, int32_t bitsPerPixel);

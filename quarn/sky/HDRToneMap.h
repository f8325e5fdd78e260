#pragma once
// ToneMapOperator: the 8-bit tone-mapped version of an HDRI image. Colours become luminance
// and chromaticity, the luminance is scaled to a key value by its log-average and compressed
// with the global photographic operator L (1 + L / Lw^2) / (1 + L) (Lw the largest luminance),
// then turned back, normalised, given a display gamma and stored as 8-bit pixels.

#include <cstdint>
#include <vector>

#include "fulcrum/imaging/ImVector.h"

class C3dHDRImage;
class CImage;

// Reports a phase's progress; may be null.
using HdriProgressProc = int32_t (*)(const char* text, int32_t done, int32_t total);

class ToneMapOperator {
public:
    explicit ToneMapOperator(const C3dHDRImage* image) : image_(image) {}
    virtual ~ToneMapOperator() = default;

    // Maps the image in its own projection into target; false, target unchanged, when its
    // size differs from the image's.
    bool ToneMap(CImage* target, HdriProgressProc progress);
    // The same for the image converted to a projection type, at that type's size.
    bool ToneMapProjected(int32_t projectionType, CImage* target, HdriProgressProc progress);
    // The mapping into pixels of the given size (alpha 255); false when the size differs
    // from the one to map or the rows cannot be had.
    bool ToneMapPixels(CImVector* out, uint32_t outWidth, uint32_t outHeight, HdriProgressProc progress);
    bool ToneMapProjectedPixels(int32_t projectionType, CImVector* out, uint32_t outWidth, uint32_t outHeight,
                                HdriProgressProc progress);

    double key = 0.18;
    double gamma = 2.0;
    double threshold = 0.05;
    double sharpening = 8.0;
    double white = 1e20;
    int32_t smallestScale = 1;
    int32_t largestScale = 43;
    int32_t scaleCount = 8;
    uint8_t localVariant = 0;
    uint8_t estimationMode = 2;
    double estimationExponent = 2.0;
    int32_t scaleMapOutput = 0, centreOutput = 0;
    double logMinimumLuminance = 0.0;
    double logMaximumLuminance = 20.0;
    int32_t width = 0, height = 0;
    double logSmallestScale = 0.0, logLargestScale = 0.0;
    int32_t projectionType = 0;

    // Working values, exposed for the steps' checks: colours (three a pixel; Yxy while
    // mapping) and luminance.
    std::vector<float> colours;
    std::vector<double> luminance;

    // The steps after reading.
    void Apply(HdriProgressProc progress);
    double LogAverage() const;

private:
    bool Map_(int32_t type, bool projected, CImVector* out, uint32_t outWidth, uint32_t outHeight,
              HdriProgressProc progress);
    void NormaliseColours(float top);
    const C3dHDRImage* image_;
};

// The percentage a progress report shows: done x 100 / total, 100 when total is 0.
int32_t HdriProgressPercent(int32_t done, int32_t total);
// The progress procedure of HDRI loading: shows the text and percentage on the program-wide
// progress indicator, replaced by a fresh one when a phase completes. Always 0.
int32_t HdriProgressCallback(const char* text, int32_t done, int32_t total);
void CreateGlobalProgress();
void DestroyGlobalProgress();

// Progress of long image work, answered by the application (non-zero: cancel). Without an
// installed procedure nothing is shown and nothing cancels.
void SetReportProgressProc(HdriProgressProc proc);
int32_t ReportProgress(const char* text, int32_t done, int32_t total);

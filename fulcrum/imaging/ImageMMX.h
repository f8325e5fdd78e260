#pragma once
// The grouped forms of the image blends, used by CImage's pixel operations while
// mmx64::HasMMX(). They give their own result set, which differs from the plain one on purpose:
// pixels in groups (four, or pairs) have every channel, alpha included, moved as
// d + floor((s - d) * a / 256), while the pixels left over at a row's end follow the CImVector
// rules (alpha 0 or a copy at weight 255). A row's result therefore depends on its length.
//
// Image routines walk the rows of the area from the last to the first and answer false only
// when an image cannot be held.

#include "fulcrum/imaging/Image.h"

#include <atomic>
#include <cstdint>

// Brackets a run of grouped kernels; the last one out ends the run (mmx64::EMMS). One counter
// for the process, shared by every thread that blends its own images.
class CMMXContext {
public:
    CMMXContext();
    ~CMMXContext();
    CMMXContext(const CMMXContext&) = delete;
    CMMXContext& operator=(const CMMXContext&) { return *this; }

    static std::atomic<int32_t> refcount;
};

class CImageMMX {
public:
    CImageMMX& operator=(const CImageMMX&) { return *this; }

    // ---- Line kernels ------------------------------------------------------------------------
    // Each pixel towards colour by w.
    static void BlendLineMMX_(uint32_t w, CImVector* line, uint32_t colour, uint32_t count);
    // src over dst by each src pixel's alpha.
    static void BlendLineMMX_(CImVector* dst, const CImVector* src, uint32_t count);
    // dst towards src by w.
    static void BlendLineMMX_(uint32_t w, CImVector* dst, const CImVector* src, uint32_t count);
    // out = from moved towards to by w.
    static void BlendLineMMX_(uint32_t w, CImVector* out, const CImVector* from, const CImVector* to,
                              uint32_t count);
    // src over dst by src alpha x w / 256.
    static void BlendLineSAMMX_(CImVector* dst, const CImVector* src, uint32_t w, uint32_t count);
    // src scaled by w / 256, then over dst by its unscaled alpha.
    static void BlendScaledLineMMX_(CImVector* dst, const CImVector* src, uint32_t w, uint32_t count);

    // ---- Image routines ----------------------------------------------------------------------
    static bool BlendIVsMMX(uint32_t w, CImage* image, uint32_t colour);
    static bool BlendIVsMMX(CImage* dst, CImage* src);
    static bool BlendIVsMMX(uint32_t w, CImage* dst, CImage* src);
    // With field set, only every second row: starting at the last row when *field is even and
    // at the one above it when odd; *field is counted on.
    static bool BlendIVsMMX(uint32_t w, CImage* dst, CImage* a, CImage* b, uint32_t* field);
    static bool BlendScaledAlphaIVsMMX(uint32_t w, CImage* dst, CImage* src);
    static bool BlendScaledIVsMMX(uint32_t w, CImage* dst, CImage* src);
};

// The primitive decoders: between the rendering context and its scanners they split index lists
// into triangles and quadrilaterals, cull back faces, have the context light the corners, clip
// against the near plane when the context says vertices lie too near, and hand each polygon to the
// scanner of their shading. One class per shading letter (F flat, G Gouraud, W wire, T texture)
// and a clipping twin of each (suffix C).
#pragma once

#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstdint>

class CPB_Context3d;
class CPB_Scanner;
class CPB_ScannerGouraud;
class CPB_LineScanner;
class CPB_ScannerTexture;
class CPB_ScannerTextureRGB;

// Camera depth of the near plane: nearer vertices are clipped away.
constexpr float kCPB_NearPlane = 1.0f / 16.0f;
constexpr int32_t kCPB_ClipListSize = 64;

class Decoder_Base {
public:
    Decoder_Base() = default;
    Decoder_Base(const Decoder_Base&) = delete;
    Decoder_Base& operator=(const Decoder_Base&) = delete;
    virtual ~Decoder_Base() = default;

    // False when the polygon was culled as a back face.
    virtual bool DrawPolygon(const int32_t* indices, int32_t count, const float* colour) = 0;
    virtual void DrawTriangles(const int32_t* indices, int32_t count, const float* colour);
    virtual void DrawQuads(const int32_t* indices, int32_t count, const float* colour);
    virtual void DrawTriangleStrip(const int32_t* indices, int32_t count, const float* colour);
    virtual void DrawFan(const int32_t* indices, int32_t count, const float* colour);
    virtual void DrawQuadStrip(const int32_t* indices, int32_t count, const float* colour);

    // Copies the arrays, counts, projection centre and culling flags of the context (null keeps
    // the current one).
    void UpdateFromContext(CPB_Context3d* context);
    // Whether the screen points of the first three corners face the front.
    bool IsFront(const int32_t* indices) const;

    CPB_Point3d projectionOffset;
    CPB_Point3d* screen = nullptr;
    CPB_Point3d* colours = nullptr;
    CPB_Point3d* camera = nullptr;
    CPB_Point2d* texCoords = nullptr;
    CPB_Point2d* envCoords = nullptr;
    int32_t noCull = 0;
    int32_t front = 1;
    CPB_Context3d* context = nullptr;
    int32_t flatPixel = 0;
    int32_t firstFreeVertex = 0;
    int32_t firstFreeTexCoord = 0;
    int32_t freeVertexLimit = 0;    // the cache arrays' room: clipping never writes past it
    int32_t freeTexCoordLimit = 0;
    CPB_LineScanner* lineScanner = nullptr;

protected:
    // Moves the context's per-corner lists on by n corners; each list restores them at its end.
    void AdvanceCornerLists_(int32_t n);
};

// The unclipped decoders: the back-face test, then the letter's own drawing.
class Decoder : public Decoder_Base {
public:
    bool DrawPolygon(const int32_t* indices, int32_t count, const float* colour) override;
    virtual bool DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour) = 0;
};

// The clipping twins: polygons are cut at the near plane, new corners written from the first
// free vertex index upward.
class DecoderClipped : public Decoder_Base {
public:
    DecoderClipped();
    bool DrawPolygon(const int32_t* indices, int32_t count, const float* colour) override;

    int32_t outIndices[kCPB_ClipListSize];
    int32_t outTexIndices[kCPB_ClipListSize];

protected:
    // Lights or prepares the corners before clipping.
    virtual bool Prepare_(const int32_t* indices, int32_t count, const float* colour) = 0;
    // Attributes of the new corner v at t along a -> b (the camera and screen points are done
    // already); ta, tb and tv are the texture coordinate indices of a, b and the new corner.
    struct Crossing_ {
        int32_t v, a, b, ta, tb, tv;
        float t;
    };
    virtual void Interpolate_(const Crossing_&) {}
    virtual void Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float* colour) = 0;
};

class DecoderF : public Decoder {
public:
    bool DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour) override;
    CPB_Scanner* scanner = nullptr;
};

class DecoderFC : public DecoderClipped {
public:
    CPB_Scanner* scanner = nullptr;

protected:
    bool Prepare_(const int32_t*, int32_t, const float*) override { return true; }
    void Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float* colour) override;
};

class DecoderG : public Decoder {
public:
    bool DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour) override;
    CPB_Scanner* scanner = nullptr;
};

class DecoderGC : public DecoderClipped {
public:
    CPB_Scanner* scanner = nullptr;

protected:
    bool Prepare_(const int32_t* indices, int32_t count, const float* colour) override;
    void Interpolate_(const Crossing_& c) override;
    void Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float* colour) override;
};

class DecoderW : public Decoder {
public:
    bool DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour) override;
};

class DecoderWC : public DecoderClipped {
protected:
    bool Prepare_(const int32_t* indices, int32_t count, const float* colour) override;
    void Interpolate_(const Crossing_& c) override;
    void Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float* colour) override;
};

class DecoderT : public Decoder {
public:
    bool DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour) override;
    CPB_ScannerTexture* scanner = nullptr;
    CPB_ScannerTextureRGB* colourScanner = nullptr;  // texture with colour (mode 6)
};

class DecoderTC : public DecoderClipped {
public:
    CPB_ScannerTexture* scanner = nullptr;
    CPB_ScannerTextureRGB* colourScanner = nullptr;

protected:
    bool Prepare_(const int32_t* indices, int32_t count, const float* colour) override;
    void Interpolate_(const Crossing_& c) override;
    void Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float* colour) override;
};

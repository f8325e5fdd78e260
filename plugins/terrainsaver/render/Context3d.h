// The software 3D rendering context of the export preview: an immediate-mode renderer that draws
// indexed primitives into a bound colour target (8, 16 or 32 bits a pixel) with an optional 32-bit
// depth buffer. The caller binds vertex arrays, a texture, lights and a shade mode; the context
// transforms and projects the vertices, lights them lazily and hands the primitives to the decoder
// of the shade mode, whose scanners fill the polygons span by span.
//
// Index: targets and depth (Context3d.cpp), transformation (ContextTransform.cpp), lighting and
// colour ramps (ContextLighting.cpp), clearing and presentation (ContextPresent.cpp).
#pragma once

#include "plugins/terrainsaver/render/CacheBuffer.h"
#include "plugins/terrainsaver/render/Decoders.h"
#include "plugins/terrainsaver/render/IntensityScanners.h"
#include "plugins/terrainsaver/render/LineScanner.h"
#include "plugins/terrainsaver/render/Offscreen.h"
#include "plugins/terrainsaver/render/RenderArray.h"
#include "plugins/terrainsaver/render/RenderMath.h"
#include "plugins/terrainsaver/render/Scanner.h"
#include "plugins/terrainsaver/render/TextureScanners.h"

#include <cstdint>

// Sixteen floats in four rows; points are row vectors (x, y, z, 1) x M.
struct CPB_Matrix44 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct CPB_Light {
    uint32_t reserved[11] = {};
    int32_t type = 0;  // 2 point, 3 spot, otherwise directional
    CPB_Point3d direction;
    CPB_Point3d objectDirection;
    CPB_Point3d diffuse;
    CPB_Point3d specular;
    CPB_Point3d position;
    CPB_Point3d objectPosition;
    float coneOuter = 0, coneInner = 0, coneFactor = 0;
    int32_t attenuation = 0;  // 0: 1/d; 1: 1/d^2; 2: none
    uint8_t off = 0;
};

// The shade and highlight ramps of one 8-bit colour; the two 32-bit ramps lie together so that a
// scanner may index them as one table of 512 colours.
struct CPB_ColorRamp {
    int32_t red = 0, green = 0, blue = 0;
    uint32_t key = 0;
    uint32_t shade[256];
    uint32_t highlight[256];
    uint16_t shade16[256];
    uint16_t highlight16[256];
    CPB_ColorRamp* next = nullptr;
};

constexpr int kCPB_RampBuckets = 2048;
constexpr float kCPB_StaleKey = -88.0f;
constexpr float kCPB_MaxIntensity = 255.0f / 256.0f;

enum : int32_t {
    kCPB_ShadeGouraud = 0,
    kCPB_ShadeIntensity = 1,
    kCPB_ShadeSketch = 2,
    kCPB_ShadeFlat = 3,
    kCPB_ShadeTexture = 4,
    kCPB_ShadeGouraudTexture = 5,
    kCPB_ShadeTextureColour = 6,
    kCPB_ShadeWire = 7,
    kCPB_ShadePoints = 8,
    kCPB_ShadePick = 9,
    kCPB_ShadeEnvironment = 10,
};

class CPB_Context3d : public CPB_BaseObject {
public:
    using ColourLighting = int (*)(CPB_Context3d* context, const int32_t* indices, int32_t count, const float* colour);
    using IntensityLighting = int (*)(CPB_Context3d* context, const int32_t* indices, int32_t count);

    CPB_Context3d();
    CPB_Context3d(const CPB_Context3d&) = delete;
    CPB_Context3d& operator=(const CPB_Context3d&) = delete;
    ~CPB_Context3d() override;

    // ---- Pixel access (counted; without DirectDraw the pixels are always at hand)
    bool LockTarget();
    int UnlockTarget();
    // The own bitmap's device context, counted; none without an own bitmap.
    HDC GetTargetDC();
    int ReleaseTargetDC();

    // ---- Scanners, decoders and the vertex cache
    int UpdateScanners();
    void SetProjectionCentre(float x, float y, float z);
    bool ReserveVertexCache(int32_t vertices, int32_t normals, int32_t unused, int32_t texcoords);
    int SaveCache(CPB_CacheBuffer** slot);
    int RestoreCache(CPB_CacheBuffer* snapshot);
    void FreeCache(CPB_CacheBuffer** slot);
    int InvalidateLighting();

    // ---- Transformation (ContextTransform.cpp)
    bool TransformVertices(const CPB_Matrix44& m, const CPB_Point3d& scale, const CPB_Point3d& offset);
    bool TransformVertices3x4(const float a[12], const CPB_Point3d& scale, const CPB_Point3d& offset);
    uint8_t GetMatrixOrder() const { return matrixOrder; }
    void SetMatrixOrder(uint8_t order) { matrixOrder = order; }
    void TransformLights(const CPB_Matrix44& m);
    void TransformLightsByFrame(const CPB_Matrix34& frame);
    void SetViewDirection(const CPB_Matrix44& m, bool negate);
    void SetViewDirectionByFrame(const CPB_Matrix34& frame, bool negate);
    void SetViewScale(float x, float y, float z) { viewScale = {x, y, z}; }
    void SetViewOffset(float x, float y, float z) { viewOffset = {x, y, z}; }
    float* GetViewScale(float out[3]) const
    {
        out[0] = viewScale.x;
        out[1] = viewScale.y;
        out[2] = viewScale.z;
        return out;
    }
    float* GetViewOffset(float out[3]) const
    {
        out[0] = viewOffset.x;
        out[1] = viewOffset.y;
        out[2] = viewOffset.z;
        return out;
    }
    bool GenerateTexCoords(float xOffset);
    bool ProjectTexCoords(const CPB_Matrix44& m);
    bool ProjectTexCoordsByFrame(const CPB_Matrix34& frame);

    // ---- Clearing and presentation (ContextPresent.cpp)
    bool CreateEnvironmentMap();
    int ClearColor(const CPB_Rect* rect);
    void ClearDepth();
    int Clear(const CPB_Rect* rect);
    bool BlitToDC(HDC dc);
    bool BlitToWindow(HWND window, bool centre);
    // The context's own target: a bitmap section of the screen's depth (or 32 bits); there is
    // no DirectDraw here, so that path always takes the bitmap.
    bool CreateTarget(int32_t width, int32_t height, int32_t bitsPerPixel, HWND window, bool useDirectDraw);

    // ---- Targets and depth
    bool SetTarget(const CPB_PixelDesc& desc);
    bool SetDepthTarget(const CPB_PixelDesc& desc);
    bool CreateDepthBuffer();
    int ReleaseTarget();
    void ReleaseDepthBuffer();
    const CPB_PixelDesc* GetTarget() const { return &colourTarget; }
    const CPB_PixelDesc* GetDepthTarget() const { return depthPixels ? &depthTarget : nullptr; }
    CPB_Offscreen* GetOffscreen() const { return ownTarget; }
    void* GetDepthMemory() const { return ownDepth; }
    bool UsesDirectDraw() const { return false; }
    bool UsesDrawDib() const { return ownTarget && ownTarget->blitMode == kCPB_BlitDrawDib; }
    bool SetUseDrawDib(bool use);
    void SetBlitOrigin(int32_t x, int32_t y) { blitX = x, blitY = y; }
    int SetSmoothLines(uint8_t on);
    int SetDepthTest(uint8_t on);
    void SetPerspectiveTextures(uint8_t on);
    uint8_t GetSmoothLines() const { return smoothLines; }
    uint8_t GetDepthTest() const { return depthTest; }
    uint8_t GetPerspectiveTextures() const { return textureScanner.flag; }
    void SetViewportRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int SetViewport(const CPB_Rect* rect);
    CPB_Rect GetViewport() const { return viewport; }
    uint8_t GetClipping() const { return nearClipping; }
    void SetClipping(uint8_t on) { nearClipping = on; }
    const CPB_PixelDesc* GetTexture() const { return texture; }
    void SetTexture(const CPB_PixelDesc* tex, int32_t parameter);
    int32_t GetTextureParam() const { return textureParam; }
    int32_t GetShadeMode() const { return shadeMode; }
    void SetShadeMode(int32_t mode);
    Decoder_Base* GetDecoder(int32_t mode);
    Decoder_Base* GetClippedDecoder(int32_t mode);
    Decoder_Base* GetActiveDecoder(int32_t mode);

    // ---- Bindings and lighting parameters
    void SetVertexArray(const float* positions, int32_t stride, int32_t count);
    void SetNormalArray(const float* normals, int32_t stride, int32_t count);
    void SetTexCoordArray(const float* texcoords, int32_t stride, int32_t count);
    void SetFrontFace(uint8_t front);
    void SetCulling(bool cull);
    void SetDepthBias(bool on) { depthBias = on ? 0x2000000 : 0; }
    void UpdateBaseColor();
    void SetBackgroundColor(float r, float g, float b);
    CPB_Point3d GetBackgroundColor() const { return background; }
    void SetHazeTint(float r, float g, float b);

    // ---- Lighting (ContextLighting.cpp)
    int LightVertices(const int32_t* indices, int32_t count, const float* colour);
    int ComputeIntensities(const int32_t* indices, int32_t count);
    CPB_Point3d LightVertexColour(int32_t v, CPB_Point3d normal, const CPB_Point3d& colour) const;
    float LightVertexIntensity(CPB_Point3d normal) const;
    CPB_ColorRamp* GetColorRamp(const float* colour, float scale);
    CPB_ColorRamp* FindColourRamp(const float* colour);
    void ClearColorRamps();
    CPB_Light* Light(uint32_t i) { return lights.data && i < lights.count ? &lights.data[i] : nullptr; }
    static void InitLight(CPB_Light& light);

    // Fields, in the order the renderer keeps them.
    uint8_t nearClipping = 0;
    uint8_t shadeMode = 0;
    int32_t blitX = 0, blitY = 0;
    CPB_PixelDesc colourTarget;
    CPB_PixelDesc depthTarget;
    int32_t* depthPixels = nullptr;
    int32_t depthEpoch = 0, depthBias = 0;
    CPB_Rect viewport;
    CPB_Point3d background{0.3f, 0.3f, 0.3f};
    CPB_Point3d viewScale{1, 1, 1};
    CPB_Point3d viewOffset;
    CPB_Offscreen* ownTarget = nullptr;
    int32_t* ownDepth = nullptr;
    int32_t viewportArea = 0;
    int32_t ownDepthCapacity = 0;
    uint8_t smoothLines = 1, depthTest = 1;

    CPB_Point3d baseColour, ambient, specularColour{0.8f, 0.8f, 0.8f}, emission, materialColour{1, 1, 1};
    float specularExponent = 10, specularStrength = 2;
    ColourLighting colourLighting = nullptr;
    IntensityLighting intensityLighting = nullptr;
    uint8_t twoSided = 0, fog = 0;
    CPB_Point3d fogColour, hazeTint, hazeFactor;
    float hazeDensity = 2, fogStart = 1, fogScale = 4;
    int32_t fogMode = 2;
    CPB_Point3d normalScale{1, 1, 1}, inverseScale{1, 1, 1};
    uint8_t nonUniformScale = 0;
    uint8_t matrixOrder = 0;

    CPB_CacheBuffer cache;
    CPB_CacheBuffer* activeCache = &cache;
    int32_t lockCount = 0;
    HDC targetDC = nullptr;
    int32_t dcCount = 0;
    int32_t lastBitsPerPixel = -1;
    float texGenScaleU = 16, texGenScaleV = 16;
    int32_t vertexCount = 0, normalCount = 0, colourCount = 0, texCoordCount = 0;
    int32_t positionStride = 3, normalStride = 3, colourStride = 3, texCoordStride = 3;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* colours = nullptr;
    const float* texCoords = nullptr;
    CPB_Point3d defaultColour{0.5f, 0.5f, 0.5f};

    CPB_Point3d* eyeVertices = nullptr;
    CPB_Point3d* screenVertices = nullptr;
    CPB_Point3d* litColours = nullptr;
    CPB_Point2d* texCoordCache = nullptr;
    CPB_Point2d* envCoords = nullptr;
    float* lightKeys = nullptr;
    int32_t cacheRoom = 0;  // vertex entries the cache arrays hold

    const CPB_PixelDesc* texture = nullptr;
    const CPB_PixelDesc* environmentPicture = nullptr;
    CPB_Offscreen* environmentOffscreen = nullptr;
    int32_t textureParam = 0;
    const int32_t* cornerTexIndices = nullptr;
    const int32_t* cornerLightIndices = nullptr;

    CPB_Scanner flatScanner;
    CPB_ScannerGouraud gouraudScanner;
    CPB_ScannerIntensity intensityScanner;
    CPB_ScannerSketch sketchScanner;
    CPB_ScannerTextureRGB textureRGBScanner;
    CPB_ScannerTexture textureScanner;
    CPB_ScannerEnv envScanner;
    CPB_ScannerPick pickScanner;
    CPB_LineScanner lineScanner;

    DecoderF decoderF;
    DecoderFC decoderFC;
    DecoderG decoderG;
    DecoderGC decoderGC;
    DecoderI decoderI;
    DecoderIC decoderIC;
    DecoderS decoderS;
    DecoderSC decoderSC;
    DecoderW decoderW;
    DecoderWC decoderWC;
    DecoderP decoderP;
    DecoderPC decoderPC;
    DecoderT decoderT;
    DecoderTC decoderTC;
    DecoderE decoderE;
    DecoderEC decoderEC;
    DecoderF pickDecoder;
    DecoderFC pickClippedDecoder;
    Decoder_Base* currentDecoder = nullptr;
    Decoder_Base* currentClippedDecoder = nullptr;

    CPB_Point3d viewVector;
    CPB_Point3d viewDirection;
    CPB_Point3d projectionCentre;
    uint8_t frontFace = 1, noCulling = 0;

    CPB_Array<CPB_Light> lights;
    CPB_ColorRamp* rampBuckets[kCPB_RampBuckets] = {};
    CPB_ColorRamp* currentRamp = nullptr;
    float currentRampKey = 0;

private:
    template <class Visit>
    void ForEachScanner_(Visit visit);
    template <class Visit>
    void ForEachDecoder_(Visit visit);
};

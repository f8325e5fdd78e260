// The per-vertex results of a draw (eye-space and screen vertices, lit colours, texture and
// environment coordinates, lighting keys) with the vertex bindings that produced them. The
// context keeps one as its active cache; a snapshot takes the arrays over so that a mesh can be
// redrawn later without transforming it again.
#pragma once

#include "plugins/terrainsaver/render/RenderArray.h"
#include "plugins/terrainsaver/render/RenderMath.h"

struct CPB_PixelDesc;

class CPB_CacheBuffer : public CPB_BaseObject {
public:
    CPB_CacheBuffer() = default;
    CPB_CacheBuffer(const CPB_CacheBuffer&) = delete;
    CPB_CacheBuffer& operator=(const CPB_CacheBuffer&) = delete;
    ~CPB_CacheBuffer() override { FreeArrays(); }

    // Creates the missing arrays and sizes them for the counts (lighting keys: the larger of
    // vertices and normals); false at the first array that cannot be made or grown.
    virtual bool Reserve(uint32_t vertices, uint32_t normals, uint32_t texcoords);
    // Shrinks every array to its count.
    virtual bool Compact();
    virtual int FreeArrays();
    // Drops the arrays and bindings without freeing: their ownership has moved elsewhere.
    virtual int Forget();
    virtual CPB_CacheBuffer* Create();
    // Copies every field, array pointers included.
    virtual CPB_CacheBuffer* CopyFrom(const CPB_CacheBuffer& other);

    // Bindings, meaningful in a snapshot.
    int32_t vertexCount = 0, normalCount = 0, colorCount = 0, texCoordCount = 0;
    const float* positions = nullptr;
    const float* normals = nullptr;
    const float* colors = nullptr;
    const float* texCoords = nullptr;
    const CPB_PixelDesc* texture = nullptr;
    CPB_Point3d viewDirection;
    CPB_Point3d projectionCentre;
    uint8_t nearClipping = 0;
    uint8_t shadeMode = 0;
    int32_t positionStride = 3, normalStride = 3, colorStride = 3, texCoordStride = 3;
    float texGenScaleU = 16, texGenScaleV = 16;

    CPB_HeapArray<CPB_Point3d>* eyeVertices = nullptr;
    CPB_HeapArray<CPB_Point3d>* screenVertices = nullptr;  // x, y, 1/z
    CPB_HeapArray<CPB_Point3d>* litColors = nullptr;
    CPB_HeapArray<CPB_Point3d>* spare = nullptr;            // never made; freed when present
    CPB_HeapArray<CPB_Point2d>* texCoordArray = nullptr;
    CPB_HeapArray<CPB_Point2d>* envCoords = nullptr;
    CPB_HeapArray<float>* lightKeys = nullptr;
};

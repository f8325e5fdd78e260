/*
 * Creates, sizes, trims and frees the heap arrays that hold a draw's per-vertex results, and
 * passes them between buffers. CopyFrom shares the array pointers instead of duplicating the data,
 * so for a moment two buffers point at the same storage. One of them must then call Forget,
 * because FreeArrays, which the destructor also runs, would otherwise free it twice.
 */
#include "plugins/terrainsaver/render/CacheBuffer.h"

#include <algorithm>

namespace {

constexpr uint32_t kCacheBufferStep = 32;

template <class T>
bool CacheBufferMake_(CPB_HeapArray<T>*& array)
{
    // An array that already exists is kept, so repeated Reserve calls reuse its storage.
    if (!array)
        array = CPB_NewArray<T>(kCacheBufferStep, true);
    return array != nullptr;
}

template <class T>
void CacheBufferDrop_(CPB_HeapArray<T>*& array)
{
    CPB_Delete(array);  // the destructor frees the storage
    array = nullptr;
}

} // namespace

bool CPB_CacheBuffer::Reserve(uint32_t vertices, uint32_t normalsIn, uint32_t texcoords)
{
    // All six are attempted before the check; those that were made stay with the buffer and are
    // freed by FreeArrays.
    CacheBufferMake_(eyeVertices);
    CacheBufferMake_(screenVertices);
    CacheBufferMake_(litColors);
    CacheBufferMake_(texCoordArray);
    CacheBufferMake_(envCoords);
    CacheBufferMake_(lightKeys);
    if (!eyeVertices || !screenVertices || !litColors || !texCoordArray || !envCoords || !lightKeys)
        return false;
    // The chain stops at the first failure, leaving earlier arrays at their new counts. With 8
    // vertices and 12 normals, lightKeys gets 12 entries.
    return eyeVertices->SetCount(vertices) && screenVertices->SetCount(vertices) && envCoords->SetCount(vertices) &&
           litColors->SetCount(vertices) && texCoordArray->SetCount(texcoords) &&
           lightKeys->SetCount(std::max(vertices, normalsIn));
}

bool CPB_CacheBuffer::Compact()
{
    // A missing array counts as fitted, so an empty buffer compacts successfully.
    auto fit = [](auto* array) { return !array || array->SetCapacity(array->count); };
    return fit(eyeVertices) && fit(screenVertices) && fit(litColors) && fit(texCoordArray) && fit(lightKeys) &&
           fit(envCoords);
}

int CPB_CacheBuffer::FreeArrays()
{
    CacheBufferDrop_(eyeVertices);
    CacheBufferDrop_(screenVertices);
    CacheBufferDrop_(litColors);
    CacheBufferDrop_(spare);
    CacheBufferDrop_(texCoordArray);
    CacheBufferDrop_(envCoords);
    CacheBufferDrop_(lightKeys);
    return Forget();
}

int CPB_CacheBuffer::Forget()
{
    eyeVertices = screenVertices = litColors = spare = nullptr;
    texCoordArray = envCoords = nullptr;
    lightKeys = nullptr;
    vertexCount = normalCount = colorCount = texCoordCount = 0;
    positions = normals = colors = nullptr;
    return 0;
}

CPB_CacheBuffer* CPB_CacheBuffer::Create()
{
    // The result is a new empty buffer; nothing is taken from this one.
    return CPB_New<CPB_CacheBuffer>();
}

CPB_CacheBuffer* CPB_CacheBuffer::CopyFrom(const CPB_CacheBuffer& other)
{
    vertexCount = other.vertexCount;
    normalCount = other.normalCount;
    colorCount = other.colorCount;
    texCoordCount = other.texCoordCount;
    positions = other.positions;
    normals = other.normals;
    colors = other.colors;
    texCoords = other.texCoords;
    texture = other.texture;
    viewDirection = other.viewDirection;
    projectionCentre = other.projectionCentre;
    nearClipping = other.nearClipping;
    shadeMode = other.shadeMode;
    positionStride = other.positionStride;
    normalStride = other.normalStride;
    colorStride = other.colorStride;
    texCoordStride = other.texCoordStride;
    texGenScaleU = other.texGenScaleU;
    texGenScaleV = other.texGenScaleV;
    eyeVertices = other.eyeVertices;
    screenVertices = other.screenVertices;
    litColors = other.litColors;
    spare = other.spare;
    texCoordArray = other.texCoordArray;
    envCoords = other.envCoords;
    lightKeys = other.lightKeys;
    return this;
}

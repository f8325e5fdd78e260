/*
 * Holds the state of a software 3D renderer and keeps its scanners, decoders and vertex cache in
 * step with it. Scanners hold copies of the target, clip and depth pointer, so changes to these
 * are pushed out through UpdateScanners, while decoders are told of changes through
 * SetProjectionCentre. The shade mode selects a decoder pair and decides which scanners see the
 * texture. Vertex results live in the active cache, and raw pointers into its arrays are renewed
 * by ReserveVertexCache. SaveCache and RestoreCache move those arrays to and from a snapshot, with
 * one owner at the end of each call.
 */
#include "plugins/terrainsaver/render/Context3d.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/PixelUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// A plain function with the context as first argument, so that it can be stored in the
// colourLighting pointer.
int Context3dLightColours_(CPB_Context3d* c, const int32_t* indices, int32_t count, const float* colour)
{
    return c->LightVertices(indices, count, colour);
}

int Context3dLightIntensities_(CPB_Context3d* c, const int32_t* indices, int32_t count)
{
    return c->ComputeIntensities(indices, count);
}

CPB_PixelDesc Context3dEmptyDesc_()
{
    CPB_PixelDesc d;
    d.Init(nullptr, 0, 0, 0, 0, 0, 0, false, 0);
    return d;
}

} // namespace

// The line scanner is not visited, so code that changes clip, target or depth has to set it
// separately.
template <class Visit>
void CPB_Context3d::ForEachScanner_(Visit visit)
{
    visit(flatScanner);
    visit(gouraudScanner);
    visit(textureScanner);
    visit(textureRGBScanner);
}

template <class Visit>
void CPB_Context3d::ForEachDecoder_(Visit visit)
{
    Decoder_Base* all[] = {&decoderF, &decoderFC, &decoderG, &decoderGC, &decoderW,
                           &decoderWC, &decoderT, &decoderTC};
    for (Decoder_Base* d : all)
        visit(*d);
}

// ---- Construction --------------------------------------------------------------------------

CPB_Context3d::CPB_Context3d()
{
    colourTarget = depthTarget = Context3dEmptyDesc_();
    textureScanner.flag = 1;
    textureRGBScanner.flag = 1;
    // A decoder and its clipped counterpart share one scanner. The wire decoders get none here,
    // only the line scanner that the loop below gives to all eight.
    decoderF.scanner = decoderFC.scanner = &flatScanner;
    decoderG.scanner = decoderGC.scanner = &gouraudScanner;
    decoderT.scanner = decoderTC.scanner = &textureScanner;
    decoderT.colourScanner = decoderTC.colourScanner = &textureRGBScanner;
    ForEachDecoder_([this](Decoder_Base& d) {
        d.lineScanner = &lineScanner;
        d.context = this;
    });
    if (!lights.Init(0, 0, 32, true))
        return;
    noCulling = 0;
    // Besides storing the centre, this calls UpdateFromContext on every decoder, which is why it
    // is repeated once frontFace is set.
    SetProjectionCentre(0, 0, 0);
    frontFace = 1;
    SetProjectionCentre(0, 0, 0);
    if (!lights.SetCount(1))
        return;  // no memory: a context without lights, lighting or decoders
    InitLight(lights.data[0]);
    // Lighting is reached through these two pointers, which are set only once light 0 exists.
    colourLighting = Context3dLightColours_;
    intensityLighting = Context3dLightIntensities_;
    UpdateBaseColor();
    SetHazeTint(0, 0.5f, kCPB_MaxIntensity);
    SetShadeMode(kCPB_ShadeGouraud);
    smoothLines = 1;
    UpdateScanners();
    depthTest = 1;
    UpdateScanners();
    SetBackgroundColor(0.3f, 0.3f, 0.3f);
}

CPB_Context3d::~CPB_Context3d()
{
    activeCache->FreeArrays();
    ReleaseTarget();
    ReleaseDepthBuffer();
    CPB_Delete(environmentOffscreen);
    environmentOffscreen = nullptr;
    ClearColorRamps();
    lights.Free();
}

void CPB_Context3d::InitLight(CPB_Light& light)
{
    light = CPB_Light();
    light.direction = {1, 1, -1};
    light.diffuse = {0.9f, 0.9f, 0.9f};
    light.specular = {0.7f, 0.7f, 0.7f};
    light.coneOuter = light.coneInner = 0.5f;
}

// ---- Scanners, decoders and the cache ------------------------------------------------------

int CPB_Context3d::UpdateScanners()
{
    // With the depth test off the scanners get a null depth buffer, while depthPixels keeps its
    // value so that the test can be turned on again.
    int32_t* depth = depthTest ? depthPixels : nullptr;
    ForEachScanner_([&](CPB_Scanner& s) {
        s.clip = viewport;
        s.target = colourTarget;
        s.depthBuffer = depth;
    });
    lineScanner.clipLeft = viewport.left;
    lineScanner.clipTop = viewport.top;
    lineScanner.clipRight = viewport.right;
    lineScanner.clipBottom = viewport.bottom;
    lineScanner.target = &colourTarget;
    lineScanner.depthBuffer = depth;
    ::SetSmoothLines(lineScanner, smoothLines);
    // Span routines are selected last, after clip, target, depth and line smoothing are in place.
    flatScanner.SelectSpanRoutine();
    gouraudScanner.SelectSpanRoutine();
    textureScanner.SelectSpanRoutine();
    textureRGBScanner.SelectSpanRoutine();
    lastBitsPerPixel = colourTarget.bitsPerPixel;
    return 0;
}

void CPB_Context3d::SetProjectionCentre(float x, float y, float z)
{
    projectionCentre = {x, y, z};
    ForEachDecoder_([this](Decoder_Base& d) { d.UpdateFromContext(this); });
}

bool CPB_Context3d::ReserveVertexCache(int32_t vertices, int32_t normalsIn, int32_t, int32_t texcoords)
{
    // Negative counts become zero and four spare entries are added, so 100 vertices reserve 104.
    // The unnamed third count is ignored.
    const uint32_t v = uint32_t(std::max(vertices, 0)) + 4;
    if (!activeCache->Reserve(v, uint32_t(std::max(normalsIn, 0)) + 4, uint32_t(std::max(texcoords, 0)) + 4))
        return false;
    // These point straight into the arrays, and growing an array can move its storage, so they are
    // taken again after each successful Reserve.
    eyeVertices = activeCache->eyeVertices->data;
    screenVertices = activeCache->screenVertices->data;
    litColours = activeCache->litColors->data;
    texCoordCache = activeCache->texCoordArray->data;
    envCoords = activeCache->envCoords->data;
    lightKeys = activeCache->lightKeys->data;
    // The smaller count is the limit, so an index below cacheRoom is valid in both eyeVertices and
    // lightKeys.
    cacheRoom = int32_t(std::min(activeCache->eyeVertices->count, activeCache->lightKeys->count));
    return true;
}

int CPB_Context3d::SaveCache(CPB_CacheBuffer** slot)
{
    if (!slot)
        return 0;
    CPB_CacheBuffer* snapshot = *slot;
    if (snapshot) {
        // A reused snapshot gives up its old arrays first; CopyFrom below overwrites the pointers
        // and would leak them.
        snapshot->FreeArrays();
    } else {
        snapshot = activeCache->Create();
        *slot = snapshot;
    }
    // When no snapshot could be made, the active cache still owns its arrays and the context's
    // pointers stay valid.
    if (!snapshot)
        return 0;
    // This brings over the array pointers. The assignments after it replace the copied bindings
    // with the context's own, since the Set...Array methods write to the context and not to the
    // cache.
    snapshot->CopyFrom(*activeCache);
    snapshot->vertexCount = vertexCount;
    snapshot->normalCount = normalCount;
    snapshot->colorCount = colourCount;
    snapshot->texCoordCount = texCoordCount;
    snapshot->positions = positions;
    snapshot->positionStride = positionStride;
    snapshot->normals = normals;
    snapshot->normalStride = normalStride;
    snapshot->colors = colours;
    snapshot->texCoords = texCoords;
    snapshot->texCoordStride = texCoordStride;
    snapshot->texture = texture;
    snapshot->texGenScaleU = texGenScaleU;
    snapshot->texGenScaleV = texGenScaleV;
    snapshot->viewDirection = viewDirection;
    snapshot->projectionCentre = projectionCentre;
    snapshot->nearClipping = nearClipping;
    snapshot->shadeMode = shadeMode;
    // The arrays now belong to the snapshot, so the context lets go of its pointers into them.
    // ReserveVertexCache has to run before vertices are cached again.
    eyeVertices = screenVertices = litColours = nullptr;
    texCoordCache = envCoords = nullptr;
    lightKeys = nullptr;
    cacheRoom = 0;
    // Forget and not FreeArrays: the snapshot holds the same pointers, and freeing here would
    // leave it with dead storage.
    return activeCache->Forget();
}

int CPB_Context3d::RestoreCache(CPB_CacheBuffer* snapshot)
{
    if (!snapshot)
        return 0;
    // The current arrays are freed before CopyFrom replaces the pointers to them.
    activeCache->FreeArrays();
    activeCache->CopyFrom(*snapshot);
    // The arrays came with the copy, so this call sizes them for the snapshot's counts and renews
    // the context's raw pointers and cacheRoom.
    ReserveVertexCache(snapshot->vertexCount, snapshot->normalCount, snapshot->colorCount, snapshot->texCoordCount);
    vertexCount = snapshot->vertexCount;
    normalCount = snapshot->normalCount;
    colourCount = snapshot->colorCount;
    texCoordCount = snapshot->texCoordCount;
    positions = snapshot->positions;
    positionStride = snapshot->positionStride;
    normals = snapshot->normals;
    normalStride = snapshot->normalStride;
    colours = snapshot->colors;
    colourStride = 3;
    texCoords = snapshot->texCoords;
    texCoordStride = snapshot->texCoordStride;
    // The scales were saved as they stood: a restore gives them back unchanged.
    texGenScaleU = snapshot->texGenScaleU;
    texGenScaleV = snapshot->texGenScaleV;
    viewDirection = snapshot->viewDirection;
    nearClipping = snapshot->nearClipping;
    UpdateScanners();
    // Comes after the other state is restored because it makes the decoders update from the
    // context.
    SetProjectionCentre(snapshot->projectionCentre.x, snapshot->projectionCentre.y, snapshot->projectionCentre.z);
    SetShadeMode(snapshot->shadeMode);
    // Ownership has passed to the active cache. The snapshot object stays allocated but empty, so
    // it must be filled by SaveCache before it can be restored again.
    return snapshot->Forget();
}

void CPB_Context3d::FreeCache(CPB_CacheBuffer** slot)
{
    if (!slot)
        return;
    // Deleting the snapshot also frees any arrays it still holds; the cleared slot makes the next
    // SaveCache create a new one.
    CPB_Delete(*slot);
    *slot = nullptr;
}

int CPB_Context3d::InvalidateLighting()
{
    // The fill is limited to the room in the cache: with 200 vertices bound and a cacheRoom of
    // 104, only 104 keys are marked stale.
    if (lightKeys)
        std::fill(lightKeys, lightKeys + std::min(vertexCount, cacheRoom), kCPB_StaleKey);
    return 0;
}

// ---- Targets and depth ---------------------------------------------------------------------

bool CPB_Context3d::SetTarget(const CPB_PixelDesc& desc)
{
    colourTarget = desc;
    colourTarget.Update();
    // Has to follow the assignment, because the rectangle is cut to colourTarget's size. A
    // viewport set earlier is replaced by the whole target.
    SetViewportRect(0, 0, colourTarget.width, colourTarget.height);
    // The scanners keep copies of the description: refresh them whenever it changes, the pixel
    // address included, so that none draws into a buffer that has gone.
    UpdateScanners();
    if (colourTarget.bitsPerPixel == 16) {
        switch (colourTarget.formatCode) {
        case 10: CPB_Set16BitLayout(6, 5, 5); break;
        case 11: CPB_Set16BitLayout(5, 5, 6); break;
        case 12: CPB_Set16BitLayout(5, 6, 5); break;
        default: CPB_Set16BitLayout(5, 5, 5); break;
        }
        // The channel layout has just changed, so the scanners select their span routines again.
        UpdateScanners();
    }
    viewportArea = viewport.Width() * viewport.Height();
    // The context's own depth buffer is replaced only when too small. One made for 640 by 480 has
    // 307200 entries and also serves 320 by 240, which needs 76800.
    if (ownDepth && ownDepthCapacity < viewportArea)
        return CreateDepthBuffer();
    return true;
}

bool CPB_Context3d::SetDepthTarget(const CPB_PixelDesc& desc)
{
    depthTarget = desc;
    // Depth rows are taken as tightly packed 32-bit values, whatever row size the caller gave.
    depthTarget.rowBytes = depthTarget.width * 4;
    depthTarget.Update();
    depthPixels = reinterpret_cast<int32_t*>(depthTarget.bits);
    UpdateScanners();
    return true;
}

bool CPB_Context3d::CreateDepthBuffer()
{
    // The product is formed in 64 bits because the byte count passed to CPB_Alloc must fit an
    // int32_t. A 20000 by 30000 target has 600000000 entries, above the limit of 536870911, and is
    // refused.
    const int64_t area = int64_t(colourTarget.width) * colourTarget.height;
    if (!ownDepth || ownDepthCapacity < area) {
        // The old buffer goes before the new one is requested, so after a failure the context has
        // no depth buffer of its own.
        ReleaseDepthBuffer();
        if (area <= 0 || area > INT32_MAX / 4)
            return false;
        ownDepthCapacity = int32_t(area);
        ownDepth = static_cast<int32_t*>(CPB_Alloc(int32_t(area * 4), true));
        if (!ownDepth) {
            ownDepthCapacity = 0;
            return false;
        }
    }
    CPB_PixelDesc d;
    // Built even when the storage is kept, so the description follows the current target size.
    d.Init(reinterpret_cast<uint8_t*>(ownDepth), colourTarget.width * 4, colourTarget.width, colourTarget.height, 32,
           32, 4, true, 0);
    return SetDepthTarget(d);
}

int CPB_Context3d::ReleaseTarget()
{
    CPB_Delete(ownTarget);
    ownTarget = nullptr;
    colourTarget = Context3dEmptyDesc_();
    colourTarget.valid = 0;
    return 0;
}

void CPB_Context3d::ReleaseDepthBuffer()
{
    // Only the context's own buffer is unbound; one supplied through SetDepthTarget stays in use.
    // The scanners are updated before the free so that none keeps a pointer to the released
    // memory.
    if (depthPixels && depthPixels == ownDepth) {
        depthTarget = Context3dEmptyDesc_();
        depthPixels = nullptr;
        UpdateScanners();
    }
    CPB_Free(ownDepth);
    ownDepth = nullptr;
    ownDepthCapacity = 0;
}

bool CPB_Context3d::SetUseDrawDib(bool use)
{
    if (!ownTarget)
        return false;
    ownTarget->SetBlitMode(use ? kCPB_BlitDrawDib : kCPB_BlitGdi);
    return true;
}

int CPB_Context3d::SetSmoothLines(uint8_t on)
{
    smoothLines = on;
    return UpdateScanners();
}

int CPB_Context3d::SetDepthTest(uint8_t on)
{
    depthTest = on;
    return UpdateScanners();
}

void CPB_Context3d::SetPerspectiveTextures(uint8_t on)
{
    textureScanner.flag = on;
    textureRGBScanner.flag = on;
}

void CPB_Context3d::SetViewportRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const CPB_Rect whole{0, 0, colourTarget.width, colourTarget.height};
    const CPB_Rect asked{left, top, right, bottom};
    CPB_Rect inside;
    // The request is cut to the target: on 640 by 480, (600, -10, 700, 100) becomes (600, 0, 640,
    // 100). One that lies wholly outside gives an empty viewport.
    if (!asked.Intersect(&whole, &inside))
        inside = {0, 0, 0, 0};
    viewport = inside;
    ForEachScanner_([&](CPB_Scanner& s) { s.clip = viewport; });
    lineScanner.clipLeft = viewport.left;
    lineScanner.clipTop = viewport.top;
    lineScanner.clipRight = viewport.right;
    lineScanner.clipBottom = viewport.bottom;
}

// A null rectangle selects the whole target.
int CPB_Context3d::SetViewport(const CPB_Rect* rect)
{
    if (rect)
        SetViewportRect(rect->left, rect->top, rect->right, rect->bottom);
    else
        SetViewportRect(0, 0, colourTarget.width, colourTarget.height);
    return 0;
}

// ---- Shade modes and textures --------------------------------------------------------------

void CPB_Context3d::SetTexture(const CPB_PixelDesc* tex, int32_t parameter)
{
    textureScanner.SetScannerTexture(tex);
    textureRGBScanner.SetScannerTexture(tex);
    texture = tex;
    textureParam = parameter;
    if (tex) {
        // The logarithms are rounded down, so a width of 300 gives 8. Without a texture the old
        // values remain, but the scanner's texture pointer is then null.
        gouraudScanner.textureLog2Width = CPB_Log2Floor(tex->width);
        gouraudScanner.textureLog2Height = CPB_Log2Floor(tex->height);
    }
    // Depends on the shade mode as well as the texture, so SetShadeMode calls SetTexture again
    // with the texture already bound.
    gouraudScanner.texture = shadeMode == kCPB_ShadeGouraudTexture && tex ? tex : nullptr;
    const bool lineTexture = shadeMode == kCPB_ShadeTexture || shadeMode == kCPB_ShadeGouraudTexture ||
                             shadeMode == kCPB_ShadeTextureColour || shadeMode == kCPB_ShadeEnvironment;
    SetLineTexture(lineScanner, lineTexture ? tex : nullptr);
    // The scanner's texture may have appeared or gone, so its span routine is selected again.
    gouraudScanner.SelectSpanRoutine();
}

void CPB_Context3d::SetShadeMode(int32_t mode)
{
    // Stored first because SetTexture, called at the end, reads it.
    shadeMode = uint8_t(mode);
    currentDecoder = GetDecoder(mode);
    currentClippedDecoder = GetClippedDecoder(mode);
    SetTexture(texture, textureParam);
}

Decoder_Base* CPB_Context3d::GetDecoder(int32_t mode)
{
    // A negative mode stands for the current one. Gouraud, textured Gouraud and environment modes
    // have no case of their own and share decoderG.
    switch (mode < 0 ? shadeMode : mode) {
    case kCPB_ShadeFlat: return &decoderF;
    case kCPB_ShadeTexture:
    case kCPB_ShadeTextureColour: return &decoderT;
    case kCPB_ShadeWire: return &decoderW;
    default: return &decoderG;
    }
}

Decoder_Base* CPB_Context3d::GetClippedDecoder(int32_t mode)
{
    // Mirrors GetDecoder case by case; a mode added to one needs its counterpart in the other.
    switch (mode < 0 ? shadeMode : mode) {
    case kCPB_ShadeFlat: return &decoderFC;
    case kCPB_ShadeTexture:
    case kCPB_ShadeTextureColour: return &decoderTC;
    case kCPB_ShadeWire: return &decoderWC;
    default: return &decoderGC;
    }
}

Decoder_Base* CPB_Context3d::GetActiveDecoder(int32_t mode)
{
    return nearClipping ? GetClippedDecoder(mode) : GetDecoder(mode);
}

// ---- Bindings ------------------------------------------------------------------------------

void CPB_Context3d::SetVertexArray(const float* p, int32_t stride, int32_t count)
{
    // Only the pointer is kept, so the caller's data must stay alive while the binding, or a
    // snapshot that recorded it, is in use.
    positions = p;
    positionStride = stride;
    vertexCount = count;
}

void CPB_Context3d::SetNormalArray(const float* n, int32_t stride, int32_t count)
{
    normals = n;
    normalStride = stride;
    normalCount = count;
}

void CPB_Context3d::SetTexCoordArray(const float* t, int32_t stride, int32_t count)
{
    texCoords = t;
    texCoordStride = stride;
    texCoordCount = count;
}

void CPB_Context3d::SetFrontFace(uint8_t front)
{
    frontFace = front;
    // Called to update the decoders, but it also moves the centre to the origin, so a caller with
    // another centre sets it afterwards. SetCulling does the same.
    SetProjectionCentre(0, 0, 0);
}

void CPB_Context3d::SetCulling(bool cull)
{
    noCulling = cull ? 0 : 1;
    SetProjectionCentre(0, 0, 0);
}

void CPB_Context3d::UpdateBaseColor()
{
    // The part of the colour that needs no light, per channel: ambient 0.2, material 0.5 and
    // emission 0.1 give 0.2. It is not recomputed by itself when one of these changes.
    baseColour = {ambient.x * materialColour.x + emission.x, ambient.y * materialColour.y + emission.y,
                  ambient.z * materialColour.z + emission.z};
}

void CPB_Context3d::SetBackgroundColor(float r, float g, float b)
{
    // Only the upper end is limited; negative values pass through.
    background = {std::min(r, kCPB_MaxIntensity), std::min(g, kCPB_MaxIntensity), std::min(b, kCPB_MaxIntensity)};
}

void CPB_Context3d::SetHazeTint(float r, float g, float b)
{
    hazeTint = {r, g, b};
    // A stronger tint gives a larger factor: 0 gives 2, 0.5 gives about 3.33 and 1 gives 10. The
    // divisor reaches zero at 1.25, so channels must stay below that.
    hazeFactor = {1 / (0.5f - 0.4f * r), 1 / (0.5f - 0.4f * g), 1 / (0.5f - 0.4f * b)};
}

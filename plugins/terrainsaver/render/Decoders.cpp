/*
 * Walks index lists, cuts them into polygons and passes each one that faces the viewer to a
 * scanner. UpdateFromContext has to run first, and again whenever the context's arrays or counts
 * change, because the decoders work on copied pointers and limits. The list methods call the
 * virtual DrawPolygon, which either culls and draws directly or prepares the corners, clips them,
 * culls and fills. Lighting writes into the context's colour array, which the decoders share, and
 * clipping puts its new corners into the unused entries behind the context's own vertices.
 */
#include "plugins/terrainsaver/render/Decoders.h"

#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/PixelUtils.h"

#include <algorithm>

// ---- Shared ----------------------------------------------------------------------------------

void Decoder_Base::UpdateFromContext(CPB_Context3d* c)
{
    if (c)
        context = c;
    // Without a context screen stays null, and that makes the drawing methods return at once.
    if (!context)
        return;
    projectionOffset = context->projectionCentre;
    screen = context->screenVertices;
    colours = context->litColours;
    camera = context->eyeVertices;
    texCoords = context->texCoordCache;
    envCoords = context->envCoords;
    noCull = context->noCulling;
    front = context->frontFace;
    // Entries from vertexCount up to cacheRoom are scratch space for clipping: 100 vertices in a
    // cache of 164 leave 64 new corners.
    firstFreeVertex = context->vertexCount;
    firstFreeTexCoord = context->texCoordCount;
    freeVertexLimit = context->cacheRoom;
    // With no texture coordinate array the limit is 0, and clipping then makes no new coordinates.
    freeTexCoordLimit =
        context->activeCache->texCoordArray ? int32_t(context->activeCache->texCoordArray->count) : 0;
}

// The first three corners decide for the whole polygon, so it should be flat and convex. A front
// of 0 makes clockwise polygons the visible ones.
bool Decoder_Base::IsFront(const int32_t* indices) const
{
    return IsCounterClockwise(screen[indices[0]], screen[indices[1]], screen[indices[2]]) == (front != 0);
}

// A null list means that the context has none, and it must stay null.
void Decoder_Base::AdvanceCornerLists_(int32_t n)
{
    if (context->cornerTexIndices)
        context->cornerTexIndices += n;
    if (context->cornerLightIndices)
        context->cornerLightIndices += n;
}

namespace {

// Keeps the context's per-corner lists for the length of one primitive list.
struct DecoderCornerScope_ {
    CPB_Context3d& c;
    const int32_t* tex;
    const int32_t* light;
    explicit DecoderCornerScope_(CPB_Context3d& context)
        : c(context), tex(context.cornerTexIndices), light(context.cornerLightIndices)
    {
    }
    ~DecoderCornerScope_()
    {
        c.cornerTexIndices = tex;
        c.cornerLightIndices = light;
    }
};

} // namespace

void Decoder_Base::DrawTriangles(const int32_t* indices, int32_t count, const float* colour)
{
    if (!screen)
        return;
    DecoderCornerScope_ scope(*context);
    // An incomplete group at the end is dropped: 8 indices draw two triangles and the last two are
    // ignored.
    for (int32_t i = 0; i + 3 <= count; i += 3) {
        DrawPolygon(indices + i, 3, colour);
        AdvanceCornerLists_(3);
    }
}

void Decoder_Base::DrawQuads(const int32_t* indices, int32_t count, const float* colour)
{
    if (!screen)
        return;
    DecoderCornerScope_ scope(*context);
    for (int32_t i = 0; i + 4 <= count; i += 4) {
        DrawPolygon(indices + i, 4, colour);
        AdvanceCornerLists_(4);
    }
}

// Neighbouring triangles of a strip share two corners and wind in opposite directions: 0 1 2 is
// followed by 1 2 3. The front flag is therefore flipped for odd ones and restored at the end,
// since IsFront reads that field. The corner lists move on by three a triangle although the
// indices move by one.
void Decoder_Base::DrawTriangleStrip(const int32_t* indices, int32_t count, const float* colour)
{
    if (!screen)
        return;
    DecoderCornerScope_ scope(*context);
    const int32_t keep = front;
    for (int32_t i = 0; i + 3 <= count; ++i) {
        front = (i & 1) ? !keep : keep;
        DrawPolygon(indices + i, 3, colour);
        AdvanceCornerLists_(3);
    }
    front = keep;
}

void Decoder_Base::DrawFan(const int32_t* indices, int32_t count, const float* colour)
{
    if (!screen)
        return;
    for (int32_t k = 2; k < count; ++k) {
        // The first corner is shared by every triangle, so 5 indices give 3 triangles and fewer
        // than 3 give none.
        const int32_t triangle[3] = {indices[0], indices[k - 1], indices[k]};
        DrawPolygon(triangle, 3, colour);
    }
}

void Decoder_Base::DrawQuadStrip(const int32_t* indices, int32_t count, const float* colour)
{
    if (!screen)
        return;
    DecoderCornerScope_ scope(*context);
    for (int32_t i = 0; i + 4 <= count; i += 2) {
        // The second triangle of the quadrilateral winds the other way, so it is drawn with
        // culling off and the first one's facing decides for both. A first triangle wholly behind
        // the near plane also returns true, which leaves the second its chance to be drawn.
        if (DrawPolygon(indices + i, 3, colour)) {
            const int32_t keep = noCull;
            noCull = 1;
            DrawPolygon(indices + i + 1, 3, colour);
            noCull = keep;
        }
        AdvanceCornerLists_(4);
    }
}

// A polygon that cannot be drawn returns true, since false is kept for culling and would make
// DrawQuadStrip skip the second triangle.
bool Decoder::DrawPolygon(const int32_t* indices, int32_t count, const float* colour)
{
    if (count < 3 || !screen)
        return true;
    if (!noCull && !IsFront(indices))
        return false;
    return DrawPolygonNoCull(indices, count, colour);
}

// ---- Near-plane clipping -------------------------------------------------------------------

DecoderClipped::DecoderClipped()
{
    for (int32_t i = 0; i < kCPB_ClipListSize; ++i)
        outIndices[i] = outTexIndices[i] = i;
}

bool DecoderClipped::DrawPolygon(const int32_t* indices, int32_t count, const float* colour)
{
    // The output list takes one more corner than the polygon has.
    if (count < 3 || count >= kCPB_ClipListSize || !screen || !camera)
        return true;
    const int32_t* texCorners = context->cornerTexIndices;
    int32_t behind = 0;
    for (int32_t i = 0; i < count; ++i)
        behind += camera[indices[i]].z < kCPB_NearPlane ? 1 : 0;
    // Both shortcuts serve triangles and quadrilaterals. Larger polygons take the general path
    // below, where one that is wholly behind ends with no corners.
    if (count <= 4 && behind == count)
        return true;
    if (count <= 4 && behind == 0) {
        // Culling comes before the preparation here, which spares back faces the lighting. That
        // works because every corner has a usable screen point.
        if (!noCull && !IsFront(indices))
            return false;
        if (!Prepare_(indices, count, colour))
            return false;
        Fill_(indices, count, texCorners, colour);
        return true;
    }
    // Preparation has to precede the cut, because Interpolate_ blends the colours of the original
    // corners.
    if (!Prepare_(indices, count, colour))
        return false;
    // Numbering restarts for each polygon, so the scratch entries are overwritten by the next one
    // and Fill_ must be finished with them when it returns.
    int32_t n = 0, nextVertex = firstFreeVertex, nextTex = firstFreeTexCoord;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t a = indices[i], b = indices[i + 1 == count ? 0 : i + 1];
        // Without a corner list, the vertex index doubles as the texture coordinate index.
        const int32_t ta = texCorners ? texCorners[i] : a;
        const int32_t tb = texCorners ? texCorners[i + 1 == count ? 0 : i + 1] : b;
        const float za = camera[a].z, zb = camera[b].z;
        if (za >= kCPB_NearPlane && n < kCPB_ClipListSize) {
            outIndices[n] = a;
            outTexIndices[n++] = ta;
        }
        // A corner exactly on the plane makes no crossing: it is kept as itself and not doubled by
        // a new one. This also ensures that za and zb differ in the division below.
        const bool crosses = !(za <= kCPB_NearPlane && zb <= kCPB_NearPlane) &&
                             !(za >= kCPB_NearPlane && zb >= kCPB_NearPlane);
        // When the cache or the output list is full, the new corner is left out rather than
        // written past the end.
        if (!crosses || nextVertex >= freeVertexLimit || n >= kCPB_ClipListSize)
            continue;
        // For za = 0.5625 and zb = -0.4375, t = -0.5 / -1 = 0.5; the new depth is 0.0625, the
        // plane itself, and w is 16.
        const float t = (kCPB_NearPlane - za) / (zb - za);
        const int32_t v = nextVertex++;
        const CPB_Point3d &pa = camera[a], &pb = camera[b];
        camera[v] = {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t};
        const float w = 1.0f / camera[v].z;
        screen[v] = {camera[v].x * w + projectionOffset.x, camera[v].y * w + projectionOffset.y, w};
        // With no free entry the new corner borrows the index of a.
        const int32_t tv = nextTex < freeTexCoordLimit ? nextTex++ : ta;
        Interpolate_({v, a, b, ta, tb, tv, t});
        outIndices[n] = v;
        outTexIndices[n++] = tv;
    }
    if (n < 3)
        return true;
    // Facing is tested on the cut polygon, because the screen points of corners behind the plane
    // come from a division by a tiny, zero or negative depth.
    if (!noCull && !IsFront(outIndices))
        return false;
    Fill_(outIndices, n, outTexIndices, colour);
    return true;
}

namespace {

void DecoderLerpColour_(CPB_Point3d* c, int32_t v, int32_t a, int32_t b, float t)
{
    c[v] = {c[a].x + (c[b].x - c[a].x) * t, c[a].y + (c[b].y - c[a].y) * t, c[a].z + (c[b].z - c[a].z) * t};
}

// A null colour gives pixel 0.
int32_t DecoderFlatPixel_(const CPB_Context3d& c, const float* colour)
{
    return colour ? PixelFromColour(c.colourTarget, colour) : 0;
}

// The scanners take colours as plain floats, so CPB_Point3d has to be three floats without
// padding.
void DecoderShaded_(CPB_Scanner& s, const CPB_Point3d* screen, const CPB_Point3d* colours, const int32_t* indices,
                    int32_t count)
{
    const float* values = &colours[0].x;
    if (count == 3)
        s.FillShadedPolygon(screen, values, indices, 3);
    else
        s.FillShadedFan(screen, values, indices, count);
}

// The pixel has 32-bit layout whatever the target's depth, with the top byte cleared.
uint32_t DecoderLinePixel_(const CPB_Point3d& c)
{
    const float rgb[3] = {c.x, c.y, c.z};
    return uint32_t(PixelFromColour(CPB_PixelDesc{.bitsPerPixel = 32}, rgb)) & 0xFFFFFFu;
}

} // namespace

// ---- Flat ----------------------------------------------------------------------------------

bool DecoderF::DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour)
{
    scanner->FillFlatPolygon(screen, indices, count, DecoderFlatPixel_(*context, colour));
    return true;
}

void DecoderFC::Fill_(const int32_t* indices, int32_t count, const int32_t*, const float* colour)
{
    scanner->FillFlatPolygon(screen, indices, count, DecoderFlatPixel_(*context, colour));
}

// ---- Gouraud -------------------------------------------------------------------------------

bool DecoderG::DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour)
{
    // Nothing can be lit, so nothing is drawn; the result is still true because the polygon was
    // not culled.
    if (!context->colourLighting || !colours)
        return true;
    // The lighting stores its results in the context's array that colours points to, so it must
    // run before the fill.
    context->colourLighting(context, indices, count, colour);
    DecoderShaded_(*scanner, screen, colours, indices, count);
    return true;
}

bool DecoderGC::Prepare_(const int32_t* indices, int32_t count, const float* colour)
{
    // Unlike DecoderG, this reports false, and DrawPolygon passes that on as if the polygon had
    // been culled.
    if (!context->colourLighting || !colours)
        return false;
    context->colourLighting(context, indices, count, colour);
    return true;
}

void DecoderGC::Interpolate_(const Crossing_& c)
{
    DecoderLerpColour_(colours, c.v, c.a, c.b, c.t);
}

void DecoderGC::Fill_(const int32_t* indices, int32_t count, const int32_t*, const float*)
{
    DecoderShaded_(*scanner, screen, colours, indices, count);
}

// ---- Wire ----------------------------------------------------------------------------------

bool DecoderW::DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour)
{
    if (!context->colourLighting || !colours)
        return true;
    context->colourLighting(context, indices, count, colour);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t a = indices[i], b = indices[i + 1 == count ? 0 : i + 1];
        // Each edge takes the single colour of its starting corner, set before the line is drawn.
        // The last edge closes back to the first corner.
        lineScanner->colour = DecoderLinePixel_(colours[a]);
        lineScanner->DrawDepthLine(screen, a, b);
    }
    return true;
}

bool DecoderWC::Prepare_(const int32_t* indices, int32_t count, const float* colour)
{
    if (!context->colourLighting || !colours)
        return false;
    context->colourLighting(context, indices, count, colour);
    return true;
}

void DecoderWC::Interpolate_(const Crossing_& c)
{
    DecoderLerpColour_(colours, c.v, c.a, c.b, c.t);
}

// Unlike DecoderW, each edge is handed the colour array, so that both of its ends count. An edge
// made by the cut along the near plane is drawn as well.
void DecoderWC::Fill_(const int32_t* indices, int32_t count, const int32_t*, const float*)
{
    for (int32_t i = 0; i < count; ++i)
        lineScanner->DrawShadedLine(screen, colours, indices[i], indices[i + 1 == count ? 0 : i + 1]);
}

// ---- Texture -------------------------------------------------------------------------------

namespace {

// texIndices can be null when the context has no corner list and the polygon was not cut; a cut
// polygon brings its own list.
void DecoderTextured_(CPB_ScannerTexture& plain, CPB_ScannerTextureRGB& coloured, bool withColour,
                      const CPB_Point3d* screen, const CPB_Point3d* colours, const CPB_Point2d* uv,
                      const int32_t* indices, const int32_t* texIndices, int32_t count)
{
    if (withColour) {
        if (count == 3)
            coloured.FillColouredTexturedTriangle(screen, &colours[0].x, uv, indices, texIndices, 3);
        else
            coloured.FillColouredTexturedFan(screen, &colours[0].x, uv, indices, texIndices, count);
    } else if (count == 3) {
        plain.FillTexturedTriangle(screen, uv, indices, texIndices, 3);
    } else {
        plain.FillTexturedFan(screen, uv, indices, texIndices, count);
    }
}

} // namespace

bool DecoderT::DrawPolygonNoCull(const int32_t* indices, int32_t count, const float* colour)
{
    // The mode is read for each polygon, so one decoder serves plain and coloured texture.
    const bool withColour = context->shadeMode == kCPB_ShadeTextureColour;
    if (withColour) {
        if (!context->colourLighting || !colours)
            return true;
        context->colourLighting(context, indices, count, colour);
    }
    // The context's list is read from its current position, which is why the list methods move it
    // on after each polygon.
    DecoderTextured_(*scanner, *colourScanner, withColour, screen, colours, texCoords, indices,
                     context->cornerTexIndices, count);
    return true;
}

bool DecoderTC::Prepare_(const int32_t* indices, int32_t count, const float* colour)
{
    // Plain texture needs no lighting, so a missing lighting function does not stop it.
    if (context->shadeMode != kCPB_ShadeTextureColour)
        return true;
    if (!context->colourLighting || !colours)
        return false;
    context->colourLighting(context, indices, count, colour);
    return true;
}

void DecoderTC::Interpolate_(const Crossing_& c)
{
    DecoderLerpColour_(colours, c.v, c.a, c.b, c.t);
    // Equal indices mean that no free entry was left; writing then would overwrite the coordinates
    // of corner a, which other polygons may share.
    if (texCoords && c.tv != c.ta) {
        const CPB_Point2d &a = texCoords[c.ta], &b = texCoords[c.tb];
        texCoords[c.tv] = {a.u + (b.u - a.u) * c.t, a.v + (b.v - a.v) * c.t};
    }
}

void DecoderTC::Fill_(const int32_t* indices, int32_t count, const int32_t* texIndices, const float*)
{
    DecoderTextured_(*scanner, *colourScanner, context->shadeMode == kCPB_ShadeTextureColour, screen, colours,
                     texCoords, indices, texIndices, count);
}

/*
 * Draws lists of vertex primitives through the current CGarnetContext and caches the result in a
 * display list. Draw replays that list while it is still valid, or else rebuilds it by way of
 * DrawGeometry, which sets up the polygon mode passes, and DrawPrimitives, which has each
 * primitive issue its own call. Changing the primitive array goes through Detach, which drops the
 * list and marks the geometry dirty. The drawing methods do nothing when there is no context.
 */
#include "garnet/kernel/GarnetGeometry.h"

#include <algorithm>
#include <new>

#include "garnet/kernel/GarnetContext.h"

GarnetPrimitive::GarnetPrimitive(const GarnetPrimitive& other) : type_(other.type_), vertices_(other.vertices_)
{
    // The plane is optional and owned by one primitive, so a copy gets its own four doubles
    // instead of sharing the source's.
    if (other.clipPlane_)
        SetClipPlane(other.clipPlane_.get());
}

GarnetPrimitive& GarnetPrimitive::operator=(const GarnetPrimitive& other)
{
    if (this != &other) {
        type_ = other.type_;
        vertices_ = other.vertices_;
        // SetClipPlane reuses an array that is already there. When the source has no plane, the
        // old one must go, or this primitive would still be clipped by it.
        if (other.clipPlane_)
            SetClipPlane(other.clipPlane_.get());
        else
            clipPlane_.reset();
    }
    return *this;
}

int32_t GarnetPrimitive::AppendVertex(const GarnetVertex& vertex)
{
    try {
        vertices_.push_back(vertex);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as 9 instead of an exception; 0 means the vertex was
        // added.
        return 9;
    }
    return 0;
}

void GarnetPrimitive::SetClipPlane(const double plane[4])
{
    if (!clipPlane_)
        clipPlane_ = std::make_unique<double[]>(4);
    // Reads four doubles and keeps a copy, so the caller's array need not outlive the call.
    std::copy(plane, plane + 4, clipPlane_.get());
}

void GarnetPrimitive::Draw() const
{
    if (!clipPlane_) {
        DrawPrimitive();
        return;
    }
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    // The push and pop confine the clip plane to this primitive; without them it would carry over
    // to the ones drawn next.
    context->PushAllAttributes();
    context->EnableClipPlane(1, 1);
    context->SetClipPlane(clipPlane_.get(), 1);
    DrawPrimitive();
    context->PopAttributes();
}

void GarnetPrimitive::DrawPrimitive() const
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    switch (type_) {
    case kGarnetPoints: context->DrawPoints(vertices_); break;
    case kGarnetLines: context->DrawLines(vertices_); break;
    case kGarnetLineStrip: context->DrawLineStrip(vertices_); break;
    case kGarnetTriangles: context->DrawTriangles(vertices_); break;
    case kGarnetTriangleFan: context->DrawTriangleFan(vertices_); break;
    case kGarnetTriangleStrip: context->DrawTriangleStrip(vertices_); break;
    case kGarnetPolygon: context->DrawPolygon(vertices_); break;
    case kGarnetQuadStrip: context->DrawQuadStrip(vertices_); break;
    case kGarnetQuads: context->DrawQuads(vertices_); break;
    default: break;
    }
}

CGarnetGeometry::~CGarnetGeometry()
{
    Detach();
}

GarnetPrimitive& CGarnetGeometry::GetPrimitive(size_t i)
{
    if (i < primitives_.size())
        return primitives_[i];
    // A bad index yields a scratch primitive, reset on each such call so earlier writes don't show
    // through. It is not in the array, so what is stored in it is never drawn.
    spare_ = GarnetPrimitive();
    return spare_;
}

const GarnetPrimitive& CGarnetGeometry::GetPrimitive(size_t i) const
{
    static const GarnetPrimitive kNone;
    return i < primitives_.size() ? primitives_[i] : kNone;
}

void CGarnetGeometry::InitPrimitiveArray(size_t n)
{
    // Clearing first makes resize build n default primitives instead of keeping old contents.
    // References from GetPrimitive are invalid afterwards.
    Detach();
    primitives_.resize(n);
}

void CGarnetGeometry::Detach()
{
    primitives_.clear();
    if (displayList_) {
        // Without a context (it went first) the list went with its rendering context.
        if (CGarnetContext* context = CGarnetContext::m_pGarnetContext)
            context->DeleteDisplayLists(displayList_, 1);
        // Zeroed even when there was no context to delete with, so a later Detach, such as the
        // destructor's, won't release the same id again.
        displayList_ = 0;
    }
    dirty_ = true;
}

void CGarnetGeometry::Draw(unsigned char force)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    const int32_t mode = context->GetRenderStyle().GetPolyMode();
    if (displayList_) {
        // The polygon mode is baked into the list, so a list compiled as solid can't serve a
        // wireframe style. GetPrimitive doesn't set dirty_, so after editing a vertex through its
        // reference, pass force to see the change.
        if (mode == compiledPolyMode_ && !dirty_ && !force) {
            context->CallDisplayList(displayList_);
            return;
        }
        context->DeleteDisplayLists(displayList_, 1);
        displayList_ = 0;
    }
    displayList_ = context->GenerateDisplayList(1);
    // With no list id nothing is drawn this time; displayList_ stays 0, so the next Draw tries
    // again.
    if (!displayList_)
        return;
    context->NewDisplayList(displayList_, kGarnetCompile);
    DrawGeometry();
    context->EndDisplayList();
    compiledPolyMode_ = mode;
    dirty_ = false;
    ++compileCount_;
    context->CallDisplayList(displayList_);
}

void CGarnetGeometry::DrawGeometry() const
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    if (geometryType_ == kGarnetWireframeGeometry) {
        context->PolyMode1stPass(kGarnetWire);
        DrawPrimitives();
        context->EndPolyMode(kGarnetWire);
        return;
    }
    if (geometryType_ != kGarnetStyledGeometry)
        return;
    const int32_t mode = context->GetRenderStyle().GetPolyMode();
    // This range test relies on the mode constants being ordered from solid to shaded dark wire. A
    // mode outside it draws nothing, and Draw then caches an empty list.
    if (mode < kGarnetSolid || mode > kGarnetShadedDarkWire)
        return;
    context->PolyMode1stPass(mode);
    DrawPrimitives();
    // These three modes send the primitives twice, with the state changed in between; the others
    // need one pass.
    if (mode == kGarnetHiddenLine || mode == kGarnetShadedWire || mode == kGarnetShadedDarkWire) {
        context->PolyMode2ndPass(mode);
        DrawPrimitives();
    }
    context->EndPolyMode(mode);
}

void CGarnetGeometry::DrawPrimitives() const
{
    for (const GarnetPrimitive& primitive : primitives_)
        primitive.Draw();
}

void CGarnetGeometry::DrawBoundBox(const float min[3], const float max[3], const CRGBAColor& color,
                                   const CMatrix& m)
{
    CGarnetContext* context = CGarnetContext::Context();
    if (!context)
        return;
    // The matrix is saved and restored around the box, so m affects nothing drawn later.
    context->PushMatrix();
    context->MultModelViewMatrix(m);
    context->DrawBoundBox(min, max, color);
    context->PopMatrix();
}

void CGarnetGeometry::DrawTrajectoryLine(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    if (CGarnetContext* context = CGarnetContext::Context())
        context->DrawTrajectoryLine(vertices, color);
}

void CGarnetGeometry::DrawTrajectoryHandles(const GarnetVertexArray& vertices, const CRGBAColor& color)
{
    if (CGarnetContext* context = CGarnetContext::Context())
        context->DrawTrajectoryHandles(vertices, color);
}

void CGarnetGeometry::BeginRenderPath(const CMatrix& m)
{
    // Leaves the matrix pushed on return, so whatever is drawn next is transformed by m until
    // EndRenderPath. Each call needs its matching EndRenderPath, or the matrix stack goes out of
    // balance.
    if (CGarnetContext* context = CGarnetContext::Context()) {
        context->PushMatrix();
        context->MultModelViewMatrix(m);
    }
}

void CGarnetGeometry::EndRenderPath()
{
    if (CGarnetContext* context = CGarnetContext::Context())
        context->PopMatrix();
}

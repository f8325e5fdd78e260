// The options dialog's preview: the triangulated terrain drawn by the plug-in's renderer into
// the "preview" element's image, turned, zoomed and panned with the pointer.
#include "plugins/terrainsaver/ExportTerrainDlg.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/HeldPixels.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Draws the terrain preview into the preview element's own image and lets a pointer drag change
// the view. CreatePreview has to come first, because rendering and mode changes do nothing while
// there is no context. The view lives in pan, target, yaw, pitch, screenCentre and projection.
// InitCamera sets their starting values, UpdateCamera turns the first four into a matrix pair, and
// RenderPreview projects with that pair. A drag runs from PreviewProc through Navigate to
// NavigateStep, which edits this state and redraws at every movement.
constexpr int32_t kPreviewNoMemory = 9;
constexpr int32_t kPreviewNoPicture = 13;
constexpr int32_t kPreviewCancelled = 10022;
// A drag of 600 pixels makes half a turn, so 100 pixels turn the view by 30 degrees.
constexpr float kPreviewDragAngle = 0.0052359867f;  // pi / 600 a pixel
constexpr float kPreviewDragStep = 0.004f;
constexpr float kPreviewColourStep = 0.001f;

CPB_Matrix34 PreviewRotation_(bool aboutX, float angle)
{
    CPB_Matrix34 r;
    if (aboutX)
        r.RotateX(angle);
    else
        r.RotateY(angle);
    return r;
}

// Points light 0 against the camera's z axis, so the surface facing the viewer is lit. The
// direction is in world space and must be set again after the camera turns, or the light stays
// where it was. A missing context or light is ignored.
void PreviewHeadlight_(CPB_Context3d* c, const CPB_Matrix34& cameraToWorld)
{
    if (CPB_Light* light = c ? c->Light(0) : nullptr) {
        CPB_Point3d z;
        cameraToWorld.Row2(z);
        light->direction = {-z.x, -z.y, -z.z};
    }
}

} // namespace

int32_t CExportTerrain::CreatePreview()
{
    showNormals = 0;
    CPB_Initialize(nullptr, 0);
    context = CPB_New<CPB_Context3d>();
    // The context draws straight into the memory held here, so the holder has to live as long as
    // the context has it as target.
    previewTarget = previewElement && previewElement->Image() ? new CHeldPixels(previewElement->Image()) : nullptr;
    if (!context || !previewTarget || !previewTarget->IsValid()) {
        delete previewTarget;
        previewTarget = nullptr;
        // The context comes from CPB_New and so goes back through CPB_Delete, while the pixel
        // holder uses plain delete. Both pointers become null because the other methods test
        // context to know whether there is a preview.
        CPB_Delete(context);
        context = nullptr;
        return kPreviewNoMemory;
    }
    if (!context->SetTarget(previewTarget->desc) || !context->CreateDepthBuffer())
        return kPreviewNoMemory;
    context->twoSided = 1;
    context->SetFrontFace(0);
    // Read once: a change of symmetric after this point does not reach the culling setting.
    context->SetCulling(symmetric != 0);
    context->SetDepthBias(true);
    context->specularStrength = 0;
    context->specularExponent = 0;
    context->SetSmoothLines(1);
    context->SetBackgroundColor(0.7f, 0.7f, 0.7f);
    if (CPB_Light* light = context->Light(0))
        light->direction = {0, 0, -10};
    return 0;
}

// Chooses a view that fits the object whatever its size. The bounding box is scaled so that its
// longest side is 1. A box of 200 x 100 x 50 gives s = 0.005, a target at y = 100 * 0.005 / 3 =
// 0.167 and a camera distance of 1.25 * 223.6 * 0.005 = 1.40. Without an object or its box the
// scales and target keep their earlier values and just pan is set.
void CExportTerrain::InitCamera()
{
    CImage* image = previewElement ? previewElement->Image() : nullptr;
    const float w = image ? float(image->UnitsPerRow()) : 0, h = image ? float(image->TotalRows()) : 0;
    // The negative y factor turns the picture upright, since image rows count downwards.
    projection = {300, -300, 1};
    screenCentre = {w * 0.5f, h * 0.5f, 0};
    float box[6] = {};
    if (!exportRecord || !exportRecord->object) {
        pan = {0, 0, 10};
    } else if (!host || !host->HostGetObjectAttributes ||
               host->HostGetObjectAttributes(document, exportRecord->object, 12, box) != 0) {
        pan = {0, 0, 1};
    } else {
        const float ex = box[3] - box[0], ey = box[4] - box[1], ez = box[5] - box[2];
        const float extent = std::max({ex, ey, ez});
        // A box without extent would divide by zero, so it keeps scale 1.
        const float s = extent > 0 ? 1 / extent : 1;
        uniformScale = s;
        modelScale = {s, s, s};
        target = {0, ey * s / 3, 0};
        pan = {0, 0, -1.25f * std::sqrt(ex * ex + ey * ey) * s};
    }
    // About -40.5 degrees of yaw and -36.3 of pitch, the same as a drag of 135 and 121 pixels.
    yaw = -0.706858f;
    pitch = -0.633554f;
    UpdateCamera();
    PreviewHeadlight_(context, cameraToWorld);
}

// Builds the camera as an orbit: the offset pan is applied first, then pitch, then yaw, and target
// is added last. The rotations therefore swing the camera around target, and pan moves it along
// its own axes. Both matrices must be refreshed together after a change to any of these fields,
// because drawing reads worldToCamera and the headlight reads cameraToWorld.
void CExportTerrain::UpdateCamera()
{
    CPB_Matrix34 moved;
    moved.m[9] = pan.x, moved.m[10] = pan.y, moved.m[11] = pan.z;
    CPB_Matrix34 pitched;
    CPB_Matrix34::Multiply(pitched, moved, PreviewRotation_(true, pitch));
    CPB_Matrix34::Multiply(cameraToWorld, pitched, PreviewRotation_(false, yaw));
    cameraToWorld.m[9] += target.x;
    cameraToWorld.m[10] += target.y;
    cameraToWorld.m[11] += target.z;
    cameraToWorld.Inverse(worldToCamera);
}

void CExportTerrain::UpdateChecks()
{
    CImElement* checks[3] = {wireCheck, shadedCheck, texturedCheck};
    for (int32_t i = 0; i < 3; ++i)
        if (checks[i])
            checks[i]->SetImOpacity(i == renderMode ? 1.0f : 0.0f, true);
    if (comboCheck)
        comboCheck->SetImOpacity(wireOverlay ? 1.0f : 0.0f, true);
}

// Redraws the whole preview from the current mesh, camera and colours. It reads worldToCamera as
// it stands, so a caller that changed the view runs UpdateCamera first. The result is 0 or the
// first error met.
int32_t CExportTerrain::RenderPreview()
{
    if (!context)
        return 0;
    CPB_Matrix34 m = terrainTransform;
    // The placement's translation is dropped, so the preview stays near the origin, where the
    // camera's target is, wherever the object stands in the scene.
    m.m[9] = m.m[10] = m.m[11] = 0;
    const float scales[3] = {modelScale.x, modelScale.y, modelScale.z};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 3; ++c)
            m.m[3 * row + c] *= scales[c];
    CPB_Matrix34 v, vi;
    CPB_Matrix34::Multiply(v, m, worldToCamera);
    v.Inverse(vi);
    if (const int error = mesh.BuildArrays())
        return error;
    const int32_t count = mesh.DisplayVertexCount();
    // An empty mesh has no first vertex to take an address from, so the picture is just cleared.
    if (count == 0 || mesh.indices.empty()) {
        context->ClearColor(nullptr);
        previewElement->Invalidated(true);
        return 0;
    }
    context->SetVertexArray(&mesh.VertexAt(0)->x, 3, count);
    context->SetNormalArray(mesh.normals.empty() ? nullptr : &mesh.normals[0].x, 3, int32_t(mesh.normals.size()));
    if (!mesh.texCoords.empty()) {
        context->SetTexCoordArray(&mesh.texCoords[0].u, 2, int32_t(mesh.texCoords.size()));
        // Resets the coordinates to offset 0, since the mirrored half of an earlier pass may have
        // left them at 0.5.
        context->GenerateTexCoords(0);
    } else if (renderMode == 2) {
        // Textured drawing is impossible without coordinates, so the mode itself falls back to
        // shaded and the checks follow. This has to happen before colour is chosen below, which
        // depends on renderMode.
        context->SetShadeMode(kCPB_ShadeGouraud);
        renderMode = 1;
        UpdateChecks();
    }
    const auto* triangles = reinterpret_cast<const int32_t*>(mesh.indices.data());
    const int32_t indexCount = int32_t(mesh.indices.size());
    const CPB_Point3d white{1, 1, 1};
    const CPB_Point3d& colour = renderMode == 2 ? white : shadedColour;
    auto draw = [&]() { context->GetActiveDecoder(-1)->DrawTriangles(triangles, indexCount, &colour.x); };
    auto overlay = [&]() {
        if (renderMode > 0 && wireOverlay) {
            // The shade mode is set by SetRenderMode and not again for each frame, so the overlay
            // must put it back or the next surface would be drawn as wire.
            const int32_t mode = context->GetShadeMode();
            context->SetShadeMode(kCPB_ShadeWire);
            context->GetActiveDecoder(-1)->DrawTriangles(triangles, indexCount, &wireColour.x);
            context->SetShadeMode(mode);
        }
    };
    // The mesh normals stay in terrain coordinates, so the view direction and the lights are
    // brought into that space instead.
    context->SetViewDirectionByFrame(vi, false);
    context->TransformLightsByFrame(inverseTerrainTransform);
    if (!context->TransformVertices3x4(v.m, projection, screenCentre))
        return kPreviewNoMemory;
    context->ClearColor(nullptr);
    context->ClearDepth();
    draw();
    overlay();
    if (symmetric) {
        const uint8_t winding = context->frontFace;
        // Mirroring reverses the order in which a triangle's corners run on screen, so the front
        // face is swapped while this half is drawn.
        context->SetFrontFace(winding ? 0 : 1);
        CPB_Matrix34 mirrored = m;
        // Negating row 1 mirrors the terrain's own y axis: a vertex at (2, 5, 1) is drawn as if at
        // (2, -5, 1). The depth buffer is not cleared in between, so the two halves hide each
        // other correctly.
        for (int c = 0; c < 3; ++c)
            mirrored.m[3 + c] = -mirrored.m[3 + c];
        CPB_Matrix34 v2, v2i;
        CPB_Matrix34::Multiply(v2, mirrored, worldToCamera);
        v2.Inverse(v2i);
        context->GenerateTexCoords(0.5f);
        context->SetViewDirectionByFrame(v2i, false);
        if (!context->TransformVertices3x4(v2.m, projection, screenCentre))
            return kPreviewNoMemory;
        draw();
        context->SetFrontFace(winding);
        overlay();
    }
    // Comes last because DrawNormals replaces the context's arrays, view direction and lights with
    // its own and does not restore them. The next RenderPreview sets them again.
    if (showNormals)
        if (const int32_t error = DrawNormals())
            return error;
    previewElement->InvalidatedIm(false, false);
    previewElement->Invalidated(true);
    return 0;
}

// Builds two points for each display vertex, already in world space, and draws them as separate
// lines. For a symmetric terrain just the unmirrored half gets segments. With too few normals for
// the vertices it draws nothing and returns 0.
int32_t CExportTerrain::DrawNormals()
{
    if (!context)
        return 0;
    const int32_t count = mesh.DisplayVertexCount();
    if (count <= 0 || int32_t(mesh.normals.size()) < count)
        return 0;
    std::vector<CPB_Point3d> points;
    std::vector<int32_t> lines;
    try {
        points.resize(size_t(count) * 2);
        lines.resize(size_t(count) * 2);
    } catch (const std::bad_alloc&) {
        return kPreviewNoMemory;
    }
    // The segments go where the surface is drawn: through the placement without its
    // translation and the model scale, seen through the same camera.
    CPB_Matrix34 m = terrainTransform;
    m.m[9] = m.m[10] = m.m[11] = 0;
    const float* n3 = inverseTerrainTransform.m;
    for (int32_t i = 0; i < count; ++i) {
        CPB_Point3d p = *mesh.VertexAt(i);
        m.Transform(p, true);
        const CPB_Point3d& n = mesh.normals[size_t(i)];
        // A normal is multiplied by the transposed inverse, which keeps it perpendicular under
        // uneven scaling. With a placement that doubles x, the normal (1, 1, 0) becomes (0.5, 1,
        // 0) before it is normalized.
        CPB_Point3d d{n3[0] * n.x + n3[1] * n.y + n3[2] * n.z, n3[3] * n.x + n3[4] * n.y + n3[5] * n.z,
                      n3[6] * n.x + n3[7] * n.y + n3[8] * n.z};
        d.Normalize();
        const CPB_Point3d q{p.x + d.x, p.y + d.y, p.z + d.z};
        // The model scale is applied to both ends after the unit step, so a segment shrinks with
        // the terrain: at scale 0.005 it is 0.005 long.
        points[size_t(2 * i)] = {p.x * modelScale.x, p.y * modelScale.y, p.z * modelScale.z};
        points[size_t(2 * i + 1)] = {q.x * modelScale.x, q.y * modelScale.y, q.z * modelScale.z};
        lines[size_t(2 * i)] = 2 * i;
        lines[size_t(2 * i + 1)] = 2 * i + 1;
    }
    context->SetTexCoordArray(nullptr, 2, 0);
    context->SetVertexArray(&points[0].x, 3, 2 * count);
    context->SetNormalArray(&points[0].x, 3, 2 * count);
    // The points already contain the placement and the model scale, so the camera matrix alone is
    // used here, and the lights below get a default matrix.
    if (!context->TransformVertices3x4(worldToCamera.m, projection, screenCentre))
        return kPreviewNoMemory;
    context->SetViewDirectionByFrame(cameraToWorld, false);
    context->TransformLightsByFrame(CPB_Matrix34());
    // Flat lines take the colour as it is.
    const float yellow[3] = {1, 1, 0};
    const int32_t mode = context->GetShadeMode();
    context->SetShadeMode(kCPB_ShadeFlat);
    context->GetActiveDecoder(-1)->DrawLines(lines.data(), 2 * count, yellow, false);
    context->SetShadeMode(mode);
    // The arrays were this call's own: the context lets go of them.
    context->SetVertexArray(nullptr, 3, 0);
    context->SetNormalArray(nullptr, 3, 0);
    return 0;
}

// Switches between wire (0), shaded (1) and textured (any other value, stored as 2). The context's
// shade mode and renderMode change together, because RenderPreview relies on their agreement.
// Without a context nothing changes.
int32_t CExportTerrain::SetRenderMode(int32_t mode, bool updateChecks, bool render)
{
    if (!context)
        return 0;
    switch (mode) {
    case 0:
        context->SetShadeMode(kCPB_ShadeWire);
        renderMode = 0;
        break;
    case 1:
        context->SetShadeMode(kCPB_ShadeGouraud);
        renderMode = 1;
        break;
    default:
        // The texture is made at the first request for this mode and kept. An error leaves before
        // the mode is touched, so the previous mode stays in force.
        if (!previewTexture) {
            const int32_t error = MakePreviewTexture();
            if (error && error != kPreviewCancelled)
                return error;
            if (!previewTexture)
                return 0;  // the user cancelled the maps: the mode stays
        }
        context->SetShadeMode(kCPB_ShadeTextureColour);
        renderMode = 2;
        break;
    }
    if (updateChecks)
        UpdateChecks();
    if (!render)
        return 0;
    UpdateCamera();
    return RenderPreview();
}

// Asks the host for the first map and wraps its pixels as the context's texture. Once the record
// has pixels, a later call skips the host and just wraps them again. previewTexture is set at the
// very end, so it stays null after a failure.
int32_t CExportTerrain::MakePreviewTexture()
{
    PluginImageRecord& map = previewMaps[0];
    if (!map.pixels) {
        map.width = map.height = 256;
        map.valid = 1;
        if (!host || !host->HostRenderTextureMaps || !exportRecord)
            return kPreviewNoPicture;
        const char* text = TerrainSaverString(7);
        if (host->HostShowProgress)
            host->HostShowProgress(text, 0, 1);
        const int32_t error = host->HostRenderTextureMaps(exportRecord->object, previewMaps, 2, nullptr);
        if (!error && host->HostShowProgress)
            host->HostShowProgress(text, 1, 1);
        // Ends the progress display on failure too, which is why the error is returned after it.
        if (host->HostShowProgress)
            host->HostShowProgress(nullptr, 0, 0);
        if (error)
            return error;
    }
    if (!map.pixels || map.width <= 0 || map.height <= 0)
        return kPreviewNoPicture;
    // Four bytes a pixel make a row of 256 pixels 1024 bytes. The size is read back from the
    // record and not assumed to be the one requested.
    previewTextureDesc.Init(reinterpret_cast<uint8_t*>(map.pixels), map.width * 4, map.width, map.height, 32, 32, 4,
                            true, 0);
    previewTexture = &previewTextureDesc;
    if (context)
        context->SetTexture(previewTexture, 0);
    return 0;
}

// The modifiers pick one thing to change, and the first matching branch wins: command with shift
// and option changes the light, not the ambient colour. A drag of 100 pixels adds 0.1 to each
// colour channel, or 0.4 to pan. The view is then redrawn.
int32_t CExportTerrain::NavigateStep(int32_t dx, int32_t dy, bool command, bool shift, bool option, bool space)
{
    if (command && !space && shift) {
        CPB_Light* light = context ? context->Light(0) : nullptr;
        if (!light)
            return 0;
        const float d = float(dx) * kPreviewColourStep;
        light->diffuse = {light->diffuse.x + d, light->diffuse.y + d, light->diffuse.z + d};
    } else if (command && !space && option) {
        const float d = float(dx) * kPreviewColourStep;
        context->ambient = {context->ambient.x + d, context->ambient.y + d, context->ambient.z + d};
        context->UpdateBaseColor();
    } else if (command && !space) {
        // Dragging down moves the camera towards the target: 100 pixels take -1.4 to -1.0. The
        // limit of 0.1 stops it just past the target.
        pan.z = std::min(pan.z + float(dy) * kPreviewDragStep, 0.1f);
    } else if (command && space) {
        pan.y += float(dy) * kPreviewDragStep;
        pan.x -= float(dx) * kPreviewDragStep;
    } else if (space && !option) {
        screenCentre.x += float(dx);
        screenCentre.y += float(dy);
    } else if (space && option) {
        projection.x += float(dx);
        projection.y -= float(dy);
    } else {
        yaw += float(dx) * kPreviewDragAngle;
        pitch -= float(dy) * kPreviewDragAngle;
    }
    UpdateCamera();
    // Holding option leaves the light where it is, so the terrain can be turned under a fixed
    // light. Otherwise the light follows the camera.
    if (!option)
        PreviewHeadlight_(context, cameraToWorld);
    return RenderPreview();
}

// Keeps control until the button is released or a step fails. Steps are differences from the last
// handled position: x going 100, 103, 110 gives 3, then 7. A pointer at rest causes no redraw.
int32_t CExportTerrain::Navigate()
{
    if (!HostPresent())
        return 0;
    C2iVector last = HostPointerLoc(), at = last;
    while (HostTrackMouseDown(at)) {
        if (at.x == last.x && at.y == last.y)
            continue;
        const int32_t dx = at.x - last.x, dy = at.y - last.y;
        if (const int32_t error =
                NavigateStep(dx, dy, HostKeyHeld(EHostKey::kCommand), HostKeyHeld(EHostKey::kShift),
                             HostKeyHeld(EHostKey::kOption), HostKeyHeld(EHostKey::kSpace)))
            return error;
        last = at;
    }
    return 0;
}

int32_t CExportTerrain::PreviewProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    hit = element;
    CExportTerrain* dialog = Current();
    if (!dialog)
        return 0;
    const int32_t error = dialog->Navigate();
    // A finished drag reports 26, the value for a handled event, and a failed one passes its error
    // on.
    return error ? error : 26;
}

/*
 * Turns the entities of a read DXF drawing into triangles in the host's meshes. ConvertEntityList
 * filters a list by layer and space, DispatchEntity hands each entity to its converter, and the
 * converter puts vertices and faces into shared buffers. DxfEmitFaces then empties those buffers
 * into the host, cutting larger faces with the triangulator and choosing the mesh by layer and
 * colour. A block reference goes through DxfConvertInsert and WalkBlock back into
 * ConvertEntityList, with a reference record that carries its placement. status_ is shared by all
 * steps: once it is non-zero the loops stop and nothing more is emitted.
 */
#include "plugins/dxfloader/DxfConverter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/common/MaterialMeshCache.h"

namespace {

// Rounded: 90 degrees becomes 1.5705 radians. Arcs, circles, block rotations and text share this
// factor, so equal angles in them stay equal.
constexpr double kConvDegToRad = 0.01745;
// DxfConvertCircle steps by a written 18 degrees, which is 360 / 20, so the two numbers must
// change together.
constexpr int kConvArcSegments = 20;
constexpr size_t kConvBufferStep = 500;
// Block references nest at most this deep; a block being drawn is never drawn again inside
// itself, and an insert array draws at most kConvMaxCopies copies.
constexpr size_t kConvMaxBlockDepth = 32;
constexpr long long kConvMaxCopies = 65536;
// The block entities all references of one import may draw together.
constexpr long long kConvInsertBudget = 1ll << 26;
// A mitre corner farther from its segment end than this many half widths falls back to the
// plain offset, so that nearly parallel segments do not make spikes.
constexpr double kConvMitreLimit = 10;

// Colours as 0xRRGGBB by index: 0 to 7 from a table, 10 to 249 as 24 hues of ten entries, 250 to
// 255 greys. Entries 8 and 9 keep the zero of the initialiser.
struct ConvPalette {
    std::array<uint32_t, 256> rgb{};

    ConvPalette()
    {
        static constexpr uint32_t kBase[8] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00,
                                              0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF};
        for (int i = 0; i < 8; ++i)
            rgb[size_t(i)] = kBase[i];
        static constexpr int kLevels[5] = {255, 191, 127, 63, 0};
        static constexpr int kPale[5][5] = {{51, 102, 153, 204, 255},
                                            {101, 139, 177, 215, 254},
                                            {152, 177, 203, 228, 254},
                                            {203, 216, 228, 241, 254},
                                            {255, 255, 255, 255, 255}};
        // Turns one of the five channel levels into its row of kPale; the shade s picks the
        // column.
        auto paleRow = [](int c) { return c == 0 ? 0 : c == 63 ? 1 : c == 127 ? 2 : c == 191 ? 3 : 4; };
        for (int h = 0; h < 24; ++h) {
            // q picks the sixth of the colour circle and k the quarter step inside it. Hue 5 gives
            // q = 1 and k = 1, so full is (191, 255, 0).
            const int q = h / 4, k = h % 4;
            int full[3];
            switch (q) {
            case 0: full[0] = 255, full[1] = kLevels[4 - k], full[2] = 0; break;
            case 1: full[0] = kLevels[k], full[1] = 255, full[2] = 0; break;
            case 2: full[0] = 0, full[1] = 255, full[2] = kLevels[4 - k]; break;
            case 3: full[0] = 0, full[1] = kLevels[k], full[2] = 255; break;
            case 4: full[0] = kLevels[4 - k], full[1] = 0, full[2] = 255; break;
            default: full[0] = 255, full[1] = 0, full[2] = kLevels[k]; break;
            }
            for (int s = 0; s < 5; ++s) {
                uint32_t dark = 0, pale = 0;
                for (int c = 0; c < 3; ++c) {
                    // Channels are shifted in red first. The division drops the fraction: level
                    // 191 at shade 1 gives 191 * 4 / 5 = 152.
                    dark = (dark << 8) | uint32_t(full[c] * (5 - s) / 5);
                    pale = (pale << 8) | uint32_t(kPale[paleRow(full[c])][s]);
                }
                // Even entries are the dark shades, odd ones the pale. Hue 5, shade 1 fills 62 and
                // 63; the last, hue 23 with shade 4, fills 248 and 249.
                rgb[size_t(10 + 10 * h + 2 * s)] = dark;
                rgb[size_t(10 + 10 * h + 2 * s + 1)] = pale;
            }
        }
        for (int i = 0; i < 6; ++i) {
            // Gives 42, 85, 127, 170, 212 and 255, so the last entry is pure white.
            const uint32_t g = uint32_t(255 * (i + 1) / 6);
            rgb[size_t(250 + i)] = (g << 16) | (g << 8) | g;
        }
    }
};

void ConvCopy(double dst[3], const double src[3]) { std::memcpy(dst, src, 3 * sizeof(double)); }

// (x, y, z) turned by -90 degrees in the xy plane and normalised; false when too short.
bool ConvTurn(const double from[3], const double to[3], double out[3])
{
    // The result points to the right of the direction of travel: from (0, 0) to (1, 0) gives (0,
    // -1). The z difference stays in the vector and in its length, so a sloping segment gets less
    // than one unit in the plane.
    out[0] = to[1] - from[1];
    out[1] = -(to[0] - from[0]);
    out[2] = to[2] - from[2];
    const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length >= 1e-6))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] /= length;
    return true;
}

// The intersection in the xy plane of the line p1-p2 with the line q1-q2 (z of p1); false when
// they are parallel.
bool ConvIntersect(const double p1[3], const double p2[3], const double q1[3], const double q2[3], double out[3])
{
    const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    const double ex = q2[0] - q1[0], ey = q2[1] - q1[1];
    // Grows with the length of both lines, so two very short lines count as parallel whatever
    // their angle.
    const double cross = dx * ey - dy * ex;
    if (std::fabs(cross) < 1e-6)
        return false;
    // The fraction of the way from p1 to p2. It may lie outside 0 to 1, because the lines are
    // taken as endless; DxfWideSegment limits how far the point may be.
    const double s = ((q1[0] - p1[0]) * ey - (q1[1] - p1[1]) * ex) / cross;
    out[0] = p1[0] + s * dx;
    out[1] = p1[1] + s * dy;
    out[2] = p1[2];
    // A NaN passes the parallel test above, as its comparison is false, and is caught here.
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

void ConvOffset(const double p[3], const double dir[3], double amount, double out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = p[i] + amount * dir[i];
}

double ConvDistanceXY(const double a[3], const double b[3]) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

} // namespace

uint32_t DxfPalette(int index)
{
    // Built at the first call and kept. The mask below keeps the index in the table, so 256 reads
    // entry 0 and -1 reads entry 255.
    static const ConvPalette palette;
    return palette.rgb[size_t(index & 0xFF)];
}

CDxfConverter::CDxfConverter(const PluginHostTable* host, PluginDoc doc, const DxfDrawing& drawing,
                             const DxfSettings& settings, int& status)
    : host_(host), doc_(doc), drawing_(drawing), settings_(settings), status_(status),
      insertBudget_(kConvInsertBudget), fonts_(std::make_unique<CDxfShapeFonts>(settings.shapeFontFolders))
{
}

CDxfConverter::~CDxfConverter() = default;

// ---------------------------------------------------------------------------------------------
// Walk

int CDxfConverter::ConvertEntityList(const std::vector<DxfEntityHeader*>& list, const DxfEntity* insert)
{
    // insert is null for the drawing's own list and the placing reference for a block's list. The
    // count is held to 32 bits because the progress call takes such numbers.
    const int count = int(std::min<size_t>(list.size(), INT32_MAX));
    char text[64] = {};
    if (!insert)
        PlugInConvertFromSys(text, sizeof(text), settings_.progressText.c_str());
    for (int i = 0; i < count && status_ == 0; ++i) {
        const DxfEntityHeader* e = list[size_t(i)];
        // Reported for every tenth entity and the last: a list of 25 reports 0, 10, 20 and 24 out
        // of 24. Lists of blocks do not report, or the bar would jump back.
        if (!insert && (i % 10 == 0 || i == count - 1) && host_->HostShowProgress &&
            host_->HostShowProgress(text, i, count - 1) != 0) {
            status_ = kDxfCancelled;
            return 0;
        }
        // Counted before the filters, so hidden entities of a block use up the budget as well.
        // Running out ends the list without an error, and what has been drawn stays.
        if (insert && --insertBudget_ < 0)
            return 0;
        // An entity whose layer is not in the table skips both layer tests and is drawn.
        if (const DxfLayer* layer = drawing_.DxfFindLayer(e->layer)) {
            if (!layer->on)
                continue;
            if (settings_.layerFilter && layer->name != settings_.layerFilter)
                continue;
        }
        if (e->paperSpace != 0 && !settings_.includePaperSpace)
            continue;
        DispatchEntity(e, insert);
        if (status_ != 0)
            return 0;
        // Emptying the buffers after every entity lets the next one number its vertices from 0
        // again. Nested block lists rely on it too, since an insert adds no faces of its own
        // before it walks its block.
        DxfEmitFaces();
    }
    return 0;
}

void CDxfConverter::DispatchEntity(const DxfEntityHeader* h, const DxfEntity* insert)
{
    const auto* e = static_cast<const DxfEntity*>(h); // for the kinds that share the DxfEntity record
    // Exceptions for lack of memory end here and become a status, so the walk stops through its
    // normal status test.
    try {
        switch (h->kind) {
        case kDxfArc: DxfConvertArc(e, insert); break;
        case kDxfCircle: DxfConvertCircle(e, insert); break;
        case kDxfInsert: DxfConvertInsert(e, insert); break;
        case kDxfLine: DxfConvertLine(e, insert); break;
        case kDxfPolyline: DxfConvertPolyline(static_cast<const DxfPolylineEntity*>(h), insert); break;
        case kDxf3dFace: DxfConvert3dFace(static_cast<const DxfSolidEntity*>(h), insert); break;
        case kDxf3dLine: DxfConvert3dLine(e, insert); break;
        case kDxfPoint: ConvertPoint(static_cast<const DxfPointEntity*>(h), insert); break;
        case kDxfSolid: ConvertSolid(static_cast<const DxfSolidEntity*>(h), insert); break;
        case kDxfTrace: ConvertTrace(static_cast<const DxfSolidEntity*>(h), insert); break;
        case kDxfText: ConvertText(static_cast<const DxfTextEntity*>(h), insert); break;
        case kDxfShape: ConvertShape(static_cast<const DxfShapeEntity*>(h), insert); break;
        default: break; // dimensions are not drawn; VIEWPORT, ATTDEF and the rest make nothing
        }
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

// ---------------------------------------------------------------------------------------------
// Coordinates and colour

void CDxfConverter::OcsToWcs(const DxfEntityHeader* entity, double p[3])
{
    // Callers pass null for points that are already in world coordinates.
    if (!entity)
        return;
    double n[3] = {entity->extrusion[0], entity->extrusion[1], entity->extrusion[2]};
    // The usual direction needs no turn, and leaving here keeps such coordinates exactly as read.
    if (n[0] == 0 && n[1] == 0 && n[2] == 1)
        return;
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A zero, NaN or infinite direction defines no axes, so the point stays as it is instead of
    // being divided into NaN.
    if (!(length > 0) || !std::isfinite(length))
        return;
    for (double& c : n)
        c /= length;
    double ax[3];
    // The arbitrary axis rule of DXF: near the world z axis the x axis comes from world Y, so that
    // the cross product cannot shrink to nothing. For N = (0, 0, -1) the axes are (-1, 0, 0) and
    // (0, 1, 0), and (2, 3, 0) becomes (-2, 3, 0).
    if (std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64)
        ax[0] = n[2], ax[1] = 0, ax[2] = -n[0]; // world Y x N
    else
        ax[0] = -n[1], ax[1] = n[0], ax[2] = 0; // world Z x N
    const double al = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (double& c : ax)
        c /= al;
    // N x X needs no normalising, because both are unit vectors at right angles.
    const double ay[3] = {n[1] * ax[2] - n[2] * ax[1], n[2] * ax[0] - n[0] * ax[2], n[0] * ax[1] - n[1] * ax[0]};
    // Copied first, because the loop overwrites p while it still needs the old coordinates.
    const double x = p[0], y = p[1], z = p[2];
    for (int i = 0; i < 3; ++i)
        p[i] = x * ax[i] + y * ay[i] + z * n[i];
}

void CDxfConverter::DxfBlockTransform(const DxfEntity* r, double p[3]) const
{
    // Without a reference or its block the point stays unplaced.
    if (!r)
        return;
    const DxfBlock* b = drawing_.DxfFindBlock(r->name);
    if (!b)
        return;
    // The array offset is added before scale and rotation, so the spacing is scaled and turned
    // with the block. With x = 3, offset 10, base 1 and scale 2 this gives 24.
    const double u = (p[0] + r->columnOffset - b->base[0]) * r->value41;
    const double v = (p[1] + r->rowOffset - b->base[1]) * r->value42;
    const double a = r->angle50 * kConvDegToRad;
    const double x = u * std::cos(a) - v * std::sin(a) + r->point[0][0];
    const double y = u * std::sin(a) + v * std::cos(a) + r->point[0][1];
    const double lift = r->elevation + r->point[0][2];
    const double base = b->base[2] + b->elevation;
    p[0] = x;
    p[1] = y;
    // With no lift the height is scaled about the block's base and keeps that base; otherwise the
    // base is replaced by the lift. Height 5, base 1 and scale 2 give 9 without a lift and 18 with
    // a lift of 10.
    p[2] = lift == 0 ? (p[2] - base) * r->value43 + base : lift + (p[2] - base) * r->value43;
}

void CDxfConverter::DxfEntityToWorld(const DxfEntityHeader* entity, const DxfEntity* insert, double p[3]) const
{
    // The order matters: first out of the entity's own axes, then the placement, then the
    // reference's axes, because the insertion point is given in those.
    OcsToWcs(entity, p);
    if (insert) {
        DxfBlockTransform(insert, p);
        OcsToWcs(insert, p);
    }
}

int CDxfConverter::DxfEntityColour(const DxfEntityHeader* e) const
{
    if (!e)
        return 7;
    // 0 stands for the colour of the block and 256 for that of the layer; other numbers are used
    // directly.
    if (e->colour != 0 && e->colour != 256)
        return e->colour;
    // Colour 0 takes the colour of the block's layer. Outside a block there is nothing to inherit,
    // so the answer below is 7.
    const DxfLayer* layer = e->colour == 256 ? drawing_.DxfFindLayer(e->layer) : e->block ? e->block->layer : nullptr;
    // A layer that itself says 0 or 256 would pass on another indirection, so it ends at 7 as
    // well.
    if (!layer || layer->colour == 0 || layer->colour == 256)
        return 7;
    return layer->colour;
}

// ---------------------------------------------------------------------------------------------
// Face buffers and emission

int CDxfConverter::DxfAddVertex(double x, double y, double z)
{
    try {
        // Room is made in the three arrays before the first push. If memory runs out while
        // reserving, none of them has grown, and they keep the same length.
        if (vx_.size() + 1 >= vx_.capacity()) {
            vx_.reserve(vx_.capacity() + kConvBufferStep);
            vy_.reserve(vx_.capacity());
            vz_.reserve(vx_.capacity());
        }
        vx_.push_back(float(x));
        vy_.push_back(float(z));
        vz_.push_back(float(y));
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
        // DxfAddCorner drops this -1; in the face stream it would read as the end of a face.
        return -1;
    }
    return int(vx_.size() - 1);
}

void CDxfConverter::DxfAddCorner(int vertex)
{
    if (vertex < 0)
        return;
    try {
        faces_.push_back(vertex);
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

void CDxfConverter::DxfEndFace(int colour, const char* layer)
{
    try {
        // Names are compared by address, so a name from another address gets its own slot. The
        // list stays short because DxfEmitFaces clears it after each entity.
        size_t slot = 0;
        while (slot < faceLayers_.size() && faceLayers_[slot] != layer)
            ++slot;
        if (slot == faceLayers_.size())
            faceLayers_.push_back(layer);
        // Three numbers close a face: a negative mark, the colour and the layer slot. A triangle
        // of colour 1 on the first layer reads 0 1 2 -1 1 0.
        faces_.push_back(-1);
        faces_.push_back(colour);
        faces_.push_back(int32_t(slot));
    } catch (const std::bad_alloc&) {
        status_ = kDxfOutOfMemory;
    }
}

void CDxfConverter::MarkPolygonTwoSided()
{
    // Rewrites the mark of the face closed last, so it has to follow DxfEndFace directly. The mark
    // must stay negative, as DxfEmitFaces ends a face at any negative number.
    if (faces_.size() >= 3)
        faces_[faces_.size() - 3] = -2;
}

void CDxfConverter::DxfReverseFace(size_t start)
{
    // start is the stream position taken before the face's first corner. The search stops at the
    // mark, so colour and slot stay in place, and a second call restores the old order.
    size_t end = start;
    while (end < faces_.size() && faces_[end] >= 0)
        ++end;
    std::reverse(faces_.begin() + long(start), faces_.begin() + long(end));
}

int32_t CDxfConverter::MeshFor(int colour, const char* layer, PluginObject* mesh)
{
    const uint32_t rgb = DxfPalette(colour);
    // Keyed by the colour value and not the index, so indices of equal colour share a mesh: 1 and
    // 10 are both 0xFF0000.
    const auto key = std::make_pair(layer, rgb);
    const auto it = meshes_.find(key);
    if (it != meshes_.end()) {
        *mesh = it->second;
        return 0;
    }
    PluginMaterialRecord material;
    SetDefaultMaterial(&material);
    if (layer)
        std::snprintf(material.name, sizeof(material.name), "%s", layer);
    material.attributes[MaterialAttributeSlot(3)] = 255;
    material.attributes[MaterialAttributeSlot(4)] = int32_t(rgb);
    const int32_t result = GetMaterialMesh(host_, doc_, &material, mesh);
    // A failed request is not kept, so the table holds no null mesh.
    if (result == 0)
        meshes_.emplace(key, *mesh);
    return result;
}

int32_t CDxfConverter::EmitFace(const int32_t* corners, int count, int colour, const char* layer)
{
    const auto corner = [&](int i, float out[3]) {
        const size_t v = size_t(corners[i]);
        out[0] = vx_[v], out[1] = vy_[v], out[2] = vz_[v];
    };
    // Triangles go to the host directly, without edge flags. The triangulator drops corners that
    // coincide, so the three equal corners of a point without thickness get through only on this
    // path.
    if (count == 3) {
        PluginObject mesh = nullptr;
        if (MeshFor(colour, layer, &mesh) != 0) {
            status_ = kDxfHostMeshFailed;
            return -1;
        }
        float a[3], b[3], c[3];
        // y and z change places on the way in (DxfAddVertex), a mirror; the document winds its
        // faces the other way round from the files, so the corners keep their order.
        corner(0, a), corner(1, b), corner(2, c);
        int32_t index = 0;
        const int32_t result = host_->HostAddTriangle(doc_, mesh, &index, a, b, c);
        if (result != 0) {
            status_ = kDxfHostTriangleFailed;
            return result;
        }
        return 0;
    }
    // Made when the first larger face comes and then used again for later ones.
    if (!triangulator_)
        triangulator_ = std::make_unique<PolygonTriangulator>();
    PolygonTriangulator& t = *triangulator_;
    // Corners beyond the triangulator's limit are left out, so a longer outline is closed after
    // its first kMaxCorners corners.
    const int n = std::min(count, PolygonTriangulator::kMaxCorners);
    TriangulatorBegin(&t, n);
    for (int i = 0; i < n; ++i) {
        const size_t v = size_t(corners[i]);
        t.x[i] = vx_[v], t.y[i] = vy_[v], t.z[i] = vz_[v];
        t.cornerDataA[i] = corners[i];
        t.cornerDataB[i] = 0;
    }
    t.cornerCount = n;
    const int result = TriangulatePolygon(&t);
    int32_t answer = 0;
    // Other non-zero results, such as too few distinct corners or corners in one line, leave the
    // face out and let the import go on.
    if (result == 3) {
        status_ = kDxfOutOfMemory;
        answer = -1;
    } else if (result == 0 && t.count > 0) {
        PluginObject mesh = nullptr;
        if (MeshFor(colour, layer, &mesh) != 0) {
            status_ = kDxfHostMeshFailed;
            answer = -1;
        }
        // The status test also keeps the loop from running with a null mesh after MeshFor has
        // failed.
        for (int k = 0; k < t.count && status_ == 0; ++k) {
            float p[3][3];
            for (int q = 0; q < 3; ++q) {
                // These numbers refer to the triangulator's own corner list, which gets shorter
                // when it drops duplicates. The position has to come from t.x, t.y and t.z, as
                // corners may no longer match.
                const int c = t.triangleCorners[3 * k + q];
                p[q][0] = float(t.x[c]), p[q][1] = float(t.y[c]), p[q][2] = float(t.z[c]);
            }
            int32_t index = 0;
            answer = host_->HostAddTriangle(doc_, mesh, &index, p[0], p[1], p[2]);
            // The call is optional for a host. index names the triangle just added, so the flags
            // must be set before the next one.
            if (answer == 0 && host_->HostSetTriangleEdges)
                answer = host_->HostSetTriangleEdges(doc_, mesh, index, uint8_t(t.edgeFlags[3 * k]),
                                                     uint8_t(t.edgeFlags[3 * k + 1]), uint8_t(t.edgeFlags[3 * k + 2]));
            if (answer != 0)
                status_ = kDxfHostTriangleFailed;
        }
    }
    // Reached on every path since TriangulatorBegin; an early return above would skip the release.
    TriangulatorEnd(&t);
    return answer;
}

int32_t CDxfConverter::DxfEmitFaces()
{
    int32_t last = 0;
    size_t start = 0;
    // For 0 1 2 -1 1 0 the mark is at i = 3, so count is 3, the colour is at 4 and the slot at 5.
    // The next face then starts at 6.
    for (size_t i = 0; i < faces_.size() && status_ == 0; ++i) {
        if (faces_[i] >= 0)
            continue;
        // An ending cut short by lack of memory has no colour or slot to read.
        if (i + 2 >= faces_.size())
            break;
        const int count = int(i - start);
        const int colour = faces_[i + 1];
        const char* layer = faceLayers_[size_t(faces_[i + 2])];
        // A face with a corner out of the range of floats (a value of the file that overflowed)
        // has no place in a mesh.
        bool finite = true;
        for (size_t k = start; k < i && finite; ++k) {
            const size_t v = size_t(faces_[k]);
            finite = std::isfinite(vx_[v]) && std::isfinite(vy_[v]) && std::isfinite(vz_[v]);
        }
        // Fewer than three corners can remain when a mesh face named vertices that do not exist;
        // such a face is passed over.
        if (count >= 3 && finite)
            last = EmitFace(faces_.data() + start, count, colour, layer);
        i += 2;
        start = i + 1;
    }
    // Cleared after a failure too. The vectors keep their capacity, so later entities seldom need
    // new memory.
    vx_.clear(), vy_.clear(), vz_.clear();
    faces_.clear();
    faceLayers_.clear();
    return last;
}

// ---------------------------------------------------------------------------------------------
// Points, solids and faces

void CDxfConverter::ConvertPoint(const DxfPointEntity* e, const DxfEntity* insert)
{
    if (settings_.skipPoints)
        return;
    // A point's location is in world coordinates, which is why the calls below pass null for the
    // entity. The extrusion just gives the thickness its direction.
    double a[3] = {e->location[0], e->location[1], e->location[2] + e->elevation};
    double b[3];
    for (int i = 0; i < 3; ++i)
        b[i] = a[i] + e->thickness * e->extrusion[i];
    DxfEntityToWorld(nullptr, insert, a);
    DxfEntityToWorld(nullptr, insert, b);
    const int va = DxfAddVertex(a[0], a[1], a[2]);
    if (e->thickness == 0) {
        for (int i = 0; i < 3; ++i)
            DxfAddCorner(va);
    } else {
        const int vb = DxfAddVertex(b[0], b[1], b[2]);
        DxfAddCorner(va), DxfAddCorner(va), DxfAddCorner(vb), DxfAddCorner(vb);
    }
    DxfEndFace(DxfEntityColour(e), e->layer);
}

void CDxfConverter::ConvertSolid(const DxfSolidEntity* e, const DxfEntity* insert)
{
    const int n = e->kind == kDxfTrace ? 4 : e->cornerCount == 4 ? 4 : 3;
    // The last two corners of a four-cornered solid are stored crosswise. For (0,0), (1,0), (0,1),
    // (1,1) the order 0, 1, 3, 2 walks round the square; stored order would make a bow tie.
    const int order[4] = {0, 1, n == 4 ? 3 : 2, 2};
    const double elevation = e->elevation, t = e->thickness;
    const int colour = DxfEntityColour(e);
    int bottom[4], top[4];
    // Adds the outline at one height and notes its vertex numbers, which the sides use again. The
    // lift is added before the turn, so it follows the entity's own z axis.
    auto corners = [&](double lift, int* out) {
        for (int k = 0; k < n; ++k) {
            double p[3] = {e->corners[order[k]][0], e->corners[order[k]][1], e->corners[order[k]][2] + lift};
            DxfEntityToWorld(e, insert, p);
            out[k] = DxfAddVertex(p[0], p[1], p[2]);
        }
    };
    corners(elevation, bottom);
    size_t start = FaceStreamPosition();
    for (int k = 0; k < n; ++k)
        DxfAddCorner(bottom[k]);
    DxfEndFace(colour, e->layer);
    // The bottom is turned once for a flat or downward solid. A positive thickness turns it back
    // below, so that it faces away from the top.
    DxfReverseFace(start);
    if (t != 0) {
        if (t > 0)
            DxfReverseFace(start);
        corners(elevation + t, top);
        start = FaceStreamPosition();
        for (int k = 0; k < n; ++k)
            DxfAddCorner(top[k]);
        DxfEndFace(colour, e->layer);
        if (t > 0)
            DxfReverseFace(start);
        // Each side joins a bottom edge to the top edge above it; k1 wraps to 0 so that the last
        // side closes the outline.
        for (int k = 0; k < n; ++k) {
            const int k1 = (k + 1) % n;
            start = FaceStreamPosition();
            DxfAddCorner(bottom[k]), DxfAddCorner(bottom[k1]), DxfAddCorner(top[k1]), DxfAddCorner(top[k]);
            DxfEndFace(colour, e->layer);
            if (t > 0)
                DxfReverseFace(start);
        }
    } else if (settings_.twoSidedFaces) {
        // The reversed face is marked first and a second one in the forward order is added, so the
        // solid shows from both sides. Each mark has to follow its own DxfEndFace.
        MarkPolygonTwoSided();
        for (int k = 0; k < n; ++k)
            DxfAddCorner(bottom[k]);
        DxfEndFace(colour, e->layer);
        MarkPolygonTwoSided();
    }
}

void CDxfConverter::DxfConvert3dFace(const DxfSolidEntity* e, const DxfEntity* insert)
{
    // Unlike those of a solid, the corners already go round the outline, and no elevation is
    // added.
    const int n = e->cornerCount == 4 ? 4 : 3;
    for (int k = 0; k < n; ++k) {
        double p[3] = {e->corners[k][0], e->corners[k][1], e->corners[k][2]};
        DxfEntityToWorld(e, insert, p);
        DxfAddCorner(DxfAddVertex(p[0], p[1], p[2]));
    }
    DxfEndFace(DxfEntityColour(e), e->layer);
}

// ---------------------------------------------------------------------------------------------
// Lines, segments, arcs and circles

void CDxfConverter::DxfConvertLine(const DxfEntity* e, const DxfEntity* insert)
{
    DxfSegment s;
    ConvCopy(s.start, e->point[0]);
    ConvCopy(s.end, e->point[1]);
    // A LINE carries its elevation apart from its points; DxfConvert3dLine uses the points as they
    // are.
    s.start[2] += e->elevation;
    s.end[2] += e->elevation;
    s.owner = e;
    s.insert = insert;
    DxfThinSegment(s);
}

void CDxfConverter::DxfConvert3dLine(const DxfEntity* e, const DxfEntity* insert)
{
    DxfSegment s;
    ConvCopy(s.start, e->point[0]);
    ConvCopy(s.end, e->point[1]);
    s.owner = e;
    s.insert = insert;
    DxfThinSegment(s);
}

void CDxfConverter::DxfThinSegment(const DxfSegment& s)
{
    const DxfEntityHeader* e = s.owner;
    const double t = e->thickness;
    if (t == 0)
        return; // the face (start, start, end, end) would collapse to nothing
    double p[4][3];
    ConvCopy(p[0], s.start);
    ConvCopy(p[1], s.end);
    // The thickness runs along the extrusion in world coordinates. The corners go start, end,
    // raised end, raised start, which is once round the face.
    for (int i = 0; i < 3; ++i) {
        p[2][i] = s.end[i] + t * e->extrusion[i];
        p[3][i] = s.start[i] + t * e->extrusion[i];
    }
    for (auto& q : p) {
        // Null for the entity, because the ends are world points; turning them by the extrusion as
        // well would move them twice.
        DxfEntityToWorld(nullptr, s.insert, q);
        DxfAddCorner(DxfAddVertex(q[0], q[1], q[2]));
    }
    DxfEndFace(DxfEntityColour(e), e->layer);
}

void CDxfConverter::DxfWideSegment(const DxfSegment& s)
{
    const DxfEntityHeader* e = s.owner;
    const double t = e->thickness;
    const int colour = DxfEntityColour(e);
    // Points stay in the entity's flat system until here, so offsets and mitres can be worked out
    // in its xy plane. DxfThinSegment takes world points instead.
    auto face = [&](std::initializer_list<const double*> points) {
        for (const double* q : points) {
            double w[3] = {q[0], q[1], q[2]};
            DxfEntityToWorld(e, s.insert, w);
            DxfAddCorner(DxfAddVertex(w[0], w[1], w[2]));
        }
        DxfEndFace(colour, e->layer);
    };
    if (s.startWidth == 0 && s.endWidth == 0) {
        if (t == 0)
            return; // collapses to nothing
        // The wall rises along the entity's own z axis; face() turns it into the world.
        const double st[3] = {s.start[0], s.start[1], s.start[2] + t};
        const double et[3] = {s.end[0], s.end[1], s.end[2] + t};
        face({s.start, s.end, et, st});
        return;
    }
    double u[3];
    if (!ConvTurn(s.start, s.end, u))
        return;
    const double hs = s.startWidth / 2, he = s.endWidth / 2;
    double a1[3], a2[3], b1[3], b2[3];
    // a is the start and b the end, 1 the left side and 2 the right. From (0, 0) to (10, 0) with
    // width 2: a1 = (0, 1), a2 = (0, -1), b1 = (10, 1), b2 = (10, -1).
    ConvOffset(s.start, u, -hs, a1);
    ConvOffset(s.start, u, hs, a2);
    ConvOffset(s.end, u, -he, b1);
    ConvOffset(s.end, u, he, b2);
    const double limit = kConvMitreLimit * std::max({hs, he, s.previousWidth / 2, s.nextWidth / 2});
    double tv[3];
    // The start corners move to where the side lines of both segments meet. Coming along y = 0 to
    // (10, 0) and turning up x = 10 with width 2, the left lines y = 1 and x = 9 meet at (9, 1)
    // and the right ones at (11, -1).
    if (s.hasPrevious && ConvTurn(s.previous, s.start, tv)) {
        double p1[3], p2[3], q1[3], q2[3], m1[3], m2[3];
        ConvOffset(s.previous, tv, -s.previousWidth / 2, p1);
        ConvOffset(s.start, tv, -hs, p2);
        ConvOffset(s.start, u, -hs, q1);
        ConvOffset(s.end, u, -he, q2);
        const bool ok1 = ConvIntersect(p1, p2, q1, q2, m1);
        ConvOffset(s.previous, tv, s.previousWidth / 2, p1);
        ConvOffset(s.start, tv, hs, p2);
        ConvOffset(s.start, u, hs, q1);
        ConvOffset(s.end, u, he, q2);
        const bool ok2 = ConvIntersect(p1, p2, q1, q2, m2);
        // Both corners change or neither does; one mitred side beside a plain one would skew the
        // end.
        if (ok1 && ok2 && ConvDistanceXY(m1, s.start) <= limit && ConvDistanceXY(m2, s.start) <= limit)
            ConvCopy(a1, m1), ConvCopy(a2, m2);
    }
    // The same construction at the end. The next segment works out its start from the same lines,
    // so the two pieces meet without a gap.
    if (s.hasNext && ConvTurn(s.end, s.next, tv)) {
        double p1[3], p2[3], q1[3], q2[3], m1[3], m2[3];
        ConvOffset(s.start, u, -hs, p1);
        ConvOffset(s.end, u, -he, p2);
        ConvOffset(s.end, tv, -he, q1);
        ConvOffset(s.next, tv, -s.nextWidth / 2, q2);
        const bool ok1 = ConvIntersect(p1, p2, q1, q2, m1);
        ConvOffset(s.start, u, hs, p1);
        ConvOffset(s.end, u, he, p2);
        ConvOffset(s.end, tv, he, q1);
        ConvOffset(s.next, tv, s.nextWidth / 2, q2);
        const bool ok2 = ConvIntersect(p1, p2, q1, q2, m2);
        if (ok1 && ok2 && ConvDistanceXY(m1, s.end) <= limit && ConvDistanceXY(m2, s.end) <= limit)
            ConvCopy(b1, m1), ConvCopy(b2, m2);
    }
    // Built after both mitres, as the raised copies and the sides below use the same four corners.
    face({b1, b2, a2, a1});
    if (t == 0)
        return;
    double a1t[3], a2t[3], b1t[3], b2t[3];
    const double up[3] = {0, 0, 1};
    ConvOffset(a1, up, t, a1t);
    ConvOffset(a2, up, t, a2t);
    ConvOffset(b1, up, t, b1t);
    ConvOffset(b2, up, t, b2t);
    face({a1t, a2t, b2t, b1t});
    face({a2, b2, b2t, a2t});
    // End faces are made just where no neighbour follows on; inside a polyline they would be
    // hidden walls.
    if (!s.hasPrevious)
        face({a1, a2, a2t, a1t});
    face({b1, a1, a1t, b1t});
    if (!s.hasNext)
        face({b2, b1, b1t, b2t});
}

void CDxfConverter::DxfConvertArc(const DxfEntity* e, const DxfEntity* insert)
{
    if (e->thickness == 0)
        return; // an outline without thickness makes no triangle
    const double a0 = e->angle50;
    // Keeps the sweep counter-clockwise through 0: from 350 to 10 degrees it becomes 350 to 370,
    // in steps of one degree.
    const double a1 = a0 > e->angle51 ? e->angle51 + 360 : e->angle51;
    const double step = (a1 - a0) / kConvArcSegments;
    const double r = e->value40, z = e->elevation + e->point[0][2];
    auto point = [&](int l, double out[3]) {
        // Each end is computed from its own number, so segment l ends exactly where segment l + 1
        // starts.
        const double a = (a0 + l * step) * kConvDegToRad;
        out[0] = e->point[0][0] + r * std::cos(a);
        out[1] = e->point[0][1] + r * std::sin(a);
        out[2] = z;
    };
    for (int l = 0; l < kConvArcSegments && status_ == 0; ++l) {
        DxfSegment s;
        point(l, s.start);
        point(l + 1, s.end);
        s.owner = e;
        s.insert = insert;
        DxfWideSegment(s);
    }
}

void CDxfConverter::DxfConvertCircle(const DxfEntity* e, const DxfEntity* insert)
{
    const double r = e->value40, t = e->thickness;
    const int colour = DxfEntityColour(e);
    int ring[kConvArcSegments], top[kConvArcSegments];
    // Adds the ring and then its centre, and answers the centre's number for the slices.
    auto vertices = [&](double z, int* out) {
        for (int i = 0; i < kConvArcSegments; ++i) {
            const double a = i * 18 * kConvDegToRad;
            double p[3] = {e->point[0][0] + r * std::cos(a), e->point[0][1] + r * std::sin(a), z};
            DxfEntityToWorld(e, insert, p);
            out[i] = DxfAddVertex(p[0], p[1], p[2]);
        }
        double c[3] = {e->point[0][0], e->point[0][1], z};
        DxfEntityToWorld(e, insert, c);
        return DxfAddVertex(c[0], c[1], c[2]);
    };
    // The index wraps in the callers, so the last slice uses ring[0] again and the disc closes
    // exactly despite the rounded degree factor.
    auto triangle = [&](int a, int b, int c, bool reverse) {
        const size_t start = FaceStreamPosition();
        DxfAddCorner(a), DxfAddCorner(b), DxfAddCorner(c);
        DxfEndFace(colour, e->layer);
        if (reverse)
            DxfReverseFace(start);
    };
    const double z = e->point[0][2] + e->elevation;
    const int centre = vertices(z, ring);
    // The bottom is turned down, unless a positive thickness raises a solid above it.
    for (int i = 0; i < kConvArcSegments; ++i)
        triangle(ring[i], centre, ring[(i + 1) % kConvArcSegments], !(t > 0));
    if (t == 0)
        return;
    const int topCentre = vertices(z + t, top);
    for (int i = 0; i < kConvArcSegments; ++i)
        triangle(top[i], topCentre, top[(i + 1) % kConvArcSegments], t > 0);
    // The wall uses the vertices of both discs, so its edges coincide with theirs.
    for (int i = 0; i < kConvArcSegments; ++i) {
        const int i1 = (i + 1) % kConvArcSegments;
        const size_t start = FaceStreamPosition();
        DxfAddCorner(ring[i]), DxfAddCorner(ring[i1]), DxfAddCorner(top[i1]), DxfAddCorner(top[i]);
        DxfEndFace(colour, e->layer);
        if (t > 0)
            DxfReverseFace(start);
    }
}

// ---------------------------------------------------------------------------------------------
// Polylines and meshes

void CDxfConverter::DxfConvertPolyline(const DxfPolylineEntity* e, const DxfEntity* insert)
{
    // Tested in this order, so a polyline with several of these flags is treated as the first kind
    // that fits.
    if (e->flags & 8)
        DxfConvertPolyline3d(e, insert);
    else if (e->flags & 16)
        DxfConvertPolygonMesh(e, insert);
    else if (e->flags & 64)
        DxfConvertPolyfaceMesh(e, insert);
    else
        DxfConvertPolyline2d(e, insert);
}

bool CDxfConverter::DxfExpandPolyline(const DxfPolylineEntity* e, std::vector<PolylinePoint>& out)
{
    out.clear();
    const int st = e->surfaceType;
    // Such a polyline gives no points when it holds a flag 16 vertex, and the callers then draw
    // nothing.
    if (!(e->flags & 6) && (st == 5 || st == 6 || st == 8))
        for (const DxfVertex* v : e->vertices)
            if (v->flags & 16)
                return true;
    // Vertices with flag 16 are control points of a spline frame and do not lie on the drawn line.
    std::vector<const DxfVertex*> kept;
    for (const DxfVertex* v : e->vertices)
        if (!(v->flags & 16))
            kept.push_back(v);
    const bool closed = e->flags & 1;
    for (size_t i = 0; i < kept.size(); ++i) {
        const DxfVertex* p = kept[i];
        // The last vertex leads back to the first in a closed polyline. In an open one it has no
        // successor, so its bulge has no effect.
        const DxfVertex* n = i + 1 < kept.size() ? kept[i + 1] : closed ? kept[0] : nullptr;
        const double bulge = p->bulge;
        const double* a = p->location;
        const bool differs = n && (n->location[0] != a[0] || n->location[1] != a[1] || n->location[2] != a[2]);
        if (bulge == 0 || !differs || !std::isfinite(bulge)) {
            out.push_back({{a[0], a[1], a[2]}, p->startWidth, p->endWidth});
            continue;
        }
        const double* b = n->location;
        const double chord = std::hypot(b[0] - a[0], b[1] - a[1]);
        // A bulge is the tangent of a quarter of the arc's angle. From (0, 0) to (2, 0) a bulge of
        // 1 is a half circle about (1, 0) with radius 1, running through (1, -1).
        const double angle = 4 * std::atan(std::fabs(bulge));
        // Vertices that differ in z alone have no chord in the plane and would divide by zero
        // below.
        if (!(chord > 0) || !(std::sin(angle / 2) != 0)) {
            out.push_back({{a[0], a[1], a[2]}, p->startWidth, p->endWidth});
            continue;
        }
        // The centre lies left of the chord for a counter-clockwise arc, right for a clockwise one.
        const double dx = (b[0] - a[0]) / chord, dy = (b[1] - a[1]) / chord;
        // Beyond 180 degrees the tangent turns negative, which moves the centre to the other side
        // of the chord as it should.
        const double h = (chord / 2) / std::tan(angle / 2) * (bulge > 0 ? 1 : -1);
        const double cx = (a[0] + b[0]) / 2 - dy * h, cy = (a[1] + b[1]) / 2 + dx * h;
        const double radius = (chord / 2) / std::sin(angle / 2);
        const double start = std::atan2(a[1] - cy, a[0] - cx);
        const double sweep = bulge > 0 ? angle : -angle;
        // k stops before the arc's end, because the next vertex adds that point itself; otherwise
        // it would appear twice.
        for (int k = 0; k < kConvArcSegments; ++k) {
            const double q = start + k * sweep / kConvArcSegments;
            out.push_back({{cx + radius * std::cos(q), cy + radius * std::sin(q), a[2]},
                           p->startWidth + k * (p->endWidth - p->startWidth) / kConvArcSegments,
                           p->endWidth});
        }
    }
    return true;
}

void CDxfConverter::AddFacePoints(const std::vector<PolylinePoint>& points, double dz, const DxfEntityHeader* e,
                                  const DxfEntity* insert, bool reverse, int colour)
{
    const size_t start = FaceStreamPosition();
    for (const PolylinePoint& q : points) {
        // dz is added in the entity's own system, before the turn into the world.
        double p[3] = {q.p[0], q.p[1], q.p[2] + dz};
        DxfEntityToWorld(e, insert, p);
        DxfAddCorner(DxfAddVertex(p[0], p[1], p[2]));
    }
    DxfEndFace(colour, e->layer);
    if (reverse)
        DxfReverseFace(start);
}

void CDxfConverter::DxfConvertPolyline2d(const DxfPolylineEntity* e, const DxfEntity* insert)
{
    std::vector<PolylinePoint> points;
    DxfExpandPolyline(e, points);
    const size_t n = points.size();
    // Fewer than two points make no segment. A closed polyline of two points is drawn below as an
    // open one, since it encloses no area.
    if (n < 2)
        return;
    const double elevation = e->elevation, t = e->thickness;
    const int colour = DxfEntityColour(e);
    if (n >= 3 && (e->flags & 1)) {
        // A filled polygon, or a prism with a thickness.
        AddFacePoints(points, elevation, e, insert, !(t > 0), colour);
        if (t == 0)
            return;
        AddFacePoints(points, elevation + t, e, insert, t > 0, colour);
        for (size_t i = 0; i < n; ++i) {
            const size_t i1 = (i + 1) % n;
            // The heights are added to the points themselves, so AddFacePoints gets a dz of 0
            // here.
            std::vector<PolylinePoint> side = {points[i], points[i1], points[i1], points[i]};
            side[0].p[2] += elevation, side[1].p[2] += elevation;
            side[2].p[2] += elevation + t, side[3].p[2] += elevation + t;
            AddFacePoints(side, 0, e, insert, t > 0, colour);
        }
        return;
    }
    for (size_t i = 0; i + 1 < n && status_ == 0; ++i) {
        DxfSegment s;
        s.owner = e;
        s.insert = insert;
        ConvCopy(s.start, points[i].p);
        ConvCopy(s.end, points[i + 1].p);
        s.start[2] += elevation, s.end[2] += elevation;
        s.startWidth = points[i].startWidth;
        // Taken from the next point, so that neighbouring segments have the same width where they
        // meet and their mitres agree.
        s.endWidth = points[i + 1].startWidth;
        if (i > 0) {
            s.hasPrevious = true;
            ConvCopy(s.previous, points[i - 1].p);
            s.previous[2] += elevation;
            s.previousWidth = points[i - 1].startWidth;
        }
        // The neighbours' points need the elevation as well, or ConvTurn would see a slope that is
        // not there.
        if (i + 2 < n) {
            s.hasNext = true;
            ConvCopy(s.next, points[i + 2].p);
            s.next[2] += elevation;
            s.nextWidth = points[i + 2].startWidth;
        }
        DxfWideSegment(s);
    }
}

void CDxfConverter::DxfConvertPolyline3d(const DxfPolylineEntity* e, const DxfEntity* insert)
{
    std::vector<PolylinePoint> points;
    DxfExpandPolyline(e, points);
    // A closed outline becomes one face. Open ones go through DxfThinSegment and show when they
    // have a thickness.
    if (points.size() >= 3 && (e->flags & 1)) {
        AddFacePoints(points, 0, e, insert, false, DxfEntityColour(e));
        return;
    }
    for (size_t i = 0; i + 1 < points.size() && status_ == 0; ++i) {
        DxfSegment s;
        s.owner = e;
        s.insert = insert;
        ConvCopy(s.start, points[i].p);
        ConvCopy(s.end, points[i + 1].p);
        DxfThinSegment(s);
    }
}

void CDxfConverter::DxfConvertPolygonMesh(const DxfPolylineEntity* e, const DxfEntity* insert)
{
    if (e->surfaceType != 0)
        return;
    std::vector<const DxfVertex*> v;
    for (const DxfVertex* c : e->vertices)
        if (c->flags & 64)
            v.push_back(c);
    const long long count = (long long)v.size();
    long long m = e->meshM, n = e->meshN;
    if (m <= 0 || n <= 0 || count == 0)
        return;
    // Rows and columns beyond the vertices read have no corners: bound the loops by them.
    n = std::min(n, count);
    // Six vertices in rows of three allow at most 6 / 3 + 1 = 3 rows, whatever the file claims;
    // the extra one covers an unfinished row.
    m = std::min(m, count / n + 1);
    const bool closedM = e->flags & 1, closedN = e->flags & 32;
    const int colour = DxfEntityColour(e);
    // An open direction has one face fewer than it has vertices: 3 by 3 gives four faces. A closed
    // one adds the strip back to the first row or column.
    for (long long j = 1; j <= (closedM ? m : m - 1) && status_ == 0; ++j)
        for (long long k = 0; k <= (closedN ? n - 1 : n - 2) && status_ == 0; ++k) {
            const long long r = closedM && j == m ? 0 : j;
            const long long c = closedN && k + 1 == n ? 0 : k + 1;
            // Walks round the cell. With n = 4, j = 1 and k = 0 the vertices are 0, 4, 5 and 1.
            const long long index[4] = {(j - 1) * n + k, r * n + k, r * n + c, (j - 1) * n + c};
            for (long long i : index) {
                // Missing corners are left out; DxfEmitFaces drops the cell if fewer than three
                // remain.
                if (i < 0 || i >= count)
                    continue;
                double p[3] = {v[size_t(i)]->location[0], v[size_t(i)]->location[1], v[size_t(i)]->location[2]};
                DxfEntityToWorld(e, insert, p);
                DxfAddCorner(DxfAddVertex(p[0], p[1], p[2]));
            }
            DxfEndFace(colour, e->layer);
        }
}

void CDxfConverter::DxfConvertPolyfaceMesh(const DxfPolylineEntity* e, const DxfEntity* insert)
{
    std::vector<const DxfVertex*> positions;
    // Positions are gathered first, because the faces name them by their place among the flag 64
    // vertices and not among all vertices.
    for (const DxfVertex* c : e->vertices)
        if (c->flags & 64)
            positions.push_back(c);
    const int colour = DxfEntityColour(e);
    for (const DxfVertex* f : e->vertices) {
        if (status_ != 0)
            return;
        // Face records carry flag 128 without 64. One whose first corner is 0 names no vertices.
        if (!(f->flags & 128) || (f->flags & 64) || f->corners[0] == 0)
            continue;
        for (int32_t c : f->corners) {
            if (c == 0)
                break;
            // Corner numbers start at 1, and a minus sign marks a hidden edge, so -3 means index
            // 2. The value is widened first because the smallest 32-bit number has no positive
            // counterpart.
            const long long index = std::llabs((long long)c) - 1;
            if (index >= (long long)positions.size())
                continue; // a corner that names no vertex is left out
            const DxfVertex* v = positions[size_t(index)];
            double p[3] = {v->location[0], v->location[1], v->location[2]};
            DxfEntityToWorld(e, insert, p);
            DxfAddCorner(DxfAddVertex(p[0], p[1], p[2]));
        }
        DxfEndFace(colour, e->layer);
    }
}

// ---------------------------------------------------------------------------------------------
// Block references

void CDxfConverter::WalkBlock(const DxfBlock* block, DxfEntity& reference)
{
    // In a reference flags holds the number of columns and int71 the number of rows; a count of 0
    // or less draws nothing.
    const long long columns = std::clamp<long long>(reference.flags, 0, kConvMaxCopies);
    // Limits the product and not each count: 300 columns leave room for 65536 / 300 = 218 rows.
    const long long rows = std::clamp<long long>(reference.int71, 0, columns > 0 ? kConvMaxCopies / columns : 0);
    // While the block is on this list DxfConvertInsert refuses to draw it again; the matching pop
    // lets later references use it.
    openBlocks_.push_back(block);
    for (long long i = 0; i < columns && status_ == 0 && insertBudget_ > 0; ++i)
        for (long long j = 0; j < rows && status_ == 0 && insertBudget_ > 0; ++j) {
            // DxfBlockTransform reads the offsets from the reference, so each copy is placed by
            // changing them before the list is walked again.
            reference.columnOffset = double(i) * reference.value44;
            reference.rowOffset = double(j) * reference.value45;
            ConvertEntityList(block->entities, &reference);
        }
    openBlocks_.pop_back();
    reference.columnOffset = reference.rowOffset = 0;
}

void CDxfConverter::DxfConvertInsert(const DxfEntity* r, const DxfEntity* outer)
{
    const DxfBlock* block = drawing_.DxfFindBlock(r->name);
    if (!block || openBlocks_.size() >= kConvMaxBlockDepth ||
        std::find(openBlocks_.begin(), openBlocks_.end(), block) != openBlocks_.end())
        return; // no such block, or one that would draw itself
    // A copy, because the array offsets and the combined placement are written into it while the
    // drawing stays unchanged.
    DxfEntity reference = *r;
    // Folds the outer placement into this one, so that entities need a single reference at any
    // depth. Outer scale 2 and angle 30 with inner 3 and 45 give 6 and 75.
    if (outer) {
        double p[3] = {r->point[0][0], r->point[0][1], r->point[0][2]};
        OcsToWcs(r, p);
        DxfBlockTransform(outer, p);
        ConvCopy(reference.point[0], p);
        // The insertion point is now in the outer reference's system, so DxfEntityToWorld has to
        // finish with the outer extrusion.
        ConvCopy(reference.extrusion, outer->extrusion);
        reference.value41 = outer->value41 * r->value41;
        reference.value42 = outer->value42 * r->value42;
        reference.value43 = outer->value43 * r->value43;
        reference.angle50 = outer->angle50 + r->angle50;
    }
    reference.children.clear();
    WalkBlock(block, reference);
}

// ---------------------------------------------------------------------------------------------
// Text and shapes

void CDxfConverter::PlaceStrokes(const ShapeRequest& request, const DxfEntityHeader* e, const double at[3],
                                 double rotation, double oblique, const DxfEntity* insert, double scale, double xScale,
                                 bool mirrorX, bool mirrorY)
{
    const double o = oblique * kConvDegToRad, rot = rotation * kConvDegToRad;
    // The order is mirror, scale and slant, rotation, then move. With scale 2, rotation 90 and no
    // slant, the point (1, 0) lands about 2 above the text's origin.
    auto place = [&](double x, double y, double z, double out[3]) {
        if (mirrorX)
            x = -x;
        if (mirrorY)
            y = -y;
        const double yp = y * scale;
        const double xp = scale * x * xScale * std::cos(o) + std::sin(o) * yp;
        out[0] = std::cos(rot) * xp - std::sin(rot) * yp + at[0];
        out[1] = std::sin(rot) * xp + std::cos(rot) * yp + at[1];
        out[2] = scale * z + at[2];
    };
    for (const ShapeStroke& k : request.strokes) {
        DxfSegment s;
        place(k.x0, k.y0, k.z0, s.start);
        place(k.x1, k.y1, k.z1, s.end);
        s.owner = e;
        s.insert = insert;
        DxfWideSegment(s);
        if (status_ != 0)
            return;
    }
}

void CDxfConverter::ConvertText(const DxfTextEntity* e, const DxfEntity* insert)
{
    if (settings_.skipText || !e->value)
        return;
    const DxfTextStyle* style = drawing_.FindTextStyle(e->style);
    // An unknown style falls back to the one named STANDARD, in exactly that spelling; without it
    // the text is not drawn.
    if (!style)
        for (const DxfTextStyle& s : drawing_.styles)
            if (s.name && std::strcmp(s.name, "STANDARD") == 0) {
                style = &s;
                break;
            }
    if (!style)
        return;
    // Unsigned, so that bytes above 127 do not become negative character codes.
    const auto* text = reinterpret_cast<const unsigned char*>(e->value);
    const size_t length = std::strlen(e->value);
    // The pen is kept outside the loop, in font units, so each character starts where the one
    // before it ended.
    double penX = 0, penY = 0;
    ShapeRequest request; // one stroke list for every character
    for (size_t i = 0; i < length && status_ == 0;) {
        int code = text[i];
        if (code == '%' && i + 1 < length && text[i + 1] == '%') {
            // All digits after "%%" are taken as one character code, even when more follow than
            // the buffer keeps.
            i += 2;
            char digits[9] = {};
            size_t kept = 0;
            while (i < length && text[i] >= '0' && text[i] <= '9') {
                if (kept < sizeof(digits) - 1)
                    digits[kept++] = char(text[i]); // digits beyond the buffer are passed over
                ++i;
            }
            code = ParseShapeNumber(digits);
        } else if (code == '^') {
            if (i + 1 >= length)
                return;
            // "^J" gives 74 - 64 = 10, and a caret with a space stands for the caret itself. A
            // caret at the very end finishes the text.
            code = text[i + 1] == ' ' ? '^' : int(text[i + 1]) - 64;
            i += 2;
        } else {
            ++i;
        }
        if (code == 0)
            continue;
        // The strokes of the previous character must go first, or PlaceStrokes would draw them
        // again with this one.
        request.FreeStrokes();
        request.number = code;
        request.pen = 1;
        request.scale = 1;
        request.above = request.below = 0;
        request.error = 0;
        request.vertical = (style->flags & 4) ? 2 : 0;
        request.x = penX, request.y = penY;
        fonts_->InterpretShape(style->fontFile, request);
        // An error ends the rest of the text; characters already placed stay.
        if (request.error != 0)
            return;
        // A font without header shape gives no height to scale by.
        if (!(request.above != 0))
            return;
        penX = request.x, penY = request.y;
        // The style's height serves when the text has none. Dividing by the font's own height
        // turns font units into drawing units: height 5 with above 20 scales by 0.25.
        const double height = e->height != 0 ? e->height : style->fixedHeight;
        PlaceStrokes(request, e, e->alignment, e->rotation, e->oblique, insert, height / request.above, e->xScale,
                     e->generationFlags & 2, e->generationFlags & 4);
    }
}

void CDxfConverter::ConvertShape(const DxfShapeEntity* e, const DxfEntity* insert)
{
    if (!e->name)
        return;
    const DxfTextStyle* style = nullptr;
    int32_t number = 0;
    for (const DxfTextStyle& s : drawing_.styles)
        if ((s.flags & 1) && (number = fonts_->FindShapeNumber(s.fontFile, e->name)) != 0) {
            style = &s;
            break;
        }
    if (!style)
        return;
    ShapeRequest request;
    request.number = number;
    fonts_->InterpretShape(style->fontFile, request);
    if (request.error != 0)
        return;
    // The size is used directly as the scale, without dividing by a font height as text does, and
    // a shape is not mirrored.
    PlaceStrokes(request, e, e->insertion, e->rotation, e->oblique, insert, e->size, e->xScale, false, false);
}

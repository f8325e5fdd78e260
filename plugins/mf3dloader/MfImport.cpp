/*
 * Turns a 3DMF stream into host triangles. Run reads one object at a time and keeps two stacks,
 * containers and groups; Dispatch converts geometry into the top container's accumulator or stores
 * attributes in the pending set and lists. When a container closes, EndContainer first applies its
 * attributes to the parent's polygons and vertices, then EmitContainerPolygons triangulates the
 * container's own. Attributes therefore have to sit in containers nested inside the geometry's,
 * which close before it does. Import3dmfFile wraps the run and either finishes the mesh import or
 * discards the meshes.
 */
#include "plugins/mf3dloader/MfImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/PolygonTriangulator.h"
#include "plugins/mf3dloader/MfReader.h"
#include "plugins/mf3dloader/MfTessellate.h"

// The numbers are referred to elsewhere: the plug-in's format table uses them for descriptions,
// type names and extensions, and Run takes 9 and 12 for its progress texts. Renumbering means
// changing those places too.
const SPlugInString kMf3dStrings[] = {
    {1, "3DMF (ASCII) Files (*.t3d)"},   {2, ".t3d"},         {3, "3DMF Import"},
    {4, "3DMF (Binary) Files (*.b3d)"},  {5, ".b3d"},         {6, "QuickDraw 3D (ASCII) File"},
    {7, "QuickDraw 3D (Binary) File"},   {8, "Opening file"}, {9, "Reading file"},
    {10, "3DMF (Binary) Files (*.3mf)"}, {11, ".3mf"},        {12, "Converting object"},
};
const int kMf3dStringCount = int(sizeof(kMf3dStrings) / sizeof(kMf3dStrings[0]));

// Folds the reader's codes 12000 to 12055 into the plug-in's few results; for example 12033
// becomes kPlugErrWrongType and 12040 kPlugErrFile. Any other value, 0 included, gives
// kPlugErrFailed, so callers pass real errors only, and Run takes out kMfNoMoreObjects beforehand.
int32_t ReaderErrorToPluginResult(int32_t code)
{
    if (code == 12000)
        return kPlugErrOpen;
    if (code == 12001)
        return kPlugErrNullArg;
    if (code == 12002)
        return kPlugErrMemory;
    if (code == 12003)
        return kPlugErrNotFound;
    if ((code >= 12004 && code <= 12016) || (code >= 12032 && code <= 12035))
        return kPlugErrWrongType;
    if ((code >= 12017 && code <= 12030) || (code >= 12049 && code <= 12055))
        return kPlugErrOpen;
    if (code == 12031 || (code >= 12036 && code <= 12048))
        return kPlugErrFile;
    return kPlugErrFailed;
}

namespace {

// Containers and groups, each with its root, at most.
constexpr int kImportMaxFrames = 50;

// One open container. rootType is the type of the first object read inside it, and parentRootType
// is the enclosing container's rootType, copied when this one was opened. The parent pointer does
// not own; it stays valid as the stack grows because the frames are held by unique_ptr.
struct ContainerFrame {
    ContainerFrame* parent = nullptr;
    int32_t rootType = 0;
    int32_t parentRootType = 0;
    PolygonAccumulator accumulator;
};

// Attribute sets waiting for the polygons or vertices they belong to. Entry e of colours or
// vertices goes to the element numbered entryIndices[e], so those vectors must keep the same
// length.
struct AttributeSetList {
    bool active = false;
    int32_t objectCount = 0;
    std::vector<int32_t> entryIndices;
    std::vector<PackedColorAttributes> colours;   // face list
    std::vector<VertexAttributeValues> vertices; // vertex and corner lists
    // Counts the attribute sets opened so far for this list; the one being read is therefore entry
    // filled - 1.
    int32_t filled = 0;

    void Reset() { *this = AttributeSetList(); }
};

// Tells whether an attribute set stands directly inside a geometry's container, in which case it
// colours the whole geometry.
bool ImportIsGeometry(int32_t t)
{
    static constexpr int32_t kGeometry[] = {
        MfCode("pnt "), MfCode("line"), MfCode("plyl"), MfCode("trng"), MfCode("plyg"), MfCode("gpgn"), MfCode("box "),
        MfCode("trig"), MfCode("mesh"), MfCode("elps"), MfCode("nrbc"), MfCode("nrbp"), MfCode("elpd"), MfCode("caps"),
        MfCode("cyln"), MfCode("disk"), MfCode("cone"), MfCode("tors"), MfCode("mrkr")};
    for (int32_t g : kGeometry)
        if (t == g)
            return true;
    return false;
}

// Red goes in the high byte: 255, 128, 0 gives 0xFF8000.
uint32_t ImportRgb(const uint8_t c[3]) { return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2]; }

// The material record of a polygon's colours in a group.
void ImportMaterial(const PackedColorAttributes& c, const GroupFrame& group, PluginMaterialRecord& material)
{
    // The defaults come first, since colours that are not present leave their slots untouched. A
    // polygon without colours gets the default material under the group's name.
    SetDefaultMaterial(&material);
    std::snprintf(material.name, sizeof(material.name), "%s", group.name);
    if (!c.present)
        return;
    auto set = [&](int attribute, int32_t value) { material.attributes[MaterialAttributeSlot(attribute)] = value; };
    auto get = [&](int attribute) { return material.attributes[MaterialAttributeSlot(attribute)]; };
    const int32_t A = c.present & PackedColorAttributes::kAmbient ? c.ambient : 0;
    const int32_t C = c.present & PackedColorAttributes::kDiffuse ? int32_t(ImportRgb(c.diffuse)) : 0xFFFFFF;
    // Diffuse and ambient levels share 255 between them: an ambient of 55 leaves 200 for diffuse.
    if (c.present & PackedColorAttributes::kDiffuse)
        set(3, 255 - A), set(4, C);
    if (c.present & PackedColorAttributes::kSpecular)
        set(5, (c.specular[0] + c.specular[1] + c.specular[2]) / 3), set(6, int32_t(ImportRgb(c.specular)));
    if (c.present & PackedColorAttributes::kSpecularControl) {
        // The scale is reversed, and 0 is treated like 1, both giving 254; a control of 55 gives
        // 200.
        const int32_t s = c.specularControl == 0 ? 254 : 255 - c.specularControl;
        set(10, s), set(11, s), set(12, s);
    }
    int32_t T = 0;
    if (c.present & PackedColorAttributes::kTransparency) {
        T = (c.transparency[0] + c.transparency[1] + c.transparency[2]) / 3;
        set(7, T), set(8, int32_t(ImportRgb(c.transparency)));
    }
    // Ambient light takes the diffuse colour, because the set carries only a level for it.
    if (c.present & PackedColorAttributes::kAmbient)
        set(1, A), set(2, C);
    // Has to follow the steps above, as it reads back the levels they set. With an average
    // transparency of 51, x is 0.2, so a diffuse level of 200 falls to 160.
    if (T != 0) {
        const double x = T / 255.0;
        set(3, int32_t((1 - x) * get(3)));
        set(1, int32_t((1 - x) * get(1)));
        set(9, 120);
    }
}

// Holds the state of one import. Run pushes the bottom group and container without clearing
// anything first, so an object serves for one run.
class C3dmfImport {
public:
    C3dmfImport(const PluginHostTable* host) : host_(host) {}

    int32_t Run(const char* path);

private:
    const PluginHostTable* host_;
    PluginDoc doc_ = nullptr;
    MfStream* stream_ = nullptr;
    std::vector<std::unique_ptr<ContainerFrame>> containers_;
    std::vector<std::unique_ptr<GroupFrame>> groups_;
    int nextGroupNumber_ = 1;
    // True from an attr object that is the first in its container until that container closes.
    // While it is false, attribute values that arrive have no set to go to and are dropped.
    bool attributeSetActive_ = false;
    AttributeSetValues attributeSet_{};
    // There is one list of each kind, so starting a new one replaces the last of that kind.
    AttributeSetList faceList_, vertexList_, cornerList_;
    // Colours read inside a tcas, bcas or fcas container wait here until that container closes and
    // its polygons can be picked.
    bool capColoursSet_ = false;
    PackedColorAttributes capColours_{};
    char readingText_[64] = {};
    char convertingText_[64] = {};
    // Rewritten by Run before every read, so the progress shown while emitting carries the share
    // of the stream read so far.
    char conversionText_[160] = {};
    std::unique_ptr<PolygonTriangulator> triangulator_;

    ContainerFrame& Container() { return *containers_.back(); }
    GroupFrame& Group() { return *groups_.back(); }
    int32_t Dispatch(const MfObject& o, bool isRoot, int32_t context);
    int32_t EndContainer();
    int32_t EmitContainerPolygons(PolygonAccumulator& a, const GroupFrame& group);
    PackedColorAttributes PackColours() const;
    VertexAttributeValues PackVertex() const;
    int32_t BuildList(AttributeSetList& list, const MfAttributeSetListObject& o, int64_t available, bool faces);
    // Gives the list an attribute set belongs to, judged by the root type of the container around
    // it, or null when that is no list.
    AttributeSetList* ListFor(int32_t type)
    {
        return type == MfCode("fasl") ? &faceList_ : type == MfCode("vasl") ? &vertexList_
                                                   : type == MfCode("crnr") ? &cornerList_ : nullptr;
    }
};

// Packs the pending set's colours into bytes and notes in present which of them were given. Fields
// not given stay zero, which lets EmitContainerPolygons compare two records byte by byte.
PackedColorAttributes C3dmfImport::PackColours() const
{
    PackedColorAttributes p{};
    const AttributeSetValues& a = attributeSet_;
    // Maps 0 to 1 onto 0 to 255 and drops the fraction, so 0.5 gives 127. The specular control
    // below is cast without this scaling.
    auto byte = [](float v) { return uint8_t(v * 255); };
    if (a.hasDiffuse) {
        for (int i = 0; i < 3; ++i)
            p.diffuse[i] = byte(a.diffuse[i]);
        p.present |= PackedColorAttributes::kDiffuse;
    }
    if (a.hasSpecular) {
        for (int i = 0; i < 3; ++i)
            p.specular[i] = byte(a.specular[i]);
        p.present |= PackedColorAttributes::kSpecular;
    }
    if (a.hasSpecularControl) {
        p.specularControl = uint8_t(a.specularControl);
        p.present |= PackedColorAttributes::kSpecularControl;
    }
    if (a.hasTransparency) {
        for (int i = 0; i < 3; ++i)
            p.transparency[i] = byte(a.transparency[i]);
        p.present |= PackedColorAttributes::kTransparency;
    }
    if (a.hasAmbient) {
        p.ambient = byte(a.ambient);
        p.present |= PackedColorAttributes::kAmbient;
    }
    return p;
}

// Packs the pending set's vertex part. Only the surface UV is passed on; the shading UV stays
// behind in the set.
VertexAttributeValues C3dmfImport::PackVertex() const
{
    VertexAttributeValues v{};
    const AttributeSetValues& a = attributeSet_;
    if (a.hasSurfaceUV) {
        v.u = a.surfaceUV[0], v.v = a.surfaceUV[1];
        v.flags |= VertexAttributeValues::kUV;
    }
    if (a.hasNormal) {
        v.nx = a.normal[0], v.ny = a.normal[1], v.nz = a.normal[2];
        // Uses the group that is current when the attr container closes, so the normal is turned
        // by that group's transform.
        TransformNormal(groups_.back().get(), v.nx, v.ny, v.nz);
        v.flags |= VertexAttributeValues::kNormal;
    }
    return v;
}

// Works out which polygons or vertices the coming attribute sets are for. A packing of 0 means the
// indices name the elements that have a set; any other value means they name those that have none.
// available is the element count of the geometry, so the geometry must have been converted
// already.
int32_t C3dmfImport::BuildList(AttributeSetList& list, const MfAttributeSetListObject& o, int64_t available, bool faces)
{
    list.Reset();
    const int64_t objects = o.objectCount;
    const int64_t indexCount = int64_t(o.indices.size());
    const bool include = o.packing == 0;
    // No element has a set, or there are more indices than objects: the list stays inactive and
    // the sets that follow are passed over, without an error.
    if ((indexCount == 0 && include) || (indexCount == objects && !include) || indexCount > objects)
        return 0;
    try {
        if ((indexCount == 0 && !include) || (indexCount == objects && include)) {
            // Every object in order; those past the geometry's own count could never apply.
            const int64_t n = objects < available ? objects : available;
            for (int64_t i = 0; i < n; ++i)
                list.entryIndices.push_back(int32_t(i));
        } else if (include) {
            // File order is kept, because sets are matched by position: the third set goes to the
            // third index. An index too big for int32_t becomes INT32_MAX and later fails the
            // bounds test in EndContainer.
            for (uint32_t i : o.indices)
                list.entryIndices.push_back(i > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(i));
        } else {
            // With 5 objects and the indices 1 and 3, the entries become 0, 2 and 4. Indices past
            // the end mark nothing. Sizing by the smaller count keeps a huge object count in the
            // file from asking for memory the geometry cannot use.
            std::vector<bool> excluded(size_t(objects < available ? objects : available), false);
            for (uint32_t i : o.indices)
                if (i < excluded.size())
                    excluded[i] = true;
            for (size_t i = 0; i < excluded.size(); ++i)
                if (!excluded[i])
                    list.entryIndices.push_back(int32_t(i));
        }
        // One blank entry per index, so an element whose set never arrives still has a defined
        // value.
        if (faces)
            list.colours.assign(list.entryIndices.size(), PackedColorAttributes{});
        else
            list.vertices.assign(list.entryIndices.size(), VertexAttributeValues{});
    } catch (const std::bad_alloc&) {
        list.Reset();
        return kPlugErrMemory;
    }
    list.objectCount = int32_t(objects > INT32_MAX ? INT32_MAX : objects);
    // Set last, so a list that failed halfway is never taken as active.
    list.active = true;
    return 0;
}

// Triangulates the gathered polygons, adds them to the mesh of their material and leaves the
// accumulator empty, whatever the result. The group supplies the material's name.
int32_t C3dmfImport::EmitContainerPolygons(PolygonAccumulator& a, const GroupFrame& group)
{
    int32_t result = 0;
    if (a.vertices.empty() || a.polygons.empty()) {
        ClearAccumulator(a);
        return 0;
    }
    const int32_t n = int32_t(a.polygons.size());
    PolygonTriangulator& t = *triangulator_;
    // Neighbouring polygons mostly carry the same colours: their record is the same, and so is
    // the mesh the cache would give.
    PackedColorAttributes lastColours{};
    PluginObject lastMesh = nullptr;
    for (int32_t d = 0; d < n; ++d) {
        // Progress is shown for every tenth polygon and the last one: with 25 polygons that is 0,
        // 10, 20 and 24. A nonzero answer from the host means cancel.
        if (d % 10 == 0 || d == n - 1)
            if (host_->HostShowProgress(conversionText_, d, n) != 0) {
                result = kPlugErrCancelled;
                break;
            }
        const AccumPolygon& polygon = a.polygons[size_t(d)];
        // Fewer than three corners enclose no area and make no triangle.
        if (polygon.count < 3)
            continue;
        const PackedColorAttributes& c = polygon.colours;
        // The group is the same for the whole call, so equal colours are enough to mean an equal
        // material. The null test covers the first polygon, when lastColours holds nothing real
        // yet.
        if (!lastMesh || std::memcmp(&c, &lastColours, sizeof(c)) != 0) {
            PluginMaterialRecord material;
            ImportMaterial(c, group, material);
            if (GetMaterialMesh(host_, doc_, &material, &lastMesh) != 0) {
                result = kPlugErrMemory;
                break;
            }
            lastColours = c;
        }
        PluginObject mesh = lastMesh;
        const int32_t* cornerList = a.CornersOf(polygon);
        // Corners beyond the triangulator's fixed arrays are left off.
        const size_t corners = std::min<size_t>(size_t(polygon.count), PolygonTriangulator::kMaxCorners);
        TriangulatorBegin(&t, int(corners));
        for (size_t i = 0; i < corners; ++i) {
            const AccumVertex& v = a.vertices[size_t(cornerList[i])];
            t.x[i] = v.x, t.y[i] = v.y, t.z[i] = v.z;
            // Keeps the accumulator's vertex number with each corner, so a finished triangle can
            // be traced back to its normals and UVs.
            t.cornerDataA[i] = cornerList[i];
            t.cornerDataB[i] = 0;
        }
        const int tr = TriangulatePolygon(&t);
        // 3 means out of memory and ends the import; 0 means triangles are ready. Any other answer
        // skips this polygon and goes on with the next.
        if (tr == 3) {
            TriangulatorEnd(&t);
            result = kPlugErrMemory;
            break;
        }
        if (tr == 0) {
            // z is turned on the way in, a mirror; the document winds its faces the other way
            // round from the files, so the corners keep their order.
            for (int32_t k = 0; k < t.count; ++k) {
                // Two lookups lead to a vertex: triangleCorners gives the corner within the
                // polygon, and cornerDataA gives that corner's place in a.vertices.
                const AccumVertex* v[3];
                for (int q = 0; q < 3; ++q)
                    v[q] = &a.vertices[size_t(t.cornerDataA[t.triangleCorners[3 * k + q]])];
                const float pa[3] = {v[0]->x, v[0]->y, v[0]->z}, pb[3] = {v[1]->x, v[1]->y, v[1]->z},
                            pc[3] = {v[2]->x, v[2]->y, v[2]->z};
                // Filled in by HostAddTriangle; the edge, normal and UV calls for this triangle
                // need it.
                int32_t index = 0;
                if (host_->HostAddTriangle(doc_, mesh, &index, pa, pb, pc) != 0 ||
                    host_->HostSetTriangleEdges(doc_, mesh, index, uint8_t(t.edgeFlags[3 * k]),
                                                uint8_t(t.edgeFlags[3 * k + 1]), uint8_t(t.edgeFlags[3 * k + 2])) != 0) {
                    result = kPlugErrMemory;
                    break;
                }
                float normals[3][3], uvs[3][2];
                // Stays null for a corner without a normal, and likewise for UVs. The host is
                // called as soon as one corner has a value, so it can get a mix of pointers and
                // nulls.
                const float* np[3] = {};
                const float* uvp[3] = {};
                bool anyNormal = false, anyUV = false;
                for (int q = 0; q < 3; ++q) {
                    if (v[q]->flags & VertexAttributeValues::kNormal) {
                        // Positions go to the host as stored, but a normal's z is mirrored only
                        // here, so that it agrees with them.
                        normals[q][0] = v[q]->nx, normals[q][1] = v[q]->ny, normals[q][2] = -v[q]->nz;
                        np[q] = normals[q];
                        anyNormal = true;
                    }
                    if (v[q]->flags & VertexAttributeValues::kUV) {
                        uvs[q][0] = v[q]->u, uvs[q][1] = v[q]->v;
                        uvp[q] = uvs[q];
                        anyUV = true;
                    }
                }
                if ((anyNormal && host_->HostSetTriangleNormals(doc_, mesh, index, np[0], np[1], np[2]) != 0) ||
                    (anyUV && host_->HostSetTriangleUVs(doc_, mesh, index, uvp[0], uvp[1], uvp[2]) != 0)) {
                    result = kPlugErrMemory;
                    break;
                }
            }
        }
        TriangulatorEnd(&t);
    }
    // Also reached after a cancel or an error, so no polygon is emitted twice.
    ClearAccumulator(a);
    return result;
}

// Closes the top container. What its root object was decides which attributes are handed to the
// parent, whose polygons have not been emitted yet. Run does not call this for the bottom
// container.
int32_t C3dmfImport::EndContainer()
{
    ContainerFrame& frame = Container();
    ContainerFrame* parent = frame.parent;
    const int32_t root = frame.rootType;
    if (parent) {
        PolygonAccumulator& pa = parent->accumulator;
        if (root == MfCode("attr") && attributeSetActive_) {
            const PackedColorAttributes colours = PackColours();
            const VertexAttributeValues vertex = PackVertex();
            // The set's owner is the root of the container around it: a geometry, a cap, a list,
            // or something else.
            const int32_t by = frame.parentRootType;
            // One set for the whole geometry: it replaces the colours of all polygons gathered in
            // the parent so far.
            if (ImportIsGeometry(by)) {
                for (AccumPolygon& p : pa.polygons)
                    p.colours = colours;
            } else if (by == MfCode("tcas") || by == MfCode("bcas") || by == MfCode("fcas")) {
                // Kept for now, because the polygons are in the geometry's container, one level
                // further out; the branch for the closing cap below applies them.
                capColours_ = colours;
                capColoursSet_ = true;
            } else if (by == MfCode("gasl")) {
            } else if (AttributeSetList* list = ListFor(by)) {
                // Dispatch counted this set when it opened, so the first one has filled at 1 and
                // lands in entry 0. Sets beyond the last entry are ignored.
                const int32_t e = list->filled - 1;
                if (list->active && e >= 0 && size_t(e) < list->entryIndices.size()) {
                    if (by == MfCode("fasl"))
                        list->colours[size_t(e)] = colours;
                    else
                        list->vertices[size_t(e)] = vertex;
                }
            } else {
                // A set that belongs to no geometry, cap or list becomes the colours of the
                // current group.
                Group().colours = colours;
            }
            attributeSetActive_ = false;
        } else if (root == MfCode("fasl") && faceList_.active) {
            // Writes every entry, so a listed polygon whose set never came ends up with blank
            // colours.
            for (size_t e = 0; e < faceList_.entryIndices.size(); ++e) {
                const int32_t i = faceList_.entryIndices[e];
                if (i >= 0 && size_t(i) < pa.polygons.size())
                    pa.polygons[size_t(i)].colours = faceList_.colours[e];
            }
            // Emptied once used, so it cannot be applied again to a later geometry.
            faceList_.Reset();
        } else if ((root == MfCode("vasl") && vertexList_.active) || (root == MfCode("crnr") && cornerList_.active)) {
            AttributeSetList& list = root == MfCode("vasl") ? vertexList_ : cornerList_;
            for (size_t e = 0; e < list.entryIndices.size(); ++e) {
                const int32_t i = list.entryIndices[e];
                if (i < 0 || size_t(i) >= pa.vertices.size())
                    continue;
                AccumVertex& v = pa.vertices[size_t(i)];
                const VertexAttributeValues& values = list.vertices[e];
                // A vertex list replaces UV, normal and flags outright, even with blank values,
                // while a corner list is merged into what the vertex already has.
                if (root == MfCode("vasl")) {
                    v.u = values.u, v.v = values.v, v.nx = values.nx, v.ny = values.ny, v.nz = values.nz;
                    v.flags = uint8_t(values.flags);
                } else {
                    MergeVertexAttributes(v, values);
                }
            }
            list.Reset();
        } else if ((root == MfCode("tcas") || root == MfCode("bcas") || root == MfCode("fcas")) && capColoursSet_) {
            const int32_t geometry = frame.parentRootType;
            // Both ends are included, and the range stops at the last polygon there is.
            auto colour = [&](size_t from, size_t to) {
                for (size_t i = from; i <= to && i < pa.polygons.size(); ++i)
                    pa.polygons[i].colours = capColours_;
            };
            // Relies on the order in which the cylinder's polygons were added: 0 to 79 for fcas,
            // 80 for tcas and 81 for bcas. A change to that order or count in ConvertQuadric must
            // be matched here.
            if (geometry == MfCode("cyln")) {
                if (root == MfCode("tcas"))
                    colour(80, 80);
                else if (root == MfCode("bcas"))
                    colour(81, 81);
                else
                    colour(0, 79);
            } else if (geometry == MfCode("cone")) {
                // A cone has 0 to 39 for fcas and 40 for bcas; a tcas changes nothing on it.
                if (root == MfCode("bcas"))
                    colour(40, 40);
                else if (root == MfCode("fcas"))
                    colour(0, 39);
            }
            capColoursSet_ = false;
            capColours_ = {};
        }
    }
    // By now the nested containers have closed and given this geometry its attributes, so it can
    // go to the host. The frame reference dies with the pop that follows.
    const int32_t result = EmitContainerPolygons(frame.accumulator, Group());
    containers_.pop_back();
    return result;
}

// Handles one object that is not a container, group or reference mark. context is the root type of
// the surrounding container: the parent's for a container's first object, otherwise the
// container's own.
int32_t C3dmfImport::Dispatch(const MfObject& o, bool isRoot, int32_t context)
{
    PolygonAccumulator& a = Container().accumulator;
    const GroupFrame* g = groups_.back().get();
    AttributeSetValues* set = attributeSetActive_ ? &attributeSet_ : nullptr;
    const int32_t t = o.type;
    // This cast is valid only for types the reader delivers as MfFieldsObject, so it is called
    // just in the cases for those.
    auto fields = [&o]() -> const MfFieldsObject& { return static_cast<const MfFieldsObject&>(o); };
    // A value missing from the object reads as 0.
    auto value = [&](size_t i) { return i < fields().values.size() ? fields().values[i].f : 0.0f; };
    switch (t) {
    case MfCode("pnt "):
    case MfCode("line"):
    case MfCode("plyl"):
    case MfCode("trng"):
    case MfCode("plyg"): return ConvertPoints(static_cast<const MfPointsObject&>(o), g, a);
    case MfCode("gpgn"): return ConvertGeneralPolygon(static_cast<const MfGeneralPolygonObject&>(o), g, a);
    case MfCode("box "):
    case MfCode("elps"):
    case MfCode("elpd"):
    case MfCode("cyln"):
    case MfCode("disk"):
    case MfCode("cone"): return ConvertQuadric(static_cast<const MfQuadricObject&>(o), g, a);
    case MfCode("trig"): return ConvertTriGrid(static_cast<const MfTriGridObject&>(o), g, a);
    case MfCode("mesh"): return ConvertMesh(static_cast<const MfMeshObject&>(o), g, a);
    case MfCode("nrbc"): return ConvertNurbCurve(static_cast<const MfNurbCurveObject&>(o), g, a);
    case MfCode("nrbp"): return ConvertNurbPatch(static_cast<const MfNurbPatchObject&>(o), g, a);
    // The container's root type tells which geometry the caps belong to, as the caps object itself
    // holds just one number; with no value it counts as 0.
    case MfCode("caps"):
        return ConvertCaps(fields().values.empty() ? 0 : fields().values[0].u, Container().rootType, g, a);
    case MfCode("mtrx"):
        // Replaces the group's whole transform, so a translate or scale read earlier in the same
        // group is lost.
        for (int i = 0; i < 16; ++i)
            Group().transform[i] = value(size_t(i));
        return 0;
    case MfCode("trns"): ApplyTranslate(Group(), fields()); return 0;
    case MfCode("scal"): ApplyScale(Group(), fields()); return 0;
    case MfCode("attr"):
        // Counted even if the set turns out to hold nothing, which keeps later sets in step with
        // their entries.
        if (AttributeSetList* list = ListFor(context); list && list->active)
            ++list->filled;
        // A set that is not the first object in its container is not collected: this clears the
        // flag, and its values are dropped.
        attributeSetActive_ = isRoot;
        attributeSet_ = {};
        return 0;
    case MfCode("kdif"): SetDiffuseColor(set, fields()); return 0;
    case MfCode("kspc"): SetSpecularColor(set, fields()); return 0;
    case MfCode("kxpr"): SetTransparencyColor(set, fields()); return 0;
    case MfCode("cspc"): SetSpecularControl(set, fields()); return 0;
    case MfCode("camb"): SetAmbientCoefficient(set, fields()); return 0;
    case MfCode("nrml"):
        if (set) {
            for (int i = 0; i < 3; ++i)
                set->normal[i] = value(size_t(i));
            set->hasNormal = true;
        }
        return 0;
    case MfCode("sruv"):
    case MfCode("shuv"):
        if (set) {
            float* uv = t == MfCode("sruv") ? set->surfaceUV : set->shadingUV;
            uv[0] = value(0), uv[1] = value(1);
            (t == MfCode("sruv") ? set->hasSurfaceUV : set->hasShadingUV) = true;
        }
        return 0;
    case MfCode("srtn"):
        if (set) {
            for (int i = 0; i < 6; ++i)
                set->surfaceTangent[i] = value(size_t(i));
            set->hasSurfaceTangent = true;
        }
        return 0;
    case MfCode("hlst"):
        if (set) {
            // Stores 1 for any nonzero value and 0 otherwise, also when the object is empty.
            set->highlight = uint8_t(fields().values.empty() ? 0 : fields().values[0].u != 0);
            set->hasHighlight = true;
        }
        return 0;
    case MfCode("fasl"):
    case MfCode("vasl"): {
        // The list opens a container nested inside the geometry's, so the elements it refers to
        // are in the parent's accumulator. In the bottom container there is no parent and its own
        // is used.
        const ContainerFrame* parent = Container().parent;
        const PolygonAccumulator* geometry = parent ? &parent->accumulator : &a;
        const bool faces = t == MfCode("fasl");
        const int64_t available = int64_t(faces ? geometry->polygons.size() : geometry->vertices.size());
        return BuildList(faces ? faceList_ : vertexList_, static_cast<const MfAttributeSetListObject&>(o), available,
                         faces);
    }
    case MfCode("crnr"): {
        // Corners name their vertices directly, so no packing has to be worked out; each corner is
        // one entry and expects one set.
        cornerList_.Reset();
        const auto& corners = static_cast<const MfMeshCornersObject&>(o).corners;
        try {
            for (const MfMeshCorner& c : corners)
                cornerList_.entryIndices.push_back(c.vertex > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(c.vertex));
            cornerList_.vertices.assign(corners.size(), VertexAttributeValues{});
        } catch (const std::bad_alloc&) {
            cornerList_.Reset();
            return kPlugErrMemory;
        }
        cornerList_.active = true;
        return 0;
    }
    default: return 0;
    }
}

// Sets up the bottom frames, opens the file and reads objects until the stream ends, an error
// comes up or the host cancels.
int32_t C3dmfImport::Run(const char* path)
{
    triangulator_.reset(new (std::nothrow) PolygonTriangulator);
    if (!triangulator_)
        return kPlugErrMemory;
    // The bottom group and container are never popped, so Group() and Container() are valid
    // throughout the run.
    auto root = std::make_unique<GroupFrame>();
    SetIdentity(root->transform);
    std::snprintf(root->name, sizeof(root->name), "3DMF Mesh %d", 0);
    groups_.push_back(std::move(root));
    containers_.push_back(std::make_unique<ContainerFrame>());
    doc_ = host_->HostGetDocument();
    host_->HostBeginMeshImport(doc_);
    LoadPlugInString(kMf3dStrings, size_t(kMf3dStringCount), 9, readingText_, sizeof(readingText_));
    LoadPlugInString(kMf3dStrings, size_t(kMf3dStringCount), 12, convertingText_, sizeof(convertingText_));
    host_->HostShowProgress(readingText_, 0, 1);

    int32_t result = 0;
    // Leaves before the loop; Import3dmfFile sees the error and discards the meshes.
    if (int32_t r = MfOpenFile(path, &stream_))
        return ReaderErrorToPluginResult(r);
    const uint64_t length = MfStreamLength(stream_);
    uint64_t lastShown = 0;
    if (MfStreamPosition(stream_, &lastShown) != 0)
        lastShown = 0;
    bool atEnd = false;
    bool containerJustOpened = false;
    int32_t previousType = 0;
    while (result == 0) {
        uint64_t position = 0;
        if (MfStreamPosition(stream_, &position) != 0)
            position = lastShown;
        // Rounds to the nearest whole: 336 bytes of 1000 show as 34. A length of 0 shows as 100
        // and avoids the division.
        const int percent = length ? int(double(position) / double(length) * 100 + 0.5) : 100;
        std::snprintf(conversionText_, sizeof(conversionText_), "%s (%d/100)", convertingText_, percent);
        MfObject* raw = nullptr;
        // Running out of objects is the normal end; any other code is a failure.
        if (int32_t r = MfReadObject(stream_, &raw)) {
            if (r == kMfNoMoreObjects)
                atEnd = true;
            else
                result = ReaderErrorToPluginResult(r);
            break;
        }
        std::unique_ptr<MfObject> object(raw);
        if (!object)
            continue;
        const int32_t type = object->type;
        // A reference directly after a cntr must be followed by a unix object, and both are handed
        // to the resolver; elsewhere it is resolved alone. The continue skips the root handling
        // below, so after such a pair the next object still becomes the container's root.
        if (type == MfCode("rfrn")) {
            if (previousType == MfCode("cntr")) {
                MfObject* storageRaw = nullptr;
                if (int32_t r = MfReadObject(stream_, &storageRaw)) {
                    result = ReaderErrorToPluginResult(r);
                    break;
                }
                std::unique_ptr<MfObject> storage(storageRaw);
                if (!storage || storage->type != MfCode("unix")) {
                    result = kPlugErrFile;
                    break;
                }
                if (int32_t r = MfResolveReference(stream_, object.get(), storage.get()))
                    result = ReaderErrorToPluginResult(r);
            } else if (int32_t r = MfResolveReference(stream_, object.get(), nullptr)) {
                result = ReaderErrorToPluginResult(r);
            }
            previousType = type;
            continue;
        }
        previousType = type;
        bool isRoot = false;
        // For attr inside a vasl container inside a mesh container, attr is a root and its context
        // becomes vasl, which is how Dispatch and EndContainer find the vertex list.
        int32_t context = Container().rootType;
        if (containerJustOpened) {
            Container().rootType = type;
            isRoot = true;
            context = Container().parentRootType;
            containerJustOpened = false;
        }
        if (type == MfCode("cntr")) {
            // The bottom container counts too, so at most 49 can be nested on top of it.
            if (int(containers_.size()) >= kImportMaxFrames) {
                result = kPlugErrOpen;
                break;
            }
            auto frame = std::make_unique<ContainerFrame>();
            frame->parent = containers_.back().get();
            // Read before the push, while Container() is still the enclosing one.
            frame->parentRootType = Container().rootType;
            containers_.push_back(std::move(frame));
            containerJustOpened = true;
        } else if (type == MfCode("endc")) {
            // A surplus endc is ignored, which protects the bottom container.
            if (containers_.size() > 1)
                result = EndContainer();
        } else if (type == MfCode("bgng")) {
            if (int(groups_.size()) >= kImportMaxFrames) {
                result = kPlugErrOpen;
                break;
            }
            auto group = std::make_unique<GroupFrame>();
            group->parent = groups_.back().get();
            // A new group starts untransformed and reaches the outer transforms through its parent
            // pointer.
            SetIdentity(group->transform);
            std::snprintf(group->name, sizeof(group->name), "3DMF Mesh %d", nextGroupNumber_++);
            groups_.push_back(std::move(group));
        } else if (type == MfCode("endg")) {
            // Must come before the pop, because the polygons take their material name from the
            // group that is ending. A surplus endg still emits but keeps the bottom group.
            result = EmitContainerPolygons(Container().accumulator, Group());
            if (groups_.size() > 1)
                groups_.pop_back();
        } else {
            result = Dispatch(*object, isRoot, context);
        }
        object.reset();
        if (result)
            break;
        // Shown only when the position has moved past the furthest one so far, so the bar never
        // runs backwards. Position and length are capped at INT32_MAX, the most the host's
        // arguments can hold.
        if (MfStreamPosition(stream_, &position) == 0 && position > lastShown) {
            if (host_->HostShowProgress(readingText_, int32_t(position > INT32_MAX ? INT32_MAX : position),
                                        int32_t(length > INT32_MAX ? INT32_MAX : length)) != 0) {
                result = kPlugErrCancelled;
                break;
            }
            lastShown = position;
        }
    }
    // Geometry that stood outside any container is still in the bottom accumulator and is emitted
    // here, but only after a clean end.
    if (atEnd && result == 0) {
        std::snprintf(conversionText_, sizeof(conversionText_), "%s (100/100)", convertingText_);
        result = EmitContainerPolygons(Container().accumulator, Group());
    }
    MfClose(stream_);
    stream_ = nullptr;
    return result;
}

} // namespace

// Runs the import and settles the outcome with the host. Running out of memory during the run is
// turned into a result code here, so that exception does not travel on to the caller.
int32_t Import3dmfFile(const PluginHostTable* host, const PluginFileTypeRecord* record)
{
    if (!host || !record)
        return kPlugErrNullArg;
    // The extra byte ends a path that fills the whole field.
    char path[sizeof(record->path) + 1];
    std::memcpy(path, record->path, sizeof(record->path));
    path[sizeof(record->path)] = 0;
    int32_t result = 0;
    {
        // The inner block destroys the importer, with its frames and lists, before the meshes are
        // released or discarded.
        C3dmfImport import(host);
        try {
            result = import.Run(path);
        } catch (const std::bad_alloc&) {
            result = kPlugErrMemory;
        }
    }
    // On success the material meshes are released first and the import is then ended under the
    // group name; after a failure they are discarded and HostEndMeshImport is not called.
    if (result == 0) {
        ReleaseMaterialMeshes(host);
        host->HostEndMeshImport(host->HostGetDocument(), "3DMF Group", 1, nullptr);
    } else {
        DiscardMaterialMeshes(host);
    }
    return result;
}

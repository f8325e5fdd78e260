/*
 * Turns a parsed VRML node tree into host objects. Convert starts Visit, which walks the tree in
 * file order with a stack of its own; container nodes open a new list there and the other nodes go
 * to VisitNode. Property nodes change the current VrmlPropertyState, and shapes and lights are
 * converted with whatever state has built up by then, so the order of visits decides the result.
 * Objects registered during the walk are grouped and smoothed once it is over. A non-zero answer
 * from the host or a conversion ends the work and is returned.
 */
#include "plugins/vrmlloader/VrmlConverter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/common/PolygonTriangulator.h"

namespace {

constexpr int32_t kConverterOutOfMemory = 9;

// X times M for the affine matrices of row vectors: X applies first.
void ConverterMultiply(const VrmlMatrix& x, VrmlMatrix& m)
{
    // The product is built apart because m is both an operand and the result.
    VrmlMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) {
            // The missing fourth column stands for 0, 0, 0, 1, so the old translation enters the
            // last row alone. With m scaling by 2, a translation x of (1, 0, 0) leaves r[3][0] = 0
            // + 1 * 2 = 2: the new offset is scaled by what was there before.
            double v = i == 3 ? m[3][c] : 0;
            for (int k = 0; k < 3; ++k)
                v += x[i][k] * m[k][c];
            r[i][c] = v;
        }
    std::memcpy(m, r, sizeof(r));
}

void ConverterIdentity(VrmlMatrix& x)
{
    static const VrmlMatrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    std::memcpy(x, identity, sizeof(identity));
}

void ConverterTranslate(VrmlMatrix& m, double x, double y, double z)
{
    VrmlMatrix t;
    ConverterIdentity(t);
    t[3][0] = x, t[3][1] = y, t[3][2] = z;
    ConverterMultiply(t, m);
}

void ConverterScale(VrmlMatrix& m, const double* s)
{
    VrmlMatrix t;
    ConverterIdentity(t);
    t[0][0] = s[0], t[1][1] = s[1], t[2][2] = s[2];
    ConverterMultiply(t, m);
}

// Rotation about the axis (x, y, z) by the angle a; an axis without length changes nothing.
void ConverterRotate(VrmlMatrix& m, const double* r, double a)
{
    double x = r[0], y = r[1], z = r[2];
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length is turned away as well; dividing by it would
    // spoil the whole matrix.
    if (!(length >= 1e-7))
        return;
    x /= length, y /= length, z /= length;
    const double c = std::cos(a), s = std::sin(a), k = 1 - c;
    // Laid out for row vectors: a quarter turn about z has c = 0, s = 1, k = 1, so the first row
    // is (0, 1, 0) and the point (1, 0, 0) goes to (0, 1, 0).
    const VrmlMatrix t = {{x * x * k + c, x * y * k + z * s, x * z * k - y * s},
                          {x * y * k - z * s, y * y * k + c, y * z * k + x * s},
                          {x * z * k + y * s, y * z * k - x * s, z * z * k + c},
                          {0, 0, 0}};
    ConverterMultiply(t, m);
}

} // namespace

// Puts the node's transform in front of m, in place, so that it reaches points before all that m
// already held. Other node kinds leave m alone.
void VrmlComposeTransform(VrmlMatrix& m, const node_header& node)
{
    switch (node.kind) {
    case EVrmlKind::Translation: {
        const double* t = static_cast<const SVrmlTranslation&>(node).translation;
        ConverterTranslate(m, t[0], t[1], t[2]);
        break;
    }
    case EVrmlKind::Scale: ConverterScale(m, static_cast<const SVrmlScale&>(node).scaleFactor); break;
    case EVrmlKind::Rotation: {
        const double* r = static_cast<const SVrmlRotation&>(node).rotation;
        ConverterRotate(m, r, r[3]);
        break;
    }
    case EVrmlKind::MatrixTransform: {
        const double* f = static_cast<const SVrmlMatrixTransform&>(node).matrix;
        VrmlMatrix x;
        // The source has four values a row; the fourth of each is dropped, and f[12] to f[14]
        // become the translation.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                x[r][c] = f[4 * r + c];
        ConverterMultiply(x, m);
        break;
    }
    case EVrmlKind::Transform: {
        const auto& t = static_cast<const SVrmlTransform&>(node);
        // The last call applies to points first, so they are moved to the centre, scaled along the
        // turned axes, rotated, moved back and then translated. With centre (1, 0, 0) and scale 2
        // alone, (1, 0, 0) stays put and (2, 0, 0) goes to (3, 0, 0). Changing the order of these
        // calls changes the geometry.
        ConverterTranslate(m, t.translation[0], t.translation[1], t.translation[2]);
        ConverterTranslate(m, t.center[0], t.center[1], t.center[2]);
        ConverterRotate(m, t.rotation, t.rotation[3]);
        ConverterRotate(m, t.scaleOrientation, t.scaleOrientation[3]);
        ConverterScale(m, t.scaleFactor);
        ConverterRotate(m, t.scaleOrientation, -t.scaleOrientation[3]);
        ConverterTranslate(m, -t.center[0], -t.center[1], -t.center[2]);
        break;
    }
    default: break;
    }
}

// Negates the x result of each row, which mirrors the placed object in x after its transform and
// so changes handedness. A translation of (5, 0, 0) is written as out[9] = -5.
void VrmlPlacementRecord(const VrmlMatrix& m, float out[12])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = float(c == 0 ? -m[r][c] : m[r][c]);
}

// host must not be null, as the document is fetched from it at once. nodeTotal serves as the end
// of the progress display and does not limit the walk.
VrmlConverter::VrmlConverter(const PluginHostTable* host, int32_t nodeTotal, const SVrmlTexts& texts)
    : host_(host), doc_(host->HostGetDocument()), total_(nodeTotal), texts_(texts)
{
}

// Defined here, where PolygonTriangulator is a complete type that triangulator_ can delete.
VrmlConverter::~VrmlConverter() = default;

// Made on first use and then shared by later calls; the converter keeps ownership. Null means out
// of memory, and the next call tries again.
PolygonTriangulator* VrmlConverter::Triangulator()
{
    if (!triangulator_)
        triangulator_.reset(new (std::nothrow) PolygonTriangulator);
    return triangulator_.get();
}

// Registers an object for the group made at the end of Convert. False means out of memory, with
// the list left as it was.
bool VrmlConverter::AddFaceSetObject(PluginObject object)
{
    try {
        faceSets_.push_back(object);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Registers a mesh to be smoothed after the walk, with the same answers as AddFaceSetObject.
bool VrmlConverter::AddSmoothing(PluginObject object)
{
    try {
        smoothing_.push_back(object);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int32_t VrmlConverter::Convert(node_header* root, bool shiftHeld, const char* folder)
{
    if (!root)
        return kPlugErrNullArg;
    auto state = std::make_unique<VrmlPropertyState>();
    state->host = host_;
    state->doc = doc_;
    state->link = shiftHeld;
    state->folder = folder;
    // Results of an earlier run are dropped, so one converter can convert several trees in turn.
    progress_ = 0;
    faceSets_.clear();
    smoothing_.clear();
    names_.clear();
    if (const int32_t answer = host_->HostShowProgress(texts_.converting, 0, 1))
        return answer;
    if (const int32_t result = Visit(root, *state))
        return result;
    // A single object needs no group, and an empty list gives the host nothing to group.
    if (faceSets_.size() > 1)
        if (const int32_t result = host_->HostGroupObjects(doc_, faceSets_.data(), int32_t(faceSets_.size()),
                                                           "WRL Group", nullptr))
            return result;
    if (!smoothing_.empty()) {
        const int n = int(smoothing_.size());
        char text[300];
        // texts_.smoothing is used as a format and has to take exactly two int values, the current
        // number and the count. Longer text is cut to the buffer.
        std::snprintf(text, sizeof(text), texts_.smoothing, 1, n);
        host_->HostShowProgress(text, 0, 1);
        for (int i = 1; i <= n; ++i) {
            std::snprintf(text, sizeof(text), texts_.smoothing, i, n);
            host_->HostShowProgress(text, 0, 1);
            host_->HostShowProgress(text, 0, 1);
            if (const int32_t result = host_->HostSmoothMesh(doc_, smoothing_[size_t(i - 1)], 1))
                return result;
        }
    }
    // The entries point into the caller's tree, so they are not kept beyond a finished conversion.
    names_.clear();
    return 0;
}

namespace {

// One list of the walk: the next node to visit, the state it is visited with, and the node whose
// visit the list belongs to.
struct ConverterFrame {
    node_header* node;
    // Points to owned or to the state of an enclosing list. Moving the frame moves the pointer in
    // owned and not the object itself, so this stays valid when the stack grows.
    VrmlPropertyState* state;
    std::unique_ptr<VrmlPropertyState> owned; // a copy made for the list
    bool alone;                               // one node only (USE, Switch, LOD)
    node_header* owner;
    VrmlPropertyState* restoreInto;           // a TransformSeparator's outer state
};

} // namespace

// The walk keeps its lists on a stack of its own rather than recursing, so that neither deep
// nesting nor long chains of USE can exhaust the thread's stack.
int32_t VrmlConverter::Visit(node_header* root, VrmlPropertyState& start)
{
    std::vector<ConverterFrame> stack;
    // Finishes node n in its list and steps on to the next. A list of one node just ends, so the
    // siblings of a USE target or of a chosen child are not visited.
    auto completed = [&](ConverterFrame& frame, node_header* n) -> int32_t {
        if (frame.alone) {
            frame.node = nullptr;
            return 0;
        }
        // The name on a USE node is the one it refers to, so registering it would make the name
        // point at the USE itself.
        if (!n->name.empty() && n->kind != EVrmlKind::Use) {
            // Names register after their node, so that a later DEF takes over for later USEs.
            try {
                names_[n->name] = n;
            } catch (const std::bad_alloc&) {
                return kConverterOutOfMemory;
            }
        }
        frame.node = n->next;
        return 0;
    };
    try {
        stack.push_back({root, &start, nullptr, false, nullptr, nullptr});
        while (!stack.empty()) {
            // Refers into the stack, so it must not be used after the push_back or pop_back below.
            ConverterFrame& frame = stack.back();
            node_header* n = frame.node;
            if (!n) {
                // Taken out before the pop, because the state it may own is still read below.
                ConverterFrame done = std::move(stack.back());
                stack.pop_back();
                // Only the root list has no owner, and the stack is empty after it, so there is no
                // outer list to advance.
                if (!done.owner)
                    continue;
                if (done.restoreInto) {
                    // Everything but the transform comes back out of a TransformSeparator.
                    VrmlMatrix transform;
                    // Saved first, since the assignment that follows replaces the whole outer
                    // state, transform included.
                    std::memcpy(transform, done.restoreInto->transform, sizeof(transform));
                    *done.restoreInto = *done.state;
                    std::memcpy(done.restoreInto->transform, transform, sizeof(transform));
                }
                // The container is finished only now, when its list has run out; its name
                // registers here too, so a USE inside it cannot find this definition on the first
                // visit.
                --done.owner->visiting;
                if (const int32_t result = completed(stack.back(), done.owner))
                    return result;
                continue;
            }
            // Counts visits, not nodes: what is reached again through USE counts again, and
            // unchosen children do not count, so the value may end above or below total_.
            ++progress_;
            if (const int32_t answer = host_->HostShowProgress(texts_.converting, progress_, total_))
                return answer;
            node_header* list = nullptr;
            bool copy = false, alone = false, restore = false;
            switch (n->kind) {
            // A copied state confines changes to the children. Group and WWWAnchor share the outer
            // one, so a material set inside them still holds for the nodes that follow.
            case EVrmlKind::Separator: list = n->child, copy = true; break;
            case EVrmlKind::Group:
            case EVrmlKind::WWWAnchor: list = n->child; break;
            case EVrmlKind::TransformSeparator: list = n->child, copy = restore = true; break;
            case EVrmlKind::Switch: {
                const int32_t which = static_cast<const SVrmlSwitch*>(n)->whichChild;
                // A negative index shows no child, and one past the end runs the list down to null
                // with the same effect. An index of 2 takes two steps to the third child.
                list = which < 0 ? nullptr : n->child;
                for (int32_t i = 0; list && i < which; ++i)
                    list = list->next;
                alone = true;
                break;
            }
            case EVrmlKind::LOD:
                // The first child stands for all levels; a node without ranges is passed over.
                if (!static_cast<const SVrmlLOD*>(n)->range.empty())
                    list = n->child, copy = alone = true;
                break;
            case EVrmlKind::Use: {
                // A name not (yet) defined ends the list quietly; so does a node that is being
                // visited, which would otherwise be entered again without end.
                const auto found = names_.find(n->name);
                // Suppose A holds a USE of A. On the first visit the name is unknown; when a later
                // USE enters A again, the name is found but A's visiting count is 1, so the inner
                // list ends there.
                if (found == names_.end() || found->second->visiting > 0) {
                    frame.node = nullptr;
                    continue;
                }
                // The state is shared, so a property node reached through USE acts as if it were
                // written at this place.
                list = found->second, alone = true;
                break;
            }
            default: {
                if (const int32_t result = VisitNode(n, *frame.state))
                    return result;
                if (const int32_t result = completed(frame, n))
                    return result;
                continue;
            }
            }
            // An empty container gets no frame but still has to register its name and advance the
            // list.
            if (!list) {
                if (const int32_t result = completed(frame, n))
                    return result;
                continue;
            }
            VrmlPropertyState* state = frame.state;
            std::unique_ptr<VrmlPropertyState> owned;
            if (copy) {
                owned.reset(new VrmlPropertyState);
                owned->CopyFrom(*state);
            }
            VrmlPropertyState* inner = owned ? owned.get() : state;
            // Marks the node as open until its list runs out; the matching decrement is in the
            // branch for finished lists.
            ++n->visiting;
            stack.push_back({list, inner, std::move(owned), alone, n, restore ? state : nullptr});
        }
    } catch (const std::bad_alloc&) {
        return kConverterOutOfMemory;
    }
    return 0;
}

// Property nodes are stored as pointers into the tree, not as copies, so the tree has to outlive
// the states of the walk. A later node of the same kind replaces the earlier one.
int32_t VrmlConverter::VisitNode(node_header* n, VrmlPropertyState& state)
{
    switch (n->kind) {
    case EVrmlKind::Coordinate3: state.coordinates = static_cast<const SVrmlCoordinate3*>(n); return 0;
    case EVrmlKind::Normal: state.normals = static_cast<const SVrmlNormal*>(n); return 0;
    case EVrmlKind::Material: state.material = static_cast<const SVrmlMaterial*>(n); return 0;
    case EVrmlKind::Texture2: state.texture = static_cast<const SVrmlTexture2*>(n); return 0;
    case EVrmlKind::ShapeHints: {
        state.shapeHints = static_cast<const SVrmlShapeHints*>(n);
        state.counterClockwise = state.shapeHints->vertexOrdering == kOrderingCounterClockwise;
        return 0;
    }
    case EVrmlKind::NormalBinding: state.normalBinding = static_cast<const SVrmlBinding*>(n)->value; return 0;
    case EVrmlKind::MaterialBinding: state.materialBinding = static_cast<const SVrmlBinding*>(n)->value; return 0;
    case EVrmlKind::TextureCoordinate2:
        VrmlVisitTextureCoordinate2(*static_cast<const SVrmlTextureCoordinate2*>(n), state);
        return 0;
    case EVrmlKind::Texture2Transform:
        VrmlVisitTexture2Transform(*static_cast<const SVrmlTexture2Transform*>(n), state);
        return 0;
    case EVrmlKind::MatrixTransform:
    case EVrmlKind::Rotation:
    case EVrmlKind::Scale:
    case EVrmlKind::Translation:
    case EVrmlKind::Transform: VrmlComposeTransform(state.transform, *n); return 0;
    case EVrmlKind::IndexedFaceSet: {
        const auto& faces = *static_cast<const SVrmlIndexedFaceSet*>(n);
        // Without points or indices there is nothing to build, which counts as success so that the
        // rest of the file still converts.
        if (!state.coordinates || state.coordinates->point.empty() || faces.coordIndex.empty())
            return 0;
        const int32_t result = VrmlConvertFaceSet(*this, faces, state);
        // kPlugNoChange means that no object came of the face set; handed on as it is, it would
        // stop the walk like an error.
        return result == kPlugNoChange ? 0 : result;
    }
    case EVrmlKind::Cube:
    case EVrmlKind::Cylinder:
    case EVrmlKind::Cone:
    case EVrmlKind::Sphere: return VrmlConvertPrimitive(*n, state);
    case EVrmlKind::DirectionalLight:
    case EVrmlKind::PointLight:
    case EVrmlKind::SpotLight: return VrmlConvertLight(*static_cast<const SVrmlLight*>(n), state);
    case EVrmlKind::Info: {
        const auto& info = *static_cast<const SVrmlInfo*>(n);
        // Strings must match exactly, and the last match in the node wins.
        for (int i = 0; i < info.count; ++i) {
            if (info.string[i] == "Quarn Rules ON")
                state.rules = true;
            else if (info.string[i] == "Quarn Rules OFF")
                state.rules = false;
        }
        return 0;
    }
    default: return 0; // Boundary, Portal, Cell, VisibilityTree: neither they nor their children
    }
}

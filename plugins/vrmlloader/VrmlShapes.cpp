// Materials, primitives and lights of a VRML file as host objects.

#include <cmath>
#include <cstring>

#include "plugins/vrmlloader/VrmlConverter.h"

namespace {

// Packs four characters into one 32-bit type code, the first in the highest byte: "cube" becomes
// 0x63756265. The parameter is a reference to five chars, so a literal of another length does not
// compile.
constexpr int32_t ShapesType(const char (&code)[5])
{
    return (int32_t(code[0]) << 24) | (int32_t(code[1]) << 16) | (int32_t(code[2]) << 8) | int32_t(code[3]);
}

double ShapesClamp(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Reads the first three numbers without a size check; VrmlMaterialValues calls it only for fields
// that hold at least three. Further colours in the field are not used.
void ShapesSetColour(float* colour, const std::vector<double>& field)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = float(field[size_t(i)]);
}

// Decides in ShapesMakeObject whether the material and texture steps run; lights skip both.
bool ShapesIsLight(int32_t type)
{
    static constexpr int32_t kLights[] = {ShapesType("sunl"), ShapesType("sphl"), ShapesType("conl"),
                                          ShapesType("cyll"), ShapesType("cubl"), ShapesType("pyrl")};
    for (int32_t light : kLights)
        if (type == light)
            return true;
    return false;
}

void ShapesIdentity(float out[12])
{
    static const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(out, identity, sizeof(identity));
}

// The new object, or null: with the state's last error when a step failed, or with a last error
// of 0 when only the material or texture of a primitive failed (the object then stays).
PluginObject ShapesMakeObject(int32_t type, const float size[12], const std::string& name, const float* placement,
                              VrmlPropertyState& state)
{
    const PluginHostTable* host = state.host;
    PluginObject object = nullptr;
    if (const int32_t result = host->HostCreateObject(state.doc, type, &object, name.empty() ? nullptr : name.c_str())) {
        state.lastError = result;
        return nullptr;
    }
    // Once the object exists, a failing host call goes through here so that no half-made object
    // stays in the document. Callers see only null and take the code from lastError.
    auto fail = [&](int32_t result) -> PluginObject {
        host->HostDeleteObject(state.doc, object);
        state.lastError = result;
        return nullptr;
    };
    if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 0, size))
        return fail(result);
    float record[12];
    // Null means the state's current transform places the object, as for primitives; lights pass a
    // placement of their own. The record is declared outside this block because placement points
    // into it until the call below.
    if (!placement) {
        VrmlPlacementRecord(state.transform, record);
        placement = record;
    }
    if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 3, placement))
        return fail(result);
    // The texture is tried only when the material was accepted. VrmlConvertPrimitive returns
    // lastError on null, so the zero set here lets it report success.
    if (!ShapesIsLight(type)) {
        PluginMaterialValues values = VrmlMaterialValues(state);
        if (host->HostSetObjectAttributes(state.doc, object, 30, values.values) != 0 ||
            VrmlApplyTexture(object, state) != 0) {
            state.lastError = 0;
            return nullptr;
        }
    }
    // The parent pointer travels as raw bytes at the start of a float record, hence the memcpy: a
    // conversion to float would destroy it. Each object links to the one finished before it, so A,
    // B, C give B under A and C under B.
    if (state.link && state.lastObject) {
        float parent[4] = {};
        std::memcpy(parent, &state.lastObject, sizeof(state.lastObject));
        if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 7, parent))
            return fail(result);
    }
    // An answer of kPlugNoChange counts as success, so it must not delete the object.
    if (const int32_t result = host->HostAddTransformKey(state.doc, object, -1); result != 0 && result != kPlugNoChange)
        return fail(result);
    // Set only after the last step that can delete the object, so a later link does not get a
    // pointer to an object deleted here.
    state.lastObject = object;
    state.lastError = 0;
    return object;
}

// The vector times the 3 by 3 part of the matrix; with the translation when it is a point.
void ShapesMap(const VrmlMatrix& m, const double* v, bool point, double out[3])
{
    // Vectors are rows, with the translation in row 3. Under a translation of (5, 0, 0) the point
    // (0, 0, 1) becomes (5, 0, 1), while the direction (0, 0, -1) stays as it is.
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + (point ? m[3][c] : 0);
}

void ShapesNormalize(double v[3])
{
    // A zero vector is left unchanged, which avoids a division by zero.
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0)
        v[0] /= length, v[1] /= length, v[2] /= length;
}

// The output must be a different array from both inputs, since it is written while they are still
// being read.
void ShapesCross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The flag word, intensity and colour of a point or spot light.
int32_t ShapesLightValues(const SVrmlLight& node, PluginObject object, VrmlPropertyState& state, bool flags)
{
    const PluginHostTable* host = state.host;
    if (flags) {
        // The flag word is an integer whose bits sit in the first float of the record. It is read
        // first and copied bitwise, so that adding 0x800 keeps the other flags.
        float word[4] = {};
        if (const int32_t result = host->HostGetObjectAttributes(state.doc, object, 10, word))
            return result;
        if (!state.rules) {
            int32_t bits = 0;
            std::memcpy(&bits, word, sizeof(bits));
            bits |= 0x800;
            std::memcpy(word, &bits, sizeof(bits));
        }
        if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 10, word))
            return result;
    }
    // A light that is off still becomes an object, with intensity 0; one that is on with the
    // default intensity 1 gets 15.
    const float intensity = node.on ? float(node.intensity * 15) : 0.0f;
    if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 21, &intensity))
        return result;
    const float colour[3] = {float(node.color[0]), float(node.color[1]), float(node.color[2])};
    return host->HostSetObjectAttributes(state.doc, object, 22, colour);
}

} // namespace

PluginMaterialValues VrmlMaterialValues(const VrmlPropertyState& state)
{
    // Whatever the start table does not cover is zero. A state without a material gets these
    // values as they are.
    PluginMaterialValues v{};
    const float start[5][4] = {
        {0, 1, 1, 1}, {1, 0.499f, 0.499f, 0.499f}, {0, 1, 1, 1}, {0, 1, 1, 1}, {1, 0.8f, 0.8f, 0.8f}};
    std::memcpy(v.values, start, sizeof(start));
    const SVrmlMaterial* m = state.material;
    if (!m)
        return v;
    // A colour with fewer than three numbers counts as absent and leaves the start value in place.
    const bool ambient = m->ambientColor.size() >= 3, diffuse = m->diffuseColor.size() >= 3;
    const bool specular = m->specularColor.size() >= 3, emissive = m->emissiveColor.size() >= 3;
    if (state.rules) {
        if (!m->transparency.empty()) {
            const double t = m->transparency[0];
            v.Level(3) = float(t);
            if (t > 0)
                v.Level(4) = 1.2f;
        }
        double r = 0;
        // Shininess up to 1 goes to level 2, and the part above 1 to levels 5 and 6: 1.5 gives
        // level 2 = 1 and r = 0.5.
        if (!m->shininess.empty()) {
            const double s = m->shininess[0];
            v.Level(2) = float(ShapesClamp(s));
            if (s > 1) {
                r = ShapesClamp(s - 1);
                v.Level(5) = v.Level(6) = float(r);
            }
        }
        // The colours get what r and the transparency leave over: r = 0.5 and transparency 0.25
        // give 0.25. Level 3 must be set before this line, and the clamp stops the result from
        // going negative.
        const float level = float(ShapesClamp(1 - (r + v.Level(3))));
        if (diffuse) {
            v.Level(1) = level;
            ShapesSetColour(v.Colour(1), m->diffuseColor);
        }
        // Ambient and emissive share colour 0. When both are present they are added per channel
        // and clamped, so 0.7 + 0.6 gives 1.
        if (ambient) {
            v.Level(0) = level;
            ShapesSetColour(v.Colour(0), m->ambientColor);
            if (emissive)
                for (int i = 0; i < 3; ++i)
                    v.Colour(0)[i] = float(ShapesClamp(m->ambientColor[size_t(i)] + m->emissiveColor[size_t(i)]));
        } else if (emissive) {
            v.Level(0) = level;
            ShapesSetColour(v.Colour(0), m->emissiveColor);
        }
        if (specular)
            ShapesSetColour(v.Colour(2), m->specularColor);
    } else {
        // Without the rules, transparency, ambient and specular are not read, and diffuse gets the
        // full level 1.
        if (!m->shininess.empty())
            v.Level(2) = float(ShapesClamp(m->shininess[0]));
        v.Level(0) = 0;
        if (diffuse) {
            v.Level(1) = 1;
            ShapesSetColour(v.Colour(1), m->diffuseColor);
        } else if (emissive) {
            ShapesSetColour(v.Colour(0), m->emissiveColor);
        }
    }
    return v;
}

// The sizes go on the diagonal of the record. A cube passes its full edges, a cylinder or cone its
// radius and half its height, so a default cylinder (radius 1, height 2) gives 1, 1, 1.
int32_t VrmlConvertPrimitive(const node_header& node, VrmlPropertyState& state)
{
    float size[12] = {};
    int32_t type = 0;
    double x = 0, y = 0, z = 0;
    switch (node.kind) {
    case EVrmlKind::Cube: {
        const auto& c = static_cast<const SVrmlCube&>(node);
        type = ShapesType("cube"), x = c.width, y = c.height, z = c.depth;
        break;
    }
    case EVrmlKind::Cylinder:
    case EVrmlKind::Cone: {
        const auto& c = static_cast<const SVrmlCylinder&>(node);
        type = node.kind == EVrmlKind::Cone ? ShapesType("cone") : ShapesType("cylr");
        x = z = c.radius, y = c.height / 2;
        break;
    }
    // Any other kind is cast to a sphere, so callers may pass only the four primitive kinds. A
    // negative radius is replaced by 6000.
    default: {
        const double r = static_cast<const SVrmlSphere&>(node).radius;
        type = ShapesType("sphr"), x = y = z = r < 0 ? 6000 : r;
        break;
    }
    }
    size[0] = float(x), size[4] = float(y), size[8] = float(z);
    if (!ShapesMakeObject(type, size, node.name, nullptr, state))
        return state.lastError;
    return 0;
}

int32_t VrmlConvertLight(const SVrmlLight& node, VrmlPropertyState& state)
{
    const PluginHostTable* host = state.host;
    float identity[12];
    ShapesIdentity(identity);
    if (node.kind == EVrmlKind::DirectionalLight) {
        // The object is placed with the identity, and the transform acts only on the direction
        // vector, which is normalized to drop any scale.
        PluginObject object = ShapesMakeObject(ShapesType("sunl"), identity, node.name, identity, state);
        if (!object)
            return state.lastError;
        double d[3];
        ShapesMap(state.transform, node.direction, false, d);
        ShapesNormalize(d);
        const float direction[3] = {float(d[0]), float(d[1]), float(d[2])};
        if (const int32_t result = host->HostSetObjectAttributes(state.doc, object, 26, direction))
            return result;
        return ShapesLightValues(node, object, state, false);
    }
    double location[3];
    ShapesMap(state.transform, node.location, true, location);
    // Only the transformed position enters the frame, so scaling or shear in the scene does not
    // deform the light.
    VrmlMatrix frame = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {location[0], location[1], location[2]}};
    if (node.kind == EVrmlKind::SpotLight) {
        // The frame's y axis points against the beam: the default direction (0, 0, -1) gives y =
        // (0, 0, 1) under an identity transform.
        const double negated[3] = {-node.direction[0], -node.direction[1], -node.direction[2]};
        double x[3], y[3], z[3];
        ShapesMap(state.transform, negated, false, y);
        ShapesNormalize(y);
        // A cross product with the x axis vanishes when y lies along it, so the z axis is the
        // helper there: y = (1, 0, 0) gives x = (0, 1, 0) and z = (0, 0, -1). Both branches build
        // a right-handed frame.
        if (std::fabs(std::fabs(y[0]) - 1) < 0.00001) {
            const double zAxis[3] = {0, 0, 1};
            ShapesCross(zAxis, y, x);
            ShapesCross(x, y, z);
        } else {
            const double xAxis[3] = {1, 0, 0};
            ShapesCross(xAxis, y, z);
            ShapesCross(y, z, x);
        }
        // The helper axis is seldom perpendicular to y, so the cross products are shorter than 1
        // and need normalizing before the width is applied.
        ShapesNormalize(x), ShapesNormalize(y), ShapesNormalize(z);
        // The cone's width follows the cut-off angle.
        const double width = 2 * std::sin(node.cutOffAngle);
        // Only x and z, across the beam, take the width; the default angle 0.785398 gives about
        // 1.414.
        for (int c = 0; c < 3; ++c)
            frame[0][c] = width * x[c], frame[1][c] = y[c], frame[2][c] = width * z[c];
    }
    float placement[12];
    VrmlPlacementRecord(frame, placement);
    const bool spot = node.kind == EVrmlKind::SpotLight;
    PluginObject object = ShapesMakeObject(spot ? ShapesType("conl") : ShapesType("sphl"), identity, node.name,
                                           placement, state);
    if (!object)
        return state.lastError;
    // The object is already lastObject here, so a failure returns the code without deleting it.
    if (const int32_t result = ShapesLightValues(node, object, state, true))
        return result;
    if (!spot)
        return 0;
    const float dropOff = float(node.dropOffRate);
    return host->HostSetObjectAttributes(state.doc, object, 29, &dropOff);
}

// Host services: an object's material values and colours, its kind's values, its texts and its
// transform, links, flags, bounds and light values by attribute selector.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/MeshExportRecord.h"
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/3dLight.h"
#include "quarn/light/Lights.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Turns a byte into a channel constant: 128 becomes about 0.502. 255 may land a hair above 1,
// which the clamp in ValueServicesRGB24 absorbs when the colour is read back.
constexpr float kValueServicesByteScale = 0.003921569f;  // 1/255

// A material channel of an attribute number: its channel id, whether it is a colour, and the
// component of a colour that stands for a value (SpecExp's three).
struct SValueServicesChannel {
    // The number the plug-in passes. The setter and the getter search the table in order and stop
    // at the first match, so a number may appear only once.
    int32_t attribute;
    int32_t channel;
    // Chooses between ColorChannel and ValueChannel of the material. component has a meaning only
    // when this is true.
    bool color;
    int32_t component;  // -1: the whole colour / the value
};
// Numbers 9 and 14 are absent because they are no channels: HostSetMaterialValue handles 9 as the
// refraction and 14 as a reset to the defaults. 17 to 19 are flags and have their own table below.
constexpr SValueServicesChannel kValueServicesChannels[] = {
    {1, kMatAmbient, false, -1},   {2, kMatAmbientC, true, -1},  {3, kMatDiffuse, false, -1},
    {4, kMatDiffuseC, true, -1},   {5, kMatSpecular, false, -1}, {6, kMatSpecularC, true, -1},
    {7, kMatTrans, false, -1},     {8, kMatTransC, true, -1},    {10, kMatSpecExp, true, 0},
    {11, kMatSpecExp, true, 1},    {12, kMatSpecExp, true, 2},   {13, kMatReflect, false, -1},
    {15, kMatMetallic, false, -1}, {16, kMatBump, false, -1},
};
// A yes/no attribute kept as one bit of the material's flags, with the sense turned round: the bit
// is set when the attribute is 0. Writing 0 to attribute 17 sets 0x80, and reading it then gives
// 0.
struct SValueServicesFlag {
    int32_t attribute;
    uint32_t bit;
};
constexpr SValueServicesFlag kValueServicesFlags[] = {{17, 0x80}, {18, 0x20}, {19, 0x200000}};

// Returns a reference, so the same choice serves reading and writing. Every index other than 0 and
// 1 gives b, -1 included, so callers must sort out the whole-colour entries first.
float& ValueServicesComponent(C3dColor& c, int32_t i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

int32_t ValueServicesLevel(float stored) { return int32_t(stored * 255.0f); }

// Packs the colour as 0xRRGGBB, red in the high byte: (1, 0.5, 0) gives 0xFF8000. Rounding lets a
// colour written as bytes by HostSetMaterialValue come back with the same bytes.
uint32_t ValueServicesRGB24(const C3dColor& c)
{
    auto byte = [](float v) {
        const float scaled = v * 255.0f + 0.5f;
        // The clamp comes before the conversion: a negative float has no defined value as an
        // unsigned integer, and one above 255 would spill into the next component's byte.
        return uint32_t(scaled < 0.0f ? 0.0f : scaled > 255.0f ? 255.0f : scaled);
    };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The scene object behind the handle with its material: 0, or the answer.
int32_t ValueServicesMaterial(PluginDoc doc, PluginObject handle, C3dObject*& object, C3dMaterial*& material)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    // Asks for an object of the family 3dob, unlike the object value, text and attribute services,
    // which pass 0 here. On failure code holds the answer for the plug-in.
    object = PlugInTarget(*document, handle, FourCC("3dob"), 0, code);
    if (!object)
        return code;
    // An object with no material and one whose material is of another class both end as null here,
    // and both answer kPlugErrWrongType.
    material = dynamic_cast<C3dMaterial*>(object->Material());
    return material ? kPlugOk : kPlugErrWrongType;
}

// Passes a serial from NextSerial with each notice. The material setters write their constants
// without coming through here; transforms, links, flags and light values do.
void ValueServicesChanged(C3dObject* object) { object->NotifyChanged(C3dObject::NextSerial(), 6); }

// Searches the channel table first, then the flags, then the two special numbers. A number that
// none of them knows changes nothing and still answers kPlugOk. Values are not range-checked, so a
// level of 510 is stored as 2.0.
int32_t HostSetMaterialValue(PluginDoc doc, PluginObject handle, int32_t attribute, int32_t value)
{
    C3dObject* object = nullptr;
    C3dMaterial* material = nullptr;
    if (const int32_t err = ValueServicesMaterial(doc, handle, object, material))
        return err;
    for (const SValueServicesChannel& c : kValueServicesChannels) {
        if (c.attribute != attribute)
            continue;
        if (c.color && c.component < 0) {
            // The whole colour comes packed in one integer, 0xRRGGBB. 0xFF8000 gives red 1, green
            // 128/255 and blue 0; the bits above the lowest 24 are masked away.
            C3dColor& color = material->ColorChannel(c.channel).constantA;
            color.r = float((uint32_t(value) >> 16) & 0xFF) * kValueServicesByteScale;
            color.g = float((uint32_t(value) >> 8) & 0xFF) * kValueServicesByteScale;
            color.b = float(uint32_t(value) & 0xFF) * kValueServicesByteScale;
        } else if (c.color) {
            // One component of a colour channel: attribute 11 with value 51 sets the g of
            // kMatSpecExp to 0.2 and leaves r and b alone.
            ValueServicesComponent(material->ColorChannel(c.channel).constantA, c.component) = float(value) / 255.0f;
        } else {
            material->ValueChannel(c.channel).constantA = float(value) / 255.0f;
        }
        return kPlugOk;
    }
    // No return on a match: the tests below compare against 9 and 14, which are not in the flag
    // table, so falling through does no harm.
    for (const SValueServicesFlag& f : kValueServicesFlags)
        if (f.attribute == attribute)
            material->SetFlag(f.bit, value == 0);
    // The refraction travels in hundredths: 150 is stored as 1.5. Attribute 14 ignores the value
    // and resets the material, so it has to come before the settings a plug-in wants to keep.
    if (attribute == 9)
        material->refract = float(value) / 100.0f;
    else if (attribute == 14)
        material->SetDefaults();
    return kPlugOk;
}

// The counterpart of HostSetMaterialValue over the same tables. An attribute that matches nothing
// leaves *value as the caller had it and still answers kPlugOk. Document, object and material are
// checked before the null pointer, so their errors win.
int32_t HostGetMaterialValue(PluginDoc doc, PluginObject handle, int32_t attribute, int32_t* value)
{
    C3dObject* object = nullptr;
    C3dMaterial* material = nullptr;
    if (const int32_t err = ValueServicesMaterial(doc, handle, object, material))
        return err;
    if (!value)
        return kPlugErrNullArg;
    for (const SValueServicesChannel& c : kValueServicesChannels) {
        if (c.attribute != attribute)
            continue;
        // Whole colours are rounded and clamped by ValueServicesRGB24. Single components and plain
        // values go through ValueServicesLevel, which truncates and may return numbers outside 0
        // to 255.
        if (c.color && c.component < 0)
            *value = int32_t(ValueServicesRGB24(material->ColorChannel(c.channel).constantA));
        else if (c.color)
            *value = ValueServicesLevel(ValueServicesComponent(material->ColorChannel(c.channel).constantA, c.component));
        else
            *value = ValueServicesLevel(material->ValueChannel(c.channel).constantA);
        return kPlugOk;
    }
    for (const SValueServicesFlag& f : kValueServicesFlags)
        if (f.attribute == attribute)
            *value = (material->Flags() & f.bit) ? 0 : 1;
    if (attribute == 9)
        *value = int32_t(material->refract * 100.0f);
    return kPlugOk;
}

// Colour channels of HostSetMaterialColor (1 to 4) and of HostGetMaterialColor (1, 4, 6, 8).
int32_t ValueServicesSetColorChannel(int32_t channel)
{
    constexpr int32_t kChannels[] = {kMatAmbientC, kMatDiffuseC, kMatSpecularC, kMatTransC};
    // -1 marks an unknown number; it must be caught before it is used as a channel id.
    return channel >= 1 && channel <= 4 ? kChannels[channel - 1] : -1;
}

int32_t ValueServicesGetColorChannel(int32_t channel)
{
    switch (channel) {
    case 1:
        return kMatAmbientC;
    case 4:
        return kMatDiffuseC;
    case 6:
        return kMatSpecularC;
    case 8:
        return kMatTransC;
    default:
        return -1;
    }
}

// Components run from 0 to 255 as doubles and keep their fraction: 127.5 is stored as 0.5. They
// are not clamped. An unknown channel number changes nothing and answers kPlugOk.
int32_t HostSetMaterialColor(PluginDoc doc, PluginObject handle, int32_t channel, const double rgb[3])
{
    C3dObject* object = nullptr;
    C3dMaterial* material = nullptr;
    if (const int32_t err = ValueServicesMaterial(doc, handle, object, material))
        return err;
    if (!rgb)
        return kPlugErrNullArg;
    const int32_t id = ValueServicesSetColorChannel(channel);
    if (id >= 0)
        material->ColorChannel(id).constantA =
            C3dColor(float(rgb[0] / 255.0), float(rgb[1] / 255.0), float(rgb[2] / 255.0));
    return kPlugOk;
}

// Gives back unrounded doubles, so 0.5 reads as 127.5. For an unknown channel number the
// components of a default C3dColor are returned with kPlugOk, so the array is written in either
// case.
int32_t HostGetMaterialColor(PluginDoc doc, PluginObject handle, int32_t channel, double rgb[3])
{
    C3dObject* object = nullptr;
    C3dMaterial* material = nullptr;
    if (const int32_t err = ValueServicesMaterial(doc, handle, object, material))
        return err;
    if (!rgb)
        return kPlugErrNullArg;
    const int32_t id = ValueServicesGetColorChannel(channel);
    const C3dColor c = id >= 0 ? material->ColorChannel(id).constantA : C3dColor();
    rgb[0] = double(c.r) * 255.0;
    rgb[1] = double(c.g) * 255.0;
    rgb[2] = double(c.b) * 255.0;
    return kPlugOk;
}

// Ids 4 to 11 of the object values: the material value channels as levels (8 the refraction).
int32_t ValueServicesValueChannel(int32_t id)
{
    constexpr int32_t kChannels[] = {kMatAmbient, kMatDiffuse, kMatSpecular, kMatTrans, -1, kMatReflect, kMatMetallic,
                                     kMatBump};
    // The index is the id less 4: id 9 takes entry 5, kMatReflect. Id 8 yields -1 because the
    // refraction is a member and not a channel, so callers must branch on 8 before they use the
    // result.
    return id >= 4 && id <= 11 ? kChannels[id - 4] : -1;
}

bool ValueServicesIsTerrain(const C3dObject* object)
{
    return object->TypeCode() == FourCC("hfld") || object->TypeCode() == FourCC("symh");
}

// Ids 1 and 2 are a terrain's clip limits, 3 a mesh's smoothing angle, 4 to 11 material values, 12
// and 13 light values. Each group checks that the object is of the right class; an id outside them
// changes nothing and answers kPlugOk.
int32_t HostSetObjectValue(PluginDoc doc, PluginObject handle, int32_t id, float value)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    if (id == 1 || id == 2) {
        auto* terrain = dynamic_cast<C3dHeightField*>(object);
        // The class alone is not enough for writing: the type code must be hfld or symh too.
        // HostGetObjectValue asks only for the class.
        if (!terrain || !ValueServicesIsTerrain(object))
            return kPlugErrWrongType;
        (id == 1 ? terrain->clipMin : terrain->clipMax) = double(value);
        return kPlugOk;
    }
    if (id == 3) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
        if (!mesh)
            return kPlugErrWrongType;
        mesh->SetSmoothingAngle(double(value));
        return kPlugOk;
    }
    if (id >= 4 && id <= 11) {
        auto* material = dynamic_cast<C3dMaterial*>(object->Material());
        // PlugInTarget was given no family above, so the 3dob family that ValueServicesMaterial
        // demands in its look-up is tested here.
        if (!material || object->FamilyCode() != FourCC("3dob"))
            return kPlugErrWrongType;
        // Refraction is in hundredths here as well, the other ids in 255ths. The value is a float
        // and keeps its fraction, so 127.5 is stored as 0.5.
        if (id == 8)
            material->refract = value / 100.0f;
        else
            material->ValueChannel(ValueServicesValueChannel(id)).constantA = value / 255.0f;
        return kPlugOk;
    }
    if (id == 12 || id == 13) {
        // The third and the second value of the light record.
        auto* light = dynamic_cast<C3dLight*>(object);
        if (!light)
            return kPlugErrWrongType;
        (id == 12 ? light->softShadow : light->specularIntensity) = double(value);
        // Of the values set here, only the light's are announced to the object by this service
        // itself.
        ValueServicesChanged(object);
        return kPlugOk;
    }
    return kPlugOk;
}

// Ids outside 1 to 11 leave *value untouched and answer kPlugOk. Material levels are cut to whole
// numbers, so a level set as 127.5 reads back as 127, while the refraction keeps its fraction.
int32_t HostGetObjectValue(PluginDoc doc, PluginObject handle, int32_t id, float* value)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    if (!value)
        return kPlugErrNullArg;
    if (id == 1 || id == 2) {
        auto* terrain = dynamic_cast<C3dHeightField*>(object);
        if (!terrain)
            return kPlugErrWrongType;
        *value = float(id == 1 ? terrain->clipMin : terrain->clipMax);
    } else if (id == 3) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(object);
        if (!mesh)
            return kPlugErrWrongType;
        *value = float(mesh->SmoothingAngle());
    } else if (id >= 4 && id <= 11) {
        auto* material = dynamic_cast<C3dMaterial*>(object->Material());
        if (!material)
            return kPlugErrWrongType;
        *value = id == 8 ? material->refract * 100.0f
                         : std::trunc(material->ValueChannel(ValueServicesValueChannel(id)).constantA * 255.0f);
    }
    return kPlugOk;
}

int32_t HostSetObjectText(PluginDoc doc, PluginObject handle, int32_t which, const char* text)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    // A null text answers kPlugErrWrongType, not the kPlugErrNullArg that the value services give
    // for a null pointer.
    if (!text)
        return kPlugErrWrongType;
    // The plug-in's text is read within the 256 characters a text holds.
    char bounded[256];
    std::strncpy(bounded, text, sizeof bounded - 1);
    // strncpy writes no terminator when the text fills the 255 characters it may copy, so the last
    // byte is set by hand. A text of 300 characters is kept as its first 255.
    bounded[sizeof bounded - 1] = 0;
    if (which == 1)
        object->SetName(bounded);
    else if (which == 2)
        object->SetLinkText(bounded);
    else if (which == 3)
        object->SetExtraText(bounded);
    return kPlugOk;
}

// The plug-in's buffer has no length argument and must hold 256 bytes, 255 characters and the
// terminator. When which is not 1 to 3, or the object gives no text, the buffer stays as it was
// and the answer is kPlugOk.
int32_t HostGetObjectText(PluginDoc doc, PluginObject handle, int32_t which, char* text)
{
    C3dDocument* document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    C3dObject* object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    if (!text)
        return kPlugErrWrongType;
    const char* source = which == 1 ? object->Name() : which == 2 ? object->LinkText() : which == 3 ? object->ExtraText()
                                                                                                     : nullptr;
    if (source) {
        // Counts at most 255 characters, so that the terminator written at text[n] falls on byte
        // 255 at the latest.
        const size_t n = strnlen(source, 255);
        std::memcpy(text, source, n);
        text[n] = 0;
    }
    return kPlugOk;
}

// ---- Attributes ---------------------------------------------------------------------------------

void ValueServicesMatrixOut(const C34Matrix& m, float* data)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            data[3 * r + c] = float(m.m[r][c]);
}

// Reads the layout ValueServicesMatrixOut writes. The numbers are taken as they come; whether they
// form a usable transform is up to the plug-in.
void ValueServicesMatrixIn(const float* data, C34Matrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = double(data[3 * r + c]);
}

// Writes 23 floats in a fixed order: four pairs of a value and its colour (0 to 15), the
// refraction (16), the three of kMatSpecExp (17 to 19), then reflection, metallic and bump (20 to
// 22). ValueServicesSetMaterialRecord must keep the same order. The constants go out unscaled, not
// as 0 to 255 levels.
void ValueServicesMaterialRecord(const C3dMaterial& m, float* out)
{
    // Takes the cursor by reference and moves it on by three; with a copy, the next value would
    // overwrite the colour just written.
    auto color = [&](int32_t channel, float*& p) {
        const C3dColor& c = m.ColorChannel(channel).constantA;
        *p++ = c.r;
        *p++ = c.g;
        *p++ = c.b;
    };
    float* p = out;
    *p++ = m.ValueChannel(kMatAmbient).constantA;
    color(kMatAmbientC, p);
    *p++ = m.ValueChannel(kMatDiffuse).constantA;
    color(kMatDiffuseC, p);
    *p++ = m.ValueChannel(kMatSpecular).constantA;
    color(kMatSpecularC, p);
    *p++ = m.ValueChannel(kMatTrans).constantA;
    color(kMatTransC, p);
    *p++ = m.refract;
    color(kMatSpecExp, p);
    *p++ = m.ValueChannel(kMatReflect).constantA;
    *p++ = m.ValueChannel(kMatMetallic).constantA;
    *p++ = m.ValueChannel(kMatBump).constantA;
}

// Reads all 23 floats, so a caller that wants to change one constant has to read the record first
// and send it back whole.
void ValueServicesSetMaterialRecord(C3dMaterial& m, const float* in)
{
    auto color = [&](int32_t channel, const float*& p) {
        C3dColor& c = m.ColorChannel(channel).constantA;
        c.r = *p++;
        c.g = *p++;
        c.b = *p++;
    };
    const float* p = in;
    m.ValueChannel(kMatAmbient).constantA = *p++;
    color(kMatAmbientC, p);
    m.ValueChannel(kMatDiffuse).constantA = *p++;
    color(kMatDiffuseC, p);
    m.ValueChannel(kMatSpecular).constantA = *p++;
    color(kMatSpecularC, p);
    m.ValueChannel(kMatTrans).constantA = *p++;
    color(kMatTransC, p);
    m.refract = *p++;
    color(kMatSpecExp, p);
    m.ValueChannel(kMatReflect).constantA = *p++;
    m.ValueChannel(kMatMetallic).constantA = *p++;
    m.ValueChannel(kMatBump).constantA = *p++;
}

void ValueServicesVectorOut(const C3dVector& v, float* data)
{
    data[0] = float(v.x);
    data[1] = float(v.y);
    data[2] = float(v.z);
}

// Shared start of the attribute getter and setter. document and object are filled in before data
// is tested, and a missing object is reported ahead of null data.
int32_t ValueServicesAttributeTarget(PluginDoc doc, PluginObject handle, const void* data, C3dDocument*& document,
                                     C3dObject*& object)
{
    document = PlugInDocument(doc);
    if (!document)
        return kPlugErrNoDocument;
    int32_t code = kPlugOk;
    object = PlugInTarget(*document, handle, 0, 0, code);
    if (!object)
        return code;
    return data ? kPlugOk : kPlugErrWrongType;
}

void ValueServicesVectorOut(const C3dVector& v, float* data);

// Selectors 1, 2 and 4: scale and shears (six values), the rotation (a quaternion, or with
// angles three Euler angles) and the position.
void ValueServicesComponentsOut(const STransformComponents& c, float* data)
{
    // Thirteen floats: scale at 0, shears at 3, the quaternion at 6 (x, y, z, w) and the position
    // at 10. The rotation is given out as a quaternion only, which is why selector 2, the one with
    // angles, cannot be read.
    const double values[13] = {c.Scale.x,    c.Scale.y,    c.Scale.z,    c.ShearYX,    c.ShearZX,
                               c.ShearZY,    c.Rotation.x, c.Rotation.y, c.Rotation.z, c.Rotation.w,
                               c.Position.position.x, c.Position.position.y, c.Position.position.z};
    for (int i = 0; i < 13; ++i)
        data[i] = float(values[i]);
}

void ValueServicesComponentsIn(const float* data, bool angles, STransformComponents& c)
{
    c.Scale = C3dVector(data[0], data[1], data[2]);
    c.ShearYX = data[3];
    c.ShearZX = data[4];
    c.ShearZY = data[5];
    // Three angles take one float less than a quaternion, so the position starts at 9 instead of
    // 10 and the whole record is 12 floats instead of 13.
    const float* position = data + (angles ? 9 : 10);
    // The components hold their rotation as a quaternion, so the angles are first made into a
    // matrix and then converted. A quaternion from the plug-in is stored as given, without being
    // normalized here.
    if (angles) {
        C34Matrix turn;
        turn.SetEulerAnglesXYZ(C3dVector(data[6], data[7], data[8]));
        c.Rotation.SetFromMatrix33(turn);
    } else {
        c.Rotation.x = data[6];
        c.Rotation.y = data[7];
        c.Rotation.z = data[8];
        c.Rotation.w = data[9];
    }
    c.Position.position = C3dVector(position[0], position[1], position[2]);
}

// Components are taken unscaled, with 1 and not 255 as the full level, unlike
// HostSetMaterialColor.
C3dColor ValueServicesColorIn(const float* data) { return C3dColor(data[0], data[1], data[2]); }

void ValueServicesColorOut(const C3dColor& c, float* data)
{
    data[0] = c.r;
    data[1] = c.g;
    data[2] = c.b;
}

// The light's vector: a sun's direction or a beam's.
C3dVector* ValueServicesLightVector(C3dObject* object)
{
    if (auto* sun = dynamic_cast<C3dSunLight*>(object))
        return &sun->sunVector;
    if (auto* beam = dynamic_cast<C3dParallelLight*>(object))
        return &beam->direction;
    return nullptr;
}

// Light selectors 21 to 29 (24 and 25 are handled apart): kPlugOk, or 10021 for an object that
// has no such value. Selector 21 writes both the diffuse and the specular intensity and reads the
// first; 27 and 28 are the sun's disc and halo colours.
int32_t ValueServicesLight(C3dObject* object, int32_t selector, float* out, const float* in)
{
    auto* light = dynamic_cast<C3dLight*>(object);
    if (!light)
        return kPlugErrWrongType;
    switch (selector) {
    case 21:
    case 23: {
        double& value = selector == 21 ? light->intensity : light->range;
        if (in) {
            value = double(in[0]);
            // A specular intensity set through id 13 of HostSetObjectValue is overwritten here, so
            // a plug-in that wants the two to differ must write selector 21 first.
            if (selector == 21)
                light->specularIntensity = value;
        } else {
            out[0] = float(value);
        }
        return kPlugOk;
    }
    case 22:
        if (in)
            light->color = ValueServicesColorIn(in);
        else
            ValueServicesColorOut(light->color, out);
        return kPlugOk;
    case 27:
    case 28: {
        auto* sun = dynamic_cast<C3dSunLight*>(object);
        if (!sun)
            return kPlugErrWrongType;
        C3dColor& colour = selector == 27 ? sun->discColor : sun->haloColor;
        if (in)
            colour = ValueServicesColorIn(in);
        else
            ValueServicesColorOut(colour, out);
        return kPlugOk;
    }
    case 26: {
        C3dVector* vector = ValueServicesLightVector(object);
        if (!vector)
            return kPlugErrWrongType;
        if (in)
            *vector = C3dVector(in[0], in[1], in[2]);
        else
            ValueServicesVectorOut(*vector, out);
        return kPlugOk;
    }
    case 29: {
        auto* beam = dynamic_cast<C3dRoundBeamLight*>(object);
        if (!beam)
            return kPlugErrWrongType;
        if (in)
            beam->falloff = double(in[0]);
        else
            out[0] = float(beam->falloff);
        return kPlugOk;
    }
    default:
        return kPlugErrWrongType;
    }
}

// Camera selectors 19 (roll) and 20 (view angle). A written roll turns the origin matrix about Z.
int32_t ValueServicesCamera(C3dObject* object, int32_t selector, float* out, const float* in)
{
    auto* camera = dynamic_cast<C3dCamera*>(object);
    if (!camera)
        return kPlugErrWrongType;
    double& value = selector == 19 ? camera->roll : camera->viewAngle;
    if (!in) {
        out[0] = float(value);
        return kPlugOk;
    }
    value = double(in[0]);
    // ApplyBank is given no angle, so the roll has to be stored before the call. The view angle
    // needs no such step.
    if (selector == 19)
        camera->ApplyBank();
    return kPlugOk;
}

// The three attribute bits of a light's mode, for modes 0, 1 and 3 of selector 24. At most one may
// be set, so the setter clears all three before it sets one.
constexpr uint32_t kValueServicesLightMode0 = 0x400;
constexpr uint32_t kValueServicesLightMode1 = 0x20000000;
constexpr uint32_t kValueServicesLightMode3 = 0x80000000;

// The animation channels a written selector changes, for the next automatic key recording
// (bit n: channel n).
uint32_t ValueServicesChangedChannels(int32_t selector)
{
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 31: return 0x7C;
    case 3:
    case 4: return 0x3C;
    case 19: return 0x100;
    case 20: return 0x200;
    case 21: return 0x8100;
    case 22: return 0x80;
    case 23:
    case 24: return 0x800;
    case 25: return 0x400;
    case 26: return 0x40000;
    case 27:
    case 29: return 0x10000;
    case 28: return 0x20000;
    default: return 0;
    }
}

// A changed transform: the cached matrices go, the frame bounds are stale, the object is told.
void ValueServicesTransformChanged(C3dObject* object, bool frameStale)
{
    object->MarkDirty();
    object->GetTransform().validBits = 0;
    ValueServicesChanged(object);
    if (frameStale)
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, object, true);
}

// A camera whose main matrix was written takes its pitch and yaw from it.
void ValueServicesCameraAngles(C3dObject* object)
{
    if (auto* camera = dynamic_cast<C3dCamera*>(object)) {
        C3dVector a;
        camera->CurrentAngles(a);
        camera->pitch = a.x;
        camera->yaw = a.y;
    }
}

// Selector 31 on a group: every member leaves the group keeping its world placement, takes the
// matrix as its origin matrix, and the members are grouped again into the same group under its
// own name through the document window. 10024 when a member cannot leave (those taken out before
// stay out).
int32_t ValueServicesRegroup(C3dDocument& document, C3dGroup* group, const float* data)
{
    // Done while the members still hang below the group; after the loop there would be no subtree
    // left to walk.
    DeselectSubtree(document, group);
    std::vector<C3dObject*> members;
    while (group->CountChildren(false) > 0) {
        // Always the first child, because each one that leaves shortens the list; a rising index
        // would skip every second member.
        C3dObject* member = group->GetChild(0);
        if (member->LinkToParent(nullptr, true, false) != kNoErr)
            return kPlugErrFailed;
        C3dObjectTransform& transform = member->GetTransform();
        // Written after the member has left, so the matrix replaces the placement that leaving
        // worked out. The parts must then be derived from it, or the two forms of the origin would
        // disagree.
        ValueServicesMatrixIn(data, transform.originMatrix);
        transform.OriginMatrixToParts();
        transform.validBits = 0;
        member->MarkDirty();
        // The group, not the member, is told, gets the stale frame bounds and collects the key
        // channels, as the plug-in changed the group. HostSetObjectAttributes returns straight
        // after this routine and adds nothing.
        ValueServicesChanged(group);
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, group, true);
        group->SetPendingKeyFlags(group->PendingKeyFlags() | 0x7C);
        members.push_back(member);
    }
    CDocWindow* window = CDocWindow::sDocWindow;
    if (members.size() == 1) {
        // Grouping takes two objects at least: a single member goes back into its group directly.
        members.front()->LinkToParent(group, true, false);
    } else if (window && !members.empty()) {
        // GroupObjects takes the address of a group pointer; it starts out as the present group,
        // so that the members go back into that one.
        C3dGroup* holder = group;
        // The grouping numbers the name it is given; the group keeps its own.
        const std::string name = group->Name();
        GroupObjects(window->CommandHost(), &holder, members, name.c_str(), true, false);
        group->SetName(name.c_str());
    }
    return kPlugOk;
}

// Three ways out: a failure inside a case returns at once, a light or camera failure comes through
// result, and success goes on to the notice and the key marking at the end. How many floats data
// must hold depends on the selector. Selectors without a case change nothing and answer kPlugOk.
int32_t HostSetObjectAttributes(PluginDoc doc, PluginObject handle, int32_t selector, const float* data)
{
    C3dDocument* document = nullptr;
    C3dObject* object = nullptr;
    // Selectors 6 and 25 read no data, so for them the null test gets a pointer that passes and
    // the plug-in may hand in null.
    if (const int32_t err = ValueServicesAttributeTarget(doc, handle, selector == 6 || selector == 25 ? "" : (const void*)data,
                                                         document, object))
        return err;
    C3dObjectTransform& transform = object->GetTransform();
    int32_t result = kPlugOk;
    switch (selector) {
    case 31:
        // Only a group with the type code grou is taken apart and regrouped; for every other
        // object selector 31 does the same as 0.
        if (auto* group = dynamic_cast<C3dGroup*>(object); group && group->TypeCode() == FourCC("grou"))
            return ValueServicesRegroup(*document, group, data);
        [[fallthrough]];
    case 0:
        ValueServicesMatrixIn(data, transform.originMatrix);
        // Origin and main transform are each kept as a matrix and as parts. Whichever form is
        // written, the other is derived at once, here and in the cases below.
        transform.OriginMatrixToParts();
        ValueServicesTransformChanged(object, true);
        break;
    case 3:
        ValueServicesMatrixIn(data, transform.mainMatrix);
        transform.MainMatrixToParts();
        ValueServicesTransformChanged(object, false);
        ValueServicesCameraAngles(object);
        break;
    case 1:
    case 2:
        ValueServicesComponentsIn(data, selector == 2, transform.originComponents);
        transform.OriginPartsToMatrix();
        ValueServicesTransformChanged(object, true);
        break;
    case 4:
        ValueServicesComponentsIn(data, false, transform.mainComponents);
        transform.MainPartsToMatrix();
        ValueServicesTransformChanged(object, false);
        ValueServicesCameraAngles(object);
        break;
    case 19:
    case 20:
        // Kept in result instead of returned, because a successful write still needs the notice
        // and the key marking below the switch.
        result = ValueServicesCamera(object, selector, nullptr, data);
        break;
    case 21:
    case 22:
    case 23:
    case 26:
    case 27:
    case 28:
    case 29:
        result = ValueServicesLight(object, selector, nullptr, data);
        break;
    case 5: {
        C34Matrix frame;
        ValueServicesMatrixIn(data, frame);
        object->SetFrameMatrix(frame);
        ValueServicesChanged(object);
        break;
    }
    case 7:
    case 8: {
        // The handle the plug-in passes in the data must be an object of the document too.
        C3dObject* other = nullptr;
        // The floats carry the bytes of an object pointer, not a number. memcpy is used because a
        // float array need not be aligned for a pointer. Null is allowed and means no parent or no
        // target.
        std::memcpy(&other, data, sizeof other);
        if (other && !IsPlugInObject(*document, other))
            return kPlugErrNotFound;
        if ((selector == 7 ? object->LinkToParent(other, true, false) : object->SetTrackTarget(other)) != kNoErr)
            return kPlugErrFailed;
        ValueServicesChanged(object);
        break;
    }
    case 9:
    case 10:
    case 11: {
        uint32_t word = 0;
        // The word travels as raw bits, not as a converted number: a plug-in that writes 1.0f
        // would hand over 0x3F800000.
        std::memcpy(&word, data, sizeof word);
        if (selector == 9) {
            // Clearing everything first makes the word replace the old flags instead of adding to
            // them; in the other order no flag would be left.
            C3dObject::SetObjectFlags(0xFFFFFFFF, object, false);
            C3dObject::SetObjectFlags(word, object, true);
        } else if (selector == 10) {
            C3dObject::SetAttributeFlag(0xFFFFFFFF, object, false);
            C3dObject::SetAttributeFlag(word, object, true);
        } else {
            C3dObject::SetStateFlags(0xFFFFFFFF, object, false);
            C3dObject::SetStateFlags(word, object, true);
        }
        ValueServicesChanged(object);
        break;
    }
    case 14: {
        const C3dVector p(data[0], data[1], data[2]);
        object->SetPosition(p, false);
        break;
    }
    case 15:
    case 16: {
        const C3dVector p(data[0], data[1], data[2]);
        object->PlaceAtWorldPosition(p, true, false);
        break;
    }
    case 17:
    case 18: {
        C3dObject* child = nullptr;
        std::memcpy(&child, data, sizeof child);
        // Unlike selectors 7 and 8, null is refused here, as is the object itself; all three cases
        // answer kPlugErrFailed.
        if (!child || !IsPlugInObject(*document, child) || child == object)
            return kPlugErrFailed;
        if ((selector == 17 ? object->AddChild(child) : object->RemoveChild(child, true)) != kNoErr)
            return kPlugErrFailed;
        // The child's flag 0x4 follows its membership: set when added, cleared when removed, and
        // touched only after the list change has succeeded. The child is told, not the object the
        // plug-in named.
        C3dObject::SetAttributeFlag(0x4, child, selector == 17);
        ValueServicesChanged(child);
        break;
    }
    case 24: {
        int32_t mode = 0;
        std::memcpy(&mode, data, sizeof mode);
        // The mode is an integer in the data's first four bytes. Modes other than 0, 1 and 3 give
        // no bit, and the light then keeps the mode it had.
        const uint32_t bit = mode == 0 ? kValueServicesLightMode0 : mode == 1 ? kValueServicesLightMode1
                                                              : mode == 3 ? kValueServicesLightMode3 : 0;
        if (bit) {
            C3dObject::SetAttributeFlag(kValueServicesLightMode0 | kValueServicesLightMode1 | kValueServicesLightMode3,
                                        object, false);
            C3dObject::SetAttributeFlag(bit, object, true);
        }
        ValueServicesChanged(object);
        break;
    }
    case 25:
        // Takes nothing from data; the selector itself is the order to clear the bit. This 0x800
        // is an attribute flag and has nothing to do with the key channel of the same number that
        // selectors 23 and 24 mark.
        C3dObject::SetAttributeFlag(0x800, object, false);
        ValueServicesChanged(object);
        break;
    case 30:
        // The material's constants, without telling the object; nothing without a material.
        if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
            ValueServicesSetMaterialRecord(*material, data);
        break;
    default:
        break;
    }
    // A light or camera that refused the value is neither announced nor marked for a key.
    if (result != kPlugOk)
        return result;
    if (selector >= 19 && selector <= 29)
        ValueServicesChanged(object);
    // Added to what is already pending, so several writes before the next recording gather their
    // channels.
    if (const uint32_t channels = ValueServicesChangedChannels(selector))
        object->SetPendingKeyFlags(object->PendingKeyFlags() | channels);
    return kPlugOk;
}

// Writes into data without knowing its size; the largest answers are 23 floats for selector 30 and
// 13 for the components. Links come out as pointer bytes, flags as raw bits.
int32_t HostGetObjectAttributes(PluginDoc doc, PluginObject handle, int32_t selector, float* data)
{
    // Selectors that can only be written, and numbers out of range, are refused before the
    // document is looked at, so they answer kPlugErrNullArg even when the document is not valid.
    if (selector < 0 || selector > 31 || selector == 2 || selector == 17 || selector == 18 || selector == 24 ||
        selector == 25 || selector == 31)
        return kPlugErrNullArg;
    C3dDocument* document = nullptr;
    C3dObject* object = nullptr;
    if (const int32_t err = ValueServicesAttributeTarget(doc, handle, selector == 6 ? "" : (const void*)data, document,
                                                         object))
        return err;
    C3dObjectTransform& transform = object->GetTransform();
    switch (selector) {
    case 0:
        ValueServicesMatrixOut(transform.originMatrix, data);
        break;
    case 3:
        ValueServicesMatrixOut(transform.mainMatrix, data);
        break;
    case 1:
        ValueServicesComponentsOut(transform.originComponents, data);
        break;
    case 4:
        ValueServicesComponentsOut(transform.mainComponents, data);
        break;
    case 5:
        ValueServicesMatrixOut(object->FrameMatrix(), data);
        break;
    case 13: {
        SBoundingBox box;
        // ExtendBounds only widens the box, so it has to start empty. Unlike selector 12, which
        // hands out the bounds the object gives through WorldBounds, the box is gathered here anew
        // with the world matrix. Both write min at 0 and max at 3.
        InitEmptyBox(box);
        object->ExtendBounds(box, object->GetWorldMatrix());
        ValueServicesVectorOut(box.min, data);
        ValueServicesVectorOut(box.max, data + 3);
        break;
    }
    case 19:
    case 20:
        return ValueServicesCamera(object, selector, data, nullptr);
    case 21:
    case 22:
    case 23:
    case 26:
    case 27:
    case 28:
    case 29:
        return ValueServicesLight(object, selector, data, nullptr);
    case 7:
    case 8: {
        C3dObject* other = selector == 7 ? object->Parent() : object->TrackTarget();
        // Copies the pointer's bytes, null when there is no parent or target, in the form
        // selectors 7 and 8 of the setter take back. data needs room for a whole pointer, which
        // can be more than one float.
        std::memcpy(data, &other, sizeof other);
        break;
    }
    case 9:
    case 10:
    case 11: {
        const uint32_t word = selector == 9 ? object->Flags() : selector == 10 ? object->AttributeFlags()
                                                                               : object->StateFlags();
        std::memcpy(data, &word, sizeof word);
        break;
    }
    case 12: {
        const SBoundingBox& box = object->WorldBounds();
        ValueServicesVectorOut(box.min, data);
        ValueServicesVectorOut(box.max, data + 3);
        break;
    }
    case 14: {
        C3dVector p;
        ValueServicesVectorOut(object->GetWorldPosition(p), data);
        break;
    }
    case 15:
    case 16: {
        C3dVector p;
        ValueServicesVectorOut(object->WorldOrigin(p), data);
        break;
    }
    case 30: {
        auto* material = dynamic_cast<C3dMaterial*>(object->Material());
        // Reading without a material is an error, since there is nothing to fill the record with;
        // writing selector 30 in the same case just does nothing.
        if (!material)
            return kPlugErrWrongType;
        ValueServicesMaterialRecord(*material, data);
        break;
    }
    // Only selector 6 gets here: it touches neither the object nor data.
    default:
        break;
    }
    return kPlugOk;
}

} // namespace

// Lends the record layout of selector 30 to the mesh export through a function pointer, so both
// give a plug-in the same order. It must run before the export uses gFillMaterialRecord. For null
// or a material of another class, out is left as it was.
void InstallExportMaterialRecord()
{
    gFillMaterialRecord = [](const C3dAnimBase* material, float out[PluginExportRecord::kMaterialWords]) {
        if (const auto* m = dynamic_cast<const C3dMaterial*>(material))
            ValueServicesMaterialRecord(*m, out);
    };
}

// The services are local to this source, so the table is how a plug-in reaches them. Only these
// ten entries are set; the rest of the table is left alone.
void FillValueServices(PluginHostTable& t)
{
    t.HostSetMaterialValue = HostSetMaterialValue;
    t.HostGetMaterialValue = HostGetMaterialValue;
    t.HostSetObjectValue = HostSetObjectValue;
    t.HostGetObjectValue = HostGetObjectValue;
    t.HostSetMaterialColor = HostSetMaterialColor;
    t.HostGetMaterialColor = HostGetMaterialColor;
    t.HostSetObjectText = HostSetObjectText;
    t.HostGetObjectText = HostGetObjectText;
    t.HostSetObjectAttributes = HostSetObjectAttributes;
    t.HostGetObjectAttributes = HostGetObjectAttributes;
}

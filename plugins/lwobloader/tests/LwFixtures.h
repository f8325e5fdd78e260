/*
 * The byte helpers nest from the inside out: numbers and texts join into a body, Sub or Chunk puts
 * an id and a length before it, and Form wraps the finished chunks, so lengths are derived and a
 * test writes one by hand only to make it wrong. LwSceneHost keeps a copy of the function table it
 * inherits and then replaces entries in the live one. Calls about meshes still reach the copy,
 * while calls about other objects work on its own list. The replaced entries carry no state and
 * find the host through Current(), so a test reads its results from the host object after the
 * reader returns.
 */
#pragma once
// LightWave files for the tests, written by hand from the formats' public descriptions: IFF
// chunks of big-endian fields, and a host that also records the scene calls (objects other
// than meshes, their attribute data, keys, groups and the sky).

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugins/common/tests/PlugInTestSupport.h"
#include "plugins/common/tests/RecordingHost.h"

namespace lwtest {

// Only the low 16 bits are kept, high byte first: 300 gives 0x01 0x2C, and 0x10005 would give the
// same bytes as 5.
inline std::string U2(uint32_t v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
inline std::string U4(uint32_t v) { return U2(v >> 16) + U2(v & 0xFFFF); }
inline std::string F4(float f)
{
    // The float's bits are copied unchanged and then written high byte first, so 1.0f becomes 3F
    // 80 00 00.
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return U4(u);
}
inline std::string Vec(float x, float y, float z) { return F4(x) + F4(y) + F4(z); }
// A zero-terminated text padded to an even length.
inline std::string S0(const std::string& text)
{
    // The terminator counts towards the even length: "abc" takes 4 bytes without padding, "ab"
    // takes 3 and is padded to 4, and an empty text takes 2.
    std::string s = text + '\0';
    if (s.size() & 1)
        s += '\0';
    return s;
}
// Indices below 0xFF00 take two bytes. Larger ones take four with 0xFF in the top byte, which a
// two-byte index can never start with, so 0xFF00 is written as FF 00 FF 00. The index must fit in
// 24 bits.
inline std::string VX(uint32_t index) { return index < 0xFF00 ? U2(index) : U4(0xFF000000u | index); }
inline std::string Chunk(const char* id, const std::string& body)
{
    // The length field holds the body's own size. The pad byte after an odd body is not counted,
    // so a reader has to skip it by itself.
    std::string s = std::string(id, 4) + U4(uint32_t(body.size())) + body;
    if (body.size() & 1)
        s += '\0';
    return s;
}
inline std::string Sub(const char* id, const std::string& body)
{
    // Same layout as Chunk but with a two-byte length, so a body must stay below 65536 bytes for
    // the length to be true. The parentheses around the conditional are needed because + binds
    // tighter than ?:.
    return std::string(id, 4) + U2(uint32_t(body.size())) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}
// The four type characters belong to the body, so the form's length is 4 more than that of its
// chunks.
inline std::string Form(const char* type, const std::string& chunks) { return Chunk("FORM", std::string(type, 4) + chunks); }

// A unit square in the z = 0 plane, counter-clockwise seen from +z.
inline std::string SquarePoints() { return Chunk("PNTS", Vec(0, 0, 0) + Vec(1, 0, 0) + Vec(1, 1, 0) + Vec(0, 1, 0)); }

} // namespace lwtest

// Objects other than meshes (handles from 1000 on), their attribute data, keys and the scene
// calls, over the mesh recording of SRecordingHost.
struct LwSceneHost : SRecordingHost {
    struct SObject {
        int32_t type;
        std::string name;
        // The raw floats are kept under the selector even when they are the bytes of a handle.
        std::map<int32_t, std::vector<float>> data; // selector -> the floats last set
        int keys = 0;
        PluginObject parent = nullptr; // set by selector 17 of the parent
        PluginObject target = nullptr;
    };
    std::vector<SObject> objects;
    PluginObject camera = nullptr;
    std::vector<std::string> scene; // "ambient r g b i", "backdrop r g b hide", "group N", "smooth"
    int32_t smoothAnswer = 0;
    // Mesh count when the current import began; the end of the import compares with it to see
    // whether anything was made.
    size_t meshesAtBegin = 0;
    // The inherited entries, kept so that the replacements can still call them.
    PluginHostTable meshTable{};

    // The cast is unchecked, so the replaced entries may run only while the current host is an
    // LwSceneHost.
    static LwSceneHost& Me() { return *static_cast<LwSceneHost*>(Current()); }
    // Turns a handle back into an index: 1000 is the first object, and handles outside the list
    // give null, which is how callers tell other objects from meshes. The pointer lasts only until
    // the next Add, since the vector may move its elements.
    static SObject* Object(PluginObject o)
    {
        const intptr_t i = reinterpret_cast<intptr_t>(o) - 1000;
        return i >= 0 && size_t(i) < Me().objects.size() ? &Me().objects[size_t(i)] : nullptr;
    }
    PluginObject Add(int32_t type, const std::string& name)
    {
        objects.push_back({type, name, {}, 0, nullptr, nullptr});
        // The new object is already in the list, so its index is the size less one.
        return reinterpret_cast<PluginObject>(intptr_t(1000 + objects.size() - 1));
    }
    // Selector data as floats: handles count two floats' room.
    static size_t DataFloats(int32_t selector)
    {
        switch (selector) {
        case 0:
        case 3: return 12;
        case 4: return 13;
        case 15:
        case 22: return 3;
        case 7:
        case 8:
        case 17: return 2;
        default: return 1;
        }
    }

    LwSceneHost()
    {
        // The copy has to be taken before the first replacement below; taken later, the forwarding
        // entries would call themselves without end.
        meshTable = table;
        camera = Add(('c' << 24) | ('a' << 16) | ('m' << 8) | 'r', "Camera");
        table.HostCreateObject = [](PluginDoc d, int32_t type, PluginObject* out, const char* name) {
            // Meshes are made by the inherited entry, so they appear in meshes and not in objects.
            if (type == int32_t(('t' << 24) | ('m' << 16) | ('s' << 8) | 'h'))
                return Me().meshTable.HostCreateObject(d, type, out, name);
            *out = Me().Add(type, name ? name : "");
            return int32_t(0);
        };
        table.HostBeginMeshImport = [](PluginDoc d) {
            Me().meshesAtBegin = Me().meshes.size();
            return Me().meshTable.HostBeginMeshImport(d);
        };
        // The group of the meshes made since the beginning, or null when there are none.
        table.HostEndMeshImport = [](PluginDoc d, const char* name, uint8_t fit, PluginObject* out) {
            // The inherited entry runs first so that it records the call; whatever it put in out
            // is then overwritten.
            Me().meshTable.HostEndMeshImport(d, name, fit, out);
            if (out)
                *out = Me().meshes.size() > Me().meshesAtBegin
                           ? Me().Add(('g' << 24) | ('r' << 16) | ('o' << 8) | 'u', name ? name : "")
                           : nullptr;
            return int32_t(0);
        };
        table.HostDeleteObject = [](PluginDoc d, PluginObject o) {
            if (SObject* object = Object(o)) {
                // The entry is renamed and not erased, because erasing it would shift the handles
                // of the objects after it.
                object->name = "deleted";
                return int32_t(0);
            }
            return Me().meshTable.HostDeleteObject(d, o);
        };
        table.HostSetObjectAttributes = [](PluginDoc, PluginObject o, int32_t selector, const float* data) {
            SObject* object = Object(o);
            if (!object)
                return int32_t(kPlugErrWrongType);
            if (selector == 17) {
                // The float pointer really carries a handle here, so its bytes are copied and not
                // converted as numbers.
                PluginObject child = nullptr;
                std::memcpy(&child, data, sizeof(child));
                if (SObject* c = Object(child))
                    c->parent = o;
            } else if (selector == 8) {
                std::memcpy(&object->target, data, sizeof(object->target));
            }
            object->data[selector].assign(data, data + DataFloats(selector));
            return int32_t(0);
        };
        table.HostGetObjectAttributes = [](PluginDoc, PluginObject o, int32_t selector, float* data) {
            SObject* object = Object(o);
            if (!object)
                return int32_t(kPlugErrWrongType);
            // A selector that was never set reads as zeros, not as an error.
            const auto found = object->data.find(selector);
            for (size_t i = 0; i < DataFloats(selector); ++i)
                data[i] = found != object->data.end() ? found->second[i] : 0.0f;
            return int32_t(0);
        };
        table.HostAddTransformKey = [](PluginDoc, PluginObject o, float) {
            if (SObject* object = Object(o))
                ++object->keys;
            return int32_t(0);
        };
        table.HostFindObjectByName = [](PluginDoc, const char* name, PluginObject* out) {
            *out = std::strcmp(name, "Camera") == 0 ? Me().camera : nullptr;
            return int32_t(*out ? 0 : kPlugErrNotFound);
        };
        table.HostGroupObjects = [](PluginDoc, const PluginObject*, int32_t count, const char* name, PluginObject*) {
            Me().scene.push_back("group " + std::to_string(count) + " " + (name ? name : ""));
            return int32_t(0);
        };
        table.HostPrepareSceneImport = [](PluginDoc, int32_t* suns) {
            *suns = 1;
            return int32_t(0);
        };
        table.HostGetSkyAmbient = [](PluginDoc, float rgb[3], float* intensity) {
            rgb[0] = rgb[1] = rgb[2] = 0.5f;
            *intensity = 0.75f;
            return int32_t(0);
        };
        table.HostSetSkyAmbient = [](PluginDoc, float r, float g, float b, float i) {
            char text[96];
            std::snprintf(text, sizeof(text), "ambient %.3f %.3f %.3f %.3f", r, g, b, i);
            Me().scene.push_back(text);
            return int32_t(0);
        };
        table.HostSetSkyBackdrop = [](PluginDoc, float r, float g, float b, uint8_t hide) {
            char text[96];
            std::snprintf(text, sizeof(text), "backdrop %.3f %.3f %.3f %d", r, g, b, int(hide));
            Me().scene.push_back(text);
            return int32_t(0);
        };
        table.HostAddAllSkyKeys = [](PluginDoc, float) { return int32_t(0); };
        table.HostSmoothMesh = [](PluginDoc, PluginObject, uint8_t) {
            // Each request is recorded even when smoothAnswer makes it fail, so a test can check
            // both the request and the reader's response.
            Me().scene.push_back("smooth");
            return Me().smoothAnswer;
        };
    }
};

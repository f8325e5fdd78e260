/*
 * Fills a host table with lambdas that store what an import does, so that a test can read it back
 * from plain vectors. The constructor makes its object the current one and sets the table's
 * entries; the entries reach the recorder through Current(). Object handles are numbers and not
 * addresses: meshes and lights count from 1 by their place in meshes, height fields count on from
 * kHeightFieldBase. Entries that write into a mesh or field look it up with at(), so an unknown
 * handle throws. The recorder has to outlive the import, because its destructor clears the pointer
 * that the entries follow.
 */
#pragma once
// A host table for the import plug-ins' tests that records the calls an import makes (mesh
// creation, material values, triangles, progress, finishing and deleting) and can be told to
// fail or cancel. One recording at a time: the table's entries are plain functions.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quarn/files/PluginAbi.h"

// corners and normals hold x, y, z for the first, second and third corner in turn; uvs holds three
// pairs in the same order. edges stays zero until HostSetTriangleEdges is called for the triangle.
struct SRecordedTriangle {
    std::array<float, 9> corners;
    std::array<uint8_t, 3> edges{};
    bool hasNormals = false, hasUVs = false;
    std::array<float, 9> normals{};
    std::array<float, 6> uvs{};
};

// HostCreateObject fills this record by position, so a field added or moved here must be matched
// in its two brace lists. A deleted mesh keeps its entry, or the handles of later meshes would
// point at the wrong ones.
struct SRecordedMesh {
    std::string name;                    // the base name asked for ("" for none)
    std::vector<std::pair<int32_t, int32_t>> values; // material values in call order
    std::vector<std::pair<int32_t, float>> objectValues;             // HostSetObjectValue
    std::vector<std::pair<int32_t, std::array<double, 3>>> colors;   // HostSetMaterialColor
    std::vector<SRecordedTriangle> triangles;
    bool finished = false, deleted = false;
};

// A height field made through the host: its grid, values, transform and state.
struct SRecordedHeightField {
    // The grid is square: cells holds side * side heights once HostSetHeightFieldSize has run and
    // is empty before that.
    int32_t side = 0;
    std::vector<uint16_t> cells;
    std::vector<std::pair<int32_t, float>> values;
    std::vector<float> transform; // selector 3: twelve floats
    bool locked = false, updated = false, deleted = false;
};

struct SRecordingHost {
    std::vector<SRecordedMesh> meshes;
    std::vector<SRecordedHeightField> heightFields;
    // Triangles, material values, colours, attributes, elevations and progress leave no line here,
    // so a comparison of the whole list checks just the order of the larger steps.
    std::vector<std::string> calls; // "create", "finish N", "delete N", "begin", "end NAME FIT", ...
    std::vector<std::string> progress;
    int createFailure = 0;     // result of HostCreateObject when non-zero
    // Counted from 0, so 2 cancels the third call. The default -1 matches no call, because
    // progressCalls starts at 0 and rises; calls after the cancelled one answer 0 again.
    int cancelAtProgress = -1; // the progress call number that answers "cancel"
    int progressCalls = 0;
    // Pictures: every load asked for, the answer per path (0 when not listed), and the maps put
    // on meshes as (mesh, path, channel flags).
    std::vector<std::string> loads;
    // The key must equal the path exactly as the plug-in passes it. A listed 0 acts like a path
    // that is not listed.
    std::map<std::string, int32_t> loadAnswers;
    // When non-zero, HostApplyImage returns it and adds nothing to applied.
    int32_t applyAnswer = 0;
    int32_t alphaAnswer = 0;
    struct SAppliedMap {
        int32_t mesh;
        std::string path;
        uint32_t channels;
        int32_t mapping[2];
    };
    std::vector<SAppliedMap> applied;
    // Every HostSetObjectAttributes call: the object, the selector and the floats it carries
    // (twelve for the transforms, thirteen for a placement, three for a colour, one for an
    // intensity, range or softness, else two: a handle or a 32-bit word).
    struct SAttributeCall {
        PluginObject object;
        int32_t selector;
        std::vector<float> data;
    };
    std::vector<SAttributeCall> attributes;
    // Lights are made as entries of meshes too (named by their type) when set.
    bool acceptLights = false;
    PluginHostTable table{};

    // The function-local static needs no definition in a source file, and the reference lets the
    // constructor and destructor assign the pointer.
    static SRecordingHost*& Current()
    {
        static SRecordingHost* current = nullptr;
        return current;
    }
    // Handle 1 is index 0. A null handle gives -1, which turns into a huge size_t and makes at()
    // throw.
    static int32_t MeshIndex(PluginObject o) { return int32_t(reinterpret_cast<intptr_t>(o)) - 1; }
    // Height fields are told apart from meshes by handles from kHeightFieldBase on.
    static constexpr intptr_t kHeightFieldBase = 0x10000;
    // The base value itself is no field: the first one gets 0x10001. The test holds while at most
    // 0x10000 meshes are made, since mesh handles grow towards the base.
    static bool IsHeightField(PluginObject o) { return reinterpret_cast<intptr_t>(o) > kHeightFieldBase; }
    // 0x10001 gives index 0. A mesh handle passed by mistake gives a negative number, which at()
    // rejects once it is cast.
    SRecordedHeightField& Field(PluginObject o)
    {
        return heightFields.at(size_t(reinterpret_cast<intptr_t>(o) - kHeightFieldBase - 1));
    }

    SRecordingHost()
    {
        // The table's entries cannot capture this, so they depend on the pointer being set here. A
        // second recorder made while this one lives would take over its calls.
        Current() = this;
        // A fixed non-null value. The entries below ignore their document argument, so it is not
        // followed.
        table.HostGetDocument = [] { return PluginDoc(reinterpret_cast<void*>(0xD0C)); };
        table.HostBeginMeshImport = [](PluginDoc) {
            Current()->calls.push_back("begin");
            return int32_t(0);
        };
        table.HostEndMeshImport = [](PluginDoc, const char* name, uint8_t fit, PluginObject* out) {
            // Name "car", fit 1 and a non-null out give "end car 1 out". A null name leaves two
            // spaces, as in "end  1", and out is noted without being written.
            Current()->calls.push_back(std::string("end ") + (name ? name : "") + " " + std::to_string(fit) +
                                       (out ? " out" : ""));
            return int32_t(0);
        };
        table.HostCreateObject = [](PluginDoc, int32_t type, PluginObject* out, const char* name) {
            SRecordingHost& h = *Current();
            // Tested before the type, so a set failure hits every kind of object and leaves no
            // entry and no line in calls.
            if (h.createFailure)
                return int32_t(h.createFailure);
            // The type is four letters packed with the first in the highest byte, here "hfld".
            if (type == int32_t(('h' << 24) | ('f' << 16) | ('l' << 8) | 'd')) {
                // The entry is added before the handle is made, so the size already counts it and
                // the first field gets base + 1.
                h.heightFields.emplace_back();
                *out = reinterpret_cast<PluginObject>(kHeightFieldBase + intptr_t(h.heightFields.size()));
                h.calls.push_back("create hfld");
                return int32_t(0);
            }
            // With acceptLights false these three types run on to the mesh check below and are
            // refused as a wrong type.
            const bool light = type == int32_t(('s' << 24) | ('p' << 16) | ('h' << 8) | 'l') ||
                               type == int32_t(('c' << 24) | ('y' << 16) | ('l' << 8) | 'l') ||
                               type == int32_t(('c' << 24) | ('o' << 16) | ('n' << 8) | 'l');
            if (light && h.acceptLights) {
                // Unpacks the type into its four letters, highest byte first; the closing 0 makes
                // it a string for the mesh name and the call line.
                const char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
                h.meshes.push_back({code, {}, {}, {}, {}, false, false});
                *out = reinterpret_cast<PluginObject>(intptr_t(h.meshes.size()));
                h.calls.push_back(std::string("create ") + code);
                return int32_t(0);
            }
            if (type != int32_t(('t' << 24) | ('m' << 16) | ('s' << 8) | 'h'))
                return int32_t(kPlugErrWrongType);
            h.meshes.push_back({name ? name : "", {}, {}, {}, {}, false, false});
            *out = reinterpret_cast<PluginObject>(intptr_t(h.meshes.size()));
            h.calls.push_back("create");
            return int32_t(0);
        };
        table.HostSetMaterialValue = [](PluginDoc, PluginObject o, int32_t attribute, int32_t value) {
            // Values are appended and not replaced, so a test can see repeated settings and their
            // order; Value() picks the last.
            Current()->meshes.at(size_t(MeshIndex(o))).values.emplace_back(attribute, value);
            return int32_t(0);
        };
        table.HostSetMaterialColor = [](PluginDoc, PluginObject o, int32_t channel, const double rgb[3]) {
            Current()->meshes.at(size_t(MeshIndex(o))).colors.push_back({channel, {rgb[0], rgb[1], rgb[2]}});
            return int32_t(0);
        };
        table.HostLoadImage = [](PluginDoc, const char* path, PluginImageRecord* record) {
            SRecordingHost& h = *Current();
            // Noted before the answer is looked up, so refused loads are listed too.
            h.loads.push_back(path ? path : "");
            const auto answer = h.loadAnswers.find(h.loads.back());
            if (answer != h.loadAnswers.end() && answer->second != 0)
                return answer->second;
            // The name written here carries the path over to HostApplyImage. A path longer than
            // the field is cut.
            record->valid = 1;
            std::snprintf(record->name, sizeof(record->name), "%s", path ? path : "");
            return int32_t(0);
        };
        table.HostMakeAlphaFromColor = [](PluginImageRecord*, uint8_t) { return Current()->alphaAnswer; };
        table.HostApplyImage = [](PluginDoc, PluginObject o, PluginImageRecord* record,
                                  const PluginTextureMapping* mapping) {
            SRecordingHost& h = *Current();
            if (h.applyAnswer)
                return h.applyAnswer;
            // The path comes from the record, so it matches a load only if the plug-in hands on
            // the record that HostLoadImage filled.
            h.applied.push_back({MeshIndex(o), record->name, mapping->channels, {mapping->mapping[0], mapping->mapping[1]}});
            return int32_t(0);
        };
        table.HostPumpMessages = [] {
            Current()->calls.push_back("pump");
            return int32_t(0);
        };
        table.HostFinishMesh = [](PluginDoc, PluginObject o) {
            Current()->meshes.at(size_t(MeshIndex(o))).finished = true;
            Current()->calls.push_back("finish " + std::to_string(MeshIndex(o)));
            return int32_t(0);
        };
        table.HostDeleteObject = [](PluginDoc, PluginObject o) {
            // Must come before the mesh lookup, where a height field's handle would be out of
            // range.
            if (IsHeightField(o)) {
                Current()->Field(o).deleted = true;
                Current()->calls.push_back("delete hfld");
                return int32_t(0);
            }
            Current()->meshes.at(size_t(MeshIndex(o))).deleted = true;
            Current()->calls.push_back("delete " + std::to_string(MeshIndex(o)));
            return int32_t(0);
        };
        table.HostAddTriangle = [](PluginDoc, PluginObject o, int32_t* index, const float a[3], const float b[3],
                                   const float c[3]) {
            auto& triangles = Current()->meshes.at(size_t(MeshIndex(o))).triangles;
            SRecordedTriangle t{};
            for (int i = 0; i < 3; ++i)
                t.corners[size_t(i)] = a[i], t.corners[size_t(3 + i)] = b[i], t.corners[size_t(6 + i)] = c[i];
            // The answered index is the triangle's place within its own mesh. The edge, normal and
            // UV entries take that same index, so triangles are never removed.
            triangles.push_back(t);
            *index = int32_t(triangles.size() - 1);
            return int32_t(0);
        };
        table.HostSetTriangleEdges = [](PluginDoc, PluginObject o, int32_t i, uint8_t e1, uint8_t e2, uint8_t e3) {
            Current()->meshes.at(size_t(MeshIndex(o))).triangles.at(size_t(i)).edges = {e1, e2, e3};
            return int32_t(0);
        };
        table.HostSetTriangleNormals = [](PluginDoc, PluginObject o, int32_t i, const float* a, const float* b,
                                          const float* c) {
            auto& t = Current()->meshes.at(size_t(MeshIndex(o))).triangles.at(size_t(i));
            // Set by the call itself, even when the three pointers are null; a null corner is
            // stored as zeros.
            t.hasNormals = true;
            const float* n[3] = {a, b, c};
            for (int q = 0; q < 3; ++q)
                for (int k = 0; k < 3; ++k)
                    t.normals[size_t(3 * q + k)] = n[q] ? n[q][k] : 0.0f;
            return int32_t(0);
        };
        table.HostSetTriangleUVs = [](PluginDoc, PluginObject o, int32_t i, const float* a, const float* b,
                                      const float* c) {
            auto& t = Current()->meshes.at(size_t(MeshIndex(o))).triangles.at(size_t(i));
            t.hasUVs = true;
            const float* uv[3] = {a, b, c};
            for (int q = 0; q < 3; ++q)
                for (int k = 0; k < 2; ++k)
                    t.uvs[size_t(2 * q + k)] = uv[q] ? uv[q][k] : 0.0f;
            return int32_t(0);
        };
        table.HostSetHeightFieldSize = [](PluginDoc, PluginObject o, int32_t side, uint8_t) {
            SRecordedHeightField& f = Current()->Field(o);
            f.side = side;
            // Clears earlier heights and may move the storage, so the size has to be set before
            // HostLockElevations hands out a pointer.
            f.cells.assign(size_t(side) * size_t(side), 0);
            return int32_t(0);
        };
        table.HostSetObjectValue = [](PluginDoc, PluginObject o, int32_t id, float value) {
            if (IsHeightField(o))
                Current()->Field(o).values.emplace_back(id, value);
            else
                Current()->meshes.at(size_t(MeshIndex(o))).objectValues.emplace_back(id, value);
            return int32_t(0);
        };
        table.HostLockElevations = [](PluginDoc, PluginObject o, uint16_t** out) {
            // The caller writes straight into cells through this pointer, with no later call that
            // copies the heights back.
            SRecordedHeightField& f = Current()->Field(o);
            f.locked = true;
            *out = f.cells.data();
            return int32_t(0);
        };
        table.HostUnlockElevations = [](PluginDoc, PluginObject o) {
            Current()->Field(o).locked = false;
            return int32_t(0);
        };
        table.HostSetObjectAttributes = [](PluginDoc, PluginObject o, int32_t selector, const float* data) {
            if (IsHeightField(o) && selector == 3)
                Current()->Field(o).transform.assign(data, data + 12);
            // Decides how many floats are read from data, so it must not exceed what the plug-in
            // passes. A new selector that carries one float needs its own case, or the default
            // would read two.
            const size_t count = selector == 0 || selector == 2 || selector == 3 ? 12
                                 : selector == 4                                 ? 13
                                 : selector == 22                                ? 3
                                 : selector == 21 || selector == 23 || selector == 29 ? 1
                                                                                 : 2;
            Current()->attributes.push_back({o, selector, std::vector<float>(data, data + count)});
            return int32_t(0);
        };
        table.HostUpdateHeightField = [](PluginDoc, PluginObject o) {
            Current()->Field(o).updated = true;
            return int32_t(0);
        };
        table.HostShowProgress = [](const char* text, int32_t done, int32_t total) {
            SRecordingHost& h = *Current();
            h.progress.push_back(std::string(text ? text : "") + " " + std::to_string(done) + "/" + std::to_string(total));
            // Compares the number of earlier calls and then counts this one; the cancelled call
            // has already been added to progress.
            return int32_t(h.progressCalls++ == h.cancelAtProgress ? 1 : 0);
        };
    }
    ~SRecordingHost() { Current() = nullptr; }
    // A copy's destructor would clear Current() while the first recorder is still in use.
    SRecordingHost(const SRecordingHost&) = delete;
    SRecordingHost& operator=(const SRecordingHost&) = delete;

    size_t TriangleCount() const
    {
        // Triangles of deleted meshes count as well, because their entries stay.
        size_t n = 0;
        for (const auto& m : meshes)
            n += m.triangles.size();
        return n;
    }
    // The material value last set for an attribute of a mesh; -1 when never set.
    int32_t Value(size_t mesh, int32_t attribute) const
    {
        // Runs through the whole list so that a later setting wins. A stored -1 cannot be told
        // from an attribute that was not set.
        int32_t v = -1;
        for (const auto& [a, value] : meshes.at(mesh).values)
            if (a == attribute)
                v = value;
        return v;
    }
    // The object value last set for an id of a mesh; NaN when never set.
    float ObjectValue(size_t mesh, int32_t id) const
    {
        // NaN compares unequal even to itself, so a test has to use isnan to check for a value
        // that was not set.
        float v = __builtin_nanf("");
        for (const auto& [i, value] : meshes.at(mesh).objectValues)
            if (i == id)
                v = value;
        return v;
    }
    // The colour last set for a channel of a mesh; {-1, -1, -1} when never set.
    std::array<double, 3> Color(size_t mesh, int32_t channel) const
    {
        std::array<double, 3> v{-1, -1, -1};
        for (const auto& [c, value] : meshes.at(mesh).colors)
            if (c == channel)
                v = value;
        return v;
    }
};

/*
 * Implements the plugin host table in memory: each entry records its call in the SVrmlHost that
 * Current() points to, where tests read it back. Objects and pictures are known to the importer by
 * handles that are their number plus one, and entries are never erased, so numbers stay valid. A
 * test builds the host, sets any failure or cancel point, runs the import and then inspects the
 * records. Named calls ask Fails() whether to answer with an error.
 */
#pragma once
// A host table for the VRML importer's tests: it keeps the objects an import makes (type, name,
// attribute records by selector, parent, keys), the meshes' triangles with their normals and
// texture coordinates, pictures, groups, smoothing and progress, and can be told to fail a call
// or to cancel at a progress report. One at a time: the table's entries are plain functions.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quarn/files/PluginAbi.h"

// Packs four characters with the first in the top byte: "cube" becomes 0x63756265. The array
// reference of length 5 accepts only four-character literals with their closing zero.
constexpr int32_t VrmlType(const char (&c)[5])
{
    return (int32_t(c[0]) << 24) | (int32_t(c[1]) << 16) | (int32_t(c[2]) << 8) | int32_t(c[3]);
}

// Values are packed by corner: corner q starts at 3 * q in corners and normals, and at 2 * q in
// uvs. A corner without a normal keeps zeros, so hasNormal has to be checked first.
struct SVrmlTriangle {
    std::array<float, 9> corners{};
    std::array<bool, 3> hasNormal{};
    std::array<float, 9> normals{};
    bool hasUVs = false;
    std::array<float, 6> uvs{};
};

// Deletion only sets a flag, so later objects keep their numbers and a test can still inspect what
// was dropped.
struct SVrmlObject {
    int32_t type = 0;
    std::string name;
    std::map<int32_t, std::vector<float>> attributes; // selector -> the last record set
    std::map<int32_t, int32_t> materialValues;        // mesh material attributes
    std::vector<SVrmlTriangle> triangles;
    int parent = -1;   // object number of selector 7
    int keys = 0;
    // Stays -1 until HostSetObjectValue is called with id 3.
    float smoothingAngle = -1;
    bool smoothed = false, finished = false, deleted = false, uvsCleared = false;
    std::vector<std::pair<int, uint32_t>> images; // picture number and channel selection applied
    // Filled together with images, so entry i of both lists belongs to the same HostApplyImage
    // call.
    std::vector<PluginTextureMapping> mappings;
    int32_t flags = 0; // selector 10
};

struct SVrmlPicture {
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Set for pictures that came from HostLoadImage; those made by HostNewImage leave it false.
    bool loaded = false;
};

struct SVrmlHost {
    std::vector<SVrmlObject> objects;
    std::vector<SVrmlPicture> pictures;
    std::vector<std::string> calls;    // "group N", "end NAME", ...
    std::vector<std::string> progress; // "TEXT done/total"
    std::vector<int> pendingMeshes;    // made since HostBeginMeshImport
    std::map<std::string, std::pair<int, int32_t>> failures; // call -> (which call from 0, code)
    // Calls so far by name, counted from the host's construction whether or not a failure is set
    // for them.
    std::map<std::string, int> counts;
    // The key has to equal the path asked for exactly. The pixels become a picture one row high.
    std::map<std::string, std::vector<uint32_t>> files;       // picture files HostLoadImage finds
    bool keepProgress = true;
    // Compared with a count that starts at 0, so -1 never matches and nothing is cancelled.
    int cancelAtProgress = -1;
    int32_t cancelAnswer = 24;
    int progressCalls = 0;
    PluginHostTable table{};

    static SVrmlHost*& Current()
    {
        static SVrmlHost* current = nullptr;
        return current;
    }
    // Handles start at 1 so that object 0 is not a null handle. A null handle gives -1, the same
    // number as an object without a parent.
    static int Index(PluginObject o) { return int(reinterpret_cast<intptr_t>(o)) - 1; }
    static PluginObject Handle(size_t i) { return reinterpret_cast<PluginObject>(intptr_t(i + 1)); }
    // A null or unknown handle makes at() throw. The reference is good only until the next object
    // is added, which may move the list.
    SVrmlObject& At(PluginObject o) { return objects.at(size_t(Index(o))); }
    // The code the named call answers this time (0: go on).
    static int32_t Fails(const char* call)
    {
        SVrmlHost& h = *Current();
        // Counts first and looks up afterwards. With Fail("key", code, 1) the first call sees 0
        // and goes on, the second sees 1 and gets the code, and the third goes on again. A
        // negative number matches every call.
        const int n = h.counts[call]++;
        const auto f = h.failures.find(call);
        return f != h.failures.end() && (f->second.first < 0 || f->second.first == n) ? f->second.second : 0;
    }
    // One failure is held per call name; setting another for the same name replaces it.
    void Fail(const std::string& call, int32_t code, int which = -1) { failures[call] = {which, code}; }

    SVrmlHost()
    {
        // From here on the table entries write to this host, even if an older one still exists.
        Current() = this;
        // Lambdas without captures convert to the table's plain function pointers, which is why
        // they reach the host through Current(). The document handle is only non-null; no entry
        // looks at it.
        table.HostGetDocument = [] { return PluginDoc(reinterpret_cast<void*>(0xD0C)); };
        table.HostCreateObject = [](PluginDoc, int32_t type, PluginObject* out, const char* name) {
            // Answered before anything is recorded, so a failed creation leaves neither an object
            // nor a handle.
            if (const int32_t f = Fails("create"))
                return f;
            SVrmlHost& h = *Current();
            h.objects.push_back({});
            h.objects.back().type = type;
            h.objects.back().name = name ? name : "";
            *out = Handle(h.objects.size() - 1);
            // Meshes are also queued for HostEndMeshImport, which decides what to hand back for
            // them.
            if (type == VrmlType("tmsh"))
                h.pendingMeshes.push_back(int(h.objects.size() - 1));
            return int32_t(0);
        };
        table.HostDeleteObject = [](PluginDoc, PluginObject o) {
            // A deleted mesh stays in pendingMeshes and is sorted out when the mesh import ends.
            Current()->At(o).deleted = true;
            return int32_t(0);
        };
        table.HostSetObjectAttributes = [](PluginDoc, PluginObject o, int32_t selector, const float* data) {
            // The selector is part of the name, so Fail("set 7", code) hits only the parent link.
            if (const int32_t f = Fails(("set " + std::to_string(selector)).c_str()))
                return f;
            SVrmlObject& object = Current()->At(o);
            // The number of floats copied depends on the selector alone: 12, 23, 3 or otherwise 1.
            // The caller's buffer must hold at least that many, and a new selector with more
            // values has to be added here.
            const size_t n = selector == 0 || selector == 3 ? 12 : selector == 30 ? 23
                             : selector == 22 || selector == 26 ? 3 : 1;
            // For selector 7 the data pointer leads to an object handle, and for 10 to an integer.
            // Their bytes are copied as they are, since reading them as floats would change their
            // meaning.
            if (selector == 7) {
                PluginObject parent = nullptr;
                std::memcpy(&parent, data, sizeof(parent));
                object.parent = Index(parent);
            } else if (selector == 10) {
                std::memcpy(&object.flags, data, sizeof(int32_t));
            } else {
                object.attributes[selector].assign(data, data + n);
            }
            return int32_t(0);
        };
        table.HostGetObjectAttributes = [](PluginDoc, PluginObject o, int32_t selector, float* data) {
            // Flags are the only attribute that can be read back; for other selectors the call
            // succeeds and leaves data untouched.
            if (selector == 10)
                std::memcpy(data, &Current()->At(o).flags, sizeof(int32_t));
            return int32_t(0);
        };
        table.HostAddTransformKey = [](PluginDoc, PluginObject o, float) {
            // The object stays as it is when its key fails, so removing it is up to the importer.
            if (const int32_t f = Fails("key"))
                return f;
            ++Current()->At(o).keys;
            return int32_t(0);
        };
        table.HostSetMaterialValue = [](PluginDoc, PluginObject o, int32_t attribute, int32_t value) {
            Current()->At(o).materialValues[attribute] = value;
            return int32_t(0);
        };
        table.HostBeginMeshImport = [](PluginDoc) {
            // Forgets meshes left over from an earlier import that was not ended.
            Current()->pendingMeshes.clear();
            return int32_t(0);
        };
        table.HostEndMeshImport = [](PluginDoc, const char* name, uint8_t, PluginObject* out) {
            // A failure here leaves the queue and *out as they were.
            if (const int32_t f = Fails("end"))
                return f;
            SVrmlHost& h = *Current();
            std::vector<int> kept;
            // Deleted meshes and those without triangles are not handed back.
            for (int m : h.pendingMeshes)
                if (!h.objects[size_t(m)].deleted && !h.objects[size_t(m)].triangles.empty())
                    kept.push_back(m);
            h.calls.push_back(std::string("end ") + (name ? name : "") + " " + std::to_string(kept.size()));
            *out = nullptr;
            // No mesh left gives a null handle, one gives that mesh itself, and several give a new
            // "grou" object, which takes the next object number.
            if (kept.size() == 1) {
                *out = Handle(size_t(kept[0]));
            } else if (kept.size() > 1) {
                h.objects.push_back({});
                h.objects.back().type = VrmlType("grou");
                h.objects.back().name = name ? name : "";
                *out = Handle(h.objects.size() - 1);
            }
            h.pendingMeshes.clear();
            return int32_t(0);
        };
        table.HostFinishMesh = [](PluginDoc, PluginObject o) {
            Current()->At(o).finished = true;
            return int32_t(0);
        };
        table.HostAddTriangle = [](PluginDoc, PluginObject o, int32_t* index, const float a[3], const float b[3],
                                   const float c[3]) {
            if (const int32_t f = Fails("triangle"))
                return f;
            auto& triangles = Current()->At(o).triangles;
            SVrmlTriangle t;
            // Corner a goes to 0 to 2, b to 3 to 5 and c to 6 to 8. The index handed back counts
            // from 0 within the mesh and is what the calls for normals and texture coordinates
            // expect.
            for (int i = 0; i < 3; ++i)
                t.corners[size_t(i)] = a[i], t.corners[size_t(3 + i)] = b[i], t.corners[size_t(6 + i)] = c[i];
            triangles.push_back(t);
            *index = int32_t(triangles.size() - 1);
            return int32_t(0);
        };
        table.HostSetTriangleNormals = [](PluginDoc, PluginObject o, int32_t i, const float* a, const float* b,
                                          const float* c) {
            auto& t = Current()->At(o).triangles.at(size_t(i));
            // A null pointer means that this corner has no normal; the loop condition on n[q]
            // keeps it from being read.
            const float* n[3] = {a, b, c};
            for (int q = 0; q < 3; ++q) {
                t.hasNormal[size_t(q)] = n[q] != nullptr;
                for (int k = 0; k < 3 && n[q]; ++k)
                    t.normals[size_t(3 * q + k)] = n[q][k];
            }
            return int32_t(0);
        };
        table.HostSetTriangleUVs = [](PluginDoc, PluginObject o, int32_t i, const float* a, const float* b,
                                      const float* c) {
            auto& t = Current()->At(o).triangles.at(size_t(i));
            t.hasUVs = true;
            // Unlike normals, all three pointers are read, so none may be null.
            const float* uv[3] = {a, b, c};
            for (int q = 0; q < 3; ++q)
                for (int k = 0; k < 2; ++k)
                    t.uvs[size_t(2 * q + k)] = uv[q][k];
            return int32_t(0);
        };
        table.HostClearMeshUVs = [](PluginDoc, PluginObject o) {
            SVrmlObject& object = Current()->At(o);
            object.uvsCleared = true;
            // Only the marks are reset; the old numbers stay in uvs, and a later
            // HostSetTriangleUVs would mark its triangle again.
            for (auto& t : object.triangles)
                t.hasUVs = false;
            return int32_t(0);
        };
        table.HostSetObjectValue = [](PluginDoc, PluginObject o, int32_t id, float value) {
            // Other ids are accepted without being recorded.
            if (id == 3)
                Current()->At(o).smoothingAngle = value;
            return int32_t(0);
        };
        table.HostSmoothMesh = [](PluginDoc, PluginObject o, uint8_t) {
            Current()->At(o).smoothed = true;
            return int32_t(0);
        };
        table.HostGroupObjects = [](PluginDoc, const PluginObject* list, int32_t count, const char* name,
                                    PluginObject*) {
            // Only the call is logged, as in "group NAME 0 3" with object numbers. No group object
            // is made and the output pointer is not written.
            std::string call = std::string("group ") + (name ? name : "");
            for (int32_t i = 0; i < count; ++i)
                call += " " + std::to_string(Index(list[i]));
            Current()->calls.push_back(call);
            return int32_t(0);
        };
        table.HostShowProgress = [](const char* text, int32_t done, int32_t total) {
            SVrmlHost& h = *Current();
            // A null text is kept as "(close)".
            if (h.keepProgress)
                h.progress.push_back(std::string(text ? text : "(close)") + " " + std::to_string(done) + "/" +
                                 std::to_string(total));
            // Counted even when texts are not kept, so cancelling works either way. With
            // cancelAtProgress at 3 the fourth report gets cancelAnswer.
            return h.progressCalls++ == h.cancelAtProgress ? h.cancelAnswer : int32_t(0);
        };
        table.HostLoadImage = [](PluginDoc, const char* path, PluginImageRecord* record) {
            SVrmlHost& h = *Current();
            // Logged before the lookup, so tests also see the paths that were not found.
            h.calls.push_back(std::string("load ") + path);
            const auto file = h.files.find(path);
            if (file == h.files.end())
                return int32_t(kPlugErrNotFound);
            h.pictures.push_back({path, int32_t(file->second.size()), 1, file->second, true});
            // Clears pixels too, so they have to be fetched through HostLockImage. The handle set
            // below is the list's size after adding, which is the picture's number plus one.
            std::memset(record, 0, sizeof(*record));
            record->width = int32_t(file->second.size());
            record->height = 1;
            record->image = reinterpret_cast<void*>(intptr_t(h.pictures.size()));
            return int32_t(0);
        };
        table.HostNewImage = [](PluginDoc, const char* name, PluginImageRecord* record) {
            if (const int32_t f = Fails("new image"))
                return f;
            SVrmlHost& h = *Current();
            // An existing picture of that name is handed back with its own size in place of the
            // requested one, and nothing is added. This includes pictures loaded under their path.
            // Without a name a new picture is made each time.
            if (name)
                for (size_t i = 0; i < h.pictures.size(); ++i)
                    if (h.pictures[i].name == name) {
                        record->width = h.pictures[i].width, record->height = h.pictures[i].height;
                        record->image = reinterpret_cast<void*>(intptr_t(i + 1));
                        record->pixels = nullptr;
                        return int32_t(0);
                    }
            // The product is taken in 64 bits so that large sides cannot overflow it. The limit is
            // 1048576 pixels: 1024 by 1024 passes and 1025 by 1024 does not.
            if (record->width <= 0 || record->height <= 0 || int64_t(record->width) * record->height > (1 << 20))
                return int32_t(kPlugErrBadSize);
            // The fill is not zero, so a pixel that was never written differs from one written as
            // 0.
            h.pictures.push_back({name ? name : "", record->width, record->height,
                                  std::vector<uint32_t>(size_t(record->width) * size_t(record->height), 0xDEADBEEF)});
            record->image = reinterpret_cast<void*>(intptr_t(h.pictures.size()));
            return int32_t(0);
        };
        table.HostLockImage = [](PluginDoc, PluginImageRecord* record) {
            SVrmlHost& h = *Current();
            // Points straight into the picture's own pixels, so what the importer writes there is
            // what a test reads later.
            record->pixels = h.pictures.at(size_t(reinterpret_cast<intptr_t>(record->image) - 1)).pixels.data();
            return int32_t(0);
        };
        table.HostApplyImage = [](PluginDoc, PluginObject o, PluginImageRecord* record,
                                  const PluginTextureMapping* mapping) {
            SVrmlObject& object = Current()->At(o);
            object.images.emplace_back(int(reinterpret_cast<intptr_t>(record->image) - 1), mapping->channels);
            object.mappings.push_back(*mapping);
            // Asked last, so a failing apply still leaves its image and mapping in the record,
            // unlike a failing creation.
            return Fails("apply");
        };
    }
    // After this no host is current, even if an older one is still alive, so no table entry may be
    // called until another is built.
    ~SVrmlHost() { Current() = nullptr; }
    // Current() holds the address of one particular host, and a copy would record nothing.
    SVrmlHost(const SVrmlHost&) = delete;
    SVrmlHost& operator=(const SVrmlHost&) = delete;

    // The objects of a type that were not deleted, by number.
    std::vector<int> OfType(int32_t type) const
    {
        std::vector<int> found;
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].type == type && !objects[i].deleted)
                found.push_back(int(i));
        return found;
    }
    // Applies the same filter as HostEndMeshImport: not deleted and at least one triangle.
    std::vector<int> Meshes() const
    {
        std::vector<int> found;
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].type == VrmlType("tmsh") && !objects[i].deleted && !objects[i].triangles.empty())
                found.push_back(int(i));
        return found;
    }
    // Counts objects of every type, including groups made when a mesh import ends.
    size_t Live() const
    {
        size_t n = 0;
        for (const auto& o : objects)
            n += !o.deleted;
        return n;
    }
};

#pragma once
// Small 3DMF files for the tests, written by hand from the format's public description: binary
// objects in either byte order, text files as text, and a reader loop over them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/mf3dloader/MfReader.h"

// Binary fields in one byte order.
struct MfBin {
    bool big = true;

    std::string U32(uint32_t v) const
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[size_t(big ? 3 - i : i)] = char((v >> (8 * i)) & 0xFF);
        return s;
    }
    std::string I32(int32_t v) const { return U32(uint32_t(v)); }
    std::string U16(uint16_t v) const
    {
        std::string s(2, '\0');
        s[big ? 1 : 0] = char(v & 0xFF);
        s[big ? 0 : 1] = char(v >> 8);
        return s;
    }
    std::string U64(uint64_t v) const
    {
        return big ? U32(uint32_t(v >> 32)) + U32(uint32_t(v)) : U32(uint32_t(v)) + U32(uint32_t(v >> 32));
    }
    std::string F32(float f) const
    {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    std::string Floats(std::initializer_list<float> values) const
    {
        std::string s;
        for (float f : values)
            s += F32(f);
        return s;
    }
    // A string with its terminator, padded to 4 bytes.
    static std::string Str(const std::string& text)
    {
        std::string s = text + '\0';
        while (s.size() % 4)
            s += '\0';
        return s;
    }
    std::string Code(const char (&c)[5]) const { return U32(uint32_t(MfCode(c))); }
    std::string Obj(const char (&type)[5], const std::string& data) const
    {
        return Code(type) + U32(uint32_t(data.size())) + data;
    }
    std::string ObjCode(int32_t type, const std::string& data) const { return I32(type) + U32(uint32_t(data.size())) + data; }
    // The header: version 1.6, normal, table of contents at tocPosition.
    std::string Header(uint64_t tocPosition = 0) const { return Obj("3DMF", U16(1) + U16(6) + U32(0) + U64(tocPosition)); }
    std::string Triangle(float z = 0) const { return Obj("trng", Floats({0, 0, z, 1, 0, z, 0, 1, z})); }
    // A table of contents with entries {number, position}.
    std::string Toc(uint64_t next, uint32_t seed, const std::vector<std::pair<uint32_t, uint64_t>>& entries) const
    {
        std::string data = U64(next) + U32(seed) + I32(-1) + U32(0) + U32(12) + U32(uint32_t(entries.size()));
        for (const auto& [number, position] : entries)
            data += U32(number) + U64(position);
        return Obj("toc ", data);
    }
};

// A folder of its own for one test's files.
class MfTempFolder {
public:
    MfTempFolder()
    {
        std::string pattern = ::testing::TempDir() + "mf3dXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (mkdtemp(name.data()))
            path_ = name.data();
    }
    ~MfTempFolder()
    {
        for (const auto& f : files_)
            std::remove(f.c_str());
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    MfTempFolder(const MfTempFolder&) = delete;
    MfTempFolder& operator=(const MfTempFolder&) = delete;

    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << content;
        files_.push_back(file);
        return file;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

struct MfReadResult {
    int32_t openResult = 0;
    int32_t result = 0; // the code that ended reading (12000 at a clean end)
    int32_t closeResult = 0;
    std::vector<std::unique_ptr<MfObject>> objects;

    std::vector<int32_t> Types() const
    {
        std::vector<int32_t> t;
        for (const auto& o : objects)
            t.push_back(o ? o->type : 0);
        return t;
    }
    template <typename T>
    const T& At(size_t i) const
    {
        return *static_cast<const T*>(objects.at(i).get());
    }
};

// Reads the whole file; references are resolved as the import does (a 'rfrn' right after a
// 'cntr' takes the next object as its storage).
inline MfReadResult MfReadFile(const std::string& path, bool resolve = true)
{
    MfReadResult out;
    MfStream* s = nullptr;
    out.openResult = MfOpenFile(path.c_str(), &s);
    if (out.openResult)
        return out;
    int32_t previous = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        MfObject* o = nullptr;
        out.result = MfReadObject(s, &o);
        if (out.result)
            break;
        if (!o)
            continue;
        std::unique_ptr<MfObject> object(o);
        if (resolve && object->type == MfCode("rfrn")) {
            std::unique_ptr<MfObject> storage;
            if (previous == MfCode("cntr")) {
                MfObject* st = nullptr;
                out.result = MfReadObject(s, &st);
                storage.reset(st);
                if (out.result)
                    break;
            }
            out.result = MfResolveReference(s, object.get(), storage.get());
            if (out.result)
                break;
        }
        previous = object->type;
        out.objects.push_back(std::move(object));
    }
    out.closeResult = MfClose(s);
    return out;
}

inline std::vector<int32_t> MfTypes(std::initializer_list<const char*> codes)
{
    std::vector<int32_t> t;
    for (const char* c : codes)
        t.push_back(int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                            (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]))));
    return t;
}

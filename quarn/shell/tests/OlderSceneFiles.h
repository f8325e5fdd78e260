#pragma once
// Scene files of the older layouts built byte by byte for tests: ".vlc" resource files (one
// record a resource, big-endian fields) and plain-layout "0.02" files (header, document block,
// chained object records and their side blocks).

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"

using Win2Bytes = std::vector<uint8_t>;

struct SWin2Record {
    Win2Bytes b;
    explicit SWin2Record(uint32_t size, const char* name = "") : b(size, 0)
    {
        std::memcpy(b.data(), name, std::strlen(name));
    }
    SWin2Record& U32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + uint32_t(i)] = uint8_t(v >> (24 - 8 * i));
        return *this;
    }
    SWin2Record& S16(uint32_t at, int16_t v)
    {
        b[at] = uint8_t(uint16_t(v) >> 8);
        b[at + 1] = uint8_t(v);
        return *this;
    }
    SWin2Record& Float(uint32_t at, float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return U32(at, w);
    }
    SWin2Record& Double(uint32_t at, double d)
    {
        uint64_t w;
        std::memcpy(&w, &d, 8);
        U32(at, uint32_t(w >> 32));
        return U32(at + 4, uint32_t(w));
    }
    // Little-endian, as the matrices and vertices are kept.
    SWin2Record& Stored(uint32_t at, double d)
    {
        std::memcpy(b.data() + at, &d, 8);
        return *this;
    }
    SWin2Record& Vector(uint32_t at, double x, double y, double z) { return Double(at, x).Double(at + 8, y).Double(at + 16, z); }
    SWin2Record& Colour(uint32_t at, float r, float g, float bl) { return Float(at, r).Float(at + 4, g).Float(at + 8, bl); }
};

// A common record: identity matrices, the family and the material id.
inline SWin2Record Win2Object(uint32_t size, const char* name, uint32_t family = 0, int32_t material = 0)
{
    SWin2Record r(size, name);
    for (uint32_t at : {344u, 636u})
        for (int i = 0; i < 3; ++i)
            r.Stored(at + 8 * uint32_t(4 * i), 1.0);  // m[i][i] of a 4 x 3 matrix
    r.U32(736, family).U32(148, uint32_t(material));
    return r;
}

// A material record: DiffuseC, Diffuse, the flag word and, for a volume, Trans, Reflect, Bump
// and Refract.
inline SWin2Record Win2Material(const char* name, uint32_t flags)
{
    SWin2Record m(568, name);
    m.U32(208, flags).Colour(212, 1.0f, 0.5f, 0.25f).Double(224, 0.8).Colour(272, 255.0f, 0.0f, 127.5f);
    m.Double(296, 0.3).Double(304, 0.4).Double(312, 0.6).Double(320, 1.5);
    return m;
}

// One resource of a ".vlc" file.
struct SWin2Resource {
    const char* type;
    int32_t id;
    Win2Bytes bytes;
};

// Writes a ".vlc" file of the resources at path (a fresh file each time), each block made in the
// spool system: true when every resource was added.
inline bool WriteWin2File(const std::string& path, const std::vector<SWin2Resource>& resources, CSpoolSys* spool)
{
    std::remove(path.c_str());
    CResourceEnv env(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                     CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                     &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
    if (!env.IsValid())
        return false;
    bool added = true;
    for (const SWin2Resource& r : resources) {
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(spool, uint32_t(r.bytes.size())), scratchParms);
        {
            CHolder holder(&block, true);
            if (!holder.IsHeld())
                return false;
            if (!r.bytes.empty())
                std::memcpy(block.Get(), r.bytes.data(), r.bytes.size());
        }
        const CSuParms parms(false, CResRef(r.type, r.id), CSmRef(), nullptr, &CSpoolSys::SSCFProc,
                             CSuParms::kDefaultPriority);
        added = CResourceEnv::AddResource(&env, &block, parms, false) == kNoErr && added;
    }
    return added;
}

// One object record of a "0.02" file: the object data, the data block and the side blocks.
struct SOldRecord {
    SWin2Record od{406};
    Win2Bytes data;
    Win2Bytes procedural[4];
    Win2Bytes pictures[4];
    uint32_t magic = 0x6F624263;
    SOldRecord(uint8_t type, const char* name)
    {
        od.b[6] = type;
        od.b[146] = uint8_t(std::strlen(name));
        std::memcpy(od.b.data() + 147, name, std::strlen(name));
        // Identity matrix.
        for (uint32_t i = 0; i < 3; ++i)
            od.Double(12 + 8 * (4 * i), 1.0);
        SetTextureSelectors(-1);
    }
    void SetTextureSelectors(int8_t value)
    {
        for (uint32_t at : {4u, 5u, 12u, 13u, 20u, 21u, 28u, 29u, 44u, 48u})
            od.b[178 + at] = uint8_t(value);
    }
    SOldRecord& Scale(double s)
    {
        for (uint32_t i = 0; i < 3; ++i)
            od.Double(12 + 8 * (4 * i), s);
        return *this;
    }
    // The translation, in the file's 1/1024 units.
    SOldRecord& At(double x, double y, double z) { od.Vector(12 + 72, 1024 * x, 1024 * y, 1024 * z); return *this; }
};

// A 232-byte texture description named name (the sharing key is its whole name field), as the
// older program stored a texture in use: value and colour asked for, component A a noise of
// frequency 2 whose value blends its colour from dark red to light yellow.
inline Win2Bytes OldDescription(const char* name, uint8_t components)
{
    SWin2Record d(232);
    d.b[0] = components;
    d.b[1] = 3;  // value and colour wanted
    d.S16(4, 3).S16(6, 45);
    d.Float(20, 0.5f);
    d.b[42] = 3;  // component A gives a value and a colour
    d.S16(44, 6 << 2 | 2 | 3 << 8);  // noise routine 6, variant 2, 3 octaves
    for (uint32_t k = 0; k < 3; ++k)
        d.S16(50 + 2 * k, 2);  // its noise frequencies
    d.b[42 + 38] = 5;          // its colour: from the first to the second by the value
    d.U32(42 + 40, 0x00801000).U32(42 + 44, 0x00FFE080);
    d.b[198] = uint8_t(std::strlen(name));
    std::memcpy(d.b.data() + 199, name, std::strlen(name));
    return d.b;
}

// The 32-byte reference to a description of that name.
inline Win2Bytes OldReference(const char* name)
{
    Win2Bytes r(32, 0);
    r[0] = uint8_t(std::strlen(name));
    std::memcpy(r.data() + 1, name, std::strlen(name));
    return r;
}

// A stone record (type 17) of one quadrilateral with the corners given, scaled by 1.5.
inline SOldRecord OldQuadStone(const char* name, const float (&corners)[4][3])
{
    SOldRecord stone(17, name);
    stone.Scale(1.5);
    stone.data.assign(8 + 126, 0);
    SWin2Record poly(126);
    poly.b[1] = 4;  // a quadrilateral
    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t k = 0; k < 3; ++k)
            poly.Float(2 + 12 * c + 4 * k, corners[c][k]);
    SWin2Record count(8);
    count.S16(0, 1);
    std::memcpy(stone.data.data(), count.b.data(), 8);
    std::memcpy(stone.data.data() + 8, poly.b.data(), 126);
    return stone;
}

// A whole "0.02" file: header, document block, the records chained, then every side block.
struct SOldFile {
    SWin2Record header{88};
    SWin2Record document{6310};
    std::vector<SOldRecord> records;
    int32_t countOverride = -1;
    SOldFile()
    {
        header.U32(0, 0x302E3032).U32(4, 0x775F6F74).U32(12, 6310);
        // Document window 640 x 480, render image 320 x 240, the current camera "front".
        document.S16(5790 + 4, 480).S16(5790 + 6, 640).S16(5798 + 4, 240).S16(5798 + 6, 320);
        document.S16(158, 2).U32(158 + 14, 300).Double(158 + 114, 2.0).S16(158 + 122, 480).S16(158 + 124, 240);
        for (uint32_t i = 0; i < 3; ++i)
            document.Double(158 + 18 + 8 * (4 * i), 1.0);
        document.Double(158 + 18 + 72 + 16, 2048.0);  // 2 units along z
        document.U32(0, 2048);  // sky level 2
    }
    Win2Bytes Bytes() const
    {
        Win2Bytes out = header.b;
        const uint32_t documentAt = uint32_t(out.size());
        out.insert(out.end(), document.b.begin(), document.b.end());
        std::vector<uint32_t> heads;
        for (const SOldRecord& r : records) {
            heads.push_back(uint32_t(out.size()));
            out.resize(out.size() + 518, 0);
            out.insert(out.end(), r.data.begin(), r.data.end());
        }
        SWin2Record h{1};
        h.b = out;
        h.U32(8, documentAt).U32(24, records.empty() ? 0 : heads[0]);
        h.U32(28, countOverride >= 0 ? uint32_t(countOverride) : uint32_t(records.size()));
        for (size_t i = 0; i < records.size(); ++i) {
            const SOldRecord& r = records[i];
            const uint32_t at = heads[i];
            const uint32_t next = i + 1 < records.size() ? heads[i + 1] : uint32_t(h.b.size());
            h.U32(at, r.magic).U32(at + 4, next - at).U32(at + 8, r.data.empty() ? 0 : 1).U32(at + 12, uint32_t(r.data.size()));
            std::memcpy(h.b.data() + at + 112, r.od.b.data(), 406);
            for (uint32_t k = 0; k < 4; ++k) {
                for (uint32_t kind = 0; kind < 2; ++kind) {
                    const Win2Bytes& block = kind == 0 ? r.procedural[k] : r.pictures[k];
                    if (block.empty())
                        continue;
                    const uint32_t blockAt = uint32_t(h.b.size());
                    h.b.insert(h.b.end(), block.begin(), block.end());
                    h.U32(at + (kind == 0 ? 32 : 64) + 4 * k, blockAt).U32(at + (kind == 0 ? 48 : 80) + 4 * k, uint32_t(block.size()));
                }
            }
        }
        return h.b;
    }
};

inline std::string WriteOldFile(const std::string& path, const Win2Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

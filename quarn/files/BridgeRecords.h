#pragma once
// The records one object crosses the link in, one after another in the dynamic map: object
// information, geometry, material and (from this program) animation. Little-endian, packed; a
// text is a BridgeString in its wire form. The two directions differ: what the other program
// sends carries normals, material names and indices, a keep flag and bump limits, and this
// program's positions are scaled by 20.48 with z and v negated.
//
// Counts and lengths come from the other program: a record whose fields would run past the end
// of the map is refused whole (Failed), and an index past its table is refused by the reader.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "quarn/files/BridgeSharedMemory.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dMaterial;

class CBridgeData {
public:
    using CProgress = std::function<void(const char* text, double fraction)>;

    class CDummyChunk {
    public:
        explicit CDummyChunk(int32_t kind) : kind(kind) {}
        virtual ~CDummyChunk() = default;
        // The bytes consumed and written.
        virtual uint32_t Read(CBridgeCursor& cursor);
        virtual uint32_t Write(CBridgeCursor& cursor) const;
        // The record ran past the end of the view, or its counts cannot be.
        bool Failed() const { return failed_; }

        int32_t kind;
        int32_t size = 8;

    protected:
        bool failed_ = false;
    };

    class CObjectInfoChunk : public CDummyChunk {
    public:
        static constexpr int32_t kKind = 0x63744F62;
        CObjectInfoChunk() : CDummyChunk(kKind) {}
        explicit CObjectInfoChunk(const BridgeString& objectName);
        uint32_t Read(CBridgeCursor& cursor) override;
        uint32_t Write(CBridgeCursor& cursor) const override;

        BridgeString name;
        int32_t objectNumber = 0;
        int32_t frameTime = 0;  // ticks of 1/4800 second
        int32_t frameStep = 0;
    };

    struct SCorner {
        int32_t position = 0;
        int32_t normal = 0;
        int32_t texture = 0;
    };
    // The triangles of one material, three corners each.
    using CTriangleGroup = std::vector<SCorner>;

    class CGeometryChunk : public CDummyChunk {
    public:
        static constexpr int32_t kKind = 0x63744765;
        // The scale of positions sent: 20.48 in single precision.
        static constexpr double kScale = double(20.48f);
        CGeometryChunk() : CDummyChunk(kKind) {}
        // For writing: the positions, texture coordinates (u, v) and one group of triangles.
        CGeometryChunk(const std::vector<C3dVector>& points, const std::vector<std::array<double, 2>>& texCoords,
                       const CTriangleGroup& triangles);
        // Positions, normals, texture coordinates, material names and the triangles cut into
        // groups at every change of material index.
        uint32_t Read(CBridgeCursor& cursor) override;
        uint32_t Write(CBridgeCursor& cursor) const override;
        // Whether every corner of every group indexes within the tables.
        bool IndexesValid() const;

        std::vector<C3dVector> positions;
        std::vector<C3dVector> normals;
        std::vector<std::array<double, 2>> texCoords;
        std::vector<BridgeString> materialNames;
        std::vector<CTriangleGroup> groups;
        CProgress progress;
    };

    // A map name and file path of a material entry: diffuse, ambient, opacity, bump.
    struct SMapPair {
        BridgeString name;
        BridgeString path;
    };
    using CMapPairs = std::array<SMapPair, 4>;

    // A received material entry beside the material made from it.
    struct SReceivedMaterial {
        C3dMaterial* material = nullptr;  // owned by the record until taken
        float bumpRange = 0.0f;           // high - low
        float bumpScale = 0.0f;
        CMapPairs maps;
    };

    class CMaterialChunk : public CDummyChunk {
    public:
        static constexpr int32_t kKind = 0x63744D61;
        CMaterialChunk() : CDummyChunk(kKind) {}
        // For writing: the materials and the map pairs of each.
        CMaterialChunk(const std::vector<const C3dMaterial*>& materials, const std::vector<CMapPairs>& maps);
        ~CMaterialChunk() override;
        CMaterialChunk(const CMaterialChunk&) = delete;
        CMaterialChunk& operator=(const CMaterialChunk&) = delete;
        // One new material per entry (9 in Failed when one cannot be made).
        uint32_t Read(CBridgeCursor& cursor) override;
        uint32_t Write(CBridgeCursor& cursor) const override;
        // The bytes Write puts, length words and map pairs included.
        uint32_t WrittenSize() const;
        bool OutOfMemory() const { return outOfMemory_; }

        int32_t keep = 0;
        std::vector<SReceivedMaterial> received;
        CProgress progress;

    private:
        std::vector<const C3dMaterial*> toWrite_;
        std::vector<CMapPairs> maps_;
        bool outOfMemory_ = false;
    };

    class CAnimationChunk : public CDummyChunk {
    public:
        static constexpr int32_t kKind = 0x6374416E;
        CAnimationChunk() : CDummyChunk(kKind) {}
    };
};

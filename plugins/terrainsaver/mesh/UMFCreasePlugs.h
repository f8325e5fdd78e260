// The corner plugs of the compressed mesh body, which keep texture seams and sharp edges: "T",
// the materials of the object's crease material with a reference per face corner into each
// material's list of texture coordinates, and "aN", how normals are formed (by crease angle, by
// smoothing groups, or as explicit per-corner normals with their updates at every level).
#pragma once

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace yqk {

class DuCreaseMat;
class DuCreaseNorm;

class UMFOCreaseTxtPlug : public UMFOCommonPlug {
public:
    struct Row {
        UMFTxtQuantizer quantizer;
        IntervalTreeChannel channels[4];  // u, v; two bare channels that stay empty
        int32_t written = 0;              // coordinates of the row written so far
        int32_t coded = 0;                // collected values coded so far
        bool textured = false;
    };

    bool HasDirectoryWords() const override { return false; }
    // One row per material slot, with a grid over the coordinates its textured faces use.
    // Throws "no obj" and "no crease txts".
    void Setup(DuTrans* object, int32_t bitsPerTexel);
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    // The level's corners as they were before its flips, then the corners the new vertex took.
    void WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level) override;
    const std::vector<Row>& Rows() const { return rows_; }

private:
    int32_t RowOf_(DuFace* face) const;
    void WriteCorner_(BitStream& stream, int32_t row, int32_t coordinate);

    DuCreaseMat* material_ = nullptr;
    std::vector<Row> rows_;
    // (coordinate index, row) to the number the row gave it.
    std::unordered_map<uint64_t, int32_t> numbers_;
};

class UMFOCreaseNormPlug : public UMFOCommonPlug {
public:
    // Requested types.
    static constexpr int32_t kFromRecord = 0;
    static constexpr int32_t kLocalGroups = 1;
    static constexpr int32_t kCreaseAngle = 2;
    // Modes written.
    static constexpr int32_t kModeAngle = 0;
    static constexpr int32_t kModeSmoothGroups = 1;
    static constexpr int32_t kModeExplicit = 2;

    bool HasDirectoryWords() const override { return false; }
    void SetType(int32_t type, float angleDegrees)
    {
        type_ = type;
        angle_ = angleDegrees;
    }
    // The collect pass chooses the mode; an object whose crease normals give none throws
    // "Unknown type of normals".
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    // After the default data, with explicit normals: the level's normal updates, by vertex.
    void WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level) override;
    int32_t Mode() const { return mode_; }
    float Angle() const { return angle_; }
    int32_t Type() const { return type_; }

private:
    struct Group {
        uintptr_t ref;
        int32_t value;
    };
    struct Updates {
        DuVertex* vertex;
        bool single;
        std::vector<Group> groups;
    };
    void WriteNormal_(BitStream& stream, int32_t normal);
    void WriteRing_(BitStream& stream, UMFTriang& triang, const Updates& updates);

    int32_t type_ = kFromRecord;
    int32_t mode_ = -1;
    float angle_ = 60.0f;
    ArithSymbolChannel groups_;
    std::unordered_map<uint32_t, int32_t> groupOf_;
    int32_t nextGroup_ = 0;
    std::vector<int32_t> numberOf_;  // per normal, its written number or -1
    int32_t nextNumber_ = 0;
    std::vector<Updates> updates_;
};

// "T" when the settings write crease textures and the object has a crease material.
class UMFCreaseTxtFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

// "aN": with umf_option clear, an object with a crease material and no crease normals gets
// crease-angle normals at 180 degrees; otherwise, with crease_normals set, crease_mode 2, or
// crease normals and a crease_mode other than 3.
class UMFCreaseNormFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

}  // namespace yqk

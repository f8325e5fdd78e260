// The reading twins of the compressed mesh body's plugs: each reads what its writing twin wrote,
// field by field, into a mesh object. Only the factories' CreateReaders makes them.
#pragma once

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace yqk {

struct MaterialParams;
class DuCreaseMat;
class UMFCreaser;

// The written form of a material record: 7 bits of mask (0x40: an empty record), the present
// colours 24 or 32 bits wide, the exponent in 7 bits, clamped to 0..128.
MaterialParams ReadMaterialParams(BitStream& stream);

// Positions: the vertex's grid values, plus the parent's when it has one, at min + inverse x grid.
class UMFICoordPlug : public UMFICommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void ReadVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex) override;
    const char* Description() const override { return "Coordinate Plugin"; }

private:
    UMFQuantizer quantizer_;
    IntervalSetCoder channels_[6];
    DynArray<uint32_t> grid_;  // by vertex id, three a vertex
};

class UMFIFaceColorPlug : public UMFICommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void ReadFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    const char* Description() const override { return "Face Color Plugin"; }

private:
    ArithChannelReader channels_[3];
};

class UMFITxtPlug : public UMFICommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void ReadVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex) override;
    const char* Description() const override { return "Texture Coordinate Plugin"; }
    int32_t TextureWriteId() const { return writeId_; }

private:
    UMFTxtQuantizer quantizer_;
    IntervalSetCoder channels_[4];
    DynArray<uint32_t> grid_;
    int32_t writeId_ = -1;
};

// "qc2": the point count, each point's two 32-bit values, the two integers; the curve goes to the
// object's compressed-model history (an owned earlier one is freed).
class UMFIQualCurvePlug : public UMFISkippableHeaderPlug {
public:
    void ReadHeaderBody(BitStream& stream) override;
    const char* Description() const override { return "Quality Curve Plugin"; }
};

namespace old {

// The older "qc": the count and the points only; the first value of every point is squared and
// both integers become 96.
class UMFIQualCurvePlug : public UMFISkippableHeaderPlug {
public:
    void ReadHeaderBody(BitStream& stream) override;
    const char* Description() const override { return "Old Quality Curve Plugin"; }
};

}  // namespace old

class UMFIDispSettingsPlug : public UMFICommonPlug {
public:
    // Bit 0 switches the normals off, bits 1 and 2 set the display flags 0x20000 and 0x80000,
    // bit 3 marks the normals valid.
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    const char* Description() const override { return "Display Settings Plugin"; }
};

class UMFIOverallMatPlug : public UMFICommonPlug {
public:
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    const char* Description() const override { return "Overall Material Plugin"; }
};

class UMFICTransformPlug : public UMFISkippableHeaderPlug {
public:
    void ReadHeaderBody(BitStream& stream) override;
    const char* Description() const override { return "Transform Plugin"; }
};

class UMFIVarPropPlug : public UMFISkippableHeaderPlug {
public:
    void ReadHeaderBody(BitStream& stream) override;
    const char* Description() const override { return "Property String Plugin"; }
};

// "T": the rows of the object's crease material and each face's row and corner coordinates.
class UMFICreaseTxtPlug : public UMFICommonPlug {
public:
    // Throws "no crease txts" for an object without crease material to fill.
    void SetObject(DuTrans* object) override;
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void ReadFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    void ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level) override;
    const char* Description() const override { return "Multiple Material Plugin"; }
    // The texture write id of each row (-1 for a plain row).
    const std::vector<int32_t>& TextureIds() const { return textureIds_; }

private:
    struct Row {
        UMFTxtQuantizer quantizer;
        IntervalSetCoder channels[4];
        std::vector<int32_t> coordinates;  // the material coordinate of each row-local number
        bool textured = false;
    };
    int32_t ReadCorner_(BitStream& stream, int32_t row);

    DuCreaseMat* material_ = nullptr;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<int32_t> textureIds_;
};

// "aN": the mode; for smoothing groups each face's id, for explicit normals each corner's normal
// and every level's updates; crease angles and smoothing groups rebuild the normals with a
// creaser, once for the base mesh and after every level.
class UMFICreaseNormPlug : public UMFICommonPlug {
public:
    UMFICreaseNormPlug();
    ~UMFICreaseNormPlug() override;
    // Throws "Unknown type of normals" for a mode above 2.
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void StartLevel(BitStream& stream, UMFTriang& triang) override;
    void ReadFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    void ReadLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level) override;
    void End(BitStream& stream) override;
    const char* Description() const override { return "Crease Normals Plugin"; }
    int32_t Mode() const { return mode_; }

private:
    int32_t ReadNormal_(BitStream& stream);
    void ReadRing_(BitStream& stream, UMFTriang& triang, DuVertex* x);
    void RebuildAll_();

    int32_t mode_ = -1;
    float tolerance_ = 2.0f;
    float angle_ = 60.0f;
    ArithChannelReader groups_;
    std::vector<uint32_t> groupIds_;
    std::vector<int32_t> normalOf_;  // the normal of each written number
    std::unique_ptr<UMFCreaser> creaser_;
    DuTriang* triang_ = nullptr;
    bool rebuilt_ = false;
};

}  // namespace yqk

// The reading twins of the compressed mesh body's plugs: each reads what its writing twin wrote,
// field by field, into a mesh object. Only the factories' CreateReaders makes them.
#pragma once

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/GrowArray.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/UMFAttributePlugs.h"
#include "plugins/terrainsaver/mesh/UMFCoordPlug.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>

namespace yqk {

struct MaterialParams;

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
    GrowArray<uint32_t> grid_;  // by vertex id, three a vertex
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
    GrowArray<uint32_t> grid_;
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

}  // namespace yqk

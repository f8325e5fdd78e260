// The attribute plugs of the compressed mesh body: vertex colours ("vc", from the vertex records
// or from the object's colour array), face colours "fc", per-vertex texture coordinates "t" and
// the history's quality curve "qc2". Colours are 32-bit words, red in bits 0-7, green 8-15 and
// blue 16-23.
#pragma once

#include "plugins/terrainsaver/mesh/ArithChannel.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/IntervalSetCoder.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <cstdint>

namespace yqk {

class UMFHistory;

// Grid coordinates over a box of texture coordinates: 0 to 31 bits per axis (0 bits puts every
// value at 0), the largest grid value 2^b - 1 and the scale (2^b - 1) / (max - min + m).
struct UMFTxtQuantizer {
    float min[2] = {0, 0};
    float max[2] = {0, 0};
    int32_t bits[2] = {0, 0};
    uint32_t top[2] = {0, 0};
    float scale[2] = {0, 0};

    // With P = bitsPerTexel: bits for u from P x width x (umax - umin), for v from
    // height x (vmax - vmin) x P.
    void Set(const float lo[2], const float hi[2], int32_t width, int32_t height, int32_t bitsPerTexel);
    uint32_t Quantize(int axis, float value) const;
    // The box, WriteBits(bits, 5) of each axis.
    void Write(BitStream& stream) const;
};

// Both vertex-colour plugs: the difference of red, green and blue to the parent vertex, or the
// absolute components for a vertex without parent.
class UMFOVertexColorPlug : public UMFOCommonPlug {
public:
    bool HasDirectoryWords() const override { return false; }
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex) override;
    // 0..2 the differences, 3..5 the absolute components.
    const ArithSymbolChannel& Channel(int i) const { return channels_[i]; }

protected:
    virtual uint32_t Color_(UMFTriang& triang, const DuVertex* vertex) const = 0;

private:
    ArithSymbolChannel channels_[6];
};

// The colour word inside every vertex record; SetObject throws "no vcolors" without one.
class UMFOVColorPlug : public UMFOVertexColorPlug {
public:
    void SetObject(DuTrans* object) override;

protected:
    uint32_t Color_(UMFTriang& triang, const DuVertex* vertex) const override;
};

// The object's colour array, by the vertex's index in the object; SetObject throws "no colors"
// for an empty array.
class UMFOVertColorPlug : public UMFOVertexColorPlug {
public:
    void SetObject(DuTrans* object) override;

protected:
    uint32_t Color_(UMFTriang& triang, const DuVertex* vertex) const override;
};

// Red, red - green and red - blue of the colour word inside every face record.
class UMFOFaceColorPlug : public UMFOCommonPlug {
public:
    bool HasDirectoryWords() const override { return false; }
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteFace(BitStream& stream, UMFTriang& triang, DuFace* face) override;
    const ArithSymbolChannel& Channel(int i) const { return channels_[i]; }

private:
    ArithSymbolChannel channels_[3];
};

// The object's per-vertex texture coordinates on a grid over their box, as differences to the
// parent or absolute.
class UMFOTxtPlug : public UMFOCommonPlug {
public:
    bool HasDirectoryWords() const override { return false; }
    // Throws "no txtinfo" without a texture description and "no plist" without coordinates.
    void Setup(DuTrans* object, int32_t bitsPerTexel);
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;
    void WriteVertex(BitStream& stream, UMFTriang& triang, DuVertex* parent, DuVertex* vertex) override;
    const UMFTxtQuantizer& Quantizer() const { return quantizer_; }
    const uint32_t* Grid(int32_t vertex) const { return &grid_[vertex * 2]; }

private:
    const uint32_t* GridOf_(UMFTriang& triang, const DuVertex* v) const;

    UMFTxtQuantizer quantizer_;
    DynArray<uint32_t> grid_;
    IntervalTreeChannel channels_[4];  // differences u, v; absolute u, v
    int32_t read_[4] = {};
};

// The quality curve of the history as a skippable block: the point count, each point's two
// 32-bit values, the two integers of the curve.
class UMFOQualCurvePlug : public UMFOCommonPlug {
public:
    int32_t DirectoryWord1() const override { return -8; }
    void SetHistory(UMFHistory* history) { history_ = history; }
    void Begin(BitStream& stream, UMFTriang& triang, const UMFHeader& header) override;

private:
    UMFHistory* history_ = nullptr;
};

// "qc2" for a compressed-model history that carries a quality curve.
class UMFQualCurveFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

// "fc" when the settings write face colours and the face records carry them.
class UMFFaceColorFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

// "t" when the settings write texture coordinates and the object has some.
class UMFTxtFactory : public UMFPlugFactory {
public:
    void CreateReaders(std::vector<std::pair<std::string, UMFIPlug*>>& readers, DuTrans* object) override;
    void CreateWriters(UMFPlugList& plugs, const HistWriteSettings& settings, DuTrans* object) override;
};

// The vertex-colour plugs the "umf" chunk adds itself, not owned: the in-record one when the
// settings ask for vertex colours and the records carry them, the array one when they ask for
// colours and the object has a colour array; both under "vc".
void AddVertexColorPlugs(UMFPlugList& plugs, UMFOVColorPlug& inRecord, UMFOVertColorPlug& array,
                         const HistWriteSettings& settings, DuTrans* object);

}  // namespace yqk

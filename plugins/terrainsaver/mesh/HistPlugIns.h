// The history plug-ins of the chunk's uncompressed data: per-vertex colours, values kept in vertex
// and face records, and per-object data (transform, display flags, material, quality curve,
// properties, the texture and its quantised coordinates).
#pragma once

#include "plugins/terrainsaver/mesh/HistIO.h"

#include <cstdint>
#include <vector>

namespace yqk {

class DuTrans;
class DuHistory;
class DuTxtCoordSet;
class StringTable;
struct MaterialParams;
struct XForm;

// The object records that both the history chunk and the compressed mesh write: the transform as
// eight raw floats (rotation, translation, scale); a material as its mask (7 bits), the present
// colours (24 or 32 bits) and the exponent (7 bits, at most 127), mask 0 for none; the property
// strings as their count and each key and value, not aligned.
void WriteTransform(BitStream& stream, const XForm& x);
void WriteMaterialParams(BitStream& stream, const MaterialParams* material);
void WritePropertyStrings(BitStream& stream, const StringTable* table);

// Per-vertex colours of the object: the low 24 bits ("c24") or all 32 ("colors").
class RGBPlugIn : public HistIOPlugIn {
public:
    explicit RGBPlugIn(const DuTrans& object, const char* name = "c24", int bits = 24)
        : object_(object), name_(name), bits_(bits)
    {
    }
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override { WriteVertex(stream, c.vertex); }
    int VertexLengthCode() override { return bits_; }
    int SplitLengthCode() override { return bits_; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return name_; }

private:
    const DuTrans& object_;
    const char* name_;
    int bits_;
};

class RGBAPlugIn : public RGBPlugIn {
public:
    explicit RGBAPlugIn(const DuTrans& object) : RGBPlugIn(object, "colors", 32) {}
};

// The colour kept inside every vertex record, 24 bits.
class VertRGBPlugIn : public HistIOPlugIn {
public:
    explicit VertRGBPlugIn(int32_t offset) : offset_(offset) {}
    int VertexExtraSize() override { return 4; }
    void SetVertexExtraOffset(int* offset) override { offset_ = *offset; }
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override { WriteVertex(stream, c.vertex); }
    int VertexLengthCode() override { return 24; }
    int SplitLengthCode() override { return 24; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return "vcolor"; }

private:
    int32_t offset_;
};

// A 32-bit value kept inside every face record; a split tells only whether its two new faces'
// neighbours agree.
template <class T>
class FacePropPlugIn : public HistIOPlugIn {
public:
    explicit FacePropPlugIn(int32_t offset) : offset_(offset) {}
    int FaceExtraSize() override { return int(sizeof(T)); }
    void SetFaceExtraOffset(int* offset) override { offset_ = *offset; }
    void WriteFace(BitStream& stream, DuFace* f) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override;
    int VertexLengthCode() override { return 0; }
    int SplitLengthCode() override { return 1; }
    int FaceLengthCode() override { return int(sizeof(T)) * 8; }
    const char* Name() override { return "fcolor"; }

private:
    T ValueOf_(const DuFace* f) const;
    int32_t offset_;
};

class CTransformPlugIn : public HistIOPlugIn {
public:
    explicit CTransformPlugIn(DuTrans& object) : object_(object) {}
    void WriteHeader(BitStream& stream, int, int, int) override;
    int HeaderLengthCode() override { return 256; }
    int VertexLengthCode() override { return 0; }
    int SplitLengthCode() override { return 0; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return "xform"; }

private:
    DuTrans& object_;
};

class DispSettingsPlugIn : public HistIOPlugIn {
public:
    static constexpr uint32_t kFlags[3] = {0x8000, 0x20000, 0x80000};

    explicit DispSettingsPlugIn(const DuTrans& object) : object_(object) {}
    static bool HasSettings(const DuTrans& object);
    void WriteHeader(BitStream& stream, int, int, int) override;
    int HeaderLengthCode() override { return kInteger; }
    int VertexLengthCode() override { return 0; }
    int SplitLengthCode() override { return 0; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return "disp"; }

private:
    const DuTrans& object_;
};

class OverallMatOPlugIn : public HeaderFooterPlugIn {
public:
    explicit OverallMatOPlugIn(const DuTrans& object) : object_(object) { footerEnabled = false; }
    void FillHeader(BitStream& block) override;
    const char* Name() override { return "objmat"; }

private:
    const DuTrans& object_;
};

// The quality curve of the history: values scaled to 15 bits against the first one.
class QualCurveOPlugIn : public HeaderFooterPlugIn {
public:
    explicit QualCurveOPlugIn(DuHistory* history) : history_(history) { footerEnabled = false; }
    void FillHeader(BitStream& block) override;
    const char* Name() override { return "qcurve"; }

private:
    DuHistory* history_;
};

class VarPropOPlugIn : public HeaderFooterPlugIn {
public:
    explicit VarPropOPlugIn(const DuTrans& object) : object_(object) {}
    void FillHeader(BitStream& block) override;
    const char* Name() override { return "props"; }

private:
    const DuTrans& object_;
};

// The quantiser of one texture's coordinates.
class TxtQuantizer {
public:
    void Add(float u, float v);
    void Finish(int32_t width, int32_t height, int32_t precision);
    void Encode(float u, float v, uint32_t& qu, uint32_t& qv) const;
    void WriteHeader(BitStream& stream) const;
    // A quantised pair: qu in bu bits, then qv in bv bits.
    void WritePair(BitStream& stream, float u, float v) const;

    float minU = 3.4028235e38f, minV = 3.4028235e38f;
    float maxU = -3.4028235e38f, maxV = -3.4028235e38f;
    int32_t bu = -1, bv = -1, fu = -1, fv = -1;
    int32_t added = 0;
};

// The object's texture by its chunk number + 1 (0: no texture chunk).
class TxtIDPlugIn : public HeaderFooterPlugIn {
public:
    explicit TxtIDPlugIn(const DuTrans& object) : object_(object) {}
    void FillHeader(BitStream& block) override;
    const char* Name() override { return "txtid"; }

private:
    const DuTrans& object_;
};

// The object's texture by its chunk number and its texture coordinates, quantised.
class TxtInfoPlugIn : public HistIOPlugIn {
public:
    void Prepare(const DuTrans& object, int32_t precision);
    void WriteHeader(BitStream& stream, int, int, int) override;
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override { WriteVertex(stream, c.vertex); }
    int HeaderLengthCode() override { return kOwnLength; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return "txt"; }

    const TxtQuantizer& Quantizer() const { return quantizer_; }

private:
    TxtQuantizer quantizer_;
    const DuTrans* object_ = nullptr;
};

// A set of textures: a texture per face and up to two quantised coordinate pairs per vertex.
class MultiTxtPlugIn : public HistIOPlugIn {
public:
    // False (nothing to write) without a texture set, or when one of its textures has no texture
    // chunk: the chunk numbers are written without + 1, so -1 has no code.
    bool Prepare(const DuTrans& object, int32_t precision);
    void WriteHeader(BitStream& stream, int, int, int) override;
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteFace(BitStream& stream, DuFace* f) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override;
    int HeaderLengthCode() override { return kOwnLength; }
    const char* Name() override { return "mtc"; }

    int32_t IndexBits() const { return indexBits_; }
    const TxtQuantizer& Quantizer(int32_t t) const { return quantizers_[size_t(t)]; }

private:
    int32_t FaceTexture_(DuFace* f) const;
    int32_t SecondTexture_(DuVertex* v) const;
    int32_t FirstTexture_(int32_t id) const { return id >= 0 && id < first_.count ? first_[id] : -1; }
    Float2 Pair_(const DynArray<Float2>& list, int32_t id) const
    {
        return id >= 0 && id < list.count ? list[id] : Float2{0, 0};
    }
    // The new vertex's pair for texture t, from the second array when that is its second texture.
    void WritePairFor_(BitStream& stream, DuVertex* v, int32_t t) const;

    const DuTxtCoordSet* set_ = nullptr;
    std::vector<TxtQuantizer> quantizers_;
    int32_t indexBits_ = 0;
    DynArray<int32_t> first_;
};

}  // namespace yqk

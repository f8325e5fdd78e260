// The history plug-ins that compress a chunk's coordinates and normals: "compr1.0" predicts each
// new vertex from three of its split's vertices and quantises with a float step; "compr2.0"
// quantises on an integer grid and codes coordinates and colours with a Huffman coder.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/HistIO.h"
#include "plugins/terrainsaver/mesh/HuffmanCoder.h"
#include "plugins/terrainsaver/mesh/PredictiveCoder.h"

#include <memory>

namespace yqk {

class DuTrans;

// The main plug-in of a preparation pass: it writes no topology.
class ComprCustomIO : public HistMainPlugIn {
public:
    const char* Name() override { return "."; }
    void WriteSplit(BitStream&, DuTriang&, DuRef) override {}
    void WriteSplitBits(BitStream&, const DuHistory&, int32_t, int32_t) override {}
};

class ComprPlugIn : public HistIOPlugIn {
public:
    ComprPlugIn() : stream_(1023) {}

    // Prints the step on the diagnostic stream.
    void SetEps(float eps);
    void SetCentre(const Float3& min, const Float3& max);
    // Codes every coordinate (and normal) of the object once, in the order the chunk writer
    // visits them, into the plug-in's own stream.
    void Prepare(DuTrans& object);

    void WriteHeader(BitStream& stream, int, int, int) override;
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override;
    int HeaderLengthCode() override { return kOwnLength; }
    int FaceLengthCode() override { return kOwnLength; }
    const char* Name() override { return "compr1.0"; }

    Float3 centre = {0.5f, 0.5f, 0.5f};
    float eps = 0.0005f;
    bool normals = true;

private:
    Float3* Own_(DynArray<Float3>& list, int32_t id) { return id >= 0 && id < list.count ? &list[id] : nullptr; }
    void EncodeAt_(int32_t id, const Float3& p, const Float3& q, const Float3& r);
    // Decodes one element from the own stream and copies the bits it took into the chunk.
    void CopyElement_(BitStream& stream);

    bool collect_ = false;
    DynArray<Float3> coords_;
    DynArray<Float3> norms_;
    MemBitStream stream_;
    PredictiveCoder coder_;
};

class Compr2OPlugIn : public HistIOPlugIn {
public:
    void SetBounds(const Float3& min, const Float3& max);
    // Quantises the object and builds the Huffman code of every value the chunk will hold.
    void Prepare(DuTrans& object);

    void WriteHeader(BitStream& stream, int, int, int) override;
    void WriteVertex(BitStream& stream, DuVertex* v) override;
    void WriteSplitData(BitStream& stream, const SplitContext& c) override { WriteVertex(stream, c.vertex); }
    void WriteFooter(BitStream&) override {}
    int HeaderLengthCode() override { return kOwnLength; }
    int FaceLengthCode() override { return kOwnLength; }
    const char* Name() override { return "compr2.0"; }

    bool coordinates = true;
    bool normals = true;
    bool colours = true;
    int32_t coordBits = 12;
    int32_t normalBits = 26;
    int32_t colourBits = 5;
    Float3 min = {0, 0, 0};
    Float3 max = {1, 1, 1};
    float extent = 1.0f;

    const DynArray<int32_t>& Values() const { return values_; }

private:
    void Quantise_(const DuTrans& object);
    void AppendColours_(const DuTrans& object, const int32_t* ids, int n, bool relative);

    DynArray<int32_t> quantised_;  // three per vertex id
    DynArray<int32_t> values_;
    int32_t cursor_ = 0;
    std::unique_ptr<HuffmanCoder> coder_;
    const DuTrans* object_ = nullptr;
};

}  // namespace yqk

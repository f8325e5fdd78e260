// The named chunks ("plugs") of a mesh file and their framing: name, 32-bit body length in bits,
// body, zero bits to a byte boundary. A reader can skip any plug it does not know by its length.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>
#include <vector>

namespace yqk {

class DuTrans;

class ZFPlug {
public:
    // name: a static text, kept without a copy.
    explicit ZFPlug(const char* name) { name_.Assign(name, false); }
    ZFPlug(const ZFPlug&) = delete;
    ZFPlug& operator=(const ZFPlug&) = delete;
    virtual ~ZFPlug() = default;
    const char* Name() const { return name_.Text(); }

private:
    CharArray name_;
};

// A plug of the writing side.
class ZFOPlug : public ZFPlug {
public:
    using ZFPlug::ZFPlug;
    // Writes the body and nothing else.
    virtual void WriteBody(BitStream& stream) = 0;
};

using PlugList = std::vector<ZFOPlug*>;

// Where a header's length placeholder lies and the hold flag it saved.
struct PlugHeader {
    int64_t placeholder = 0;
    bool savedHold = false;
};

// Writes one framed plug; the stream holds its buffer while the plug is open.
void WritePlug(BitStream& stream, ZFOPlug& plug);
// The two halves of WritePlug, for parents that write all headers before the bodies.
PlugHeader WritePlugHeader(BitStream& stream, ZFOPlug& plug);
void WritePlugBody(BitStream& stream, ZFOPlug& plug, const PlugHeader& header);
// Back-patches a header's length and restores its hold flag, for a body written elsewhere.
void FinishPlugHeader(BitStream& stream, const PlugHeader& header, int64_t bodyBits);

// Two version integers, then one child plug.
class ZFOVersPlug : public ZFOPlug {
public:
    ZFOVersPlug(const char* name, int32_t first, int32_t second, ZFOPlug* child)
        : ZFOPlug(name), first_(first), second_(second), child_(child)
    {
    }
    void WriteBody(BitStream& stream) override;

private:
    int32_t first_;
    int32_t second_;
    ZFOPlug* child_;
};

class ZFOVrnPlug : public ZFOVersPlug {
public:
    ZFOVrnPlug(int32_t umfOption, ZFOPlug* child) : ZFOVersPlug("vrn", 0, umfOption, child) {}
};

class ZFOYqkPlug : public ZFOVersPlug {
public:
    explicit ZFOYqkPlug(ZFOPlug* child) : ZFOVersPlug("yqk", 0, 0, child) {}
};

// The child count, then each child framed, in list order. The children are not owned.
class ZFOGroupPlug : public ZFOPlug {
public:
    explicit ZFOGroupPlug(const PlugList& children) : ZFOPlug("grp"), children_(children) {}
    void WriteBody(BitStream& stream) override;

private:
    PlugList children_;
};

// Six little-endian floats: minimum x, y, z, maximum x, y, z.
class ZFOBBoxPlug : public ZFOPlug {
public:
    ZFOBBoxPlug();
    void WriteBody(BitStream& stream) override;
    float box[6];
};

// The area-weighted centroid of the non-hole triangles of the objects, and the largest distance
// from it to any coordinate.
struct BoundingSphere {
    double weight = 0.0;
    double sum[3] = {0.0, 0.0, 0.0};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float radiusSquared = 0.0f;

    void Clear() { *this = BoundingSphere(); }
    void AddObject(const DuTrans& object);
    void Finish();
    void AddDistances(const DuTrans& object);
};

// Four little-endian floats: centre x, y, z, radius.
class ZFOBSpherePlug : public ZFOPlug {
public:
    ZFOBSpherePlug() : ZFOPlug("bsph") {}
    void Compute(const std::vector<DuTrans*>& objects);
    void WriteBody(BitStream& stream) override;
    float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool valid = false;
};

}  // namespace yqk

// Group plugs that cut their children's bytes into chunks and interleave them: "pargrp" (whole
// framed children) and "gp" (a directory of names and lengths, then the bodies). The order of
// the chunks is not stored: a reader reproduces it from the sizes with the same multiplexer.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/Plugs.h"

#include <cstdint>
#include <vector>

namespace yqk {

class ZFParContext {
public:
    virtual ~ZFParContext() = default;
    virtual float Progress() = 0;
    virtual int32_t Remaining() = 0;
};

// A child's bytes in a private memory stream, handed out chunk by chunk.
class ZFOParContext : public ZFParContext {
public:
    ZFOParContext() : stream(1023) {}
    float Progress() override { return total ? float(consumed) / float(total) : 1.0f; }
    int32_t Remaining() override { return total - consumed; }
    void TakeBytes(uint8_t* dst, int32_t k);

    MemBitStream stream;
    int32_t consumed = 0;
    int32_t total = 0;
};

class ZFMplex {
public:
    virtual ~ZFMplex() = default;
    virtual void Add(ZFParContext* context) = 0;
    virtual ZFParContext* Current() = 0;
    virtual bool IsEmpty() = 0;
    virtual void Advance() = 0;
};

// Rotating service: each context in turn, exhausted ones leave.
class ZFMplexNonStretch : public ZFMplex {
public:
    void Add(ZFParContext* context) override { contexts_.push_back(context); }
    ZFParContext* Current() override { return contexts_.empty() ? nullptr : contexts_[cursor_]; }
    bool IsEmpty() override { return contexts_.empty(); }
    void Advance() override;

private:
    std::vector<ZFParContext*> contexts_;
    size_t cursor_ = 0;
};

// Service by progress: the least advanced context first (a min-heap on progress).
class ZFMplexStretch : public ZFMplex {
public:
    void Add(ZFParContext* context) override;
    ZFParContext* Current() override { return heap_.empty() ? nullptr : heap_[0].context; }
    bool IsEmpty() override { return heap_.empty(); }
    void Advance() override;

protected:
    struct Entry {
        float key;
        int32_t tie;
        ZFParContext* context;
    };
    virtual bool Less_(const Entry& a, const Entry& b) const { return a.key < b.key; }
    virtual float KeyOf_(ZFParContext* context) const { return context->Progress(); }
    void Up_(size_t i);
    void Down_(size_t i);

    std::vector<Entry> heap_;
};

// The heap of ZFMplexStretch with keys that never change: the first context until exhausted,
// then the last, then the one before it, back to the second.
class ZFMplexStretch2 : public ZFMplexStretch {
protected:
    bool Less_(const Entry& a, const Entry& b) const override
    {
        return a.key < b.key || (a.key == b.key && a.tie < b.tie);
    }
    float KeyOf_(ZFParContext*) const override { return 0.0f; }
};

// Interleaves whole framed children. The children are not owned.
class ZFOParGroupPlug : public ZFOPlug {
public:
    ZFOParGroupPlug(const PlugList& children, int32_t parallel, int32_t grain)
        : ZFOPlug("pargrp"), grain(grain), children_(children), parallel_(parallel)
    {
    }
    void WriteBody(BitStream& stream) override;

    int32_t grain;
    bool stretch = true;

private:
    PlugList children_;
    int32_t parallel_;
};

class ZFGpMode {
public:
    virtual ~ZFGpMode() = default;
};

// A directory of the children's names and lengths, then their bodies: in order (mode 0), by
// rotating service (mode 1) or first, last, ..., second (mode 2). The children are not owned.
class ZFOGpPlug : public ZFOPlug, public ZFGpMode {
public:
    explicit ZFOGpPlug(const PlugList& children) : ZFOPlug("gp"), children_(children) {}
    void WriteBody(BitStream& stream) override;

    int32_t mode = 0;
    int32_t grain = 0;

private:
    PlugList children_;
};

// The chunk loop: serves the multiplexer's contexts into the byte-aligned file stream.
void ServeChunks(BitStream& stream, ZFMplex& mplex, int32_t grain);

}  // namespace yqk

/*
 * Serialises each child into a private memory stream, then copies those bytes into the output in
 * chunks of at most one grain. A multiplexer decides whose turn it is: ServeChunks takes bytes
 * from the current context and then calls Advance, which looks at what remains to rotate, re-key
 * or drop that context. Both WriteBody methods settle the sizes and the grain ahead of the first
 * chunk, because the chunk order follows from them.
 */
#include "plugins/terrainsaver/mesh/ParallelGroups.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <memory>
#include <utility>

namespace yqk {

namespace {

constexpr int32_t kMinimumParallelGrain = 32;

// The context's stream holds the whole child: total is its byte count.
void FinishContext_(ZFOParContext& context)
{
    // Aligning first makes the bit position a whole number of bytes; a body of 13 bits counts as 2
    // bytes.
    context.stream.Align();
    const int64_t bits = context.stream.AbsolutePosition();
    context.total = int32_t(bits / 8);
    context.consumed = 0;
    context.stream.Reset(BitStream::kRead);
}

}  // namespace

void ZFOParContext::TakeBytes(uint8_t* dst, int32_t k)
{
    stream.Get(dst, 0, int64_t(k) * 8);
    consumed += k;
}

// ===================================================================== multiplexers

void ZFMplexNonStretch::Advance()
{
    if (contexts_.empty())
        return;
    // Erasing moves the next context into the cursor's slot, so the cursor stays put. When B of A,
    // B, C runs out, C is served next.
    if (contexts_[cursor_]->Remaining() > 0)
        ++cursor_;
    else
        contexts_.erase(contexts_.begin() + std::ptrdiff_t(cursor_));
    if (cursor_ >= contexts_.size())
        cursor_ = 0;
}

void ZFMplexStretch::Up_(size_t i)
{
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!Less_(heap_[i], heap_[parent]))
            return;
        std::swap(heap_[i], heap_[parent]);
        i = parent;
    }
}

void ZFMplexStretch::Down_(size_t i)
{
    for (;;) {
        const size_t left = 2 * i + 1;
        const size_t right = left + 1;
        if (left >= heap_.size())
            return;
        // Of two equal children the left one is taken.
        const size_t child = right < heap_.size() && Less_(heap_[right], heap_[left]) ? right : left;
        // On a tie the parent stays, so equal keys cause no swap.
        if (!Less_(heap_[child], heap_[i]))
            return;
        std::swap(heap_[i], heap_[child]);
        i = child;
    }
}

void ZFMplexStretch::Add(ZFParContext* context)
{
    heap_.push_back({KeyOf_(context), 0, context});
    Up_(heap_.size() - 1);
}

void ZFMplexStretch::Advance()
{
    if (heap_.empty())
        return;
    if (heap_[0].context->Remaining() <= 0) {
        // The last entry fills the root and sinks to its place; the root itself is the one that
        // leaves.
        heap_[0] = heap_.back();
        heap_.pop_back();
        if (!heap_.empty())
            Down_(0);
        return;
    }
    // Taking bytes can only raise the progress, so the root may need to sink but never to rise.
    heap_[0].key = KeyOf_(heap_[0].context);
    Down_(0);
}

// The grain must be at least 1, otherwise nothing is taken and the loop does not end. The
// multiplexer must hold only ZFOParContext objects, because Current is cast down unchecked.
void ServeChunks(BitStream& stream, ZFMplex& mplex, int32_t grain)
{
    stream.Align();
    while (!mplex.IsEmpty()) {
        ZFOParContext* context = static_cast<ZFOParContext*>(mplex.Current());
        const int32_t remaining = context->Remaining();
        const int32_t k = remaining < grain ? remaining : grain;
        // An empty child gets no chunk, but Advance still has to run to drop it.
        if (k > 0)
            context->TakeBytes(stream.Provide(k), k);
        mplex.Advance();
    }
}

// ===================================================================== group plugs

void ZFOParGroupPlug::WriteBody(BitStream& stream)
{
    // The raised value is kept in the plug and written, so the stored grain is the one the chunks
    // are cut with.
    if (grain < kMinimumParallelGrain)
        grain = kMinimumParallelGrain;
    stream.WriteInt(int32_t(children_.size()));
    // This 1 stands where the grain would be and cannot be mistaken for one, since a grain is at
    // least 32 here.
    if (!stretch)
        stream.WriteInt(1);
    stream.WriteInt(grain);
    std::vector<std::unique_ptr<ZFOParContext>> contexts;
    for (ZFOPlug* child : children_) {
        auto context = std::make_unique<ZFOParContext>();
        context->stream.Reset(BitStream::kWrite);
        WritePlug(context->stream, *child);
        FinishContext_(*context);
        stream.WriteInt(context->total);
        contexts.push_back(std::move(context));
    }
    std::unique_ptr<ZFMplex> mplex;
    // With stretch, children A of 96 bytes and B of 64 at grain 32 are served A, B, A, B, A: after
    // three chunks A is at 0.67 and B at 0.5, so B comes next.
    if (stretch)
        mplex = std::make_unique<ZFMplexStretch>();
    else
        mplex = std::make_unique<ZFMplexNonStretch>();
    // The multiplexer keeps bare pointers; the contexts vector owns the objects and must outlive
    // the chunk loop.
    for (auto& context : contexts)
        mplex->Add(context.get());
    ServeChunks(stream, *mplex, grain);
}

void ZFOGpPlug::WriteBody(BitStream& stream)
{
    stream.WriteInt(int32_t(children_.size()));
    stream.WriteBits(uint32_t(mode), 2);
    std::vector<PlugHeader> headers;
    for (ZFOPlug* child : children_)
        headers.push_back(WritePlugHeader(stream, *child));
    if (mode == 0) {
        for (size_t i = 0; i < children_.size(); ++i)
            WritePlugBody(stream, *children_[i], headers[i]);
        return;
    }
    // A grain below 1 could never serve a chunk.
    const int32_t served = grain < 1 ? 1 : grain;
    stream.WriteInt(served);
    std::vector<std::unique_ptr<ZFOParContext>> contexts;
    for (size_t i = 0; i < children_.size(); ++i) {
        auto context = std::make_unique<ZFOParContext>();
        context->stream.Reset(BitStream::kWrite);
        context->stream.SetHold(true);
        children_[i]->WriteBody(context->stream);
        // The length is read before FinishContext_ aligns the stream, so the header gets the exact
        // bit count while the chunks carry whole bytes.
        FinishPlugHeader(stream, headers[i], context->stream.AbsolutePosition());
        FinishContext_(*context);
        contexts.push_back(std::move(context));
    }
    std::unique_ptr<ZFMplex> mplex;
    if (mode == 1)
        mplex = std::make_unique<ZFMplexNonStretch>();
    else
        mplex = std::make_unique<ZFMplexStretch2>();
    for (auto& context : contexts)
        mplex->Add(context.get());
    ServeChunks(stream, *mplex, served);
}

}  // namespace yqk

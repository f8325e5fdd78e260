// Runs one compressed-body plug the way the writer does: the collect pass and then the emit pass
// over the same calls, the emit pass into a stream left at its start for reading.
#pragma once

#include "plugins/terrainsaver/mesh/BitStream.h"
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include <functional>

namespace {

inline void UMFPlugTwoPasses(yqk::UMFOPlug& plug, yqk::UMFTriang& triang, yqk::MemBitStream& out,
                             const std::function<void(yqk::BitStream&)>& calls)
{
    using namespace yqk;
    MemBitStream scratch;
    scratch.Reset(BitStream::kWrite);
    out.Reset(BitStream::kWrite);
    UMFHeader header;
    plug.SetCollectPass(true);
    plug.Begin(scratch, triang, header);
    calls(scratch);
    plug.SetCollectPass(false);
    plug.Begin(out, triang, header);
    calls(out);
    out.Reset(BitStream::kRead);
}

}  // namespace

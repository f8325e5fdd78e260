// Bit-stream block copies against plain copies of the same bytes:
//   Put/<shift>   1 MB appended to a memory stream whose position is <shift> bits past a byte
//                 boundary (0: the byte-aligned path), against memcpy of the 1 MB;
//   Get/<shift>   the same 1 MB read back out of the stream at that offset;
//   Memcpy        the peer: memcpy of 1 MB into a buffer of the same size.

#include "plugins/terrainsaver/mesh/BitStream.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int64_t kBlockBytes = 1 << 20;

std::vector<uint8_t> Payload()
{
    std::vector<uint8_t> bytes(kBlockBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + 7);
    return bytes;
}

void Put(benchmark::State& state)
{
    const std::vector<uint8_t> payload = Payload();
    const int shift = int(state.range(0));
    yqk::MemBitStream stream(int32_t(kBlockBytes + 16));
    for (auto _ : state) {
        stream.Reset(yqk::BitStream::kWrite);
        stream.WriteBits(0, shift);
        stream.Put(payload.data(), 0, kBlockBytes * 8);
        benchmark::DoNotOptimize(stream.Data());
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void Get(benchmark::State& state)
{
    const std::vector<uint8_t> payload = Payload();
    const int shift = int(state.range(0));
    yqk::MemBitStream stream(int32_t(kBlockBytes + 16));
    stream.Reset(yqk::BitStream::kWrite);
    stream.WriteBits(0, shift);
    stream.Put(payload.data(), 0, kBlockBytes * 8);
    stream.Reset(yqk::BitStream::kRead);
    std::vector<uint8_t> out(kBlockBytes);
    for (auto _ : state) {
        stream.Reset(yqk::BitStream::kRead);
        stream.ReadBits(shift);
        stream.Get(out.data(), 0, kBlockBytes * 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

void Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> payload = Payload();
    std::vector<uint8_t> out(kBlockBytes);
    for (auto _ : state) {
        memcpy(out.data(), payload.data(), kBlockBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlockBytes);
}

}  // namespace

BENCHMARK(Put)->Arg(0)->Arg(3)->Arg(7);
BENCHMARK(Get)->Arg(0)->Arg(3)->Arg(7);
BENCHMARK(Memcpy);

BENCHMARK_MAIN();

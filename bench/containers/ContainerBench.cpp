// The composite file against plain POSIX I/O on the same bytes:
//   SmallEntries*   1,000 entries of 4 KB written, then read, against write()/read() of them;
//   Resave*         n entries, half of them removed and the rest stored again 10 % larger,
//                   against writing the stored bytes to a fresh file.

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile5.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string BenchFolder()
{
    static const std::string folder = [] {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1ull << 32);
        std::string pattern = (std::filesystem::temp_directory_path() / "quarnbenchXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/";
    }();
    return folder;
}

std::string Bytes(uint32_t size, uint32_t seed)
{
    std::string text(size, 0);
    for (uint32_t i = 0; i < size; ++i)
        text[i] = char(seed * 31 + i * 7);
    return text;
}

// A new composite file of slots entries, open for reading and writing.
void MakeComposite(CQuarnDataFile5& file, uint32_t slots)
{
    std::filesystem::remove(file.FileSpec().Path());
    if (file.Create(CDynParms(slots, 64), nullptr, nullptr, nullptr) || file.Open(CFile::kPermReadWrite, nullptr))
        std::abort();
}

void Store(CQuarnDataFile5& file, uint32_t slot, std::string& data)
{
    if (!file.EntryIsUsed(slot) && file.UseEntry(slot))
        std::abort();
    if (file.AllocateEntry(slot, uint32_t(data.size())) || file.WriteEntry(slot, data.data()))
        std::abort();
}

constexpr uint32_t kSmallCount = 1000;
constexpr uint32_t kSmallSize = 4096;

void SmallEntriesWrite(benchmark::State& state)
{
    std::string data = Bytes(kSmallSize, 1);
    CQuarnDataFile5 file(CFileSp((BenchFolder() + "small.cmf").c_str()));
    for (auto _ : state) {
        state.PauseTiming();
        MakeComposite(file, kSmallCount);
        state.ResumeTiming();
        for (uint32_t slot = 0; slot < kSmallCount; ++slot)
            Store(file, slot, data);
        state.PauseTiming();
        (void)file.Close();
        state.ResumeTiming();
    }
}

void SmallEntriesWritePosix(benchmark::State& state)
{
    std::string data = Bytes(kSmallSize, 1);
    const std::string path = BenchFolder() + "small.raw";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kSmallCount; ++i)
            if (write(fd, data.data(), data.size()) != ssize_t(data.size()))
                std::abort();
        // Untimed, as the composite file's close (which syncs the file) is.
        state.PauseTiming();
        fsync(fd);
        close(fd);
        state.ResumeTiming();
    }
}

void SmallEntriesRead(benchmark::State& state)
{
    std::string data = Bytes(kSmallSize, 1);
    CQuarnDataFile5 file(CFileSp((BenchFolder() + "smallread.cmf").c_str()));
    MakeComposite(file, kSmallCount);
    for (uint32_t slot = 0; slot < kSmallCount; ++slot)
        Store(file, slot, data);
    (void)file.Close();
    if (file.Open(CFile::kPermRead, nullptr))
        std::abort();
    for (auto _ : state)
        for (uint32_t slot = 0; slot < kSmallCount; ++slot)
            if (file.ReadEntry(slot, data.data()))
                std::abort();
    (void)file.Close();
}

void SmallEntriesReadPosix(benchmark::State& state)
{
    std::string data = Bytes(kSmallSize, 1);
    const std::string path = BenchFolder() + "smallread.raw";
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    for (uint32_t i = 0; i < kSmallCount; ++i)
        if (write(fd, data.data(), data.size()) != ssize_t(data.size()))
            std::abort();
    for (auto _ : state) {
        lseek(fd, 0, SEEK_SET);
        for (uint32_t i = 0; i < kSmallCount; ++i)
            if (read(fd, data.data(), data.size()) != ssize_t(data.size()))
                std::abort();
    }
    close(fd);
}

// Entry sizes of a resource file: 1 to 4 KB.
uint32_t ResaveSize(uint32_t slot)
{
    return 1024 + (slot * 2654435761u) % 3072;
}

void Resave(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    CQuarnDataFile5 file(CFileSp((BenchFolder() + "resave.cmf").c_str()));
    std::vector<std::string> data(count);
    for (uint32_t slot = 0; slot < count; ++slot)
        data[slot] = Bytes(ResaveSize(slot), slot);
    for (auto _ : state) {
        state.PauseTiming();
        MakeComposite(file, count);
        for (uint32_t slot = 0; slot < count; ++slot)
            Store(file, slot, data[slot]);
        (void)file.Close();
        if (file.Open(CFile::kPermReadWrite, nullptr))
            std::abort();
        std::vector<std::string> larger(count);
        for (uint32_t slot = 1; slot < count; slot += 2)
            larger[slot] = Bytes(ResaveSize(slot) * 11 / 10, slot);
        state.ResumeTiming();
        for (uint32_t slot = 0; slot < count; slot += 2)
            if (file.FreeEntry(slot))
                std::abort();
        for (uint32_t slot = 1; slot < count; slot += 2)
            Store(file, slot, larger[slot]);
        (void)file.Close();
    }
}

void ResavePosix(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const std::string path = BenchFolder() + "resave.raw";
    std::vector<std::string> larger(count);
    for (uint32_t slot = 1; slot < count; slot += 2)
        larger[slot] = Bytes(ResaveSize(slot) * 11 / 10, slot);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        for (uint32_t slot = 1; slot < count; slot += 2)
            if (write(fd, larger[slot].data(), larger[slot].size()) != ssize_t(larger[slot].size()))
                std::abort();
        fsync(fd);
        close(fd);
    }
}

// Every benchmark in milliseconds. With QUARN_BENCH_ITERATIONS set each runs exactly that many
// times, so that a whole process of ours and one of the peer (--benchmark_filter) do the same work
// and can be timed side by side from outside.
void RegisterContainerBenches()
{
    const char* fixed = std::getenv("QUARN_BENCH_ITERATIONS");
    const int64_t iterations = fixed ? std::atoll(fixed) : 0;
    struct SBench {
        const char* name;
        void (*run)(benchmark::State&);
        std::vector<int64_t> args;
    };
    const SBench benches[] = {
        {"SmallEntriesWrite", SmallEntriesWrite, {}},
        {"SmallEntriesWritePosix", SmallEntriesWritePosix, {}},
        {"SmallEntriesRead", SmallEntriesRead, {}},
        {"SmallEntriesReadPosix", SmallEntriesReadPosix, {}},
        {"Resave", Resave, {2000, 5000, 10000}},
        {"ResavePosix", ResavePosix, {2000, 5000, 10000}},
    };
    for (const SBench& b : benches) {
        benchmark::internal::Benchmark* added = benchmark::RegisterBenchmark(b.name, b.run);
        added->Unit(benchmark::kMillisecond);
        for (int64_t arg : b.args)
            added->Arg(arg);
        if (iterations > 0)
            added->Iterations(iterations);
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterContainerBenches();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The composite file against plain POSIX I/O on the same bytes:
//   SmallEntries*   1,000 entries of 4 KB written, then read, against write()/read() of them;
//   Resave*         n entries, half of them removed and the rest stored again 10 % larger,
//                   against writing the stored bytes to a fresh file;
//   ResourceFile*   a resource file of n resources created, against writing their bytes;
//   ResourceLookUp* every resource of a 10,000-resource file looked up by identity and by
//                   name, against a hash map of the same records;
//   SceneSave/t     a 100 MB scene (100 resources of 1 MB, 8 of 64 KB between them) saved
//                   as a version-6 file with t compression threads (1: none).

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResourceEnv.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

// The folder of this run's files, made on first use and removed when the process ends (after
// the application made later, whose scratch file lies in it, is gone).
std::string& BenchFolderPath()
{
    // Built on the first call, which BenchFolder() makes before it registers RemoveBenchFolder.
    // Exit work runs in reverse order, so the handler still finds this string alive.
    static std::string path;
    return path;
}

void RemoveBenchFolder()
{
    // With an error_code, remove_all reports a failed deletion there instead of throwing; an
    // exception leaving an exit handler would end the process through std::terminate.
    std::error_code ignored;
    std::filesystem::remove_all(BenchFolderPath(), ignored);
}

std::string BenchFolder()
{
    static const std::string folder = [] {
        // The pool is set up here because callers work out their path, and so call BenchFolder(),
        // before they construct a file object from it. The test leaves a pool that already exists
        // alone.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1ull << 32);
        std::string pattern = (std::filesystem::temp_directory_path() / "quarnbenchXXXXXX").string();
        // mkdtemp overwrites the six X's in place, so from here on pattern holds the real folder
        // name.
        if (!mkdtemp(pattern.data()))
            std::abort();
        // Kept without the trailing slash that callers get. The path is set before the handler is
        // registered, so the handler never sees an empty one.
        BenchFolderPath() = pattern;
        std::atexit(RemoveBenchFolder);
        return pattern + "/";
    }();
    return folder;
}

// Repeatable filler: byte i is seed * 31 + i * 7 modulo 256, so seed 1 starts 31, 38, 45. The
// pattern repeats after 256 bytes, and seeds 256 apart give the same text.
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
    // A nonzero result from either call counts as failure, and Open is tried only once Create has
    // succeeded.
    if (file.Create(CDynParms(slots, 64), nullptr, nullptr, nullptr) || file.Open(CFile::kPermReadWrite, nullptr))
        std::abort();
}

// Serves both a first store and a second one. A slot not yet in use is claimed with UseEntry; one
// in use goes straight to AllocateEntry with the new size, which is how Resave replaces its odd
// entries.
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
        // Making the file is set-up, so only the thousand stores below are measured. The timer
        // must be running again when the body ends, since the next pass begins by pausing it.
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
        // A short write counts as failure too. The cast keeps the comparison signed, so the -1 of
        // a failed write, or of a descriptor that never opened, also ends the run.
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
    // The file is filled, closed and opened again for reading once, before the loop; the timed
    // passes then share this one open file.
    if (file.Open(CFile::kPermRead, nullptr))
        std::abort();
    // ReadEntry is given no length, so data has to be at least as large as an entry; it was made
    // with kSmallSize bytes, the size stored above.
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
        // The writes above, and each pass of reads, leave the offset at the end of the file.
        // Without the seek the first read would return 0 and abort.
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
    // The product wraps modulo 2^32 and scatters neighbouring slots over 1024 to 4095 bytes. Slot
    // 0 gives 1024; slot 1 gives 2654435761 % 3072 = 433, so 1457.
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
        // Only odd slots get a text; the even strings stay empty because those entries are freed.
        // The size is rounded down: slot 1 grows from 1457 to 1457 * 11 / 10 = 1602 bytes.
        std::vector<std::string> larger(count);
        for (uint32_t slot = 1; slot < count; slot += 2)
            larger[slot] = Bytes(ResaveSize(slot) * 11 / 10, slot);
        state.ResumeTiming();
        // All removals come before the first larger entry is allocated, so the stores below meet a
        // file in which every second entry has been freed.
        for (uint32_t slot = 0; slot < count; slot += 2)
            if (file.FreeEntry(slot))
                std::abort();
        // The close after these stores is timed here, unlike in SmallEntriesWrite; ResavePosix
        // likewise times its fsync and close.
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
    // The same odd slots, sizes and seeds as in Resave, so both write equal bytes: for n = 2000,
    // the 1000 entries that survive.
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

// The application (its scratch environment holds the blocks that are stored as resources).
CHeadlessAppl& BenchAppl()
{
    static std::unique_ptr<CHeadlessAppl> appl = [] {
        // Called first so that the folder's exit handler is registered before this static is
        // complete. Reverse order at exit then destroys the application before its folder is
        // removed.
        BenchFolder();
        auto made = std::make_unique<CHeadlessAppl>();
        CFileSp scratch((BenchFolder() + "spool.tmp").c_str());
        if (!made->CreateEnvironments(nullptr, nullptr, &scratch))
            std::abort();
        return made;
    }();
    return *appl;
}

std::unique_ptr<CResourceEnv> OpenResources(const std::string& path)
{
    auto env = std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess,
                                              true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false);
    // The constructor returns no error code, so success has to be asked for before the environment
    // is handed to the caller, who owns it.
    if (!env->IsValid())
        std::abort();
    return env;
}

// Resources of a preset file: 200 to 700 bytes, each with its own name.
uint32_t ResourceBytes(uint32_t i)
{
    // The remainder is 0 to 499, so sizes run from 200 to 699: i = 0 gives 200, i = 1 gives 200 +
    // 261 = 461.
    return 200 + (i * 2654435761u) % 500;
}

std::string ResourceName(uint32_t i)
{
    return "preset " + std::to_string(i);
}

// Each resource is first copied into a block of the application's scratch environment, and
// AddResource then stores that block in env. The block is a local of the loop body, so it lasts
// for one resource.
void StoreResources(CResourceEnv& env, uint32_t count)
{
    CSpoolSys* scratch = BenchAppl().SpoolEnv();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string bytes = Bytes(ResourceBytes(i), i);
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(scratch, uint32_t(bytes.size())), scratchParms);
        {
            // The holder spans just the copy through block.Get(); its scope closes before the
            // block is passed to AddResource.
            CHolder holder(&block, true);
            std::memcpy(block.Get(), bytes.data(), bytes.size());
        }
        // Numbers start at 1000 and the name comes from the same i, so ResourceLookUp can find
        // each record either way. Change the base here and there together.
        CResRef ref("prst", int32_t(1000 + i));
        ref.SetName(ResourceName(i).c_str());
        ref.SetByName(false);
        if (CResourceEnv::AddResource(&env, &block, CSuParms(false, ref), false) != kNoErr)
            std::abort();
    }
}

void ResourceFileCreate(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const std::string path = BenchFolder() + "create.res";
    // Starts the application before the loop; otherwise StoreResources would start it inside the
    // first timed pass.
    BenchAppl();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        auto env = OpenResources(path);
        StoreResources(*env, count);
        // Closing the file belongs to the measured work, so the environment is dropped while the
        // timer runs.
        env.reset();
    }
}

// The same bytes written to a file, synced on closing as the resource file is.
void ResourceFileCreatePosix(benchmark::State& state)
{
    const uint32_t count = uint32_t(state.range(0));
    const std::string path = BenchFolder() + "create.raw";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
        for (uint32_t i = 0; i < count; ++i) {
            // Made inside the timed loop because StoreResources does the same, which puts the cost
            // of generating the bytes on both sides.
            const std::string bytes = Bytes(ResourceBytes(i), i);
            if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                std::abort();
        }
        fsync(fd);
        close(fd);
    }
}

constexpr uint32_t kLookUpCount = 10000;

// Identities and names in a shuffled order.
std::vector<uint32_t> LookUpOrder()
{
    std::vector<uint32_t> order(kLookUpCount);
    for (uint32_t i = 0; i < kLookUpCount; ++i)
        order[i] = i;
    // The fixed seed gives both look-up benchmarks the same order, with each index from 0 to 9999
    // once; a pass is therefore 20,000 look-ups, one by number and one by name for each.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    return order;
}

void ResourceLookUp(benchmark::State& state)
{
    const std::string path = BenchFolder() + "lookup.res";
    BenchAppl();
    // The library may enter this function several times while it settles on an iteration count, so
    // each entry starts from a new file.
    std::filesystem::remove(path);
    auto env = OpenResources(path);
    StoreResources(*env, kLookUpCount);
    const std::vector<uint32_t> order = LookUpOrder();
    // Names are built ahead so that formatting them stays out of the timing.
    std::vector<std::string> names(kLookUpCount);
    for (uint32_t i = 0; i < kLookUpCount; ++i)
        names[i] = ResourceName(i);
    CResEntry entry;
    for (auto _ : state) {
        for (uint32_t i : order) {
            if (!env->GetResEntry(CResRef("prst", int32_t(1000 + i)), entry))
                std::abort();
            CResRef byName("prst", names[i].c_str());
            if (!env->GetResEntry(byName, entry))
                std::abort();
            benchmark::DoNotOptimize(entry);
        }
    }
}

void ResourceLookUpHashMap(benchmark::State& state)
{
    std::unordered_map<int32_t, CResEntry> ids;
    std::unordered_map<std::string, CResEntry> names;
    std::vector<std::string> keys(kLookUpCount);
    for (uint32_t i = 0; i < kLookUpCount; ++i) {
        keys[i] = ResourceName(i);
        // The last two numbers differ from record to record: 18 and 19 for i = 0, 20 and 21 for i
        // = 1.
        const CResEntry record(int32_t(1000 + i), keys[i].c_str(), 18 + 2 * i, 19 + 2 * i);
        ids.emplace(int32_t(1000 + i), record);
        names.emplace(keys[i], record);
    }
    const std::vector<uint32_t> order = LookUpOrder();
    CResEntry entry;
    for (auto _ : state) {
        for (uint32_t i : order) {
            auto byId = ids.find(int32_t(1000 + i));
            if (byId == ids.end())
                std::abort();
            // The record is copied out, not just found, since GetResEntry also leaves its answer
            // in the caller's entry.
            entry = byId->second;
            auto byName = names.find(keys[i]);
            if (byName == names.end())
                std::abort();
            entry = byName->second;
            benchmark::DoNotOptimize(entry);
        }
    }
}

// Bytes that compress about 3:1 at zlib's default level.
std::string SceneBytes(uint32_t size, uint32_t seed)
{
    std::string text(size, 0);
    uint32_t state = seed;
    for (uint32_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The base value i / 5 holds for five bytes, and the generator's top three bits (0 to 7)
        // disturb its low bits. With seed 0 the states 12345 and 3554416254 give 0 and 6, so the
        // text starts 0, 6.
        text[i] = char((i / 5) ^ (state >> 29));
    }
    return text;
}

void SceneSave(benchmark::State& state)
{
    const uint32_t threads = uint32_t(state.range(0));
    const std::string path = BenchFolder() + "scene.vl6";
    std::vector<std::string> large(100), small(8);
    for (uint32_t i = 0; i < large.size(); ++i)
        large[i] = SceneBytes(1 << 20, i);
    // Seeds from 1000 up keep these texts apart from the large ones, which use 0 to 99.
    for (uint32_t i = 0; i < small.size(); ++i)
        small[i] = SceneBytes(1 << 16, 1000 + i);
    for (auto _ : state) {
        CQuarnDataFile6 file(CFileSp(path.c_str()));
        file.SetWriterThreads(threads);
        if (file.Create(nullptr, nullptr) || file.Init(CFile::kPermReadWrite, nullptr))
            std::abort();
        for (uint32_t i = 0; i < large.size(); ++i) {
            // i = 11, 23, 35 and so on to 95 take a small text in place of the large one, so a
            // file holds 92 entries of 1 MB and 8 of 64 KB.
            std::string& data = i % 12 == 11 ? small[i % small.size()] : large[i];
            CResRef ref("Scne", int32_t(i + 1));
            int32_t error = 0;
            // Success is 1 here, whereas the other calls in this loop return 0 for it. The entry
            // index is read from ref only after this call.
            if (file.AddResEntryVl6(ref, error) != 1)
                std::abort();
            const uint32_t entry = uint32_t(ref.GetEntryIndex());
            if (file.AllocateEntry(entry, uint32_t(data.size())) || file.WriteEntry(entry, data.data()))
                std::abort();
        }
        if (file.Close())
            std::abort();
    }
}

// Every benchmark in milliseconds. With QUARN_BENCH_ITERATIONS set each runs exactly that many
// times, so that a whole process of ours and one of the peer (--benchmark_filter) do the same work
// and can be timed side by side from outside.
void RegisterContainerBenches()
{
    const char* fixed = std::getenv("QUARN_BENCH_ITERATIONS");
    // Text that is not a number becomes 0, which like a negative count fails the test below and
    // leaves the choice to the library.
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
        {"ResourceFileCreate", ResourceFileCreate, {1000, 10000}},
        {"ResourceFileCreatePosix", ResourceFileCreatePosix, {1000, 10000}},
        {"ResourceLookUp", ResourceLookUp, {}},
        {"ResourceLookUpHashMap", ResourceLookUpHashMap, {}},
        {"SceneSave", SceneSave, {1, 4}},
    };
    // Each argument becomes a run of its own, such as Resave/2000. A function that reads
    // state.range(0) needs at least one in the table; those with an empty list run once without
    // any.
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
    // Registration has to come before the run, because RunSpecifiedBenchmarks picks from what is
    // registered by then.
    RegisterContainerBenches();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistyped or foreign
    // argument and nothing is run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

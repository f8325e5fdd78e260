// Saving and opening a scene document of many objects, a large terrain and many trees (each with
// tree data of its own), beside the peer:
// the same bytes (every entry of our file as it is before compression: records, materials,
// key tables, lists and settings) compressed with zlib alone, one stream per entry, written to
// a file and flushed to the disk (the save), then read back and uncompressed (the open). Ours writes through the document's save (container,
// lists, settings, temporary file, flush, rename) and opens through the window's open (which
// also rebuilds the objects and prepares the document).
//
//   scene_file_bench [objects [terrain side [runs [trees]]]]      default 10000 4096 3 0
//
// Runs alternate ours and the peer; the table gives each run and the medians of the wall
// times, then the medians of the processor times (every thread of the process).

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/QuarnDataFile6.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/UICmFunction.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"
#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/sky/3dSky.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/tree/3dTree.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Processor time of the whole process (every thread), in seconds.
double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// FNV-1a of a file's bytes: the same scene saves to the same digest.
uint64_t FileDigest(const std::string& path)
{
    uint64_t hash = 1469598103934665603ull;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ chunk[i]) * 1099511628211ull;
    std::fclose(f);
    return hash;
}

template <class T>
C3dObject* NewBenchObject()
{
    return NewValidEntity<T>();
}

int gTerrainSide = 4096;

C3dObject* NewBenchTorus()
{
    auto* torus = NewValidEntity<C3dTorus>();
    if (torus) {
        torus->SetMajorRadius(1.0);
        torus->SetMinorRadius(0.25);
    }
    return torus;
}

C3dObject* NewBenchTerrain()
{
    auto* terrain = NewValidEntity<C3dHeightField>();
    if (!terrain || terrain->SetGridSide(gTerrainSide) != kNoErr) {
        delete terrain;
        return nullptr;
    }
    {
        C3dHeightField::CMemHolder holder(true, terrain);
        if (!holder.IsHeld()) {
            delete terrain;
            return nullptr;
        }
        uint16_t* grid = terrain->Grid();
        const int n = gTerrainSide;
        // Rolling hills with a little noise: neither constant nor random.
        uint32_t state = 12345;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                state = state * 1664525u + 1013904223u;
                const double h = 20000.0 + 9000.0 * std::sin(x * 0.003) * std::cos(z * 0.004) +
                                 3000.0 * std::sin((x + 2 * z) * 0.02);
                grid[size_t(z) * size_t(n) + size_t(x)] = uint16_t(h + double(state >> 28));
            }
    }
    terrain->UpdateBounds();
    return terrain;
}

// The bytes of every entry of our file, inflated: the records of the entities, their
// materials, key tables and other parts, the lists and the settings.
std::vector<std::vector<uint8_t>> FileEntries(const std::string& path)
{
    std::vector<std::vector<uint8_t>> entries;
    CQuarnDataFile6 file(CFileSp(path.c_str()));
    if (file.Open(CFile::kPermRead, nullptr) != kNoErr || file.Init(CFile::kPermRead, nullptr) != kNoErr)
        return entries;
    for (uint32_t i = 0; i < file.GetCurEntryIndex(); ++i) {
        std::vector<uint8_t> bytes(file.EntrySize(i));
        if (bytes.empty())
            continue;
        if (file.ReadEntry(i, reinterpret_cast<char*>(bytes.data())) != kNoErr)
            return {};
        entries.push_back(std::move(bytes));
    }
    return entries;
}

// The peer's save: each record its own zlib stream, length-prefixed, written and flushed.
double PeerSave(const std::vector<std::vector<uint8_t>>& records, const std::string& path, uint64_t& written)
{
    const auto start = Clock::now();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        std::abort();
    std::vector<uint8_t> out;
    written = 0;
    for (const auto& record : records) {
        uLongf length = compressBound(uLong(record.size()));
        out.resize(length + 8);
        if (compress(out.data() + 8, &length, record.data(), uLong(record.size())) != Z_OK)
            std::abort();
        const uint32_t sizes[2] = {uint32_t(record.size()), uint32_t(length)};
        std::memcpy(out.data(), sizes, 8);
        if (write(fd, out.data(), length + 8) != ssize_t(length + 8))
            std::abort();
        written += length + 8;
    }
    fsync(fd);
    close(fd);
    return Seconds(start, Clock::now());
}

// The peer's open lets the records of its previous open go first, as ours lets the previous
// document go: both are inside the timed span.
double PeerOpen(const std::string& path, uint64_t& restored, std::vector<std::vector<uint8_t>>& records)
{
    const auto start = Clock::now();
    std::vector<std::vector<uint8_t>>().swap(records);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    struct stat info {};
    fstat(fd, &info);
    std::vector<uint8_t> file(size_t(info.st_size));
    size_t got = 0;
    while (got < file.size()) {
        const ssize_t n = read(fd, file.data() + got, file.size() - got);
        if (n <= 0)
            std::abort();
        got += size_t(n);
    }
    close(fd);
    restored = 0;
    for (size_t at = 0; at + 8 <= file.size();) {
        uint32_t sizes[2];
        std::memcpy(sizes, file.data() + at, 8);
        std::vector<uint8_t> record(sizes[0]);
        uLongf length = sizes[0];
        if (uncompress(record.data(), &length, file.data() + at + 8, sizes[1]) != Z_OK)
            std::abort();
        restored += length;
        records.push_back(std::move(record));
        at += 8 + sizes[1];
    }
    return Seconds(start, Clock::now());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int objects = argc > 1 ? std::atoi(argv[1]) : 10000;
    gTerrainSide = argc > 2 ? std::atoi(argv[2]) : 4096;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const int trees = argc > 4 ? std::atoi(argv[4]) : 0;
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1ull << 34);
    std::string folder = (std::filesystem::temp_directory_path() / "quarnscenebenchXXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    folder += "/";

    int status = 0;
    {
        CHeadlessAppl appl;
        CFileSp scratch((folder + "scratch.tmp").c_str());
        if (!appl.CreateEnvironments(nullptr, nullptr, &scratch))
            return 1;
        InstallDocumentLightMakers();
        InstallSceneFileServices();
        CResourceEnv windowEnv(CFileSp((folder + "window.res").c_str()), CFile::kPermReadWrite,
                               CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
                               CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority,
                               false);
        CUICmFunction function;
        auto window = std::make_unique<CDocWindow>(&function, &windowEnv);
        if (window->SetupDialog(nullptr) != kNoErr)
            return 1;
        CDocWindow::sDocWindow = window.get();
        if (window->Document().PrepareDocument(false, false) != kNoErr)
            return 1;

        const auto buildStart = Clock::now();
        C3dObject* (*const kinds[])() = {&NewBenchObject<C3dSphere>, &NewBenchObject<C3dCube>,
                                        &NewBenchObject<C3dCone>, &NewBenchObject<C3dCylinder>,
                                        &NewBenchTorus};
        char name[64];
        for (int i = 0; i < objects; ++i) {
            C3dObject* made = nullptr;
            if (window->CommandHost().CreateObject(made, kinds[i % 5], 1) != kNoErr)
                return 1;
            std::snprintf(name, sizeof name, "object %d", i);
            made->SetName(name);
        }
        C3dObject* terrain = nullptr;
        if (gTerrainSide > 0) {
            if (window->CommandHost().CreateObject(terrain, &NewBenchTerrain, 1) != kNoErr)
                return 1;
            terrain->SetName("big terrain");
        }
        // Trees of the create command: each generates tree data of its own (its own seed).
        for (int i = 0; i < trees; ++i)
            if (CreateTreeCommand(window->CommandHost()) != kNoErr)
                return 1;
        (void)window->Document().RebuildSpools(false);
        uint64_t treeDataBytes = 0;
        for (uint32_t i = 0; i < window->Document().TreeDataTable().Count(); ++i)
            treeDataBytes += window->Document().TreeDataTable().At(int32_t(i))->PersistentSize();
        const uint32_t expected = uint32_t(objects + trees);
        std::printf("scene: %d objects, terrain %d x %d, %d trees (%.1f MB of tree data), built in %.2f s\n", objects,
                    gTerrainSide, gTerrainSide, trees, double(treeDataBytes) / 1e6, Seconds(buildStart, Clock::now()));

        const std::string ours = folder + "scene.vl7";
        const std::string peer = folder + "peer.bin";
        if (int32_t err = WriteSceneDocument(window->Document(), CFileSp(ours.c_str()))) {
            std::printf("save failed: %d\n", err);
            return 1;
        }
        const std::vector<std::vector<uint8_t>> records = FileEntries(ours);
        uint64_t recordBytes = 0;
        for (const auto& r : records)
            recordBytes += r.size();
        if (records.empty())
            return 1;
        std::printf("entries: %zu, %.1f MB uncompressed; our file's digest %016llx\n", records.size(),
                    double(recordBytes) / 1e6, (unsigned long long)FileDigest(ours));
        std::vector<double> oursSave, peerSave, oursOpen, peerOpen;
        std::vector<double> oursSaveCpu, peerSaveCpu, oursOpenCpu, peerOpenCpu;
        std::vector<std::vector<uint8_t>> peerRecords;   // what the peer's last open read
        std::printf("%-4s %12s %12s %12s %12s\n", "run", "save ours", "save zlib", "open ours", "open zlib");
        for (int run = 0; run < runs; ++run) {
            double c0 = ProcessorSeconds();
            auto t0 = Clock::now();
            if (int32_t err = WriteSceneDocument(window->Document(), CFileSp(ours.c_str()))) {
                std::printf("save failed: %d\n", err);
                status = 1;
                break;
            }
            oursSave.push_back(Seconds(t0, Clock::now()));
            oursSaveCpu.push_back(ProcessorSeconds() - c0);
            uint64_t written = 0;
            c0 = ProcessorSeconds();
            peerSave.push_back(PeerSave(records, peer, written));
            peerSaveCpu.push_back(ProcessorSeconds() - c0);
            c0 = ProcessorSeconds();
            t0 = Clock::now();
            if (int32_t err = OpenDocument(*window, CFileSp(ours.c_str()))) {
                std::printf("open failed: %d\n", err);
                status = 1;
                break;
            }
            oursOpen.push_back(Seconds(t0, Clock::now()));
            oursOpenCpu.push_back(ProcessorSeconds() - c0);
            if (window->Document().Database()->Count() < expected ||
                window->Document().TreeDataTable().Count() < uint32_t(trees)) {
                std::printf("open lost objects: %u left\n", window->Document().Database()->Count());
                status = 1;
                break;
            }
            uint64_t restored = 0;
            c0 = ProcessorSeconds();
            peerOpen.push_back(PeerOpen(peer, restored, peerRecords));
            peerOpenCpu.push_back(ProcessorSeconds() - c0);
            std::printf("%-4d %11.3fs %11.3fs %11.3fs %11.3fs   (file %.1f MB, zlib file %.1f MB)\n", run,
                        oursSave.back(), peerSave.back(), oursOpen.back(), peerOpen.back(),
                        double(std::filesystem::file_size(ours)) / 1e6, double(written) / 1e6);
        }
        if (!oursSave.empty() && oursOpen.size() == oursSave.size()) {
            std::printf("median: save %.3f s vs %.3f s (%.2fx), open %.3f s vs %.3f s (%.2fx)\n", Median(oursSave),
                        Median(peerSave), Median(oursSave) / Median(peerSave), Median(oursOpen), Median(peerOpen),
                        Median(oursOpen) / Median(peerOpen));
            std::printf("processor: save %.3f s vs %.3f s (%.2fx), open %.3f s vs %.3f s (%.2fx)\n",
                        Median(oursSaveCpu), Median(peerSaveCpu), Median(oursSaveCpu) / Median(peerSaveCpu),
                        Median(oursOpenCpu), Median(peerOpenCpu), Median(oursOpenCpu) / Median(peerOpenCpu));
        }
        CDocWindow::sDocWindow = nullptr;
        window.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

// Imports a generated SDTS transfer of a 1201 x 1201 elevation model (the size of a one-degree
// model at three seconds) through the import driver with a host that keeps the grid, in a child
// process so that the peak resident size is the import's. Prints the cell module's size, the
// wall time, the time per megabyte and the peak memory above the start as a multiple of the
// module's size. No peer reads SDTS.
//
//   sdts_import_bench [folder]     (default: the system's temporary folder)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/sdtsloader/SdtsImport.h"
#include "plugins/sdtsloader/tests/Iso8211Fixtures.h"

namespace {

// Writes a catalogue, a raster definition and a cell module, then forks a child that imports them
// from the catalogue's path. The import calls back through a table of stub functions; the size and
// lock calls share this global grid, since lambdas without captures can hold no state. The child
// sends time, memory growth and result code through a pipe, and the parent prints them and deletes
// the files.
std::vector<uint16_t> gSdtsBenchGrid;

PluginHostTable SdtsBenchHost()
{
    PluginHostTable t{};
    t.HostGetDocument = [] { return PluginDoc(reinterpret_cast<void*>(1)); };
    t.HostCreateObject = [](PluginDoc, int32_t, PluginObject* out, const char*) {
        *out = reinterpret_cast<PluginObject>(2);
        return int32_t(0);
    };
    t.HostDeleteObject = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostSetHeightFieldSize = [](PluginDoc, PluginObject, int32_t side, uint8_t) {
        // Widening before the multiplication keeps a side above 46340 from overflowing 32 bits.
        // The assign may move the storage, so a pointer from an earlier lock must not be used
        // after it.
        gSdtsBenchGrid.assign(size_t(side) * size_t(side), 0);
        return int32_t(0);
    };
    t.HostSetObjectValue = [](PluginDoc, PluginObject, int32_t, float) { return int32_t(0); };
    t.HostLockElevations = [](PluginDoc, PluginObject, uint16_t** out) {
        *out = gSdtsBenchGrid.data();
        return int32_t(0);
    };
    t.HostUnlockElevations = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostSetObjectAttributes = [](PluginDoc, PluginObject, int32_t, const float*) { return int32_t(0); };
    t.HostUpdateHeightField = [](PluginDoc, PluginObject) { return int32_t(0); };
    t.HostShowProgress = [](const char*, int32_t, int32_t) { return int32_t(0); };
    return t;
}

// A high-water mark that never falls: the difference of two readings shows only growth beyond the
// earlier peak.
long SdtsBenchPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 1 ? argv[1] : tmp ? tmp : "/tmp";
    constexpr int kSide = 1201;
    const auto ddr = [](const std::string& title) {
        return IsoRecord('L', {IsoControlField(title), IsoIdDesc(),
                               IsoDesc("CATD", "1600;&", "Catalog/Directory", "TYPE!FILE", "(2A)")});
    };
    std::string title = "T";
    // Each added space pushes the later text of the record on, until bytes 116 to 119 hold the
    // "/Dir" of "Catalog/Directory"; at 64 characters the search stops.
    while (ddr(title).substr(116, 4) != "/Dir" && title.size() < 64)
        title += ' ';
    IsoWriteFile(folder + "/9999CATD.DDF",
                 ddr(title) + IsoRecord('D', {IsoRecordId(1), IsoValues("CATD", {"Cell Values", "9999CEL0.DDF"})}));
    char size[32];
    // Two six-character integers, as (2I(6)) declares, then the field terminator: 13 bytes.
    std::snprintf(size, sizeof(size), "%6d%6d\x1e", kSide, kSide);
    IsoWriteFile(folder + "/9999RSDF.DDF",
                 IsoRecord('L', {IsoControlField("R"), IsoIdDesc(),
                                 IsoDesc("RSDF", "1600;&", "Raster Definition", "RWXT!CLXT", "(2I(6))")}) +
                     IsoRecord('D', {IsoRecordId(1), {"RSDF", size}}));
    std::string cells = IsoRecord('L', {IsoControlField("C"), IsoIdDesc(),
                                        IsoDesc("CVLS", "1500;&", "Cell Values", "ELEVATION", "(B(16))")});
    for (int r = 0; r < kSide; ++r) {
        std::string row;
        for (int c = 0; c < kSide; ++c) {
            // The product lies in -1..1, so v stays in 200..1800 and fits 16 bits. The high byte
            // goes first: in row 0 the sine is 0, so v = 1000 = 0x03E8 is stored as 03 E8.
            const int v = 200 + int(800 * (1 + std::sin(r * 0.01) * std::cos(c * 0.013)));
            row += char(v >> 8);
            row += char(v & 0xFF);
        }
        cells += IsoRecord('D', {IsoRecordId(r + 1), {"CVLS", row + "\x1e"}});
    }
    IsoWriteFile(folder + "/9999CEL0.DDF", cells);

    int pipes[2];
    if (pipe(pipes) != 0)
        return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        const long before = SdtsBenchPeakKilobytes();
        PluginHostTable host = SdtsBenchHost();
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = ImportSdtsFile(&host, (folder + "/9999CATD.DDF").c_str());
        // Braced initialisers run left to right, so the clock is read before the memory query.
        const double figures[3] = {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                                   double(SdtsBenchPeakKilobytes() - before), double(result)};
        const bool ok = write(pipes[1], figures, sizeof(figures)) == ssize_t(sizeof(figures));
        // The exit code tells only whether the figures were sent; the import's own result travels
        // in figures[2]. _exit skips the exit handlers and buffers inherited from the parent.
        _exit(ok ? 0 : 1);
    }
    // While the parent held this write end, a child that died without writing would leave the read
    // below waiting forever instead of meeting end of file.
    close(pipes[1]);
    double figures[3] = {};
    const bool got = read(pipes[0], figures, sizeof(figures)) == ssize_t(sizeof(figures));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double mb = double(cells.size()) / 1e6;
    // figures[1] is in kilobytes, hence the 1024 before dividing by the module's bytes.
    if (got && figures[2] == 0)
        std::printf("cells %dx%d, cell module %.1f MB: %.3f s, %.4f s per MB, peak %.2f x the module\n", kSide, kSide, mb,
                    figures[0], figures[0] / mb, figures[1] * 1024 / double(cells.size()));
    else
        std::printf("import failed: %g\n", figures[2]);
    for (const char* name : {"/9999CATD.DDF", "/9999RSDF.DDF", "/9999CEL0.DDF"})
        std::remove((folder + name).c_str());
    return 0;
}

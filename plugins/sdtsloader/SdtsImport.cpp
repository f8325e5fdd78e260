/*
 * Turns a set of elevation modules into one height-field object in the host's document. The
 * modules are opened one after another and walked with SdtsVisit, and what one yields steers the
 * next step: the catalog gives the code in the cell module's name, and the raster counts give the
 * grid size that SdtsReadCells fills. Raw heights go straight into the host's locked elevation
 * buffer and are then stretched there to 16 bits. Once the object exists, a failure has to unlock
 * the buffer, if it is locked, before deleting the object.
 */
#include "plugins/sdtsloader/SdtsImport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "plugins/common/CaseInsensitiveFile.h"
#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/sdtsloader/Iso8211.h"

// SdtsText asks for numbers 5 to 9 during an import, so those entries must stay in step with its
// callers.
const SPlugInString kSdtsStrings[] = {
    {1, "USGS DEM/SDTS Files (*.ddf)"}, {2, ".ddf"},
    {3, "USGS DEM/SDTS Import"},        {4, "USGS DEM/SDTS File"},
    {5, "Opening Raster Module"},       {6, "Loading raster definition"},
    {7, "Loading cell data"},           {8, "Opening Cell Module"},
    {9, "Scaling Terrain"},
};
const int kSdtsStringCount = int(sizeof(kSdtsStrings) / sizeof(kSdtsStrings[0]));

namespace {

// Packs four letters with the first in the highest byte, giving 0x68666C64.
constexpr int32_t kSdtsHeightField = ('h' << 24) | ('f' << 16) | ('l' << 8) | 'd';
constexpr size_t kSdtsDescriptiveBuffer = 100000;

std::string SdtsText(int number)
{
    // Both buffers start zeroed, so the result is an empty string if nothing gets written to them.
    char raw[64] = {}, text[64] = {};
    LoadPlugInString(kSdtsStrings, size_t(kSdtsStringCount), number, raw, sizeof(raw));
    PlugInConvertFromSys(text, sizeof(text), raw);
    return text;
}

// Opens a module (its name's case ignored) and reads its descriptive record.
std::unique_ptr<Iso8211File> SdtsOpenModule(const std::string& path)
{
    const std::string found = FindFileIgnoringCase(path);
    if (found.empty())
        return nullptr;
    int level = 0;
    auto file = Iso8211File::Iso8211Open(found, "R", &level, nullptr, nullptr);
    int status = 0;
    // The field descriptions must be read before any data record. No buffer is passed because the
    // record's text is not needed, and on failure the reader object closes the file as it goes out
    // of scope.
    if (!file || !file->Iso8211ReadDescriptive(nullptr, kSdtsDescriptiveBuffer, &status))
        return nullptr;
    return file;
}

// Visits every subfield of every data record with its field tag, label and value; the visitor
// answers false to stop. Each record's and field's description is fetched first, as the reading
// has them at hand. 1 when the visitor stopped, 0 at the end of the module, -1 on a read failure.
template <typename Visit>
int SdtsVisit(Iso8211File& file, Visit&& visit)
{
    std::string tag, value, label, format, description;
    char id = 0;
    int status = 0;
    while (status != kIso8211EndOfFile) {
        // The end-of-file status arrives together with the last value, so that value is still
        // visited before the loop condition ends the walk. A read that fails with this same status
        // counts as a normal end.
        if (!file.Iso8211ReadSubfield(&tag, &id, &value, &status))
            return status == kIso8211EndOfFile ? 0 : -1;
        size_t length = 0;
        if (status == kIso8211NewRecord && !file.Iso8211DescribeRecord(&length, &id, &description))
            return -1;
        // Passing only nulls asks whether the current field has a description. Both checks concern
        // the subfield read last, so they must come after the read and before the next one.
        if (!file.Iso8211CheckField(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) ||
            !file.Iso8211CheckSubfield(tag, &label, &format))
            return -1;
        if (!visit(tag, label, value))
            return 1;
    }
    return 0;
}

// State shared by the import and SdtsReadCells. The cells pointer belongs to the host and may be
// used only between lock and unlock; a divisor of 0 means one grid cell per model cell.
struct SdtsGrid {
    const PluginHostTable* host;
    PluginDoc doc;
    PluginObject object = nullptr;
    uint16_t* cells = nullptr;
    int side = 0, divisor = 0;
};

// Reads the cell module into the locked grid; 0, 10003 (short or unreadable), 10022 (cancelled).
int32_t SdtsReadCells(const std::string& path, SdtsGrid& g, int rows, int columns, int& lowest, int& highest)
{
    // The limits start crossed, so highest < lowest afterwards tells the caller that no nonzero
    // height below 10000 was found.
    lowest = 30000;
    highest = 0;
    auto file = SdtsOpenModule(path);
    if (!file)
        return kPlugErrFile;
    const std::string text = SdtsText(7);
    const long n = g.side;
    long i = 0, j = 0;
    int32_t cancelled = 0;
    // Model row 0 goes to the last grid row, so rows run backwards in memory. With n = 16 and no
    // divisor, row 0, column 3 lands at 15 * 16 + 3 = 243.
    auto cellIndex = [&]() -> long {
        if (g.divisor == 0)
            return (n - 1 - j) * n + i;
        // The multiplication has to come first, as j / divisor alone would truncate to 0. For 1201
        // rows and n = 1024, row 1200 gives 1024 * 1200 / 1201 = 1023, which is grid row 0.
        return (n - 1 - (n * j) / g.divisor) * n + (n * i) / g.divisor;
    };
    const int visited = SdtsVisit(*file, [&](const std::string& tag, const std::string&, const std::string& value) {
        if (tag != "CVLS")
            return true;
        if (value.size() >= 2) {
            // Heights are two bytes, high byte first; the casts keep bytes above 127 from being
            // sign-extended.
            const int v = (static_cast<unsigned char>(value[0]) << 8) | static_cast<unsigned char>(value[1]);
            // Values of 10000 and more leave the grid cell untouched, and zeros are stored but
            // kept out of the limits.
            if (v < 10000) {
                if (v != 0) {
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                }
                uint16_t& cell = g.cells[cellIndex()];
                // When resampling, several model cells can share a grid cell. A zero cell takes
                // the value as it is, and later ones are averaged in one by one: 100, then 200,
                // gives 150.
                cell = uint16_t(g.divisor && cell != 0 ? (v + cell) / 2 : v);
            }
        }
        // The position advances for skipped values too, otherwise the rest of the model would
        // shift.
        if (++i >= columns) {
            ++j;
            i = 0;
            if (g.host->HostShowProgress && g.host->HostShowProgress(text.c_str(), int32_t(j), rows) != 0) {
                cancelled = kPlugErrCancelled;
                return false;
            }
            if (j >= rows)
                return false;
        }
        return true;
    });
    if (cancelled)
        return cancelled;
    // Success needs the visitor to have stopped after the last row; a module that runs out earlier
    // is an error, while surplus values are never read.
    return visited == 1 && j >= rows ? 0 : kPlugErrFile;
}

} // namespace

bool SdtsProbeFile(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    char tag[4];
    // A file too short for the offset fails at the read, so the comparison sees four real bytes.
    const bool yes = std::fseek(file, 116, SEEK_SET) == 0 && std::fread(tag, 1, 4, file) == 4 &&
                     std::memcmp(tag, "/Dir", 4) == 0;
    std::fclose(file);
    return yes;
}

std::string SdtsModulePath(const std::string& picked, const std::string& code)
{
    const size_t slash = picked.find_last_of('/');
    // Only the part after the last slash counts, so a short name cannot have its folder
    // overwritten.
    const size_t nameLength = picked.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (nameLength < 8 || code.size() != 4)
        return {};
    std::string path = picked;
    // The last eight characters are taken as code plus extension: "1234CATD.DDF" with "rsdf"
    // becomes "1234rsdf.DDF".
    path.replace(path.size() - 8, 4, code);
    return path;
}

void SdtsGridSize(int rows, int columns, int* side, int* divisor)
{
    // The larger count decides, rounded up to a power of two from 16 to 1024. 460 gives side 512
    // and 1024 gives 1024, both with divisor 0; 1201 gives side 1024 with divisor 1201.
    const int m = std::max(rows, columns);
    int n = 16;
    while (n < m && n <= 1024)
        n *= 2;
    *divisor = 0;
    if (n > 1024) {
        n = 1024;
        *divisor = m; // the whole count: a 16-bit divisor would wrap for models over 65535
    }
    *side = n;
}

int32_t ImportSdtsFile(const PluginHostTable* host, const char* path)
{
    if (!host || !path)
        return kPlugErrNullArg;
    // Both are declared outside the try block so that the memory handler can still undo the object
    // and its lock.
    PluginObject created = nullptr;
    bool locked = false;
    try {
        PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
        // The host's answer is ignored here, so cancelling takes effect only in the row loops.
        auto progress = [&](int number) {
            if (host->HostShowProgress)
                host->HostShowProgress(SdtsText(number).c_str(), 0, 1);
        };
        progress(5);

        // The catalog names the cell module: the first FILE after a TYPE of "Cel...".
        std::string cellName;
        {
            auto catalog = SdtsOpenModule(SdtsModulePath(path, "catd"));
            if (!catalog)
                return kPlugErrOpen;
            bool cell = false;
            // The visit's result is not needed: a read failure before the name leaves cellName
            // empty, which the length check below rejects.
            SdtsVisit(*catalog, [&](const std::string&, const std::string& label, const std::string& value) {
                if (label.compare(0, 4, "TYPE") == 0 && value.compare(0, 3, "Cel") == 0)
                    cell = true;
                else if (cell && label.compare(0, 4, "FILE") == 0) {
                    cellName = value;
                    return false;
                }
                return true;
            });
            if (cellName.size() < 8)
                return kPlugErrOpen; // no cell module, or a name without a module code
        }

        progress(6);
        // -1 means not seen yet, and the visit goes on until both counts are there. Text that is
        // not a number becomes 0 and is refused afterwards.
        int rows = -1, columns = -1;
        {
            auto raster = SdtsOpenModule(SdtsModulePath(path, "rsdf"));
            if (!raster)
                return kPlugErrFile;
            SdtsVisit(*raster, [&](const std::string&, const std::string& label, const std::string& value) {
                if (label.compare(0, 4, "RWXT") == 0)
                    rows = std::atoi(value.c_str());
                else if (label.compare(0, 4, "CLXT") == 0)
                    columns = std::atoi(value.c_str());
                return rows < 0 || columns < 0;
            });
            if (rows <= 0 || columns <= 0)
                return kPlugErrFile;
        }

        progress(8);
        SdtsGrid g{host, doc};
        SdtsGridSize(rows, columns, &g.side, &g.divisor);
        int32_t result = host->HostCreateObject(doc, kSdtsHeightField, &g.object, nullptr);
        if (result != 0)
            return result;
        created = g.object;
        // Deletes the object without unlocking it, so a caller holding the lock has to release it
        // first.
        auto fail = [&](int32_t code) {
            host->HostDeleteObject(doc, g.object);
            return code;
        };
        if ((result = host->HostSetHeightFieldSize(doc, g.object, g.side, 0)) != 0 ||
            (result = host->HostSetObjectValue(doc, g.object, 1, 0.0f)) != 0 ||
            (result = host->HostSetObjectValue(doc, g.object, 2, 1.0f)) != 0)
            return fail(result);
        // Characters 5 to 8 of the name are the module code: "1234CEL0" gives "CEL0". The length
        // check above keeps substr in range.
        const std::string cellPath = SdtsModulePath(path, cellName.substr(4, 4));
        if ((result = host->HostLockElevations(doc, g.object, &g.cells)) != 0)
            return fail(result);
        locked = true;
        if (!g.cells) {
            host->HostUnlockElevations(doc, g.object);
            return fail(kPlugErrMemory);
        }
        int lowest = 0, highest = 0;
        result = SdtsReadCells(cellPath, g, rows, columns, lowest, highest);
        if (result != 0) {
            host->HostUnlockElevations(doc, g.object);
            return fail(result);
        }

        // A model without a single value in range has no heights to scale: it stays flat.
        if (highest < lowest)
            lowest = 0, highest = 1;
        // A model of one single height would otherwise divide by zero below.
        if (highest == lowest)
            highest = lowest + 1;
        const int range = highest - lowest;
        // With heights from 100 to 355, f is 65535 / 255 = 257, so a cell of 200 becomes 100 * 257
        // = 25700.
        const float f = 65535.0f / float(range);
        const std::string scaling = SdtsText(9);
        const int gridRows = std::min(g.side, rows), gridColumns = std::min(g.side, columns);
        for (int r = 0; r < gridRows; ++r) {
            // Uses the same reversed row order as SdtsReadCells. Zero cells are skipped and stay
            // 0, the value the lowest height also gets.
            uint16_t* row = g.cells + long(g.side - 1 - r) * g.side;
            for (int c = 0; c < gridColumns; ++c)
                if (row[c] != 0) {
                    const float scaled = float(uint16_t(row[c] - lowest)) * f;
                    // Rounding in the float product could pass 65535, which uint16_t cannot hold.
                    row[c] = uint16_t(std::min(scaled, 65535.0f));
                }
            if (host->HostShowProgress && host->HostShowProgress(scaling.c_str(), r, gridRows) != 0) {
                host->HostUnlockElevations(doc, g.object);
                const int32_t deleted = host->HostDeleteObject(doc, g.object);
                return deleted != 0 ? deleted : kPlugErrCancelled;
            }
        }
        // Cleared before the call, so the memory handler cannot unlock a second time.
        locked = false;
        if ((result = host->HostUnlockElevations(doc, g.object)) != 0)
            return fail(result);
        // range + lowest equals highest, so t depends on the top height alone while h depends on
        // the span.
        const float s = float(g.side) * 30.0f / 1500.0f, h = float(range) / 1500.0f,
                    t = float(range + lowest) / 1500.0f;
        const float transform[12] = {s, 0, 0, 0, h, 0, 0, 0, s, 0, t, 0};
        if ((result = host->HostSetObjectAttributes(doc, g.object, 3, transform)) != 0 ||
            (result = host->HostUpdateHeightField(doc, g.object)) != 0)
            return fail(result);
        return 0;
    } catch (const std::bad_alloc&) {
        // doc is local to the try block and has to be fetched again.
        if (created) {
            PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
            if (locked)
                host->HostUnlockElevations(doc, created);
            host->HostDeleteObject(doc, created);
        }
        return kPlugErrMemory;
    }
}

/*
 * Reads a VRML 1.0 file into a node tree and hands that tree to the converter, which makes the
 * host objects. ImportVrmlFile drives it: it checks file and header, lets scanner and parser build
 * the tree while ImportProgress reports to the host, closes the file and then converts. A cancel
 * during reading ends the import before conversion, whereas a failed parse still converts the
 * nodes read so far and shows its message afterwards.
 */
#include "plugins/vrmlloader/VrmlImport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/common/PlugInApplication.h"
#include "plugins/vrmlloader/VrmlConverter.h"
#include "plugins/vrmlloader/VrmlParser.h"
#include "plugins/vrmlloader/VrmlScanner.h"

const SPlugInString kVrmlStrings[] = {
    {1, "VRML 1.0 Files (*.wrl)"}, {2, ".wrl"},  {3, "VRML 1.0 Import"},           {4, "VRML 1.0 File"},
    {5, "Opening file"},           {6, "Reading file"}, {7, "Converting objects"},
    {9, "Smoothing object %d of %d"}, {10, "VRML Group"}, {11, "Parsing error"},    {12, "Out of memory!"},
};
const size_t kVrmlStringCount = sizeof(kVrmlStrings) / sizeof(kVrmlStrings[0]);

bool VrmlProbePath(const char* path)
{
    const size_t n = path ? std::strlen(path) : 0;
    // Five characters are the least that leave one in front of ".wrl", and the test keeps the
    // indexing from the end within the string.
    if (n < 5 || path[n - 4] != '.')
        return false;
    auto is = [&](size_t i, char upper) { return path[i] == upper || path[i] == upper + ('a' - 'A'); };
    return is(n - 3, 'W') && is(n - 2, 'R') && is(n - 1, 'L');
}

namespace {

// Handed to the scanner as an untyped pointer, so it must live as long as the scanning goes on.
struct ImportReading {
    const PluginHostTable* host;
    const char* text;
    int64_t size;
    bool cancelled = false;
};

// The host counts progress in 32 bits; a position or size beyond that is reported as INT32_MAX.
int32_t ImportClampToInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : int32_t(v); }

bool ImportProgress(void* context, int64_t position)
{
    auto* reading = static_cast<ImportReading*>(context);
    // Once set, the flag stays set, which lets ImportVrmlFile tell a cancel from a parse error.
    if (reading->host->HostShowProgress(reading->text, ImportClampToInt(position), ImportClampToInt(reading->size)))
        reading->cancelled = true;
    return reading->cancelled;
}

// The first line, blanks and tabs left out, must read "#VRMLV1.0ascii" and nothing more.
bool ImportHeaderIsVrml1(FILE* file)
{
    static const char kHeader[] = "#VRMLV1.0ascii";
    // The expected text has 14 characters and up to 15 are kept, so a longer line shows up as a
    // length mismatch.
    char kept[16];
    size_t n = 0;
    for (int c; n < 15 && (c = std::fgetc(file)) != EOF && c != '\r' && c != '\n';)
        if (c != ' ' && c != '\t')
            kept[n++] = char(c);
    return n == sizeof(kHeader) - 1 && std::memcmp(kept, kHeader, n) == 0;
}

struct ImportFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

int32_t ImportVrmlFile(const PluginHostTable* host, const char* path)
{
    char reading[256], message[256] = {};
    char parseError[256], outOfMemory[256];
    SVrmlTexts texts;
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 6, reading, sizeof(reading));
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 7, texts.converting, sizeof(texts.converting));
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 9, texts.smoothing, sizeof(texts.smoothing));
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 10, texts.group, sizeof(texts.group));
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 11, parseError, sizeof(parseError));
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, 12, outOfMemory, sizeof(outOfMemory));
    // Taken before the reading starts, so the key counts as it was when the import began.
    const bool shiftHeld = PlugInShiftDown();

    std::unique_ptr<FILE, ImportFileCloser> file(path ? std::fopen(path, "rb") : nullptr);
    struct stat info = {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return kPlugErrFile;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return kPlugErrFile;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kPlugErrFile;
    if (!ImportHeaderIsVrml1(file.get()))
        return kPlugErrOpen;
    // The scanner reads the header line again, as a comment.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return kPlugErrFile;

    ImportReading progress{host, reading, int64_t(size)};
    host->HostShowProgress(reading, 0, ImportClampToInt(size));
    CVrmlScanner scanner(file.get(), ImportProgress, &progress);
    CVrmlParser parser(scanner);
    const bool parsed = parser.Parse();
    // The parser's reason only selects between two messages of the plug-in; it is not shown
    // itself.
    if (!parsed)
        std::snprintf(message, sizeof(message), "%s",
                      std::strcmp(parser.Reason(), kVrmlOutOfMemory) == 0 ? outOfMemory : parseError);
    file.reset();
    if (progress.cancelled)
        return 0; // nothing made, nothing shown

    // The texture files are looked for beside the VRML file first.
    std::string folder(path);
    // Keeps the part up to the last slash: "models/a.wrl" gives "models/". Without a slash, npos +
    // 1 wraps to 0 and the folder becomes empty.
    folder.erase(folder.find_last_of('/') + 1);
    VrmlConverter converter(host, parser.NodeCount(), texts);
    const int32_t result = converter.Convert(parser.Root(), shiftHeld, folder.c_str());
    host->HostShowProgress(nullptr, 0, 0);
    // The message waits until the partial tree is converted, and the converter's own result is
    // then dropped in favour of 0.
    if (!parsed) {
        PlugInNotifyError(message);
        return 0;
    }
    return result;
}

/*
 * Wraps POSIX file calls, path handling, format codes and the host's file dialogs for image code.
 * Functions that take a file spec open and close the file within the call, while those that take a
 * descriptor work on one the caller must close. The path functions share one rule for splitting
 * folder and name, in which the folder keeps its closing separator, so folder and name can be
 * joined without adding one. The dialogs take their filters from the application's resources and
 * fall back on built-in lists.
 */
#include "quarn/shell/ImageFileUtilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <new>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/images/DibIO.h"

namespace qimages {

namespace {

// Stands for a failed open, seek, read or write alike; the cause in errno is not passed on.
constexpr int32_t kUtilFailed = -36;

std::string UtilPath(const CFileSp& spec)
{
    // A spec without a path counts as an empty one, since a std::string must not be built from
    // null.
    return spec.Path() ? spec.Path() : "";
}

// Where the name begins: after the last separator.
size_t UtilNameStart(const std::string& path)
{
    // "/a/b.bmp" gives 3 and "b.bmp" gives 0. A path that ends in a separator gives its own
    // length, which means an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Cuts the text to fit and ends it with a zero: "image" into 4 bytes gives "ima". Without a buffer
// or room nothing is written.
void UtilCopy(const std::string& text, char* out, int32_t size)
{
    if (!out || size <= 0)
        return;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// Packs local time in the DOS form, date in the upper and time in the lower 16 bits. Years count
// from 1980, so 2004 is stored as 24, and earlier ones are held at 0. Seconds are halved: 14:30:10
// becomes 14 << 11 | 30 << 5 | 5 = 0x73C5, and an odd second is lost.
uint32_t UtilDosDateTime(time_t when)
{
    tm local{};
    if (!localtime_r(&when, &local))
        return 0;
    const uint32_t date = uint32_t(std::max(local.tm_year - 80, 0)) << 9 | uint32_t(local.tm_mon + 1) << 5 |
                          uint32_t(local.tm_mday);
    const uint32_t time = uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
    return date << 16 | time;
}

// The date is read through an open descriptor, so a file that cannot be opened for reading has
// none. On failure dateTime is left as it was.
int32_t UtilFileDate(const CFileSp& spec, bool creation, uint32_t& dateTime)
{
    int fd = -1;
    if (UtilOpen(spec, true, fd) != kNoErr)
        return kUtilFailed;
    struct stat info {};
    const bool got = fstat(fd, &info) == 0;
    close(fd);
    if (!got)
        return kUtilFailed;
    // No creation time is kept here: the last status change stands for it.
    dateTime = UtilDosDateTime(creation ? info.st_ctime : info.st_mtime);
    return kNoErr;
}

// The filter of a text list of the application's resource file: pairs ended by zeros.
std::string UtilListFilter(const char* listName, const char* fallback, size_t fallbackSize)
{
    std::string filter = TextListFilter(HostResources(), listName);
    // The length has to be passed along, because the text holds zeros between its entries and
    // would otherwise end at the first one.
    return filter.empty() ? std::string(fallback, fallbackSize) : filter;
}

} // namespace

// ==== Files ==========================================================================================

int32_t UtilRead(int fd, void* buffer, uint32_t count)
{
    // A read may deliver less than asked for, so it is repeated until count bytes are there, and a
    // call interrupted by a signal is tried again. The end of the file before that is a failure,
    // with the bytes read so far already in the buffer.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = read(fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return kUtilFailed;
        done += size_t(n);
    }
    return kNoErr;
}

int32_t UtilWrite(int fd, const void* buffer, uint32_t count)
{
    // Like UtilRead, goes on after partial writes and interrupted calls. After a failure part of
    // the data may already be in the file.
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return kUtilFailed;
        done += size_t(n);
    }
    return kNoErr;
}

int32_t UtilSeek(int fd, int64_t offset)
{
    // On a regular file a seek past the end succeeds, and a later write leaves zeros in the gap.
    // The file's length is set only after such a seek has failed. A negative offset is refused
    // before the file is touched.
    if (offset >= 0 && lseek(fd, off_t(offset), SEEK_SET) >= 0)
        return kNoErr;
    return offset >= 0 && ftruncate(fd, off_t(offset)) == 0 && lseek(fd, off_t(offset), SEEK_SET) >= 0
               ? int32_t(kNoErr)
               : kUtilFailed;
}

int32_t UtilOpenFileSize(int fd, uint32_t& size)
{
    struct stat info {};
    // Sizes that do not fit in 32 bits are refused, since the cast below would cut them to a wrong
    // small number.
    if (fstat(fd, &info) != 0 || info.st_size > off_t(UINT32_MAX))
        return kUtilFailed;
    size = uint32_t(info.st_size);
    return kNoErr;
}

int32_t UtilOpen(const CFileSp& spec, bool readOnly, int& fd)
{
    // The close-on-exec flag keeps the descriptor out of programs started by this process.
    fd = open(UtilPath(spec).c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    return fd >= 0 ? int32_t(kNoErr) : kUtilFailed;
}

int32_t UtilOpenOrCreate(const CFileSp& spec, int& fd)
{
    const std::string path = UtilPath(spec);
    // An existing file keeps its contents, as nothing is truncated here; UtilWriteAt needs that to
    // change part of a file.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        return kNoErr;
    // The first open may have failed for want of the folder, so its last level is made: for
    // "/a/b/c.bmp" that is "/a/b", and "/a" must exist. A start of 0 or 1 means no folder or the
    // root. The result of mkdir is ignored because the second open decides.
    const size_t start = UtilNameStart(path);
    if (start > 1)
        (void)mkdir(path.substr(0, start - 1).c_str(), 0755);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 ? int32_t(kNoErr) : kUtilFailed;
}

int32_t UtilWriteAt(const CFileSp& spec, int64_t position, const void* data, uint32_t count)
{
    int fd = -1;
    if (UtilOpenOrCreate(spec, fd) != kNoErr)
        return kUtilFailed;
    int32_t err = kNoErr;
    // A position of -1 appends: the current size becomes the position. If the size cannot be read,
    // the seek and the write are skipped.
    if (position == -1) {
        uint32_t size = 0;
        err = UtilOpenFileSize(fd, size);
        position = size;
    }
    if (err == kNoErr)
        err = UtilSeek(fd, position);
    if (err == kNoErr)
        err = UtilWrite(fd, data, count);
    close(fd);
    return err;
}

int32_t UtilReadBeginning(const CFileSp& spec, void* buffer, uint32_t count)
{
    int fd = -1;
    if (UtilOpen(spec, true, fd) != kNoErr)
        return kUtilFailed;
    const int32_t err = UtilRead(fd, buffer, count);
    close(fd);
    return err;
}

int32_t UtilFileSize(const CFileSp& spec, uint32_t& size)
{
    int fd = -1;
    if (UtilOpen(spec, true, fd) != kNoErr)
        return kUtilFailed;
    const int32_t err = UtilOpenFileSize(fd, size);
    close(fd);
    return err;
}

int32_t UtilModificationDate(const CFileSp& spec, uint32_t& dateTime)
{
    return UtilFileDate(spec, false, dateTime);
}

int32_t UtilCreationDate(const CFileSp& spec, uint32_t& dateTime)
{
    return UtilFileDate(spec, true, dateTime);
}

int32_t UtilNextFolderEntry(CFileSp& spec, int32_t& index)
{
    char folder[CFileSp::kMaxPath + 1];
    UtilFolderOfSpec(spec, folder, sizeof folder);
    std::vector<std::string> names;
    DIR* dir = opendir(folder[0] ? folder : ".");
    if (!dir)
        return kErrFileNotFound;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir promises no order, so the names are sorted to give index the same meaning on each
    // call. The folder is read anew every time, so the index holds only while its contents stay
    // the same.
    std::sort(names.begin(), names.end());
    if (index < 0 || size_t(index) >= names.size())
        return kErrFileNotFound;
    const std::string path = std::string(folder) + names[size_t(index)];
    if (path.size() > CFileSp::kMaxPath || spec.Set(path.c_str()) != kNoErr)
        return kErrFileNotFound;
    // Moves on only after success. The spec now names the entry but keeps its folder, so the same
    // two variables can be passed in again for the next one.
    ++index;
    return kNoErr;
}

bool UtilSameFolder(const CFileSp& a, const CFileSp& b)
{
    // Compares the folder parts as text, so case counts and "./a.bmp" and "a.bmp" lie in different
    // folders.
    const std::string pa = UtilPath(a), pb = UtilPath(b);
    return pa.compare(0, UtilNameStart(pa), pb, 0, UtilNameStart(pb)) == 0 && UtilNameStart(pa) == UtilNameStart(pb);
}

void UtilFolderOfSpec(const CFileSp& spec, char* out, int32_t size)
{
    const std::string path = UtilPath(spec);
    UtilCopy(path.substr(0, UtilNameStart(path)), out, size);
}

void UtilSetFolder(CFileSp& spec, const char* path)
{
    // What follows the last separator is taken for a name and dropped: "/a/b" sets "/a/", and
    // "/a/b/" is needed for the folder b.
    const std::string p = path ? path : "";
    (void)spec.Set(p.substr(0, UtilNameStart(p)).c_str());
}

void UtilNameOfSpec(const CFileSp& spec, char* out, int32_t size)
{
    const std::string path = UtilPath(spec);
    UtilCopy(path.substr(UtilNameStart(path)), out, size);
}

int32_t UtilNamePosition(const CFileSp& spec, int32_t& length)
{
    const std::string path = UtilPath(spec);
    const size_t start = UtilNameStart(path);
    // For "/a/b.bmp" the length is 5 and the position returned is 3.
    length = int32_t(path.size() - start);
    return int32_t(start);
}

void UtilReplaceName(CFileSp& spec, const char* path)
{
    const std::string own = UtilPath(spec), other = path ? path : "";
    // "/a/x.tif" with "/b/y.psd" becomes "/a/y.psd". A result longer than a spec can hold leaves
    // the spec unchanged.
    const std::string joined = own.substr(0, UtilNameStart(own)) + other.substr(UtilNameStart(other));
    if (joined.size() <= CFileSp::kMaxPath)
        (void)spec.Set(joined.c_str());
}

void UtilParentFolderName(const CFileSp& spec, char* out, int32_t size)
{
    std::string path = UtilPath(spec);
    path.resize(UtilNameStart(path));
    // "/a/b/c.bmp" is cut to "/a/b/", then to "/a/b", which gives "b". The size test keeps the
    // root's lone separator, so for "/c.bmp" the answer is "/".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    const size_t start = UtilNameStart(path);
    UtilCopy(start < path.size() ? path.substr(start) : path, out, size);
}

bool UtilVolumeQuery(const CFileSp&)
{
    return false;
}

int32_t UtilCopyWithinFile(int fd, int64_t from, int64_t to, uint32_t count)
{
    // The whole block is in memory before the first byte is written, so the two ranges may
    // overlap. A count of 0 still gets one byte, which keeps the allocation from being a special
    // case.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[count ? count : 1]);
    if (!block)
        return kErrOutOfMemory;
    if (UtilSeek(fd, from) != kNoErr || UtilRead(fd, block.get(), count) != kNoErr)
        return kUtilFailed;
    if (UtilSeek(fd, to) != kNoErr)
        return kUtilFailed;
    return UtilWrite(fd, block.get(), count);
}

int32_t UtilReadWholeFile(const CFileSp& spec, std::vector<uint8_t>& out)
{
    int fd = -1;
    if (UtilOpen(spec, true, fd) != kNoErr)
        return kUtilFailed;
    uint32_t size = 0;
    int32_t err = UtilOpenFileSize(fd, size);
    if (err == kNoErr) {
        try {
            out.assign(size, 0);
        } catch (const std::bad_alloc&) {
            err = kErrOutOfMemory;
        }
    }
    // An empty file skips the read and succeeds with an empty vector. After an error the vector is
    // emptied as well, so the two differ in the code alone.
    if (err == kNoErr && size)
        err = UtilRead(fd, out.data(), size);
    close(fd);
    if (err != kNoErr)
        out.clear();
    return err;
}

void UtilFolderOfPath(const char* path, const char* base, char* out, int32_t size)
{
    std::string p = path ? path : "";
    p.resize(UtilNameStart(p));
    const size_t baseLength = base ? std::strlen(base) : 0;
    // The base is removed as plain leading text: "/proj/tex/a.bmp" with base "/proj/" leaves
    // "tex/". A path that does not begin with it keeps its full folder.
    if (baseLength && p.compare(0, baseLength, base) == 0)
        p.erase(0, baseLength);
    UtilCopy(p, out, size);
}

CiRect UtilFitRect(const CiRect& shape, const CiRect& box)
{
    const int64_t w = shape.Width(), h = shape.Height(), bw = box.Width(), bh = box.Height();
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return CiRect(box.top, box.left, box.top, box.left);
    // The full width is tried first, then the full height if that is too tall. A 400 x 300 shape
    // in a 100 x 50 box gives 100 x 75, too tall, and so 67 x 50. Adding half the divisor rounds
    // to the nearest pixel, and 64 bits keep the products from overflowing. The result sits at the
    // box's top left corner and is at least one pixel each way.
    int64_t fw = bw, fh = (h * bw + w / 2) / w;
    if (fh > bh)
        fh = bh, fw = (w * bh + h / 2) / h;
    return CiRect(box.top, box.left, box.top + int32_t(std::max<int64_t>(fh, 1)),
                  box.left + int32_t(std::max<int64_t>(fw, 1)));
}

// ==== Text and codes =================================================================================

uint16_t UtilSwap16(uint16_t value)
{
    return uint16_t(value >> 8 | value << 8);
}

uint32_t UtilSwap32(uint32_t value)
{
    // 0x11223344 becomes 0x44332211.
    return value >> 24 | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | value << 24;
}

bool UtilTextMatchesCode(const char* text, uint32_t code)
{
    if (!text)
        return false;
    char own[5];
    UtilCodeToText(code, own);
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (int32_t i = 0; i < 1024; ++i) {
        // After its four characters the code counts as ended, so longer text fails at the fifth
        // place. Letter case is ignored for A to Z, but spaces count: a code padded with a space
        // does not match "bmp".
        const char a = i < 4 ? own[i] : 0;
        if (fold(text[i]) != fold(a))
            return false;
        if (!text[i])
            return true;
    }
    return false;
}

void UtilCodeToText(uint32_t code, char* text)
{
    // The highest byte comes first, whatever the machine's byte order. The caller's buffer needs 5
    // bytes.
    for (int i = 0; i < 4; ++i)
        text[i] = char(code >> (24 - 8 * i));
    text[4] = 0;
}

uint32_t UtilExtensionOfKind(int32_t kind)
{
    const auto code = [](const char* t) {
        // The casts to uint8_t keep a char with its top bit set from spreading ones over the
        // higher bytes.
        return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
               uint8_t(t[3]);
    };
    switch (kind) {
    case 1:
        return code(".BPS");
    case 2:
        return code(".PCD");
    case 5:
        return code(".TIF");
    case 6:
        return code(".JPG");
    // Kind 3 ends up here too, which is why UtilKindOfExtension tests for ".BMP" by itself before
    // it goes through the other kinds.
    default:
        return 0;
    }
}

int32_t UtilKindOfExtension(uint32_t extension)
{
    // Compares packed capitals, so the code of ".bmp" in small letters gives 0.
    if (extension == (uint32_t('.') << 24 | uint32_t('B') << 16 | uint32_t('M') << 8 | uint32_t('P')))
        return 3;
    for (const int32_t kind : {1, 2, 5, 6})
        if (UtilExtensionOfKind(kind) == extension)
            return kind;
    return 0;
}

void UtilLowerCase(char* text)
{
    for (; text && *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = char(*text - 'A' + 'a');
}

void UtilCToCounted(const char* text, uint8_t* counted, int32_t size)
{
    // The length has to fit in one byte, hence the limit of 255. size counts characters without
    // the length byte, so the buffer needs size + 1 bytes; no closing zero is written.
    const size_t n = std::min<size_t>(text ? std::strlen(text) : 0, size_t(std::clamp(size, 0, 255)));
    counted[0] = uint8_t(n);
    if (n)
        std::memcpy(counted + 1, text, n);
}

void UtilCountedToC(const uint8_t* counted, char* text, int32_t size)
{
    // size leaves out the closing zero here, so the text buffer needs size + 1 bytes.
    const size_t n = std::min<size_t>(counted[0], size_t(std::max(size, 0)));
    if (n)
        std::memcpy(text, counted + 1, n);
    text[n] = 0;
}

int32_t ReadLibraryErrorText(char* text)
{
    // Each failure is reported to the host and also copied into text, so the caller has something
    // to show whatever code comes back. The buffer must hold 256 bytes.
    const auto fail = [&](const char* message, int32_t code) {
        HostNotifyError(message);
        std::snprintf(text, 256, "%s", message);
        return code;
    };
    CFileSp file;
    if (!HostPresent() || HostResolve(EHostFolder::kProgram, "data\\imagegate.dat", file) != kNoErr)
        return fail("The imagegate.dat file could not be found.", kErrFileNotFound);
    std::unique_ptr<CResourceEnv> env(new (std::nothrow) CResourceEnv(
        file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), CResourceEnv::DefType(), nullptr,
        CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true));
    if (!env)
        return fail("The imagegate.dat file could not be opened.", kErrOutOfMemory);
    // An invalid environment may still report 0, so a general error takes its place; otherwise the
    // failure would look like success.
    if (!env->IsValid())
        return fail("The imagegate.dat file could not be opened.", env->ResResult() ? env->ResResult() : kErrGeneric);
    CIxText list(*env, 152, CIxText::kNone);
    const char* found = list.IsValid() && list.Entries() > 0 ? list.Text(0) : nullptr;
    // A missing entry is no error: a fixed sentence takes its place and the function still returns
    // kNoErr.
    if (!found || std::strcmp(found, CIxText::kInvalidText) == 0)
        found = "The error string could not be read.";
    std::snprintf(text, 256, "%s", found);
    return kNoErr;
}

// ==== Dialogs ========================================================================================

int32_t AskImageFileToOpen(CFileSp& out, int32_t& kind)
{
    kind = kImageKindNone;
    if (!HostFileDialogs())
        return kErrGeneric;
    // sizeof counts the zero that closes the literal. Together with the one written after the last
    // pattern it makes the double zero that ends the filter list.
    static constexpr char kFallback[] = "All Formats (*.bmp;*.psd;*.tif)\0*.bmp;*.psd;*.tif\0"
                                        "Bitmap Files (*.bmp)\0*.bmp\0Photoshop Files (*.psd)\0*.psd\0"
                                        "Tiff (*.tif)\0*.tif\0";
    const std::string filter = UtilListFilter("image get file filter", kFallback, sizeof kFallback);
    CFileSp folder;
    // A nonzero answer from the dialog goes straight back to the caller, with kind still at none.
    if (const int32_t answer = HostGetFile(out, folder, filter.c_str(), "", nullptr, nullptr))
        return answer;
    std::string path = UtilPath(out);
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    // The extension is put in capitals, so "a.Tif" is recognised. The match is exact otherwise:
    // "a.jpeg" gives no kind, yet the call succeeds with the file chosen.
    for (char& c : extension)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    kind = extension == ".PSD"   ? kImageKindPsd
           : extension == ".BMP" ? kImageKindBmp
           : extension == ".PCD" ? kImageKindPcd
           : extension == ".TIF" ? kImageKindTif
           : extension == ".JPG" ? kImageKindJpg
                                 : kImageKindNone;
    return kNoErr;
}

int32_t AskImageFileToSave(CFileSp& out, const char* start, bool& exists)
{
    exists = false;
    if (!HostFileDialogs())
        return kErrGeneric;
    static constexpr char kFallback[] = "BMP Files (*.BMP)\0*.bmp\0Photoshop Files (*.PSD)\0*.psd\0";
    const std::string filter = UtilListFilter("image put file filter", kFallback, sizeof kFallback);
    std::string name = start ? start : "";
    // The suggested path is split: its folder opens the dialog and its name fills the name field.
    CFileSp folder(name.substr(0, UtilNameStart(name)).c_str());
    if (const int32_t answer =
            HostPutFile(out, exists, folder, filter.c_str(), "", name.substr(UtilNameStart(name)).c_str()))
        return answer;
    struct stat info {};
    // Looks at the disk for the path finally chosen and replaces what the dialog reported.
    exists = stat(UtilPath(out).c_str(), &info) == 0;
    return kNoErr;
}

// ==== Lookups ========================================================================================

void FormatNameWithRGB(char* text, int32_t size, uint32_t type)
{
    if (!text || size <= 0)
        return;
    const int32_t index = ProgramFormatIndexForType(type);
    char name[256] = {};
    if (index >= 0)
        std::snprintf(name, sizeof name, "%s", ProgramFormatEntry(index).name);
    else
        ReadLibraryErrorText(name);
    // At most 200 characters of the name are used, so " RGB" survives in any buffer of 205 bytes
    // or more.
    std::snprintf(text, size_t(size), "%.200s RGB", name);
}

int32_t FindMissingFile(CFileSp& spec, const char* folder)
{
    struct stat info {};
    if (stat(UtilPath(spec).c_str(), &info) == 0)
        return kNoErr;
    if (!folder || !folder[0])
        return kErrFileNotFound;
    // A spec in the other folder that takes the first one's name and extension.
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    CFileSp other((path + "x").c_str());
    UtilReplaceName(other, UtilPath(spec).c_str());
    if (stat(UtilPath(other).c_str(), &info) != 0)
        return kErrFileNotFound;
    // Changed only once the other file is known to exist, so after a failure the caller still has
    // the original path.
    spec = other;
    return kNoErr;
}

} // namespace qimages

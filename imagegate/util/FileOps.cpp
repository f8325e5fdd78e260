/*
 * Wraps POSIX file calls in functions that mostly take a CFileSp and answer with a result code.
 * Opening goes through FileOpsOpen, which fills a descriptor cell; the seek, read, write and
 * length functions then share that descriptor's offset. FileReadHead and FileWriteAt chain these
 * smaller functions on a descriptor held by a CFileOpsScopedFd, so each exit path closes it. The
 * time functions turn stat times into packed DOS dates or text, in UTC.
 */
#include "imagegate/util/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/util/Paths.h"
#include "platform/FileDialogs.h"

namespace {

// On failure handle keeps its old value. On success the old value is overwritten, not closed, so
// the cell should hold no open descriptor. Mode 0644 counts only when O_CREAT makes the file, and
// the umask may narrow it.
int32_t FileOpsOpen(const char* path, int flags, FileHandleCell& handle)
{
    const int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return kErrDamagedMedia;
    handle = fd;
    return kNoErr;
}

// Closes a descriptor opened for one call when it leaves scope.
class CFileOpsScopedFd {
public:
    CFileOpsScopedFd() = default;
    // A copy would close the same descriptor a second time.
    CFileOpsScopedFd(const CFileOpsScopedFd&) = delete;
    CFileOpsScopedFd& operator=(const CFileOpsScopedFd&) = delete;
    ~CFileOpsScopedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandleCell fd = kNoFileHandle;
};

} // namespace

bool IsWindowsNT()
{
    return true;
}

// For a/b/c.txt with only a present, the first open fails, b is made and the second open succeeds.
// With a missing too, mkdir fails, and its result is not checked because the second open then
// fails and decides the answer.
int32_t FileOpenOrCreate(const CFileSp& spec, FileHandleCell& handle, uint32_t, uint32_t, uint32_t)
{
    if (FileOpsOpen(spec.Path(), O_RDWR | O_CREAT, handle) == kNoErr)
        return kNoErr;
    // One missing folder level is made, then the open is tried once more.
    char folder[CFileSp::kMaxPath + 1];
    SplitFolderAndName(spec.Path(), folder, sizeof folder, nullptr, 0);
    TrimTrailingSeparator(folder);
    if (folder[0])
        ::mkdir(folder, 0755);
    return FileOpsOpen(spec.Path(), O_RDWR | O_CREAT, handle);
}

int32_t FileOpenExisting(const CFileSp& spec, FileHandleCell& handle, bool write)
{
    return FileOpsOpen(spec.Path(), write ? O_RDWR : O_RDONLY, handle);
}

int32_t FileSize(const CFileSp& spec, int64_t& size)
{
    struct stat st {};
    if (::stat(spec.Path(), &st) != 0)
        return errno ? errno : 1;
    size = int64_t(st.st_size);
    return kNoErr;
}

int32_t OpenFileSize(const CFileSp&, FileHandleCell& handle, int64_t& size)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return kErrDamagedMedia;
    size = int64_t(st.st_size);
    return kNoErr;
}

int32_t FileTypeAndCreator(const CFileSp&, uint32_t& type, uint32_t& creator)
{
    type = creator = 0;
    return 1;
}

// 15 March 2024 10:30:45 gives year 44, so the date is 44<<9 | 3<<5 | 15 = 0x586F and the clock
// 10<<11 | 30<<5 | 22 = 0x53D6, together 0x586F53D6. Seconds are halved to fit five bits, so 45
// comes back as 44.
uint32_t DosDateFromTime(std::time_t time)
{
    std::tm t{};
    if (!gmtime_r(&time, &t) || t.tm_year < 80)
        return (1u << 5 | 1u) << 16; // 1 January 1980, the first day DOS dates can hold
    // Seven bits hold the year, so 2107 is the last; a later time keeps its month, day and clock
    // but gets year 127.
    const uint32_t year = uint32_t(t.tm_year - 80) > 127 ? 127 : uint32_t(t.tm_year - 80);
    const uint32_t date = year << 9 | uint32_t(t.tm_mon + 1) << 5 | uint32_t(t.tm_mday);
    const uint32_t clock = uint32_t(t.tm_hour) << 11 | uint32_t(t.tm_min) << 5 | uint32_t(t.tm_sec / 2);
    return date << 16 | clock;
}

// The fields are not checked, as timegm carries out-of-range ones over: 0 gives month -1 and day 0
// of 1980, which becomes 30 November 1979.
std::time_t TimeFromDosDate(uint32_t date)
{
    std::tm t{};
    t.tm_year = int((date >> 25) & 127) + 80;
    t.tm_mon = int((date >> 21) & 15) - 1;
    t.tm_mday = int((date >> 16) & 31);
    t.tm_hour = int((date >> 11) & 31);
    t.tm_min = int((date >> 5) & 63);
    t.tm_sec = int(date & 31) * 2;
    return timegm(&t);
}

int32_t FileModTime(const CFileSp& spec, std::time_t& time)
{
    struct stat st {};
    if (::stat(spec.Path(), &st) != 0)
        return kErrDamagedMedia;
    time = st.st_mtime;
    return kNoErr;
}

int32_t FileCreationDosDate(const CFileSp& spec, uint32_t& date)
{
    // The file's status-change time is the nearest this platform keeps to a creation date.
    struct stat st {};
    if (::stat(spec.Path(), &st) != 0)
        return kErrDamagedMedia;
    date = DosDateFromTime(st.st_ctime);
    return kNoErr;
}

int32_t FileModDosDate(const CFileSp& spec, uint32_t& date)
{
    struct stat st {};
    if (::stat(spec.Path(), &st) != 0)
        return kErrDamagedMedia;
    date = DosDateFromTime(st.st_mtime);
    return kNoErr;
}

int32_t SetFileModDosDate(const CFileSp& spec, uint32_t date)
{
    CFileOpsScopedFd file;
    if (FileOpsOpen(spec.Path(), O_RDWR | O_CREAT, file.fd) != kNoErr)
        return kErrDamagedMedia;
    const std::time_t when = TimeFromDosDate(date);
    // The first entry is the access time and the second the modification time; both get the date.
    const timespec times[2] = {{when, 0}, {when, 0}};
    return ::futimens(file.fd, times) == 0 ? kNoErr : kErrDamagedMedia;
}

namespace {

// strftime answers 0 when the text and its null do not fit and leaves the buffer undefined, so it
// is emptied; the clock form 10:30 needs a size of 6. With a size of 0 or less, or a time gmtime_r
// cannot convert, text is not touched.
int32_t FileOpsFormat(std::time_t time, const char* format, char* text, int32_t size)
{
    std::tm t{};
    if (size <= 0 || !gmtime_r(&time, &t))
        return 1;
    if (std::strftime(text, size_t(size), format, &t) == 0) {
        text[0] = 0;
        return 1;
    }
    return kNoErr;
}

} // namespace

int32_t FormatFileTime(std::time_t time, char* text, int32_t size)
{
    return FileOpsFormat(time, "%x %H:%M", text, size);
}

int32_t FormatFileDate(std::time_t time, char* text, int32_t size)
{
    return FileOpsFormat(time, "%x", text, size);
}

int32_t FormatFileClock(std::time_t time, char* text, int32_t size)
{
    return FileOpsFormat(time, "%H:%M", text, size);
}

int32_t FormatFileModTime(const CFileSp& spec, char* text, int32_t size)
{
    std::time_t time = 0;
    if (FileModTime(spec, time) != kNoErr)
        return kErrDamagedMedia;
    return FormatFileTime(time, text, size);
}

int32_t FormatDosDateTime(uint32_t date, char* text, int32_t size)
{
    return FormatFileTime(TimeFromDosDate(date), text, size);
}

int32_t FileSeek(const CFileSp&, FileHandleCell& handle, int64_t position)
{
    return position >= 0 && ::lseek(handle, off_t(position), SEEK_SET) >= 0 ? kNoErr : kErrDamagedMedia;
}

// ftruncate does not move the offset, so the seek puts it at the new end. A greater length extends
// the file with zeros.
int32_t FileSetLength(const CFileSp&, FileHandleCell& handle, int64_t length)
{
    if (length < 0 || ::ftruncate(handle, off_t(length)) != 0 || ::lseek(handle, off_t(length), SEEK_SET) < 0)
        return kErrGeneric;
    return kNoErr;
}

// read may return fewer bytes than asked, so the loop goes on until count is met, the file ends or
// an error comes; an interruption by a signal is retried. After an error count still tells how
// many bytes arrived.
int32_t FileRead(const CFileSp&, FileHandleCell& handle, void* buffer, int64_t& count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            count = done;
            return kErrDamagedMedia;
        }
        if (n == 0)
            break;
        done += n;
    }
    count = done;
    return kNoErr;
}

int32_t FileWrite(const CFileSp&, FileHandleCell& handle, const void* data, int64_t count)
{
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, static_cast<const char*>(data) + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, or the loop could repeat without progress. Bytes written
        // before the failure stay in the file.
        if (n <= 0)
            return kErrDamagedMedia;
        done += n;
    }
    return kNoErr;
}

int32_t FileClose(const CFileSp&, FileHandleCell& handle)
{
    if (handle >= 0)
        ::close(handle);
    // With the cell emptied, a second FileClose does nothing; otherwise it could close another
    // file that had since been given the same number.
    handle = kNoFileHandle;
    return kNoErr;
}

// Makes one level; a folder that already exists gives kErrGeneric. The path is copied because the
// trim works in place.
int32_t CreateFolder(const CFileSp& spec)
{
    char path[CFileSp::kMaxPath + 1];
    std::snprintf(path, sizeof path, "%s", spec.Path());
    TrimTrailingSeparator(path);
    return ::mkdir(path, 0755) == 0 ? kNoErr : kErrGeneric;
}

bool FileCanOpen(const CFileSp& spec)
{
    CFileOpsScopedFd file;
    return FileOpsOpen(spec.Path(), O_RDONLY, file.fd) == kNoErr;
}

bool IsFolderPath(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFolder(const CFileSp& spec)
{
    return IsFolderPath(spec.Path());
}

bool PathExists(const char* path)
{
    struct stat st {};
    return path && ::stat(path, &st) == 0;
}

bool NoFileFlag(const CFileSp&)
{
    return false;
}

// lstat judges a link itself and not its target, so a link is refused even when it points to a
// regular file of this user.
bool FileMayBeRemoved(const CFileSp& spec)
{
    struct stat st {};
    return spec.Path() && ::lstat(spec.Path(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

int32_t FileDeleteByPath(const char* path)
{
    return ::unlink(path) == 0 ? kNoErr : kErrDamagedMedia;
}

int32_t FileDelete(const CFileSp& spec)
{
    return FileDeleteByPath(spec.Path());
}

int32_t LoadLibraryInItsFolder(const char* path, void*& module)
{
    module = nullptr;
    char full[CFileSp::kMaxPath + 1];
    ResolveAgainstBase(path, full, sizeof full);
    // The full path is loaded as it is: no change of the process's working folder.
    module = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
    return module ? kNoErr : kErrGeneric;
}

int32_t FileReadHead(const CFileSp& spec, void* buffer, int64_t offset, uint64_t maximum, int64_t& count)
{
    count = 0;
    CFileOpsScopedFd file;
    if (FileOpsOpen(spec.Path(), O_RDONLY, file.fd) != kNoErr)
        return kErrDamagedMedia;
    int64_t size = 0;
    if (OpenFileSize(spec, file.fd, size) != kNoErr)
        return kErrDamagedMedia;
    // The count never exceeds maximum, so a buffer of that size is enough: a 40-byte file gives 41
    // for maximum 100 and 30 for maximum 30. The offset does not lower the count; the read just
    // stops at the end of the file.
    count = maximum > uint64_t(size) ? size + 1 : int64_t(maximum);
    // Offset -20 in a 100-byte file starts at 80; -120 gives -20, which FileSeek refuses.
    if (offset != 0 && FileSeek(spec, file.fd, offset < 0 ? size + offset : offset) != kNoErr)
        return kErrDamagedMedia;
    // FileRead overwrites its count, so a copy is passed and count keeps the requested number.
    int64_t read = count;
    return FileRead(spec, file.fd, buffer, read);
}

// Ten bytes at 20 in a 100-byte file leave it 30 long, or 100 with keepLength; at -1 position
// becomes 100 and the length 110. position is not moved past the data. A failed write returns
// before the cut, so the old tail remains.
int32_t FileWriteAt(const CFileSp& spec, uint32_t, uint32_t, const void* data, int64_t& position, int64_t count,
                    bool keepLength)
{
    CFileOpsScopedFd file;
    if (FileOpenExisting(spec, file.fd, true) != kNoErr && FileOpenOrCreate(spec, file.fd) != kNoErr)
        return kErrDamagedMedia;
    if (position == -1 && OpenFileSize(spec, file.fd, position) != kNoErr)
        return kErrDamagedMedia;
    if (FileSeek(spec, file.fd, position) != kNoErr)
        return kErrDamagedMedia;
    if (const int32_t err = FileWrite(spec, file.fd, data, count); err != kNoErr)
        return err;
    if (!keepLength && FileSetLength(spec, file.fd, position + count) != kNoErr)
        return kErrDamagedMedia;
    return kNoErr;
}

// rename replaces a file that already has the new name. spec keeps the old path.
int32_t FileRename(const CFileSp& spec, const char* newName)
{
    char target[CFileSp::kMaxPath + 1];
    SplitFolderAndName(spec.Path(), target, sizeof target, nullptr, 0);
    if (AppendPathPart(newName, target, sizeof target) != kNoErr)
        return kErrDamagedMedia;
    return std::rename(spec.Path(), target) == 0 ? kNoErr : kErrDamagedMedia;
}

int32_t RunLibraryFileDialog(bool save, const char* filter, const char* title, const char* initialFolder, char* path,
                             uint32_t size)
{
    platform::FileDialogRequest request{};
    request.kind = save ? platform::FileDialogKind::Save : platform::FileDialogKind::Open;
    request.filter = filter;
    request.title = title;
    request.initialFolder = initialFolder ? initialFolder : "";
    request.path = path;
    request.pathSize = size;
    request.filterIndex = 1;
    switch (platform::RunFileDialog(request)) {
    case platform::FileDialogAnswer::Chosen:
        return kNoErr;
    case platform::FileDialogAnswer::Cancelled:
        return kStatusCancelled;
    case platform::FileDialogAnswer::Failed:
        break;
    }
    return request.error != kNoErr ? request.error : kErrGeneric;
}

int32_t PickSaveFile(CFileSp& spec)
{
    char path[CFileSp::kMaxPath + 1] = {};
    char folder[CFileSp::kMaxPath + 1] = {};
    if (!::getcwd(folder, sizeof folder))
        folder[0] = 0;
    const int32_t err = RunLibraryFileDialog(true, "All files\0*.*\0", "Save", folder, path, sizeof path);
    if (err == kNoErr)
        spec = CFileSp(path);
    return err;
}

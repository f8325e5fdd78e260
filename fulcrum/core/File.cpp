#include "fulcrum/core/File.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The folder holding path (for statvfs and permission checks); "/" for a top-level name.
std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash || slash == path)
        return "/";
    return std::string(path, size_t(slash - path));
}

// Share modes, kept between programs (and between opens within one) by open-file-description
// locks on four marker bytes far past any data: an open holds a shared lock on the marker of each
// access it has and of each access it denies others. An open is refused when another holds a
// denial of an access it asks for, or an access it denies.
enum EShareMarker_ : int { kFileShareReadAccess_, kFileShareWriteAccess_, kFileShareDenyRead_, kFileShareDenyWrite_ };
constexpr off_t kFileShareMarkers_ = off_t(0x7FFFFFFF00000000LL);

struct SFileShare_ {
    bool read, write, denyRead, denyWrite;
};

SFileShare_ FileShareOf_(CFile::EPermission permission)
{
    switch (permission) {
    case CFile::kPermRead: return {true, false, false, true};
    case CFile::kPermWrite: return {false, true, true, false};
    case CFile::kPermReadWrite: return {true, true, false, true};
    default: return {true, true, false, false};
    }
}

bool FileShareMarkerHeldByOthers_(int fd, int marker)
{
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kFileShareMarkers_ + marker;
    probe.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool HoldFileShareMarker_(int fd, int marker)
{
    struct flock hold {};
    hold.l_type = F_RDLCK;
    hold.l_whence = SEEK_SET;
    hold.l_start = kFileShareMarkers_ + marker;
    hold.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &hold) == 0;
}

// 0, or -54 when the share modes of other opens of the file forbid this one. lockFd must be
// readable; it holds the markers for as long as it stays open.
int32_t TakeFileShare_(int lockFd, CFile::EPermission permission)
{
    const SFileShare_ s = FileShareOf_(permission);
    if ((s.read && FileShareMarkerHeldByOthers_(lockFd, kFileShareDenyRead_)) ||
        (s.write && FileShareMarkerHeldByOthers_(lockFd, kFileShareDenyWrite_)) ||
        (s.denyRead && FileShareMarkerHeldByOthers_(lockFd, kFileShareReadAccess_)) ||
        (s.denyWrite && FileShareMarkerHeldByOthers_(lockFd, kFileShareWriteAccess_)))
        return kErrPermission;
    const std::pair<bool, int> markers[] = {{s.read, kFileShareReadAccess_},
                                            {s.write, kFileShareWriteAccess_},
                                            {s.denyRead, kFileShareDenyRead_},
                                            {s.denyWrite, kFileShareDenyWrite_}};
    for (const auto& [held, marker] : markers) {
        // A file system without such locks shares without checks.
        if (held && !HoldFileShareMarker_(lockFd, marker) && errno != EINVAL && errno != ENOLCK &&
            errno != EOPNOTSUPP)
            return kErrPermission;
    }
    return kNoErr;
}

} // namespace

CFile::CFile() = default;

CFile::CFile(const CFileSp& spec) : spec_(spec), permission_(kPermReadWrite) {}

CFile::~CFile()
{
    if (open_)
        Close();
}

int32_t CFile::Create(const char*, const char*)
{
    int fd = open(spec_.Path(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? kErrInUse : FWE_();
    close(fd);
    return kNoErr;
}

int32_t CFile::Open(EPermission permission, uint8_t)
{
    int flags = O_CLOEXEC;
    switch (permission) {
    case kPermRead: flags |= O_RDONLY; break;
    case kPermWrite: flags |= O_WRONLY; break;
    case kPermReadWrite:
    case kPermReadWriteShared: flags |= O_RDWR; break;
    default: return kErrInvalidParameter;
    }
    if (permission == kPermRead)
        readOnly_ = 1;
    int fd = open(spec_.Path(), flags);
    if (fd < 0)
        return FWE_();
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return kErrPermission;
    }
    // A write-only open keeps its share markers on a second, reading description.
    int lockFd = fd;
    if (permission == kPermWrite)
        lockFd = open(spec_.Path(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0) {
        if (int32_t error = TakeFileShare_(lockFd, permission)) {
            if (lockFd != fd)
                close(lockFd);
            close(fd);
            return error;
        }
    }
    shareHandle_ = lockFd != fd ? lockFd : -1;
    handle_ = fd;
    permission_ = permission;
    open_ = 1;
    return kNoErr;
}

int32_t CFile::Close()
{
    int32_t error = kNoErr;
    if (handle_ >= 0) {
        // A written file that cannot be synced did not reach the disk (files that take no sync
        // pass).
        if (permission_ != kPermRead && fsync(handle_) != 0 && errno != EINVAL && errno != EROFS)
            error = FWE_();
        if (close(handle_) != 0 && error == kNoErr)
            error = FWE_();
    }
    if (shareHandle_ >= 0)
        close(shareHandle_);
    shareHandle_ = -1;
    handle_ = -1;
    open_ = 0;
    readOnly_ = 0;
    return error;
}

int32_t CFile::Flush() const
{
    if (permission_ == kPermRead)
        return kNoErr;
    if (handle_ < 0)
        return kErrInvalidParameter;
    return fsync(handle_) == 0 ? kNoErr : FWE_();
}

int32_t CFile::Delete(uint8_t)
{
    return unlink(spec_.Path()) == 0 ? kNoErr : FWE_();
}

int32_t CFile::Exists(uint8_t)
{
    int fd = open(spec_.Path(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FWE_();
    close(fd);
    return kNoErr;
}

int32_t CFile::GetSize(uint32_t& size) const
{
    struct stat info {};
    if (fstat(handle_, &info) != 0)
        return FWE_();
    // 32-bit sizes: a file of 4 GiB or more cannot be handled.
    if (uint64_t(info.st_size) >= 0xFFFFFFFFull)
        return kErrGeneric;
    size = uint32_t(info.st_size);
    return kNoErr;
}

int32_t CFile::SetSize(uint32_t size)
{
    if (lseek(handle_, off_t(size), SEEK_SET) < 0)
        return FWE_();
    return ftruncate(handle_, off_t(size)) == 0 ? kNoErr : FWE_();
}

int32_t CFile::GetFilePos(int32_t& position) const
{
    off_t at = lseek(handle_, 0, SEEK_CUR);
    if (at < 0)
        return FWE_();
    position = int32_t(uint32_t(at));
    return kNoErr;
}

int32_t CFile::SetFilePos(EPosMode mode, int32_t distance)
{
    int whence = mode == kPosFromStart ? SEEK_SET : mode == kPosFromCurrent ? SEEK_CUR : SEEK_END;
    // Offsets from the start are unsigned 32-bit positions.
    off_t offset = mode == kPosFromStart ? off_t(uint32_t(distance)) : off_t(distance);
    return lseek(handle_, offset, whence) < 0 ? FWE_() : kNoErr;
}

namespace {

// Reads count bytes with read(done) (a read or pread of what is left from done on), resuming
// after interruptions; count becomes what was read.
template <class Call>
int32_t ReadAllFile_(uint32_t& count, uint8_t endIsError, Call&& call)
{
    uint32_t wanted = count;
    count = 0;
    while (count < wanted) {
        ssize_t got = call(count);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (count > 0)
                break;
            return FWE_();
        }
        if (got == 0)
            break;
        count += uint32_t(got);
    }
    if (count == 0 && wanted != 0)
        return endIsError ? kErrEndOfFile : kNoErr;
    return kNoErr;
}

template <class Call>
int32_t WriteAllFile_(uint32_t& count, Call&& call)
{
    uint32_t wanted = count;
    count = 0;
    while (count < wanted) {
        ssize_t put = call(count);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return FWE_();
        }
        if (put == 0)
            return kErrDiskFull;
        count += uint32_t(put);
    }
    return kNoErr;
}

} // namespace

int32_t CFile::Read(uint32_t& count, char* buffer, uint8_t endIsError) const
{
    const uint32_t wanted = count;
    return ReadAllFile_(count, endIsError, [&](uint32_t done) { return read(handle_, buffer + done, wanted - done); });
}

int32_t CFile::ReadAt(uint32_t offset, uint32_t& count, char* buffer, uint8_t endIsError) const
{
    const uint32_t wanted = count;
    return ReadAllFile_(count, endIsError, [&](uint32_t done) {
        return pread(handle_, buffer + done, wanted - done, off_t(offset) + done);
    });
}

int32_t CFile::Read(uint32_t& count, CMemBlock& block, uint8_t endIsError) const
{
    if (count > block.Size() || (count && !block.IsValid())) {
        count = 0;
        return kErrBufferSize;
    }
    return Read(count, block.Get(), endIsError);
}

int32_t CFile::Write(uint32_t& count, const char* buffer)
{
    const uint32_t wanted = count;
    return WriteAllFile_(count, [&](uint32_t done) { return write(handle_, buffer + done, wanted - done); });
}

int32_t CFile::WriteAt(uint32_t offset, uint32_t& count, const char* buffer)
{
    const uint32_t wanted = count;
    return WriteAllFile_(count, [&](uint32_t done) {
        return pwrite(handle_, buffer + done, wanted - done, off_t(offset) + done);
    });
}

int32_t CFile::Write(uint32_t& count, const CMemBlock& block)
{
    if (count > block.Size() || (count && !block.IsValid())) {
        count = 0;
        return kErrBufferSize;
    }
    return Write(count, block.Get());
}

int32_t CFile::GetFSize(uint32_t& size, uint8_t)
{
    if (open_)
        return GetSize(size);
    int32_t error = Open(kPermRead);
    if (error)
        return error;
    error = GetSize(size);
    int32_t closeError = Close();
    return error ? error : closeError;
}

int32_t CFile::IsLocked(uint8_t& locked, uint8_t) const
{
    struct stat info {};
    if (stat(spec_.Path(), &info) != 0)
        return FWE_();
    locked = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
    return kNoErr;
}

int32_t CFile::IsOnReadOnlyVolume(uint8_t& readOnly, uint8_t) const
{
    readOnly = 0;
    CFileSp probe;
    int32_t error = CFileSp::MakeTemporarySpecSimilarTo(spec_, probe);
    if (error == kErrPermission) {
        readOnly = 1;
        return kNoErr;
    }
    return error;
}

int32_t CFile::IsReadOnly(uint8_t& readOnly, uint8_t) const
{
    if (open_) {
        readOnly = readOnly_;
        return kNoErr;
    }
    if (int32_t error = IsLocked(readOnly))
        return error;
    if (readOnly)
        return kNoErr;
    return IsOnReadOnlyVolume(readOnly);
}

int32_t CFile::FreeSpaceOnVolume(uint32_t& bytes, uint8_t) const
{
    bytes = 0;
    struct statvfs info {};
    if (statvfs(FolderOf(spec_.Path()).c_str(), &info) != 0)
        return FWE_();
    unsigned __int128 total = (unsigned __int128)info.f_bavail * info.f_frsize;
    bytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    return kNoErr;
}

int32_t CFile::CreateDirectoryA(int32_t*)
{
    if (mkdir(spec_.Path(), 0777) == 0)
        return kNoErr;
    return errno == EEXIST ? kErrDuplicated : FWE_();
}

int32_t CFile::DeleteDirectory()
{
    return rmdir(spec_.Path()) == 0 ? kNoErr : FWE_();
}

int32_t CFile::ExistsDirectory(uint8_t keep)
{
    if (mkdir(spec_.Path(), 0777) == 0) {
        if (!keep)
            rmdir(spec_.Path());
        return kErrFileNotFound;
    }
    return errno == EEXIST ? kNoErr : FWE_();
}

int32_t CFile::Exchange(CFileSp& a, CFileSp& b)
{
    if (renameat2(AT_FDCWD, a.Path(), AT_FDCWD, b.Path(), RENAME_EXCHANGE) == 0)
        return kNoErr;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return FWE_();

    // The file system cannot swap in one step: three moves, undone on failure.
    CFileSp temporary;
    if (int32_t error = CFileSp::MakeTemporarySpecSimilarTo(a, temporary))
        return error;
    if (rename(a.Path(), temporary.Path()) != 0)
        return FWE_();
    if (rename(b.Path(), a.Path()) != 0) {
        int32_t error = FWE_();
        rename(temporary.Path(), a.Path());
        return error;
    }
    if (rename(temporary.Path(), b.Path()) != 0) {
        int32_t error = FWE_();
        rename(a.Path(), b.Path());
        rename(temporary.Path(), a.Path());
        return error;
    }
    return kNoErr;
}

int32_t CFile::Exchange(CFile& a, CFile& b)
{
    return Exchange(a.spec_, b.spec_);
}

std::string CFile::UserDocumentsPath()
{
    if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR"); documents && *documents)
        return documents;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Documents";
    return {};
}

std::string CFile::CommonDocumentsPath()
{
    // No folder of documents shared by all users exists here.
    return {};
}

std::string CFile::JoinPath(const std::string& a, const std::string& b)
{
    return a + "/" + b;
}

CTmpFile::CTmpFile()
{
    if (CFileSp::MakeTemporarySpec(Spec_()) != kNoErr)
        return;
    if (Create() != kNoErr)
        return;
    if (Open(kPermReadWrite) != kNoErr) {
        (void)Delete();
        return;
    }
    valid_ = 1;
}

CTmpFile::~CTmpFile()
{
    if (valid_) {
        Close();
        (void)Delete();
    }
}

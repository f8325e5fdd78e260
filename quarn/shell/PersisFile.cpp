/*
 * Keeps a fixed block of remembered folders in memory and carries it to and from one small file.
 * The constructor reads the block, Slot and SetSlot convert single records to and from file specs,
 * and Save hands the whole block to ReplaceFileAtomically. The two hook functions near the top tie
 * this to the document class; each builds a new CPersisFile, so calls share nothing but the file
 * itself.
 */
#include "quarn/shell/PersisFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/shell/Quarn3dDocument.h"

namespace {

constexpr const char* kPersisAppFolder = "quarn";

// A failure code that is never 0, from errno.
int32_t PersisErrno()
{
    // errno must still be that of the failed call, so callers ask for the code before they make
    // another system call.
    const int32_t code = FulcrumErrnoError_(errno);
    return code ? code : kErrGeneric;
}

bool MakeFolderPersis(const std::string& folder)
{
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes every byte; a write that stops short (a full disk, a file-size limit) is a failure.
int32_t WriteAllPersis(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // A short write goes on from where it stopped: if 4096 of 9648 bytes went out, the next
        // call offers the remaining 5552.
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return PersisErrno();
        }
        if (put == 0)
            return kErrDiskFull;
        done += size_t(put);
    }
    return kNoErr;
}

std::string FolderOfPersis(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool LoadRememberedFolder(uint32_t slot, CFileSp& folder)
{
    CPersisFile file;
    if (!file.Loaded())
        return false;
    folder = file.Slot(slot);
    return true;
}

bool SaveRememberedFolder(uint32_t slot, const CFileSp& folder)
{
    CPersisFile file;
    // The constructor has just read the file, so the other slots go back unchanged; without a
    // usable file they are written as zeros.
    return file.SetSlot(slot, folder) && file.Save();
}

} // namespace

int32_t ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size)
{
    if (path.empty())
        return kErrInvalidPath;
    // The temporary file shares the target's folder because a rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return PersisErrno();
    int32_t err = WriteAllPersis(fd, data, size);
    if (!err && fsync(fd) != 0)
        err = PersisErrno();
    // The descriptor is closed on success and failure alike, and an earlier error is kept over one
    // from close.
    if (close(fd) != 0 && !err)
        err = PersisErrno();
    // The new file takes the permissions a newly created file would have.
    if (!err) {
        // The mask can only be read by setting it, so it is cleared and put back at once. mkstemp
        // made the file with mode 0600; a mask of 022 turns that into 0644.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(temporary.c_str(), 0666 & ~mask);
    }
    if (!err && rename(temporary.c_str(), path.c_str()) != 0)
        err = PersisErrno();
    if (err) {
        unlink(temporary.c_str());
        return err;
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = open(FolderOfPersis(path).c_str(), O_RDONLY | O_DIRECTORY);
    // A failure here is not reported, since the new file is already in place.
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return kNoErr;
}

std::string CPersisFile::ConfigFolder()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.config";
    else
        return {};
    return base + "/" + kPersisAppFolder;
}

CPersisFile::CPersisFile(const char* name)
{
    const std::string folder = ConfigFolder();
    if (folder.empty() || !name || !*name || std::strchr(name, '/'))
        return;
    // Set before the open, so that Save can create a file that does not exist yet. A refused name
    // leaves it empty, and Save then answers false.
    path_ = folder + "/" + name;
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0)
        return;
    size_t got = 0;
    while (got < kSize) {
        const ssize_t n = read(fd, block_ + got, kSize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    if (got == kSize) {
        loaded_ = true;
        // Every remembered path ends within its field.
        for (uint32_t i = 0; i < kSlots; ++i)
            block_[i * kSlotSize + kSlotSize - 1] = 0;
    } else {
        std::memset(block_, 0, kSize);
    }
}

CFileSp CPersisFile::Slot(uint32_t i) const
{
    CFileSp spec;
    if (i >= kSlots)
        return spec;
    FSSpec raw;
    std::memcpy(&raw, block_ + i * kSlotSize, kSlotSize);
    raw.name[sizeof raw.name - 1] = 0;
    spec.Set_(raw);
    return spec;
}

bool CPersisFile::SetSlot(uint32_t i, const CFileSp& spec)
{
    if (i >= kSlots)
        return false;
    FSSpec raw = {};
    const char* path = spec.Path();
    // At most 259 bytes go into the zeroed record, so its last byte stays the terminator; the two
    // leading words are stored as zero.
    std::memcpy(raw.name, path, strnlen(path, sizeof raw.name - 1));
    std::memcpy(block_ + i * kSlotSize, &raw, kSlotSize);
    return true;
}

bool CPersisFile::Save()
{
    if (path_.empty())
        return false;
    const std::string folder = FolderOfPersis(path_);
    const size_t parent = folder.rfind('/');
    // At most two levels are made: for "/h/.config/quarn" first "/h/.config", then "quarn".
    // Anything above must exist.
    if (parent != std::string::npos && parent > 0 && !MakeFolderPersis(folder.substr(0, parent)))
        return false;
    if (!MakeFolderPersis(folder))
        return false;
    if (ReplaceFileAtomically(path_, block_, kSize) != kNoErr)
        return false;
    loaded_ = true;
    return true;
}

void InstallPersisFileFolders()
{
    CQuarn3dDocument::sRememberedFolders.load = &LoadRememberedFolder;
    CQuarn3dDocument::sRememberedFolders.save = &SaveRememberedFolder;
}

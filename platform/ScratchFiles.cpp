/*
 * Marks a folder or file as in use by an exclusive flock on an open descriptor. The handle given
 * out is that descriptor, so closing it gives the lock back, and so does the end of the process.
 * HoldScratchFile opens without creating, so the file has to exist before it is called.
 */
#include "platform/ScratchFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int LockFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    return fd;
}

void UnlockFolder(int handle)
{
    if (handle >= 0)
        close(handle);
}

bool ScratchFileHeld(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return true;
    }
    const bool deleted = unlink(path.c_str()) == 0 || errno == ENOENT;
    close(fd);
    return !deleted;
}

int HoldScratchFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ReleaseScratchFile(int handle)
{
    if (handle >= 0)
        close(handle);
}

} // namespace platform

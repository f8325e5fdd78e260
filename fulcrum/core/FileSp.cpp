#include "fulcrum/core/FileSp.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "platform/SystemInfo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The folder part of a native path, with its trailing '/'; empty when it has none.
std::string FolderPart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, size_t(slash - path) + 1) : std::string();
}

// A name longer than 32 characters becomes its first 28 and "...".
void CopyCutName(char* out, const char* name, size_t length)
{
    if (length > CFileSp::kMaxNameOut) {
        std::memcpy(out, name, 28);
        std::memcpy(out + 28, "...", 4);
        return;
    }
    std::memcpy(out, name, length);
    out[length] = 0;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

CFileSp::CFileSp(const char* path, int32_t volume, int32_t folder)
{
    Clear_();
    result_ = Set(path, volume, folder);
}

CFileSp::CFileSp(const FSSpec& spec)
{
    Clear_();
    result_ = Set(spec);
}

CFileSp::CFileSp(const CFileSp& other) : CBaseObject(), spec_(other.spec_), result_(other.result_) {}

CFileSp& CFileSp::operator=(const CFileSp& other)
{
    spec_ = other.spec_;
    result_ = other.result_;
    return *this;
}

void CFileSp::Clear_()
{
    std::memset(&spec_, 0, sizeof spec_);
}

int32_t CFileSp::operator==(const CFileSp& other) const
{
    return std::strncmp(spec_.name, other.spec_.name, sizeof spec_.name) == 0 ? 1 : 0;
}

int32_t CFileSp::MakeFullPath(const char* path, std::string& out)
{
    std::string text(path);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    // One volume here: a drive letter names its root.
    if (text.size() >= 2 && std::isalpha(uint8_t(text[0])) && text[1] == ':')
        text = text.size() > 2 && text[2] == '/' ? text.substr(2) : "/" + text.substr(2);

    if (text.empty() || text[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return kErrInvalidParameter;
        text = text.empty() ? std::string(cwd) : std::string(cwd) + "/" + text;
    }
    const bool folderMark = text.back() == '/';

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    out = "/";
    for (size_t i = 0; i < parts.size(); ++i) {
        out += parts[i];
        if (i + 1 < parts.size() || folderMark)
            out += '/';
    }
    return out.size() > kMaxPath ? kErrInvalidParameter : kNoErr;
}

int32_t CFileSp::Set(const char* path, int32_t volume, int32_t folder)
{
    if (!path) {
        if (volume == 0 && folder == 0) {
            Clear_();
            return kNoErr;
        }
        path = "";
    }
    if (std::strlen(path) > kMaxPath)
        return kErrTooManyEntries;

    std::string relative;
    if (IsUniversalRP(path)) {
        int32_t error = ResolveUniversalText(path, relative);
        err_ = error;
        if (error)
            return error;
        path = relative.c_str();
    }
    Clear_();
    std::string full;
    if (MakeFullPath(path, full))
        return kErrInvalidParameter;
    std::memcpy(spec_.name, full.c_str(), full.size() + 1);
    return kNoErr;
}

int32_t CFileSp::Set(const FSSpec& spec)
{
    Clear_();
    size_t length = strnlen(spec.name, sizeof spec.name);
    if (length > kMaxPath)
        return kErrTooManyEntries;
    std::string given(spec.name, length);
    if (given.empty()) {
        given = CFile::UserDocumentsPath();
        if (given.empty())
            return kErrInvalidParameter;
    }
    std::string full;
    if (MakeFullPath(given.c_str(), full))
        return kErrInvalidParameter;
    std::memcpy(spec_.name, full.c_str(), full.size() + 1);
    return kNoErr;
}

int32_t CFileSp::ResolveDirectory(uint8_t* added)
{
    if (added)
        *added = 0;
    size_t length = std::strlen(spec_.name);
    if (length < 2)
        return kErrInvalidParameter;
    if (spec_.name[length - 1] == '/')
        return kNoErr;
    if (length > kMaxPath - 1)
        return kErrTooManyEntries;
    spec_.name[length] = '/';
    spec_.name[length + 1] = 0;
    if (added)
        *added = 1;
    return kNoErr;
}

int32_t CFileSp::VolumeName(char* out) const
{
    // Native paths carry no drive.
    out[0] = 0;
    return kNoErr;
}

int32_t CFileSp::DirectoryName(char* out) const
{
    std::string folder = FolderPart(spec_.name);
    if (folder.size() <= 1) {
        std::memcpy(out, "/", 2);
        return kNoErr;
    }
    folder.pop_back();
    size_t slash = folder.rfind('/');
    const char* name = folder.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    CopyCutName(out, name, std::strlen(name));
    return kNoErr;
}

int32_t CFileSp::FileName(char* out, uint8_t withoutExtension) const
{
    const char* slash = std::strrchr(spec_.name, '/');
    const char* name = slash ? slash + 1 : spec_.name;
    size_t length = std::strlen(name);
    if (withoutExtension) {
        const char* dot = std::strrchr(name, '.');
        if (dot)
            length = size_t(dot - name);
    }
    CopyCutName(out, name, length);
    return kNoErr;
}

uint8_t CFileSp::IsUniversalRP(const char* path)
{
    return path && path[0] == '|' ? 1 : 0;
}

int32_t CFileSp::ResolveUniversalText(const char* path, std::string& out)
{
    if (!IsUniversalRP(path))
        return kErrInvalidParameter;
    const char* p = path + 1;
    out.clear();
    while (*p == '|') {
        out += "../";
        ++p;
    }
    for (; *p; ++p)
        out += *p == '|' ? '/' : *p;
    return kNoErr;
}

int32_t CFileSp::ResolveUniversalRP(CMemBlock*& out, const char* path, uint8_t)
{
    out = nullptr;
    std::string text;
    if (int32_t error = ResolveUniversalText(path, text))
        return error;
    auto* block = new CMemBlock(uint32_t(text.size() + 1), CMemPool::Data(), false);
    if (!block)
        return kErrOutOfMemory;
    if (!block->IsValid()) {
        delete block;
        return kErrOutOfMemory;
    }
    std::memcpy(block->Get(), text.c_str(), text.size() + 1);
    out = block;
    return kNoErr;
}

int32_t CFileSp::Contents(CMemBlock& block, uint32_t* size) const
{
    if (size)
        *size = 0;
    int fd = open(spec_.name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FWE_();
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};

    struct stat info {};
    if (fstat(fd, &info) != 0)
        return FWE_();
    if (!S_ISREG(info.st_mode))
        return kErrInvalidParameter;
    if (uint64_t(info.st_size) >= 0xFFFFFFFFull)
        return kErrGeneric;
    const uint32_t fileSize = uint32_t(info.st_size);

    if (block.Size() <= fileSize || !block.IsValid()) {
        if (block.IsValid()) {
            if (!block.Resize(fileSize + 1, false))
                return kErrOutOfMemory;
        } else {
            CMemPool* pool = block.Pool() ? block.Pool() : CMemPool::Data();
            CMemBlock fresh(fileSize + 1, pool, false);
            if (!fresh.IsValid())
                return kErrOutOfMemory;
            char* data = nullptr;
            uint32_t bytes = 0;
            CMemPool* owner = nullptr;
            fresh.Detach(data, bytes, owner);
            block.Attach(data, bytes, owner);
        }
    }

    uint32_t done = 0;
    while (done < fileSize) {
        ssize_t got = pread(fd, block.Get() + done, fileSize - done, off_t(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FWE_();
        }
        if (got == 0)
            break;
        done += uint32_t(got);
    }
    if (done == 0)
        return kErrEndOfFile;
    if (size)
        *size = done;
    return kNoErr;
}

int32_t CFileSp::Contents(CMemBlock*& block, uint32_t* size) const
{
    block = new CMemBlock(256, CMemPool::Data(), false);
    if (!block)
        return kErrOutOfMemory;
    int32_t error = block->IsValid() ? Contents(*block, size) : kErrCorruptedMemory;
    if (error) {
        delete block;
        block = nullptr;
    }
    return error;
}

int32_t CFileSp::IndInsert(FSSpec& spec, uint32_t& position, char c, uint32_t window)
{
    position = 0xFFFFFFFFu;
    size_t length = strnlen(spec.name, sizeof spec.name);
    if (length == 0 || length > kMaxPath - 1)
        return kErrInvalidParameter;
    size_t at = length;
    // Only a dot of the file name itself marks an extension.
    for (size_t i = length, seen = 0; i > 0 && seen < window; --i, ++seen) {
        char here = spec.name[i - 1];
        if (here == '/')
            break;
        if (here == '.') {
            at = i - 1;
            break;
        }
    }
    std::memmove(spec.name + at + 1, spec.name + at, length - at + 1);
    spec.name[at] = c;
    position = uint32_t(at);
    return kNoErr;
}

int32_t CFileSp::IndRemove(FSSpec& spec, uint32_t position, char)
{
    size_t length = strnlen(spec.name, sizeof spec.name);
    if (length < 2 || length > kMaxPath || position >= length)
        return kErrInvalidParameter;
    std::memmove(spec.name + position, spec.name + position + 1, length - position);
    return kNoErr;
}

int32_t CFileSp::ResolveARP(const CFileSp& spec, FSSpec& out, uint8_t* resolved)
{
    if (resolved)
        *resolved = 0;
    out = spec.spec_;
    FSSpec alias = spec.spec_;
    uint32_t position = 0;
    int32_t error = IndInsert(alias, position, '$', 4);
    if (error) {
        err_ = error;
        return error;
    }
    CFileSp aliasSpec;
    aliasSpec.Set_(alias);

    CMemBlock* contents = nullptr;
    uint32_t size = 0;
    error = aliasSpec.Contents(contents, &size);
    if (error == kErrFileNotFound)
        return kNoErr;
    if (error) {
        err_ = kErrInvalidParameter;
        return kErrInvalidParameter;
    }
    std::string target(contents->Get(), size);
    delete contents;
    while (!target.empty() && (target.back() == '\n' || target.back() == '\r'))
        target.pop_back();
    if (target.empty() || target.find('\0') != std::string::npos) {
        err_ = kErrInvalidParameter;
        return kErrInvalidParameter;
    }

    // The text names a place relative to the program's folder; an absolute path stands.
    if (IsUniversalRP(target.c_str())) {
        std::string relative;
        error = ResolveUniversalText(target.c_str(), relative);
        target = relative;
    }
    bool absolute = !target.empty() && IsSeparator(target[0]);
    if (!error && !absolute) {
        std::string folder = platform::ProgramFolder();
        if (folder.empty())
            error = kErrInvalidParameter;
        target = folder + target;
    }
    CFileSp result;
    if (!error)
        error = result.Set(target.c_str(), 0, 0);
    if (error) {
        err_ = error;
        return error;
    }
    out = result.spec_;
    if (resolved)
        *resolved = 1;
    return kNoErr;
}

int32_t CFileSp::ResolveARP(uint8_t* resolved)
{
    FSSpec out;
    int32_t error = ResolveARP(*this, out, resolved);
    if (!error)
        spec_ = out;
    return error;
}

int32_t CFileSp::ResolveARP(FSSpec& out, uint8_t* resolved) const
{
    return ResolveARP(*this, out, resolved);
}

int32_t CFileSp::ResolveRef(const CFileSp& spec, FSSpec& out)
{
    CFileSp current(spec);
    for (uint32_t hop = 0; hop < kMaxAliasHops; ++hop) {
        FSSpec next;
        uint8_t resolved = 0;
        if (int32_t error = ResolveARP(current, next, &resolved))
            return error;
        if (!resolved) {
            out = current.spec_;
            return kNoErr;
        }
        current.spec_ = next;
    }
    // A chain this long is a cycle of alias files.
    err_ = kErrInvalidParameter;
    return kErrInvalidParameter;
}

int32_t CFileSp::ResolveRef()
{
    FSSpec out;
    int32_t error = ResolveRef(*this, out);
    if (!error)
        spec_ = out;
    return error;
}

int32_t CFileSp::ResolveRef(FSSpec& out) const
{
    return ResolveRef(*this, out);
}

int32_t CFileSp::MakeTemporaryIn_(const std::string& folder, CFileSp& out)
{
    // Unpredictable names, created exclusively (never through a planted link), so nobody
    // can guess the name between this call and the caller's own exclusive create.
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint8_t random[6];
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
            return FWE_();
        char name[32];
        std::snprintf(name, sizeof name, "ful%02X%02X%02X%02X%02X%02X.TMP", random[0], random[1],
                      random[2], random[3], random[4], random[5]);
        std::string path = folder + name;
        if (path.size() > kMaxPath)
            return kErrTooManyEntries;
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                return kErrPermission;
            return FWE_();
        }
        close(fd);
        unlink(path.c_str());
        return out.Set(path.c_str(), 0, 0);
    }
    return kErrInUse;
}

int32_t CFileSp::MakeTemporarySpec(CFileSp& out)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    if (folder.size() > kMaxPath)
        return kErrTooManyEntries;
    if (folder.back() != '/')
        folder += '/';
    return MakeTemporaryIn_(folder, out);
}

int32_t CFileSp::MakeTemporarySpecSimilarTo(const CFileSp& like, CFileSp& out)
{
    std::string folder = FolderPart(like.spec_.name);
    if (folder.empty())
        return kErrInvalidParameter;
    return MakeTemporaryIn_(folder, out);
}

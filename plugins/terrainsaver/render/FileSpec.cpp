/*
 * Splits and rebuilds file paths in fixed buffers, and keeps a small per-thread table of them.
 * Split and Make are the two primitives: copying an object and finding a name beside the
 * executable both split into a local buffer and then build again. The table owns heap copies of
 * the paths, keeps its used entries packed at the front, and recognises a free entry by id and
 * kind both being zero.
 */
#include "plugins/terrainsaver/render/FileSpec.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool FileSpecIsSeparator_(char c)
{
    return c == '/' || c == '\\';
}

// Copies at most size - 1 bytes of text[0, n) with a terminating zero.
void FileSpecCopyPart_(char* out, int size, const char* text, size_t n)
{
    // A longer part is cut without any report, which leaves room for the zero. The size must be at
    // least 1.
    if (n > size_t(size - 1))
        n = size_t(size - 1);
    memcpy(out, text, n);
    out[n] = 0;
}

bool FileSpecEntryEmpty_(const CPB_FileSpecEntry& e)
{
    return e.id == 0 && e.kind == 0;
}

}  // namespace

CPB_FileSpec::CPB_FileSpec() = default;

CPB_FileSpec::CPB_FileSpec(const CPB_FileSpec& other) : CPB_BaseObject()
{
    // The result of the copy is kept in valid because a constructor cannot return it.
    valid = Assign(&other) ? 1 : 0;
}

CPB_FileSpec::~CPB_FileSpec()
{
    memset(path, 0, sizeof path);
}

bool CPB_FileSpec::Split(char* out) const
{
    if (!out)
        return false;
    memset(out, 0, kCPB_SplitBytes);
    char* drive = out;
    char* directory = drive + kCPB_DriveBytes;
    char* name = directory + kCPB_PartBytes;
    char* extension = name + kCPB_PartBytes;

    const char* p = path;
    // A drive is one letter and a colon; any other start leaves the drive empty and belongs to the
    // directory or name.
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        FileSpecCopyPart_(drive, kCPB_DriveBytes, p, 2);
        p += 2;
    }
    const size_t length = strlen(p);
    size_t nameStart = 0;
    // The name starts after the last separator, or at 0 when there is none and the directory is
    // empty.
    for (size_t i = 0; i < length; ++i)
        if (FileSpecIsSeparator_(p[i]))
            nameStart = i + 1;
    size_t dot = length;
    // The search goes backwards and stops at the name, so dots in directories do not count.
    // "C:/a.b/c.d.txt" gives "C:", "/a.b/", "c.d" and ".txt"; a name such as ".rc" is all
    // extension.
    for (size_t i = length; i > nameStart; --i)
        if (p[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    FileSpecCopyPart_(directory, kCPB_PartBytes, p, nameStart);
    FileSpecCopyPart_(name, kCPB_PartBytes, p + nameStart, dot - nameStart);
    FileSpecCopyPart_(extension, kCPB_PartBytes, p + dot, length - dot);
    return true;
}

bool CPB_FileSpec::Make(const char* drive, const char* directory, const char* name, const char* extension)
{
    // The path is cleared before the parts are read, so none of them may point into this object's
    // own path.
    memset(path, 0, sizeof path);
    size_t total = 0;
    for (const char* part : {drive, directory, name, extension})
        if (part)
            total += strlen(part);
    if (total >= size_t(kCPB_MaxPath))
        return false;
    std::string built;
    if (drive && *drive) {
        // Only the first character of the drive is used. Drive "C", directory "/dir", name "a" and
        // extension "txt" give "C:/dir/a.txt".
        built += drive[0];
        built += ':';
    }
    if (directory && *directory) {
        built += directory;
        if (!FileSpecIsSeparator_(built.back()))
            built += '/';
    }
    if (name)
        built += name;
    if (extension && *extension) {
        if (*extension != '.')
            built += '.';
        built += extension;
    }
    // The separators and the dot added above can take a path that fitted past the limit.
    if (built.size() >= size_t(kCPB_MaxPath))
        return false;
    // No terminator is copied: the path was zeroed above and the text is at most 259 bytes, so a
    // zero always follows.
    memcpy(path, built.data(), built.size());
    return true;
}

bool CPB_FileSpec::Assign(const CPB_FileSpec* other)
{
    if (!other)
        return false;
    char parts[kCPB_SplitBytes];
    // Splitting into a local buffer first makes it work even when other is this object, since Make
    // clears the path.
    other->Split(parts);
    const char* directory = parts + kCPB_DriveBytes;
    const char* name = directory + kCPB_PartBytes;
    return Make(parts, directory, name, name + kCPB_PartBytes);
}

bool CPB_FileSpec::SetModuleRelative(const char* name)
{
    char saved[kCPB_MaxPath];
    // Both readlink and a failing Make destroy the old path, so it is saved here for every failure
    // exit.
    memcpy(saved, path, sizeof path);
    const auto fail = [&] {
        memcpy(path, saved, sizeof path);
        return false;
    };
    memset(path, 0, sizeof path);
    const ssize_t n = readlink("/proc/self/exe", path, kCPB_MaxPath);
    // readlink writes no terminator and cuts silently, so a completely filled buffer may hold a
    // shortened path and is refused. This also leaves room for the zero at path[n].
    if (n <= 0 || n >= kCPB_MaxPath)
        return fail();
    path[n] = 0;
    if (!name)
        return true;
    if (strlen(name) > size_t(kCPB_MaxPath - 1))
        return fail();
    char parts[kCPB_SplitBytes];
    Split(parts);
    // The name brings its own extension. An executable "/opt/app/run" and the name "x.dat" give
    // "/opt/app/x.dat".
    if (!Make(parts, parts + kCPB_DriveBytes, name, nullptr))
        return fail();
    return true;
}

// ===================================================================== registry

bool CPB_AddFileSpec(int32_t id, int32_t kind, const CPB_FileSpec* spec)
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    // Id 0 is refused because FindFileSpecId returns it for "not found" and a free entry carries
    // it.
    if (!data || id == 0 || !spec)
        return false;
    // Only the same pair of id and kind is a duplicate; one kind may be registered under several
    // ids.
    for (const CPB_FileSpecEntry& e : data->registry)
        if (e.id == id && e.kind == kind)
            return false;
    for (CPB_FileSpecEntry& e : data->registry) {
        if (!FileSpecEntryEmpty_(e))
            continue;
        // The registry stores its own copy, so the caller keeps spec. A full table falls out of
        // the loop and returns false.
        CPB_FileSpec* copy = CPB_New<CPB_FileSpec>(*spec);
        if (!copy)
            return false;
        e = {id, kind, copy};
        return true;
    }
    return false;
}

int32_t CPB_FindFileSpecId(int32_t kind)
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    if (!data)
        return 0;
    // With several ids of one kind, the entry nearest the front wins.
    for (const CPB_FileSpecEntry& e : data->registry)
        if (e.kind == kind)
            return e.id;
    return 0;
}

bool CPB_RemoveFileSpecKind(int32_t kind)
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    if (!data)
        return false;
    for (int i = 0; i < kCPB_FileSpecEntries; ++i) {
        if (data->registry[i].kind != kind)
            continue;
        CPB_Delete(data->registry[i].spec);
        // Later entries move down to keep the order and leave no gap. The last one is then reset,
        // so that no spec pointer stays in two entries. One call removes one entry, even if more
        // share the kind.
        for (int j = i; j + 1 < kCPB_FileSpecEntries; ++j)
            data->registry[j] = data->registry[j + 1];
        data->registry[kCPB_FileSpecEntries - 1] = CPB_FileSpecEntry{};
        return true;
    }
    return false;
}

bool CPB_FileSpecsEmpty()
{
    CPB_GlobalsOSData* data = CPB_GetOSData();
    if (!data)
        return false;
    for (const CPB_FileSpecEntry& e : data->registry)
        if (!FileSpecEntryEmpty_(e) || e.spec)
            return false;
    return true;
}

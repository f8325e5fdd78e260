#pragma once
// CFileSp: the framework's name of a file or folder, a full native path of at most 259
// characters kept in a fixed 268-byte record. Stored paths may use back slashes and the
// universal relative form ("|data|x.dat"); they become native absolute paths here.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <string>

class CMemBlock;

// The fixed record clients copy and compare as a whole.
struct FSSpec {
    int16_t vRefNum;  // volume number; always 0 here
    uint16_t pad;     // 0
    int32_t parID;    // folder number; always 0 here
    char name[260];   // full path, NUL-terminated, at most 259 characters; empty for no file
};
static_assert(sizeof(FSSpec) == 268, "FSSpec is a fixed 268-byte record");

class CFileSp : public CBaseObject {
public:
    static constexpr uint32_t kMaxPath = 259;
    // Longest text VolumeName, DirectoryName and FileName write, without the NUL.
    static constexpr uint32_t kMaxNameOut = 32;

    explicit CFileSp(const char* path = nullptr, int32_t volume = 0, int32_t folder = 0);
    explicit CFileSp(const FSSpec& spec);
    CFileSp(const CFileSp& other);
    CFileSp& operator=(const CFileSp& other);

    // The result of the Set done by the constructor.
    int32_t Result() const { return result_; }

    const FSSpec& FileSpec() const { return spec_; }
    FSSpec& PDFileSpec() { return spec_; }
    void Set_(const FSSpec& spec) { spec_ = spec; }
    const char* Path() const { return spec_.name; }
    bool IsEmpty() const { return spec_.name[0] == 0; }
    // The signed 16-bit type number in the record's second field: the save dialog stores its
    // chosen file type there (filter index - 1).
    int16_t TypeNumber() const { return int16_t(spec_.pad); }
    void SetTypeNumber(int16_t type) { spec_.pad = uint16_t(type); }

    // Same path, byte for byte: file names on this platform are case-sensitive.
    int32_t operator==(const CFileSp& other) const;
    int32_t operator!=(const CFileSp& other) const { return operator==(other) ? 0 : 1; }

    [[nodiscard]] int32_t Set(const char* path, int32_t volume = 0, int32_t folder = 0);
    [[nodiscard]] int32_t Set(const FSSpec& spec);
    // Makes the path name a folder by ending it with the separator.
    [[nodiscard]] int32_t ResolveDirectory(uint8_t* added = nullptr);

    // Each writes at most kMaxNameOut characters and a NUL.
    int32_t VolumeName(char* out) const;
    int32_t DirectoryName(char* out) const;
    int32_t FileName(char* out, uint8_t withoutExtension = 0) const;

    static uint8_t IsUniversalRP(const char* path);
    // "|a|b.txt" becomes "a/b.txt", "|||b.txt" becomes "../../b.txt"; the caller owns the block.
    [[nodiscard]] static int32_t ResolveUniversalRP(CMemBlock*& out, const char* path, uint8_t = 0);
    // The same into a string; 16 for a text that is not universal.
    [[nodiscard]] static int32_t ResolveUniversalText(const char* path, std::string& out);

    // Reads the whole file into block (grown to file size + 1, so text ends with a NUL).
    [[nodiscard]] int32_t Contents(CMemBlock& block, uint32_t* size) const;
    [[nodiscard]] int32_t Contents(CMemBlock*& block, uint32_t* size) const;

    // Alias files: "scene$.abc" beside "scene.abc" holds the path the document really lives at.
    [[nodiscard]] static int32_t IndInsert(FSSpec& spec, uint32_t& position, char c, uint32_t window);
    [[nodiscard]] static int32_t IndRemove(FSSpec& spec, uint32_t position, char c);
    [[nodiscard]] static int32_t ResolveARP(const CFileSp& spec, FSSpec& out, uint8_t* resolved);
    [[nodiscard]] int32_t ResolveARP(uint8_t* resolved = nullptr);
    [[nodiscard]] int32_t ResolveARP(FSSpec& out, uint8_t* resolved) const;
    [[nodiscard]] static int32_t ResolveRef(const CFileSp& spec, FSSpec& out);
    [[nodiscard]] int32_t ResolveRef();
    [[nodiscard]] int32_t ResolveRef(FSSpec& out) const;
    // Alias files followed before ResolveRef gives up on a chain (which may be a cycle).
    static constexpr uint32_t kMaxAliasHops = 32;

    // A name for a new file in the temporary folder, or beside like; the file does not exist.
    [[nodiscard]] static int32_t MakeTemporarySpec(CFileSp& out);
    [[nodiscard]] static int32_t MakeTemporarySpecSimilarTo(const CFileSp& like, CFileSp& out);

    // Turns a stored path (back slashes, drive letter, relative) into a native absolute
    // one without touching the file system; 16 when it cannot, or is longer than 259.
    [[nodiscard]] static int32_t MakeFullPath(const char* path, std::string& out);

private:
    void Clear_();
    // Makes a temporary name in folder (ending with '/').
    static int32_t MakeTemporaryIn_(const std::string& folder, CFileSp& out);

    FSSpec spec_;
    int32_t result_ = 0;
};

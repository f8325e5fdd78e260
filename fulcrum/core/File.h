#pragma once
// CFile: an open file on a CFileSp with whole-byte reads and writes at the current position,
// sizes, folder operations and the exchange of two files; CTmpFile: a CFile on a fresh
// temporary file that goes away with the object. Every call answers a framework code.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"

#include <cstdint>
#include <string>

class CMemBlock;

class CFile : public CBaseObject {
public:
    enum EPermission : int32_t {
        kPermNone = 0,
        kPermRead = 1,
        kPermWrite = 2,
        kPermReadWrite = 3,
        kPermReadWriteShared = 4,
    };
    enum EPosMode : int32_t {
        kPosFromStart = 0,
        kPosFromCurrent = 1,
        kPosFromEnd = 2,
    };

    CFile();
    explicit CFile(const CFileSp& spec);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile() override;

    [[nodiscard]] int32_t Create(const char* creator = nullptr, const char* type = nullptr);
    // Opens the file with the permission's access; its share mode (what other opens, in this or
    // another program, may do meanwhile: read for 1 and 3, write for 2, both for 4) is kept
    // through file locks, and an open that the share modes forbid answers -54.
    [[nodiscard]] int32_t Open(EPermission permission, uint8_t = 0);
    int32_t Close();
    [[nodiscard]] int32_t Flush() const;
    [[nodiscard]] int32_t Delete(uint8_t = 0);
    [[nodiscard]] int32_t Exists(uint8_t = 0);
    int32_t CreateLRUCache() { return kNoErr; }

    [[nodiscard]] int32_t GetSize(uint32_t& size) const;
    [[nodiscard]] int32_t SetSize(uint32_t size);
    [[nodiscard]] int32_t GetFilePos(int32_t& position) const;
    [[nodiscard]] int32_t SetFilePos(EPosMode mode, int32_t distance);
    [[nodiscard]] int32_t Read(uint32_t& count, char* buffer, uint8_t endIsError = 1) const;
    [[nodiscard]] int32_t Read(uint32_t& count, CMemBlock& block, uint8_t endIsError = 1) const;
    [[nodiscard]] int32_t Write(uint32_t& count, const char* buffer);
    [[nodiscard]] int32_t Write(uint32_t& count, const CMemBlock& block);
    // The same at an absolute offset, leaving the file position alone.
    [[nodiscard]] int32_t ReadAt(uint32_t offset, uint32_t& count, char* buffer, uint8_t endIsError = 1) const;
    [[nodiscard]] int32_t WriteAt(uint32_t offset, uint32_t& count, const char* buffer);
    [[nodiscard]] int32_t GetFSize(uint32_t& size, uint8_t = 0);

    bool IsOpen() const { return open_ != 0; }
    const CFileSp& FileSpec() const { return spec_; }
    EPermission Permission() const { return permission_; }
    int FileRef() const { return handle_; }

    [[nodiscard]] int32_t IsLocked(uint8_t& locked, uint8_t = 0) const;
    [[nodiscard]] int32_t IsOnReadOnlyVolume(uint8_t& readOnly, uint8_t = 0) const;
    [[nodiscard]] int32_t IsReadOnly(uint8_t& readOnly, uint8_t = 0) const;
    // Saturates at 0xFFFFFFFF rather than wrapping.
    [[nodiscard]] int32_t FreeSpaceOnVolume(uint32_t& bytes, uint8_t = 0) const;

    [[nodiscard]] int32_t CreateDirectoryA(int32_t* = nullptr);
    [[nodiscard]] int32_t DeleteDirectory();
    [[nodiscard]] int32_t ExistsDirectory(uint8_t keep);

    // Swaps two closed files on disk; either both have swapped or neither has.
    [[nodiscard]] static int32_t Exchange(CFileSp& a, CFileSp& b);
    [[nodiscard]] static int32_t Exchange(CFile& a, CFile& b);
    static std::string UserDocumentsPath();
    static std::string CommonDocumentsPath();
    static std::string JoinPath(const std::string& a, const std::string& b);
    static std::string ResolveHomePath(const std::string& path) { return path; }

protected:
    bool ValidRef() const { return !(open_ && handle_ < 0); }
    [[nodiscard]] int32_t ResolveRef(FSSpec& out) const { return CFileSp::ResolveRef(spec_, out); }
    CFileSp& Spec_() { return spec_; }

private:
    CFileSp spec_;
    int handle_ = -1;
    int shareHandle_ = -1;   // holds the share markers of a write-only open
    EPermission permission_ = kPermNone;
    uint8_t open_ = 0;
    uint8_t readOnly_ = 0;
};

class CTmpFile : public CFile {
public:
    CTmpFile();
    ~CTmpFile() override;
    bool IsValid() const { return valid_ != 0; }

private:
    uint8_t valid_ = 0;
};

/*
 * Lets callers work with numbered entries through one base class, whatever file layout lies behind
 * it. A derived file overrides the operations it supports and inherits do-nothing answers for the
 * rest, apart from EntrySize, which it must define. Results are int32_t error codes, while the yes
 * or no questions return uint8_t.
 */
#pragma once
// CQuarnDataFile: the entry-file interface that spooled memory and resource environments
// hold. Entries are numbered slots of bytes; version 5 is the composite file, version 6 the
// scene data file. The base answers every operation with "nothing done".

#include "fulcrum/core/File.h"

#include <cstdint>

// Forward declarations suffice because these types appear below only as references and pointers.
class CDynParms;
class CMemBlock;
class CResRef;
class CResEntryVl6;
class CResTypeTableVl6;
class CResourceEnv;
class CSubscriber;
class CSuParms;

// Abstract because of EntrySize. Several operations are overloaded, and a derived class that
// overrides one overload hides the others of that name from calls through its own type unless it
// brings them in with a using declaration.
class CQuarnDataFile : public CFile {
public:
    // Filled by the version-6 file; empty here.
    struct SInfo {};

    // The version is only recorded: it does not select any behaviour in this class.
    explicit CQuarnDataFile(const CFileSp& spec, char version = 0);
    // The destructor closes an open file, so copying is ruled out to leave that duty with one
    // object.
    CQuarnDataFile(const CQuarnDataFile&) = delete;
    CQuarnDataFile& operator=(const CQuarnDataFile&) = delete;
    ~CQuarnDataFile() override;

    // Virtual, so a derived file can report its version without going through version_.
    virtual char GetVersionNum() const { return version_; }
    [[nodiscard]] virtual int32_t GetFormat(char* name);
    [[nodiscard]] virtual int32_t GetInfo(SInfo& info);
    [[nodiscard]] virtual int32_t Create(const char* creator, const char* type);
    [[nodiscard]] virtual int32_t Create(const CDynParms& directory, const char* creator,
                                         const char* type, const char* format);
    [[nodiscard]] virtual int32_t Open(EPermission permission, const char* format);
    // Flush and Close lack [[nodiscard]], unlike the other operations returning an error code, so
    // callers may ignore their result without a warning.
    virtual int32_t Flush();
    virtual int32_t Close();
    [[nodiscard]] virtual int32_t Rebuild(const char* format, uint32_t buffer);
    [[nodiscard]] virtual int32_t UseEntry(uint32_t slot);
    // slot is a reference so that an override can hand back the number of the entry it picked.
    [[nodiscard]] virtual int32_t UseFreeEntry(uint32_t& slot);
    [[nodiscard]] virtual int32_t FreeEntry(uint32_t slot);
    [[nodiscard]] virtual int32_t AllocateEntry(uint32_t slot, uint32_t size);
    [[nodiscard]] virtual int32_t ReadEntry(uint32_t slot, CMemBlock& block);
    // The raw-buffer form is given no size, so the caller must provide room for the whole entry;
    // the CMemBlock form receives an object instead.
    [[nodiscard]] virtual int32_t ReadEntry(uint32_t slot, char* buffer);
    [[nodiscard]] virtual int32_t ReadEntryPartial(uint32_t slot, CMemBlock& block, uint32_t offset,
                                                   uint32_t count);
    [[nodiscard]] virtual int32_t ReadEntryPartial(uint32_t slot, char* buffer, uint32_t offset,
                                                   uint32_t count);
    [[nodiscard]] virtual int32_t WriteEntry(uint32_t slot, const CMemBlock& block);
    // No length is passed here either: an override has to know the entry's size from the slot.
    [[nodiscard]] virtual int32_t WriteEntry(uint32_t slot, char* buffer);
    [[nodiscard]] virtual int32_t WriteEntryPartial(uint32_t slot, const CMemBlock& block,
                                                    uint32_t offset, uint32_t count);
    [[nodiscard]] virtual int32_t WriteEntryPartial(uint32_t slot, char* buffer, uint32_t offset,
                                                    uint32_t count);
    virtual uint8_t EntryIsUsed(uint32_t slot);
    // Pure virtual, since there is no neutral answer for a size as there is for the other
    // operations.
    virtual uint32_t EntrySize(uint32_t slot) = 0;
    [[nodiscard]] virtual int32_t AddResEntryVl6(CResRef& ref, int32_t& entry);
    virtual uint8_t GetResEntryVl6(const CResRef& ref, CResEntryVl6& out, int32_t& entry);
    [[nodiscard]] virtual int32_t CFile_Read(uint32_t offset, uint32_t count, char* buffer);
    [[nodiscard]] virtual int32_t CFile_Write(uint32_t offset, uint32_t count, char* buffer);
    [[nodiscard]] virtual int32_t Init(EPermission permission, CResourceEnv* env);
    [[nodiscard]] virtual int32_t SubscribeVl6(CSubscriber* subscriber, CSuParms& parms, int32_t& entry);
    // The base forgets the index: after SetSkyEntryIndex(7), GetSkyEntryIndex still returns 0. The
    // setters take a signed value and the getters return an unsigned one, so an override that
    // stores -1 and returns it unchanged yields 4294967295.
    virtual void SetSkyEntryIndex(int32_t) {}
    virtual void SetSunEntryIndex(int32_t) {}
    virtual void SetHDRIEntryIndex(int32_t) {}
    virtual uint32_t GetSkyEntryIndex() { return 0; }
    virtual uint32_t GetSunEntryIndex() { return 0; }
    virtual uint32_t GetHDRIEntryIndex() { return 0; }
    virtual uint32_t GetCurEntryIndex() { return 0; }
    // The table is passed as a reference to a pointer, so an override can point the caller at a
    // table instead of filling one in.
    virtual uint8_t GetResTypeTableVl6(const char* type, CResTypeTableVl6*& table);

protected:
    // Protected so that a derived class can change it after construction, for instance once it
    // knows which version it has opened.
    char version_;
};

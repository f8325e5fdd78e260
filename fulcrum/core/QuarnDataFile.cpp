/*
 * Supplies default answers for the entry-file interface: operations return success, or 1 for yes,
 * without touching the file or their output arguments. Real work comes from derived classes that
 * override them. The one action here is in the destructor, which closes the underlying file if it
 * is still open.
 */
#include "fulcrum/core/QuarnDataFile.h"

CQuarnDataFile::CQuarnDataFile(const CFileSp& spec, char version) : CFile(spec), version_(version) {}

CQuarnDataFile::~CQuarnDataFile()
{
    // The qualified name is needed: the derived part is already gone here, so a plain Close()
    // would reach this class's own version, which leaves the file open.
    if (IsOpen())
        CFile::Close();
}

int32_t CQuarnDataFile::GetFormat(char*) { return kNoErr; }
int32_t CQuarnDataFile::GetInfo(SInfo&) { return kNoErr; }
int32_t CQuarnDataFile::Create(const char*, const char*) { return kNoErr; }
int32_t CQuarnDataFile::Create(const CDynParms&, const char*, const char*, const char*) { return kNoErr; }
// kNoErr here does not mean that the file is open; IsOpen still reports the state of the CFile
// part.
int32_t CQuarnDataFile::Open(EPermission, const char*) { return kNoErr; }
int32_t CQuarnDataFile::Flush() { return kNoErr; }
int32_t CQuarnDataFile::Close() { return kNoErr; }
int32_t CQuarnDataFile::Rebuild(const char*, uint32_t) { return kNoErr; }
int32_t CQuarnDataFile::UseEntry(uint32_t) { return kNoErr; }
// slot keeps whatever the caller put in it, so a success from this default names no free entry.
int32_t CQuarnDataFile::UseFreeEntry(uint32_t&) { return kNoErr; }
int32_t CQuarnDataFile::FreeEntry(uint32_t) { return kNoErr; }
int32_t CQuarnDataFile::AllocateEntry(uint32_t, uint32_t) { return kNoErr; }
// The block is left as it was; the same goes for the buffers of the other read defaults.
int32_t CQuarnDataFile::ReadEntry(uint32_t, CMemBlock&) { return kNoErr; }
int32_t CQuarnDataFile::ReadEntry(uint32_t, char*) { return kNoErr; }
int32_t CQuarnDataFile::ReadEntryPartial(uint32_t, CMemBlock&, uint32_t, uint32_t) { return kNoErr; }
int32_t CQuarnDataFile::ReadEntryPartial(uint32_t, char*, uint32_t, uint32_t) { return kNoErr; }
int32_t CQuarnDataFile::WriteEntry(uint32_t, const CMemBlock&) { return kNoErr; }
int32_t CQuarnDataFile::WriteEntry(uint32_t, char*) { return kNoErr; }
int32_t CQuarnDataFile::WriteEntryPartial(uint32_t, const CMemBlock&, uint32_t, uint32_t) { return kNoErr; }
int32_t CQuarnDataFile::WriteEntryPartial(uint32_t, char*, uint32_t, uint32_t) { return kNoErr; }
// Every slot counts as used, whatever its number.
uint8_t CQuarnDataFile::EntryIsUsed(uint32_t) { return 1; }
int32_t CQuarnDataFile::AddResEntryVl6(CResRef&, int32_t&) { return kNoErr; }
// Answers 1 but writes neither out nor entry, so a derived class that holds resource entries has
// to override it to give the 1 a meaning.
uint8_t CQuarnDataFile::GetResEntryVl6(const CResRef&, CResEntryVl6&, int32_t&) { return 1; }
int32_t CQuarnDataFile::CFile_Read(uint32_t, uint32_t, char*) { return kNoErr; }
int32_t CQuarnDataFile::CFile_Write(uint32_t, uint32_t, char*) { return kNoErr; }
int32_t CQuarnDataFile::Init(EPermission, CResourceEnv*) { return kNoErr; }
int32_t CQuarnDataFile::SubscribeVl6(CSubscriber*, CSuParms&, int32_t&) { return kNoErr; }
// table is left as passed in; a caller should set it beforehand if it means to test it.
uint8_t CQuarnDataFile::GetResTypeTableVl6(const char*, CResTypeTableVl6*&) { return 1; }

/*
 * Lets a test see a resource environment from two sides: through its own interface, and as the raw
 * slots of its file. ResEnvTest starts the application, opens environments in the test folder and
 * moves byte strings in and out by way of scratch blocks. Composite opens the same file without an
 * environment, and Get32 and Put32 decode and patch the numbers in its slots. Close one side
 * before opening the other, so that each sees what the other has written.
 */
#pragma once
// A headless application with its scratch environment, and resource environments on files in
// a fresh test folder.

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Opens the protected table operations to the tests.
class CTestResEnv : public CResourceEnv {
public:
    using CResourceEnv::CResourceEnv;
    using CResourceEnv::CreateTTt;
    using CResourceEnv::FindInMt;
    using CResourceEnv::GetTTt;
    using CResourceEnv::GetTypeEntry;
};

// The first byte is the highest: 00 00 00 3C gives 60. The caller makes sure that at + 3 lies
// inside bytes.
inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    bytes[at] = uint8_t(v >> 24), bytes[at + 1] = uint8_t(v >> 16), bytes[at + 2] = uint8_t(v >> 8),
    bytes[at + 3] = uint8_t(v);
}

// An environment's file, read and patched as a plain composite file.
class Composite {
public:
    Composite(const std::string& path, CFile::EPermission permission) : file_(CFileSp(path.c_str()))
    {
        // EXPECT and not ASSERT, since ASSERT returns from the enclosing function, which a
        // constructor does not allow.
        EXPECT_EQ(file_.Open(permission, nullptr), kNoErr);
    }
    ~Composite() { (void)file_.Close(); }

    std::vector<uint8_t> Read(uint32_t slot)
    {
        std::vector<uint8_t> bytes(file_.EntrySize(slot));
        // An empty slot is a valid answer and needs no read; data() of an empty vector may be
        // null.
        if (!bytes.empty()) {
            EXPECT_EQ(file_.ReadEntry(slot, reinterpret_cast<char*>(bytes.data())), kNoErr);
        }
        return bytes;
    }
    // The slot gets its new size before it is written. The copy gives WriteEntry a buffer it may
    // take as non-const, while the caller's bytes stay as they are.
    void Write(uint32_t slot, std::vector<uint8_t> bytes)
    {
        ASSERT_EQ(file_.AllocateEntry(slot, uint32_t(bytes.size())), kNoErr);
        ASSERT_EQ(file_.WriteEntry(slot, reinterpret_cast<char*>(bytes.data())), kNoErr);
    }
    CQuarnDataFile5& File() { return file_; }

private:
    CQuarnDataFile5 file_;
};

class ResEnvTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    // Undoes SetUp in reverse: the environments go while the application still exists, and the
    // folder goes last because the scratch file lies in it.
    void TearDown() override
    {
        appl_->ReleaseResEnv();
        appl_->DestroyEnvironments();
        appl_.reset();
        TestFolder::TearDown();
    }

    // A failed opening still returns an object, so callers check IsValid() and ResResult().
    std::unique_ptr<CTestResEnv> Open(const std::string& name, CFile::EPermission permission = CFile::kPermReadWrite,
                                      bool openOnly = false, const char* creator = nullptr)
    {
        return std::make_unique<CTestResEnv>(CFileSp(Path(name).c_str()), permission, CResourceEnv::DefFormat(),
                                             creator ? creator : CResourceEnv::DefCreator(), nullptr, nullptr,
                                             CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                             CResourceEnv::kTablePriority, openOnly);
    }

    CSpoolSys* Scratch() const { return appl_->SpoolEnv(); }

    // Stores bytes as the resource ref of env, from a block of the scratch environment.
    void AddBytes(CResourceEnv& env, const CResRef& ref, const std::string& bytes)
    {
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(Scratch(), uint32_t(bytes.size())), scratchParms);
        {
            // The hold ends with this scope, before the block is handed to AddResource.
            CHolder holder(&block, true);
            ASSERT_TRUE(holder.IsHeld());
            std::memcpy(block.Get(), bytes.data(), bytes.size());
        }
        ASSERT_EQ(CResourceEnv::AddResource(&env, &block, CSuParms(false, ref), false), kNoErr);
    }
    // The bytes of resource ref of env, read into a new block.
    std::string ReadBytes(CResourceEnv& env, const CResRef& ref)
    {
        CSuParms scratchParms;
        CSubscriber block(CSuCreation(Scratch(), 0), scratchParms);
        CSuParms parms(true, ref);
        // A failure comes back as text in angle brackets, which a test can compare like any other
        // content.
        if (CResourceEnv::LoadResource(&env, block, parms, false) != kNoErr)
            return "<not loaded>";
        CHolder holder(&block);
        return holder.IsHeld() ? std::string(block.Get(), block.Size()) : std::string("<not held>");
    }

    std::unique_ptr<CHeadlessAppl> appl_;
};

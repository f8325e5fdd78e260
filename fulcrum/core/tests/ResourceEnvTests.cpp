/*
 * Checks how a resource environment creates, reads, grows and refuses its composite file. A
 * typical test fills an environment inside a scope, lets the scope close it, and then opens the
 * file again, either as a Composite to look at or damage its slots or as a new environment to see
 * what survived. Slot 16 holds the master table's records and slot 17 its description; each master
 * record names the two slots of one type's table, and the records there name the slots of the
 * resources. Damage in the master table shows on opening, damage in a type's table or in its
 * record when that type is used.
 */
#include "fulcrum/core/ResourceEnv.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/tests/FileSizeCap.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reports its own destruction through a flag of the test, which must outlive the environment.
class ProbeEnv : public CResourceEnv {
public:
    ProbeEnv(const CFileSp& spec, bool* gone)
        : CResourceEnv(spec, CFile::kPermReadWrite, DefFormat(), DefCreator(), nullptr, nullptr,
                       CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, kTablePriority, false),
          gone_(gone)
    {
    }
    ~ProbeEnv() override { *gone_ = true; }

private:
    bool* gone_;
};

} // namespace

TEST_F(ResEnvTest, ANewFileHasReservedSlotsAndAnEmptyMasterTable)
{
    {
        auto env = Open("new.res");
        ASSERT_TRUE(env->IsValid()) << env->ResResult();
        EXPECT_EQ(env->Identify(), CSpoolSys::kResourceEnvId);
        EXPECT_FALSE(env->IsVl6());
    }
    // The scope above has destroyed the environment, so this reads what it left in the file. Slots
    // 0 to 15 are reserved: they count as used although they hold no bytes.
    Composite file(Path("new.res"), CFile::kPermRead);
    for (uint32_t slot = 0; slot < 16; ++slot) {
        EXPECT_TRUE(file.File().EntryIsUsed(slot)) << slot;
        EXPECT_EQ(file.File().EntrySize(slot), 0u) << slot;
    }
    EXPECT_EQ(file.Read(16).size(), 0u) << "no records";
    // A table's description starts with four numbers, at bytes 0, 4, 8 and 12. Here they claim
    // room for 16 records of 32 bytes, although the data slot is still empty because none is used.
    const std::vector<uint8_t> description = file.Read(17);
    ASSERT_EQ(description.size(), 32u);
    EXPECT_EQ(Get32(description, 0), 32u) << "bytes per unit";
    EXPECT_EQ(Get32(description, 4), 16u) << "units";
    EXPECT_EQ(Get32(description, 8), 16u) << "step";
    EXPECT_EQ(Get32(description, 12), 0u) << "used";
    char format[64] = {};
    ASSERT_EQ(file.File().GetFormat(format), kNoErr);
    EXPECT_STREQ(format, "Resource Composite File");
}

TEST_F(ResEnvTest, AMissingFileThatMayNotBeCreatedGivesFileNotFoundAndLeavesNothing)
{
    // Each case lacks one thing that creating a file needs: reading alone and writing alone do not
    // create, and openOnly forbids it even with both permissions. The folder is checked after each
    // case, so the next one starts without the file too.
    struct Case {
        CFile::EPermission permission;
        bool openOnly;
    } cases[] = {{CFile::kPermRead, false}, {CFile::kPermReadWrite, true}, {CFile::kPermWrite, false}};
    for (const Case& c : cases) {
        auto env = Open("missing.res", c.permission, c.openOnly);
        EXPECT_FALSE(env->IsValid());
        EXPECT_EQ(env->ResResult(), kErrFileNotFound) << c.permission << c.openOnly;
        EXPECT_FALSE(std::filesystem::exists(Path("missing.res")));
    }
}

TEST_F(ResEnvTest, TypesAndTheirTablesSurviveReopening)
{
    // Kept outside the scope, to compare the table's slots with those found after reopening.
    CSmRef slots;
    {
        auto env = Open("types.res");
        ASSERT_TRUE(env->IsValid());
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        // The last argument lets GetTTt create a type that is missing. With false, as further
        // down, the same call answers kErrNotFound and adds nothing.
        ASSERT_TRUE(env->GetTTt("ixtx", table, linkIds, true)) << env->ResResult();
        ASSERT_NE(table, nullptr);
        ASSERT_NE(linkIds, nullptr);
        CMasterTable* master = nullptr;
        ASSERT_TRUE(env->GetMasterTable(master));
        ASSERT_EQ(master->Used(), 1u);
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        EXPECT_STREQ(record.Type(), "ixtx");
        slots = record.Reference();
        EXPECT_GE(slots.DataR(), CResourceEnv::kFirstResourceSlot);
        // The new type's table is in the file before the call returns.
        CQuarnDataFile* file = env->GetQuarnDataFile();
        ASSERT_EQ(file->EntrySize(slots.PersR()), 32u);
        std::vector<uint8_t> description(32);
        ASSERT_EQ(file->ReadEntry(slots.PersR(), reinterpret_cast<char*>(description.data())), kNoErr);
        // A type's table has records of 60 bytes and starts with room for 32, where the master
        // table has 32 bytes and 16.
        EXPECT_EQ(Get32(description, 0), 60u);
        EXPECT_EQ(Get32(description, 4), 32u);

        CResTypeTable* again = nullptr;
        ASSERT_TRUE(env->GetTTt("ixtx", again, linkIds, true));
        EXPECT_EQ(again, table) << "the loaded table is found";
        EXPECT_EQ(master->Used(), 1u);
        EXPECT_FALSE(env->GetTTt("IXTX", again, linkIds, false)) << "types are compared exactly";
        EXPECT_EQ(env->ResResult(), kErrNotFound);
        EXPECT_FALSE(env->GetTTt("elem", again, linkIds, false));
        EXPECT_EQ(env->ResResult(), kErrNotFound);
    }
    // Read permission is enough to load the table. The allocated count of 32 comes back from the
    // description, although no record was ever added.
    auto env = Open("types.res", CFile::kPermRead);
    ASSERT_TRUE(env->IsValid()) << env->ResResult();
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    ASSERT_TRUE(env->GetTTt("ixtx", table, linkIds, false)) << env->ResResult();
    EXPECT_EQ(table->Used(), 0u);
    EXPECT_EQ(table->Allocated(), 32u);
    EXPECT_EQ(table->SpoolFRef(), slots);
}

TEST_F(ResEnvTest, VersionSixIsChosenByCreatorOrLowerCaseEnding)
{
    // The near misses count as much as the hits: the endings are compared with case, so .VL6 and
    // .VLD give an ordinary environment, and the creator must match in full, so V6C does not do
    // for V6CF.
    struct Case {
        const char* name;
        const char* creator;
        bool vl6;
    } cases[] = {{"a.res", "V6CF", true}, {"b.vl6", nullptr, true}, {"c.vld", nullptr, true},
                 {"d.VL6", nullptr, false}, {"e.VLD", nullptr, false}, {"f.res", "V6C", false}};
    for (const Case& c : cases) {
        auto env = Open(c.name, CFile::kPermReadWrite, false, c.creator);
        EXPECT_EQ(env->IsVl6(), c.vl6) << c.name;
        EXPECT_TRUE(env->IsValid()) << c.name << " " << env->ResResult();
        if (!c.vl6)
            continue;
        // Table operations succeed without effect.
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        EXPECT_TRUE(env->GetTTt("ixtx", table, linkIds, false)) << c.name;
        EXPECT_EQ(table, nullptr);
        CResRef ref("ixtx", int32_t(3));
        EXPECT_TRUE(env->RemoveResEntry(ref));
        EXPECT_TRUE(env->SetResEntryName(ref));
        EXPECT_FALSE(env->IsInEntry(ref));
        CResEntry record;
        EXPECT_FALSE(env->GetIndResEntry("ixtx", 0, record)) << "no type tables to list";
        EXPECT_EQ(env->ResResult(), kErrNotFound);
        // A marker that is compared but never dereferenced. It shows that GetMasterTable answers
        // true here without touching its argument, so a caller cannot take true to mean that it
        // got a table.
        CMasterTable* master = reinterpret_cast<CMasterTable*>(1);
        EXPECT_TRUE(env->GetMasterTable(master));
        EXPECT_EQ(master, reinterpret_cast<CMasterTable*>(1));
    }
}

// A type's records are listed in the order they were added, also after reopening; a damaged
// table answers its damage, not "none".
TEST_F(ResEnvTest, ATypesRecordsAreListedInTheOrderTheyWereAdded)
{
    CSmRef typeSlots;
    {
        auto env = Open("list.res");
        // The identities are neither rising nor falling, so a table that sorted them either way
        // would fail the comparison below.
        for (int32_t id : {40, 3, 17}) {
            CResRef ref("ixtx", id);
            ASSERT_TRUE(env->AddResEntry(ref)) << env->ResResult();
        }
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        typeSlots = record.Reference();
    }
    {
        auto env = Open("list.res", CFile::kPermRead);
        ASSERT_TRUE(env->IsValid());
        std::vector<int32_t> ids;
        CResEntry entry;
        // Listing has no count to ask for: the caller raises the index until the call fails, then
        // reads ResResult() to tell the end of the list from damage.
        for (uint32_t i = 0; env->GetIndResEntry("ixtx", i, entry); ++i)
            ids.push_back(entry.Identity());
        EXPECT_EQ(ids, (std::vector<int32_t>{40, 3, 17}));
        EXPECT_EQ(env->ResResult(), kErrNotFound) << "past the last record";
        EXPECT_FALSE(env->GetIndResEntry("elem", 0, entry));
        EXPECT_EQ(env->ResResult(), kErrNotFound) << "a type without a table";
    }
    {
        Composite file(Path("list.res"), CFile::kPermReadWrite);
        // The type's record is the first in the master table, so its slot numbers lie at bytes 16
        // and 20. They are turned to 3 and 4, which are reserved slots and cannot belong to a
        // type.
        std::vector<uint8_t> master = file.Read(16);
        Put32(master, 16, 3);
        Put32(master, 20, 4);
        file.Write(16, master);
    }
    auto env = Open("list.res", CFile::kPermRead);
    // The environment still opens, since the master table itself is whole; the wrong slots are
    // noticed when the type is looked up.
    ASSERT_TRUE(env->IsValid());
    CResEntry entry;
    EXPECT_FALSE(env->GetIndResEntry("ixtx", 0, entry));
    EXPECT_EQ(env->ResResult(), kErrDamagedData);
}

// A thread remembers the type it found last; removing the type's last resource (which drops its
// table), adding it again and opening another environment must each find the tables anew.
TEST_F(ResEnvTest, LookUpsFollowATypeDroppedAndAddedAgainAndEveryEnvironmentInTurn)
{
    auto a = Open("a.res");
    auto b = Open("b.res");
    AddBytes(*a, CResRef("prst", 1), "one");
    AddBytes(*b, CResRef("prst", 5), "five");
    CResEntry entry;
    // Both environments have the type prst but with different identities, so a remembered table
    // used for the wrong environment gives a wrong answer at once. The second round also covers
    // the step back from b to a.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(a->GetResEntry(CResRef("prst", 1), entry));
        EXPECT_FALSE(a->GetResEntry(CResRef("prst", 5), entry));
        EXPECT_TRUE(b->GetResEntry(CResRef("prst", 5), entry));
        EXPECT_FALSE(b->GetResEntry(CResRef("prst", 1), entry));
    }

    // This is the type's only resource, so its table goes with it, and the next AddBytes has to
    // build a new one. A look-up that still used the old table would miss resource 2 or find
    // resource 1.
    ASSERT_TRUE(a->RemoveResEntry(CResRef("prst", 1))) << a->ResResult();
    EXPECT_FALSE(a->GetResEntry(CResRef("prst", 1), entry));
    EXPECT_EQ(a->ResResult(), kErrNotFound);
    AddBytes(*a, CResRef("prst", 2), "two");
    ASSERT_TRUE(a->GetResEntry(CResRef("prst", 2), entry)) << a->ResResult();
    EXPECT_EQ(ReadBytes(*a, CResRef("prst", 2)), "two");
    EXPECT_FALSE(a->GetResEntry(CResRef("prst", 1), entry));

    // Environments made and destroyed in turn may share an address.
    for (int i = 0; i < 3; ++i) {
        // The old environment is destroyed before the new one is made. Assigning the result of
        // Open directly would build the new one while the old one still exists, and the two could
        // then never share an address.
        a.reset();
        a = Open("c" + std::to_string(i) + ".res");
        EXPECT_FALSE(a->GetResEntry(CResRef("prst", 2), entry)) << i;
        AddBytes(*a, CResRef("prst", 10 + i), "ten");
        EXPECT_TRUE(a->GetResEntry(CResRef("prst", 10 + i), entry)) << i;
    }
    EXPECT_EQ(ReadBytes(*b, CResRef("prst", 5)), "five");
}

TEST_F(ResEnvTest, DestroyingAnEnvironmentDestroysItsLinkedOne)
{
    bool gone = false;
    auto env = Open("a.res");
    // Made with plain new because env takes it over through ReCSetLink and destroys it; the test
    // must not delete it as well.
    auto* linked = new ProbeEnv(CFileSp(Path("b.res").c_str()), &gone);
    ASSERT_TRUE(linked->IsValid());
    env->ReCSetLink(linked);
    EXPECT_EQ(env->ReCLink(), linked);
    env.reset();
    EXPECT_TRUE(gone);
}

TEST_F(ResEnvTest, CreatorsReturnTheEnvironmentOrItsFailure)
{
    // Released from its owner because Create deletes the environment the pointer names; a
    // unique_ptr that kept it would delete it a second time.
    CResourceEnv* env = Open("old.res").release();
    EXPECT_EQ(CResourceEnv::Create(env, "no such folder/", "x.res", CFile::kPermRead), kErrFileNotFound);
    EXPECT_EQ(env, nullptr) << "the environment that was there is deleted";

    auto base = Open("base.res");
    ASSERT_TRUE(base->IsValid());
    // Of the path given, only the last part counts: "elsewhere/sibling.res" becomes sibling.res
    // beside base.res, and no folder named elsewhere is needed.
    ASSERT_EQ(base->ConstructSimilar(env, "elsewhere/sibling.res", CFile::kPermReadWrite, CResourceEnv::DefFormat(),
                                     CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                     &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false),
              kNoErr);
    ASSERT_NE(env, nullptr);
    EXPECT_TRUE(std::filesystem::exists(Path("sibling.res"))) << "the name is taken into this environment's folder";
    delete env;
    // Cleared so that the next call is not handed a pointer to a deleted environment, which a
    // creator that deletes the old one, as Create does above, would free again.
    env = nullptr;
    EXPECT_EQ(base->ConstructSimilar(env, "absent.res", CFile::kPermRead, CResourceEnv::DefFormat(),
                                     CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                     &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, false),
              kErrFileNotFound);
    EXPECT_EQ(env, nullptr);
}

// Damaged tables answer an error code; nothing is read or freed outside them.
TEST_F(ResEnvTest, DamagedTablesAreRefused)
{
    CSmRef typeSlots;
    {
        auto env = Open("bad.res");
        CResRef ref("ixtx", int32_t(1));
        ASSERT_TRUE(env->AddResEntry(ref)) << env->ResResult();
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        typeSlots = record.Reference();
    }
    // Rewrites the first master record: the type fills bytes 0 to 15, the data slot number lies at
    // 16 and the persistent one at 20. Both numbers are set on each call, so the cases do not add
    // up. The file is closed when the lambda returns, before the environment opens it.
    auto patchMaster = [&](uint32_t data, uint32_t pers, bool terminate) {
        Composite file(Path("bad.res"), CFile::kPermReadWrite);
        std::vector<uint8_t> master = file.Read(16);
        // 16 records of 32 bytes, the full allocation, although only one is used.
        ASSERT_EQ(master.size(), 16u * 32u);
        if (!terminate)
            std::memset(master.data(), 'x', 16);
        Put32(master, 16, data);
        Put32(master, 20, pers);
        file.Write(16, master);
    };
    struct Case {
        uint32_t data, pers;
        int32_t error;
    } cases[] = {{16, 17, kErrDamagedData}, {5000, 5001, kErrDamagedData}, {3, 4, kErrDamagedData}};
    // The pairs are the master table's own slots, slots far beyond those in use, and reserved
    // slots. In each case the environment is valid and only the look-up of the type fails.
    for (const Case& c : cases) {
        patchMaster(c.data, c.pers, true);
        auto env = Open("bad.res");
        ASSERT_TRUE(env->IsValid());
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        EXPECT_FALSE(env->GetResTypeTable("ixtx", table, linkIds)) << c.data;
        EXPECT_EQ(env->ResResult(), c.error) << c.data;
    }
    // An unterminated type is read as its first 15 characters.
    patchMaster(typeSlots.DataR(), typeSlots.PersR(), false);
    {
        auto env = Open("bad.res");
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        EXPECT_STREQ(record.Type(), "xxxxxxxxxxxxxxx");
    }
    // A description that claims more records than the data slot holds.
    {
        Composite file(Path("bad.res"), CFile::kPermReadWrite);
        std::vector<uint8_t> description = file.Read(17);
        // 20 records of 32 bytes need 640 bytes, but the slot holds 512. The used count is raised
        // as well, so the description agrees with itself and only the comparison with the slot's
        // size can expose it. This time the environment itself is invalid, since the damage is in
        // the master table.
        Put32(description, 4, 20);
        Put32(description, 12, 20);
        file.Write(17, description);
    }
    auto env = Open("bad.res");
    EXPECT_FALSE(env->IsValid());
    EXPECT_EQ(env->ResResult(), kErrDamagedData);
    EXPECT_TRUE(std::filesystem::exists(Path("bad.res"))) << "a file the environment did not create stays";
}

// A disk that fills up while resources are added costs the resources that did not fit, never
// the ones already in the file.
TEST_F(ResEnvTest, AFullDiskKeepsEveryResourceAlreadyStored)
{
    // Each resource has its own length and its letter changes from one to the next, so content
    // that was cut short or swapped with another resource's shows in the comparison.
    auto text = [](int i) { return std::string(size_t(1500 + i * 10), char('a' + i % 26)); };
    {
        auto env = Open("full.res");
        ASSERT_TRUE(env->IsValid());
        for (int i = 0; i < 20; ++i)
            AddBytes(*env, CResRef("ixtx", int32_t(100 + i)), text(i));
    }
    const auto size = std::filesystem::file_size(Path("full.res"));
    int stored = 20;
    {
        auto env = Open("full.res");
        ASSERT_TRUE(env->IsValid());
        // Room for only a few more: resources 20 to 22 take 1700 + 1710 + 1720 = 5130 bytes, and
        // the next 1730 would make 6860, more than the 6000 added here. As cap is declared after
        // env, it is destroyed first, and env closes its file after that.
        FileSizeCap cap(size + 6000);
        // Spells out the steps of AddBytes, because that helper would report a failed AddResource
        // as a test failure, while here the failure is expected and ends the loop.
        for (int i = 20; i < 60; ++i) {
            CSuParms scratchParms;
            const std::string bytes = text(i);
            CSubscriber block(CSuCreation(Scratch(), uint32_t(bytes.size())), scratchParms);
            {
                CHolder holder(&block, true);
                ASSERT_TRUE(holder.IsHeld());
                std::memcpy(block.Get(), bytes.data(), bytes.size());
            }
            if (CResourceEnv::AddResource(env.get(), &block, CSuParms(false, CResRef("ixtx", int32_t(100 + i))),
                                          false) != kNoErr)
                break;
            ++stored;
        }
        EXPECT_LT(stored, 60) << "the cap was reached";
    }
    auto env = Open("full.res", CFile::kPermRead);
    ASSERT_TRUE(env->IsValid()) << env->ResResult();
    // Covers the first 20 and also those added under the cap: whatever AddResource reported as
    // stored must be readable.
    for (int i = 0; i < stored; ++i)
        EXPECT_EQ(ReadBytes(*env, CResRef("ixtx", int32_t(100 + i))), text(i)) << i;
}

// A record naming its own table's slots or the master slots is refused, and removing it frees
// nothing: the other resources of its type stay readable.
TEST_F(ResEnvTest, ARecordThatNamesItsTablesSlotsIsRefused)
{
    CSmRef typeSlots;
    {
        auto env = Open("own.res");
        AddBytes(*env, CResRef("ixtx", int32_t(1)), "first");
        AddBytes(*env, CResRef("ixtx", int32_t(2)), "second");
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        typeSlots = record.Reference();
    }
    // Each case starts from this undamaged copy, so the damage of one does not carry into the
    // next.
    const std::string good = ReadFile("own.res");
    // A 0 leaves that field of the record as it is, so the first two cases test one slot number
    // each.
    struct Case {
        const char* what;
        uint32_t data, pers;
    } cases[] = {
        {"the table's data slot", typeSlots.DataR(), 0},
        {"the table's persistent slot", 0, typeSlots.PersR()},
        {"the master slots", CResourceEnv::kMasterDataSlot, CResourceEnv::kMasterPersSlot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("own.res", good);
        {
            Composite file(Path("own.res"), CFile::kPermReadWrite);
            std::vector<uint8_t> records = file.Read(typeSlots.DataR());
            // Records are 60 bytes long: the identity lies at byte 0, the data slot at 4 and the
            // persistent slot at 8. The check for identity 1 makes sure that the record patched is
            // the first resource's.
            ASSERT_EQ(records.size() % 60, 0u);
            ASSERT_EQ(Get32(records, 0), 1u);
            if (c.data)
                Put32(records, 4, c.data);
            if (c.pers)
                Put32(records, 8, c.pers);
            file.Write(typeSlots.DataR(), records);
        }
        {
            auto env = Open("own.res");
            ASSERT_TRUE(env->IsValid());
            EXPECT_EQ(ReadBytes(*env, CResRef("ixtx", int32_t(1))), "<not loaded>");
            // Removing a resource frees the slots its record names. Here those belong to the
            // type's table or to the master table, so going ahead would take resource 2 along with
            // it; the call must fail before it frees anything.
            EXPECT_FALSE(env->RemoveResEntry(CResRef("ixtx", int32_t(1))));
            EXPECT_EQ(env->ResResult(), kErrDamagedData);
        }
        // Opened anew, so that "second" comes from the file and not from a table still in memory.
        auto env = Open("own.res", CFile::kPermRead);
        ASSERT_TRUE(env->IsValid());
        EXPECT_EQ(ReadBytes(*env, CResRef("ixtx", int32_t(2))), "second");
    }
}

// A table header that claims more records than its slot or file can hold sizes no memory: the
// table is refused, and nothing is reported as added that would not reach the file.
TEST_F(ResEnvTest, ATableHeaderClaimingMoreThanTheFileHoldsIsRefused)
{
    CSmRef typeSlots;
    {
        auto env = Open("huge.res");
        AddBytes(*env, CResRef("ixtx", int32_t(1)), "first");
        CTypeEntry record;
        ASSERT_TRUE(env->GetTypeEntry(0, record));
        typeSlots = record.Reference();
    }
    {
        Composite file(Path("huge.res"), CFile::kPermReadWrite);
        std::vector<uint8_t> description = file.Read(typeSlots.PersR());
        ASSERT_EQ(Get32(description, 0), 60u);
        // The product, 4,260,000,000, still fits in 32 bits, so it does not wrap round to a small
        // size that might pass. The used count stays 1; only the allocated count is false.
        Put32(description, 4, 71000000u);  // 4.26 GB of records
        file.Write(typeSlots.PersR(), description);
    }
    auto env = Open("huge.res");
    ASSERT_TRUE(env->IsValid());
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    EXPECT_FALSE(env->GetResTypeTable("ixtx", table, linkIds));
    EXPECT_EQ(env->ResResult(), kErrDamagedData);
    // The new resource has nothing wrong with it, but its type's table cannot be loaded and so
    // cannot take its record. The block's bytes are not filled in, since only the result matters.
    CSuParms scratchParms;
    CSubscriber block(CSuCreation(Scratch(), 4), scratchParms);
    EXPECT_NE(CResourceEnv::AddResource(env.get(), &block, CSuParms(false, CResRef("ixtx", int32_t(2))), false),
              kNoErr);
}

// Many resources added one at a time grow the type tables and the directory step by step, in
// memory as fast as the memory allows, but the file keeps the layout it always had: the tables'
// allocated counts grow by their steps, and every byte is as ever. A reopened table, whose
// memory is exactly its stored size, grows the same way.
TEST_F(ResEnvTest, ManyResourcesAddedOneByOneGiveTheSameFileAsEver)
{
    const auto name = [](uint32_t i) { return "preset " + std::to_string(i); };
    const auto bytes = [](uint32_t i) { return std::string(20 + i % 300, char('a' + i % 26)); };
    {
        auto env = Open("many.res");
        ASSERT_TRUE(env->IsValid());
        // Every fifth resource is an ixtx and the rest are prst, so two tables grow in turn: 140
        // records in one and 560 in the other.
        for (uint32_t i = 0; i < 700; ++i) {
            CResRef ref(i % 5 == 4 ? "ixtx" : "prst", int32_t(1000 + i));
            ref.SetName(name(i).c_str());
            // The name is stored with the record, while the reference goes on standing for its
            // identity. Resource 12 is later found by that name alone.
            ref.SetByName(false);
            AddBytes(*env, ref, bytes(i));
        }
        ASSERT_TRUE(env->RemoveResEntry(CResRef("prst", int32_t(1000 + 10))));
    }
    {
        auto env = Open("many.res");
        ASSERT_TRUE(env->IsValid());
        for (uint32_t i = 700; i < 900; ++i)
            AddBytes(*env, CResRef("prst", int32_t(1000 + i)), bytes(i));
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        ASSERT_TRUE(env->GetResTypeTable("prst", table, linkIds));
        // 560 records, less the one removed, plus the 200 added after reopening make 759. The next
        // multiple of 32 is 768, which is 24 steps.
        EXPECT_EQ(table->Used(), 759u);
        EXPECT_EQ(table->Allocated(), 768u) << "grown by the step of 32";
        EXPECT_EQ(ReadBytes(*env, CResRef("prst", int32_t(1000 + 11))), bytes(11));
        EXPECT_EQ(ReadBytes(*env, CResRef("prst", name(12).c_str())), bytes(12));
        EXPECT_EQ(ReadBytes(*env, CResRef("prst", int32_t(1000 + 899))), bytes(899));
    }
    const std::string file = ReadFile("many.res");
    // The size is compared apart from the hash, so a failure tells a file that grew differently
    // from one whose bytes alone changed. Any change to the stored layout, or to the order in
    // which slots are given out, shows here.
    EXPECT_EQ(file.size(), 243568u);
    EXPECT_EQ(Fnv1a(file), 4109171995269336394ull);
}

// Opening an environment while the object pool runs out at any point answers a code (and no
// environment) instead of throwing; once the pool gives again the file opens as it was.
TEST_F(ResEnvTest, AnEnvironmentOpenedWhileThePoolRunsOutAnswersACode)
{
    {
        auto env = Open("pool.res");
        AddBytes(*env, CResRef("ixtx", int32_t(1)), "kept");
    }
    auto base = Open("base.res");
    ASSERT_TRUE(base->IsValid());
    CRefusingPool pool;

    int refused = 0;
    bool opened = false;
    // Each try allows the pool one request more than the last, so the refusal moves through the
    // steps of opening one by one. The limit of 400 only keeps the loop finite; the test fails if
    // no opening has succeeded with requests to spare by then.
    for (long allowed = 0; allowed < 400; ++allowed) {
        SCOPED_TRACE(allowed);
        CResourceEnv* env = nullptr;
        pool.left = allowed;
        // Set to an error beforehand, so that a call that throws is not taken for a success.
        int32_t result = kErrGeneric;
        EXPECT_NO_THROW(result = base->ConstructSimilar(env, "pool.res", CFile::kPermRead, CResourceEnv::DefFormat(),
                                                         CResourceEnv::DefCreator(), nullptr, nullptr,
                                                         CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                         CResourceEnv::kTablePriority, true));
        // Read before the pool is released, as -1 lifts the limit and overwrites the count. The
        // limit must be gone before the checks below, which need objects of their own to read the
        // resource.
        const bool ranOut = pool.left == 0;
        pool.left = -1;
        if (result == kNoErr) {
            ASSERT_NE(env, nullptr);
            EXPECT_EQ(ReadBytes(*env, CResRef("ixtx", int32_t(1))), "kept");
            delete env;
            // Success with nothing left does not show that the pool was never short, so the loop
            // goes on until an opening succeeds with some requests unused.
            if (!ranOut) {
                opened = true;
                break;
            }
            continue;
        }
        EXPECT_EQ(env, nullptr);
        EXPECT_TRUE(ranOut) << "only a refusal may fail the opening: " << result;
        ++refused;
    }
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(opened);
}

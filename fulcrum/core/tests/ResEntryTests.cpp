#include "fulcrum/core/ResEntry.h"

#include "fulcrum/core/Random.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

#include <cstring>
#include <string>

namespace {

// A block of bytes in a system, subscribed there unless it is a resource environment.
std::unique_ptr<CSubscriber> Block(CSpoolSys* system, uint32_t size)
{
    CSuParms parms;
    auto block = std::make_unique<CSubscriber>(CSuCreation(system, size), parms);
    EXPECT_TRUE(block->IsValid());
    return block;
}

void ResEntryFill(CSpoolMem& block, const std::string& text)
{
    CHolder holder(&block, true);
    ASSERT_TRUE(holder.IsHeld());
    ASSERT_LE(text.size(), block.Size());
    std::memcpy(block.Get(), text.data(), text.size());
}

std::string ResEntryContents(CSpoolMem& block)
{
    CHolder holder(&block);
    return holder.IsHeld() ? std::string(block.Get(), block.Size()) : std::string("<not held>");
}

CSuParms ResourceParms(const CResRef& ref, bool restore)
{
    return CSuParms(restore, ref);
}

} // namespace

TEST_F(ResEnvTest, EntriesAreAddedRenamedAndReidentified)
{
    auto env = Open("entries.res");
    CResRef abc("ixtx", int32_t(5));
    abc.SetName("abc");
    abc.SetByName(false);
    ASSERT_TRUE(env->AddResEntry(abc)) << env->ResResult();
    CResEntry entry;
    ASSERT_TRUE(env->GetResEntry(CResRef("ixtx", int32_t(5)), entry));
    EXPECT_EQ(entry.Identity(), 5);
    EXPECT_STREQ(entry.Name(), "abc");
    EXPECT_GE(entry.Reference().DataR(), CResourceEnv::kFirstResourceSlot);
    EXPECT_EQ(entry.User0() | entry.User1() | entry.User2() | entry.User3(), 0);

    EXPECT_FALSE(env->AddResEntry(abc));
    EXPECT_EQ(env->ResResult(), kErrDuplicated) << "identities are unique";
    CResRef six("ixtx", int32_t(6));
    six.SetName("abc");
    EXPECT_TRUE(env->AddResEntry(six)) << "names are not compared when adding";
    CResRef reserved("ResRes:Thing", int32_t(1));
    EXPECT_FALSE(env->AddResEntry(reserved));
    EXPECT_EQ(env->ResResult(), kErrInvalidParameter);

    struct Rename {
        int32_t identity;
        const char* name;
        bool ok;
        int32_t error;
    } renames[] = {{6, "abc", true, kNoErr},          // already its name
                   {6, "def", true, kNoErr},          //
                   {6, "abc", false, kErrDuplicated}, // another record has it
                   {6, "", true, kNoErr},             // no name
                   {5, "", true, kNoErr},             // two records without a name
                   {9, "x", false, kErrNotFound}};
    for (const Rename& r : renames) {
        CResRef ref("ixtx", r.identity);
        ref.SetName(r.name);
        EXPECT_EQ(env->SetResEntryName(ref), r.ok) << r.identity << r.name;
        if (!r.ok) {
            EXPECT_EQ(env->ResResult(), r.error) << r.identity << r.name;
        }
    }

    EXPECT_FALSE(env->SetResEntryIdentity(CResRef("ixtx", int32_t(5)), 6));
    EXPECT_EQ(env->ResResult(), kErrInUse);
    ASSERT_TRUE(env->SetResEntryIdentity(CResRef("ixtx", int32_t(5)), 50));
    CResRef byName("ixtx", "abc");
    EXPECT_FALSE(env->NameToIdentity(byName)) << "no record is named abc any more";
    EXPECT_EQ(env->ResResult(), kErrNotFound);
    CResRef fifty("ixtx", int32_t(50));
    fifty.SetName("fifty");
    ASSERT_TRUE(env->SetResEntryName(fifty));
    CResRef lookup("ixtx", "fifty");
    ASSERT_TRUE(env->NameToIdentity(lookup));
    EXPECT_EQ(lookup.Identity(), 50);
    EXPECT_TRUE(lookup.ByName());
    CResRef named("ixtx", int32_t(50));
    ASSERT_TRUE(env->GetResEntryName(named));
    EXPECT_STREQ(named.Name(), "fifty");
}

TEST_F(ResEnvTest, UserWordsAndRecordsKeepTheirValuesInTheFile)
{
    {
        auto env = Open("words.res");
        for (int32_t id : {1, -2, 0x12345678}) {
            CResRef ref("fost", id);
            ref.SetName(("n" + std::to_string(id)).c_str());
            ASSERT_TRUE(env->AddResEntry(ref));
            ASSERT_TRUE(env->SetResEntryUser0(ref, id));
            ASSERT_TRUE(env->SetResEntryUser3(ref, -id));
        }
        uint32_t size = 99;
        ASSERT_TRUE(env->ResEntryDataSize(CResRef("fost", int32_t(1)), size));
        EXPECT_EQ(size, 0u) << "added, never written";
        int32_t value = 0;
        EXPECT_FALSE(env->GetResEntryUser0(CResRef("fost", int32_t(7)), value));
        EXPECT_EQ(env->ResResult(), kErrNotFound);
    }
    auto env = Open("words.res", CFile::kPermRead);
    ASSERT_TRUE(env->IsValid());
    for (int32_t id : {1, -2, 0x12345678}) {
        int32_t u0 = 0, u3 = 0;
        ASSERT_TRUE(env->GetResEntryUser0(CResRef("fost", ("n" + std::to_string(id)).c_str()), u0)) << id;
        ASSERT_TRUE(env->GetResEntryUser3(CResRef("fost", id), u3));
        EXPECT_EQ(u0, id);
        EXPECT_EQ(u3, -id);
    }
    CResRef more("fost", int32_t(4));
    EXPECT_FALSE(env->AddResEntry(more));
    EXPECT_EQ(env->ResResult(), kErrPermission) << "a read-only file takes no new resource";
}

TEST_F(ResEnvTest, UniqueIdentitiesWidenOnlyWhenTheNarrowRangeIsFull)
{
    auto env = Open("unique.res");
    CResRef ref("elem", int32_t(77));
    ASSERT_TRUE(env->UniqueIdentity(ref));
    EXPECT_EQ(ref.Identity(), 0) << "a type without a table";
    CResRef first("elem", int32_t(0));
    ASSERT_TRUE(env->AddResEntry(first));
    ASSERT_TRUE(env->UniqueIdentity(ref));
    EXPECT_GE(ref.Identity(), 1);
    EXPECT_LE(ref.Identity(), 126);
    for (int32_t id = 1; id <= 126; ++id) {
        CResRef r("elem", id);
        ASSERT_TRUE(env->AddResEntry(r)) << id << " " << env->ResResult();
    }
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(env->UniqueIdentity(ref));
        EXPECT_GE(ref.Identity(), 128);
        EXPECT_LE(ref.Identity(), 4094);
    }
}

TEST_F(ResEnvTest, ALinkedResourceCannotBeTakenRemovedOrRenamed)
{
    auto env = Open("linked.res");
    CResRef ref("blob", int32_t(3));
    ASSERT_TRUE(env->AddResEntry(ref));
    auto first = Block(env.get(), 8);
    auto second = Block(env.get(), 8);
    CSuParms parms = ResourceParms(ref, false);
    ASSERT_TRUE(first->Subscribe(parms)) << env->ResResult();
    EXPECT_TRUE(first->HasResourceLink());
    EXPECT_EQ(first->ResourceRef().Identity(), 3);
    bool linked = false;
    ASSERT_TRUE(env->ResEntryIsLinked(ref, linked));
    EXPECT_TRUE(linked);

    EXPECT_FALSE(second->Subscribe(parms));
    EXPECT_EQ(env->ResResult(), kErrInUse);
    EXPECT_FALSE(env->RemoveResEntry(ref));
    EXPECT_EQ(env->ResResult(), kErrBusy);
    CResRef renamed("blob", int32_t(3));
    renamed.SetName("new");
    EXPECT_FALSE(env->SetResEntryName(renamed));
    EXPECT_EQ(env->ResResult(), kErrBusy);
    EXPECT_FALSE(env->SetResEntryIdentity(ref, 4));
    EXPECT_EQ(env->ResResult(), kErrBusy);

    ASSERT_TRUE(first->Unsubscribe());
    ASSERT_TRUE(env->ResEntryIsLinked(ref, linked));
    EXPECT_FALSE(linked);
    ASSERT_TRUE(second->Subscribe(parms)) << env->ResResult();
    ASSERT_TRUE(second->Unsubscribe());
    ASSERT_TRUE(env->RemoveResEntry(ref)) << env->ResResult();
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    EXPECT_FALSE(env->GetResTypeTable("blob", table, linkIds)) << "the last resource takes its type along";
    EXPECT_EQ(env->ResResult(), kErrNotFound);
    CMasterTable* master = nullptr;
    ASSERT_TRUE(env->GetMasterTable(master));
    EXPECT_EQ(master->Used(), 0u);
}

TEST_F(ResEnvTest, IsInEntryCreatesTheTypeItAsksAbout)
{
    auto env = Open("probe.res");
    EXPECT_FALSE(env->IsInEntry(CResRef("menu", int32_t(1))));
    CResTypeTable* table = nullptr;
    CLinkIdTable* linkIds = nullptr;
    ASSERT_TRUE(env->GetResTypeTable("menu", table, linkIds));
    EXPECT_EQ(table->Used(), 0u);
    EXPECT_TRUE(env->IsInEntry(CResRef("ResRes:Master", int32_t(1))));
}

TEST_F(ResEnvTest, ChainLookupsFindTheFarEndFirst)
{
    auto a = Open("a.res");
    CResourceEnv* b = Open("b.res").release();
    CResourceEnv* c = Open("c.res").release();
    a->ReCSetLink(b);
    b->ReCSetLink(c);
    CResRef both("ixco", int32_t(1));
    both.SetName("in a");
    ASSERT_TRUE(a->AddResEntry(both));
    both.SetName("in c");
    ASSERT_TRUE(c->AddResEntry(both));
    CResRef onlyA("ixco", int32_t(2));
    ASSERT_TRUE(a->AddResEntry(onlyA));

    CResEntry entry;
    CResourceEnv* found = nullptr;
    ASSERT_TRUE(a->GetResEntryReC(CResRef("ixco", int32_t(1)), entry, found));
    EXPECT_EQ(found, c);
    EXPECT_STREQ(entry.Name(), "in c");
    ASSERT_TRUE(a->GetResEntryReC(CResRef("ixco", int32_t(2)), entry, found));
    EXPECT_EQ(found, a.get());
    EXPECT_FALSE(a->GetResEntryReC(CResRef("ixco", int32_t(3)), entry, found));
    EXPECT_EQ(a->ResResult(), kErrNotFound);
    EXPECT_EQ(found, nullptr);

    // A failure other than "not found" in B stops the search there: B's table is damaged.
    b->ReCSetLink(nullptr);
    delete c;
    a->ReCSetLink(nullptr);
    CResRef inB("ixco", int32_t(9));
    ASSERT_TRUE(b->AddResEntry(inB));
    delete b;
    {
        Composite file(Path("b.res"), CFile::kPermReadWrite);
        std::vector<uint8_t> master = file.Read(16);
        Put32(master, 16, 16);
        file.Write(16, master);
    }
    b = Open("b.res").release();
    a->ReCSetLink(b);
    EXPECT_FALSE(a->GetResEntryReC(CResRef("ixco", int32_t(2)), entry, found)) << "A has it but is not asked";
    EXPECT_EQ(a->ResResult(), kErrDamagedData);
    EXPECT_EQ(found, nullptr);
}

TEST_F(ResEnvTest, AddResourceStoresABlockAndLoadResourceReadsItBack)
{
    auto env = Open("store.res");
    auto block = Block(Scratch(), 6);
    ResEntryFill(*block, "abcdef");
    CResRef named("blob", "first");
    ASSERT_EQ(CResourceEnv::AddResource(env.get(), block.get(), ResourceParms(named, false), false), kNoErr);
    EXPECT_EQ(block->SystemPhy(), Scratch()) << "the block goes home";
    EXPECT_TRUE(block->DoesSubscribe());
    EXPECT_EQ(ResEntryContents(*block), "abcdef");
    CResRef lookup("blob", "first");
    ASSERT_TRUE(env->NameToIdentity(lookup));
    EXPECT_GE(lookup.Identity(), 0);
    uint32_t size = 0;
    ASSERT_TRUE(env->ResEntryDataSize(lookup, size));
    EXPECT_EQ(size, 6u);

    ResEntryFill(*block, "ghijkl");
    EXPECT_EQ(CResourceEnv::AddResource(env.get(), block.get(), ResourceParms(named, false), false), kErrDuplicated);
    EXPECT_EQ(CResourceEnv::AddResource(env.get(), block.get(), ResourceParms(named, false), true), kNoErr);
    EXPECT_EQ(CResourceEnv::AddResource(nullptr, block.get(), ResourceParms(named, false), true), kErrNotFound);

    auto loaded = Block(Scratch(), 0);
    CSuParms parms = ResourceParms(lookup, true);
    ASSERT_EQ(CResourceEnv::LoadResource(env.get(), *loaded, parms, false), kNoErr);
    EXPECT_EQ(ResEntryContents(*loaded), "ghijkl");
    bool linked = false;
    ASSERT_TRUE(env->ResEntryIsLinked(lookup, linked));
    EXPECT_TRUE(linked);
    ASSERT_TRUE(loaded->Unsubscribe());

    auto copy = Block(Scratch(), 0);
    CSuParms privateParms = ResourceParms(lookup, true);
    ASSERT_EQ(CResourceEnv::LoadResource(env.get(), *copy, privateParms, true), kNoErr);
    EXPECT_EQ(copy->SystemPhy(), Scratch());
    EXPECT_FALSE(privateParms.Restore());
    ASSERT_TRUE(env->ResEntryIsLinked(lookup, linked));
    EXPECT_FALSE(linked) << "a private copy leaves the resource free";
    ResEntryFill(*copy, "zzzzzz");
    ASSERT_TRUE(copy->Write());
    auto again = Block(Scratch(), 0);
    CSuParms reload = ResourceParms(lookup, true);
    ASSERT_EQ(CResourceEnv::LoadResource(env.get(), *again, reload, false), kNoErr);
    EXPECT_EQ(ResEntryContents(*again), "ghijkl") << "the copy's changes never reach the resource";
}

// A block whose contents were never stored in its own system is added without leaving it; one
// whose contents were stored there moves to the resource and back. Either way the resource
// holds the bytes and the block ends up the same: subscribed at home, changed, its reference
// the resource's (unlinked), and its contents stored at home when it is purged.
TEST_F(ResEnvTest, AddResourceLeavesTheBlockAlikeWhetherItsContentsWereStoredAtHomeOrNot)
{
    auto env = Open("alike.res");
    for (const bool storedAtHome : {false, true}) {
        SCOPED_TRACE(storedAtHome ? "stored at home first" : "in memory only");
        auto block = Block(Scratch(), 6);
        ResEntryFill(*block, storedAtHome ? "stored" : "memory");
        if (storedAtHome) {
            ASSERT_TRUE(block->Write());
        }
        block->SetAutoPreserve(true);
        CResRef ref("blob", int32_t(storedAtHome ? 2 : 1));
        ref.SetName(storedAtHome ? "two" : "one");
        ref.SetByName(false);
        ASSERT_EQ(CResourceEnv::AddResource(env.get(), block.get(), ResourceParms(ref, false), false), kNoErr);
        EXPECT_EQ(env->ResResult(), kNoErr);

        EXPECT_EQ(block->SystemPhy(), Scratch());
        EXPECT_EQ(block->SystemLog(), Scratch());
        EXPECT_TRUE(block->DoesSubscribe());
        EXPECT_TRUE(Scratch()->IsSSCFSubscriber(block.get()));
        EXPECT_EQ(block->SpoolF(), Scratch()->GetQuarnDataFile());
        EXPECT_TRUE(block->IsDirty()) << "its contents are to be stored at home again";
        EXPECT_FALSE(block->AutoPreserve());
        EXPECT_FALSE(block->HasResourceLink());
        EXPECT_EQ(block->ResourceRef().Identity(), ref.Identity());
        EXPECT_STREQ(block->ResourceRef().Name(), ref.Name());
        EXPECT_EQ(block->HoldCount(), 0u);
        bool linked = true;
        ASSERT_TRUE(env->ResEntryIsLinked(ref, linked));
        EXPECT_FALSE(linked);

        ASSERT_TRUE(block->Purge());
        EXPECT_EQ(ResEntryContents(*block), storedAtHome ? "stored" : "memory") << "read back from home";
        auto loaded = Block(Scratch(), 0);
        CSuParms parms = ResourceParms(ref, true);
        ASSERT_EQ(CResourceEnv::LoadResource(env.get(), *loaded, parms, false), kNoErr);
        EXPECT_EQ(ResEntryContents(*loaded), storedAtHome ? "stored" : "memory");
    }
}

TEST_F(ResEnvTest, BlocksOutliveTheirEnvironmentAfterWritingBack)
{
    auto env = Open("outlive.res");
    CResRef ref("blob", int32_t(1));
    ASSERT_TRUE(env->AddResEntry(ref));
    auto block = std::make_unique<CSubscriber>(CSuCreation(env.get(), 4));
    CSuParms parms = ResourceParms(ref, false);
    ASSERT_TRUE(block->Subscribe(parms));
    ResEntryFill(*block, "kept");
    env.reset();
    EXPECT_EQ(block->SystemPhy(), nullptr);
    EXPECT_FALSE(block->IsLinked());
    EXPECT_FALSE(block->DoesSubscribe());
    EXPECT_EQ(ResEntryContents(*block), "kept");
    block.reset();
    auto reopened = Open("outlive.res");
    EXPECT_EQ(ReadBytes(*reopened, ref), "kept");
}

// The identity and name index of a type table answers as a scan of its records would: the
// first record of each key, after every kind of change.
TEST_F(ResEnvTest, TypeTableLookUpsAnswerTheFirstMatchAfterEveryChange)
{
    CResTypeTable table(CSdtCreation<CResEntry>(Scratch(), CDynParms(2, 2)));
    CHolder holder(&table, true);
    ASSERT_TRUE(holder.IsHeld());
    auto record = [](int32_t identity, const char* name) { return CResEntry(identity, name, 20, 21); };
    auto check = [&](const char* step) {
        for (int32_t identity = 0; identity < 8; ++identity) {
            uint32_t expected = table.Used(), index = 99;
            for (uint32_t i = 0; i < table.Used() && expected == table.Used(); ++i)
                expected = table.GetEntry(i)->Identity() == identity ? i : expected;
            const bool found = table.IDSearch(identity, index);
            EXPECT_EQ(found, expected < table.Used()) << step << " identity " << identity;
            if (found) {
                EXPECT_EQ(index, expected) << step << " identity " << identity;
            }
        }
        for (const char* name : {"", "a", "b", "c", "d"}) {
            uint32_t expected = table.Used(), index = 99;
            for (uint32_t i = 0; i < table.Used() && expected == table.Used(); ++i)
                expected = std::strcmp(table.GetEntry(i)->Name(), name) == 0 ? i : expected;
            const bool found = table.NameSearch(name, index);
            EXPECT_EQ(found, expected < table.Used()) << step << " name " << name;
            if (found) {
                EXPECT_EQ(index, expected) << step << " name " << name;
            }
        }
    };
    check("empty");
    for (const CResEntry& e : {record(3, "a"), record(1, "b"), record(3, "c"), record(5, "a"), record(2, "")})
        ASSERT_TRUE(table.Grow(e, 1));
    check("grown");
    ASSERT_TRUE(table.Remove(0, 1));
    check("first match removed");
    ASSERT_TRUE(table.Insert(1, record(5, "d"), 1));
    check("inserted before a match");
    table.SetEntry(0, record(7, "c"), 1);
    check("set");
    ASSERT_TRUE(table.SwapEntries(0, 4));
    check("swapped");
    ASSERT_TRUE(table.Sort(TTtIdSortP));
    check("sorted");
    table.GetEntry(2)->SetIdentity(6);
    table.GetEntry(2)->SetName("b");
    table.IndexChanged();
    check("changed through its address");
    ASSERT_TRUE(static_cast<CSpoolDynTable<CResEntry>&>(table).Grow(record(4, "e"), 1));
    check("grown past the index");
    // A record changed without a word is not answered for its old identity; the look-up that
    // finds out drops the index.
    const int32_t old = table.GetEntry(0)->Identity();
    table.GetEntry(0)->SetIdentity(0);
    uint32_t index = 0;
    EXPECT_FALSE(table.IDSearch(old, index) && index == 0);
    check("a hit changed unannounced");
    ASSERT_TRUE(table.RemoveAll());
    check("emptied");
}

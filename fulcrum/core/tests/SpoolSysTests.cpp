/*
 * Runs spool environments against real files in a folder made for each test, so that purging,
 * writing and deleting are seen on disk. The usual path is to make an environment, subscribe
 * blocks to it, fill them under a hold, ask for memory back, then read the blocks again to see
 * what survived. Environments also register with the application's memory recovery, so a request
 * can reach them through either object. Fill order matters where blocks are purged by last access.
 * The environments live inside an application, which has to exist before them.
 */
#include "fulcrum/core/SpoolSys.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/QuarnDataFile5.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class SpoolSysTest : public TestFolder {
protected:
    // The folder comes first because the application's scratch file may be placed in it. TearDown
    // goes the other way round, letting the application drop its files before the folder is
    // cleaned up.
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
    }
    void TearDown() override
    {
        appl_.reset();
        TestFolder::TearDown();
    }

    CFileSp Spec(const std::string& name) const { return CFileSp(Path(name).c_str()); }

    // Overwrites the whole block under a hold taken for writing, which leaves it dirty and makes
    // it the most recently accessed. A failed ASSERT returns from this helper alone, so the
    // calling test carries on.
    static void Fill(CSpoolMem& block, char c)
    {
        CHolder holder(&block, true);
        ASSERT_TRUE(holder.IsHeld());
        std::memset(block.Get(), c, block.Size());
    }
    // Holding the block brings purged contents back, so this both reads and reloads. The '?'
    // stands for a failed hold or an empty block and differs from the letters the tests fill in; a
    // zero byte therefore means the hold worked and the memory was blank.
    static char First(CSpoolMem& block)
    {
        CHolder holder(&block);
        return holder.IsHeld() && block.Size() ? block.Get()[0] : '?';
    }

    std::unique_ptr<CHeadlessAppl> appl_;
};

// Refuses to write while gRefuseWrites is set, like a full disk.
bool gRefuseWrites = false;
bool RefusingStorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    // Only the start of a write is intercepted. The other messages go to the standard handler, so
    // the block can still be allocated and filled while writes are refused.
    if (msg == CSpoolMem::kSmWritePrologue && gRefuseWrites) {
        // The error has to be set on the block along with the false result, since the message
        // shown to the user is built from it; the test looks for the word "disk" there.
        block->setError(kErrDiskFull);
        return false;
    }
    return CSpoolMem::StorageP(block, msg, param);
}

// A global because the callback gets nothing but the block. It keeps its value between tests, so a
// test sets it to zero before counting.
int gRecreated = 0;
bool CountRecreated(CSpoolMem*)
{
    ++gRecreated;
    return true;
}

} // namespace

TEST_F(SpoolSysTest, AnEnvironmentDeletesOnlyTheFileItCreated)
{
    const std::string created = Path("scratch.tmp");
    {
        CFileSp spec = Spec("scratch.tmp");
        CSpoolEnv env(&spec, nullptr);
        ASSERT_TRUE(env.IsValid());
        EXPECT_TRUE(env.AutoDelete());
        EXPECT_EQ(env.Identify(), CSpoolSys::kSpoolEnvId);
        EXPECT_TRUE(std::filesystem::exists(created));
        // An environment is known to memory recovery by its own address, cast to an integer.
        EXPECT_TRUE(appl_->MemRecoverCF().IsMRCFSubscriber(reinterpret_cast<intptr_t>(&env)));
    }
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_FALSE(appl_->MemRecoverCF().IsMRCFSubscriber(0)) << "nothing left on the chain";
    EXPECT_EQ(appl_->MemRecoverCF().Used(), 0u);

    {
        // The file is created and closed in its own scope, so the environment below finds an
        // existing composite file. It opens that file instead of creating one and therefore leaves
        // AutoDelete off.
        CQuarnDataFile5 file(Spec("kept.cmf"));
        ASSERT_EQ(file.Create(CDynParms(4, 4), nullptr, nullptr, nullptr), 0);
    }
    {
        CFileSp spec = Spec("kept.cmf");
        CSpoolEnv env(&spec, nullptr);
        EXPECT_TRUE(env.IsValid());
        EXPECT_FALSE(env.AutoDelete());
    }
    EXPECT_TRUE(std::filesystem::exists(Path("kept.cmf")));

    WriteFile("text.txt", "not a composite file at all, but long enough to be read as one" + std::string(700, '.'));
    {
        CFileSp spec = Spec("text.txt");
        CSpoolEnv env(&spec, nullptr);
        EXPECT_FALSE(env.IsValid());
    }
    EXPECT_TRUE(std::filesystem::exists(Path("text.txt"))) << "a file it could not open is left alone";

    CDiscardEnv discard(nullptr, nullptr);
    EXPECT_TRUE(discard.IsValid()) << "a temporary file of its own";
    EXPECT_EQ(discard.Identify(), CSpoolSys::kDiscardEnvId);
}

TEST_F(SpoolSysTest, SubscribersLinkToSlotsAndGiveThemBack)
{
    CFileSp spec = Spec("env.tmp");
    CSpoolEnv env(&spec, nullptr);
    CSuParms parms;
    // Passing parms subscribes during construction; without them, as with "other" below, the block
    // belongs to the environment but stays unsubscribed until Subscribe is called.
    CSubscriber sub(CSuCreation(&env, 8), parms);
    ASSERT_TRUE(sub.IsValid());
    EXPECT_TRUE(sub.DoesSubscribe());
    EXPECT_TRUE(sub.IsLinked());
    EXPECT_TRUE(env.IsSSCFSubscriber(&sub));
    int32_t priority = 0;
    EXPECT_TRUE(env.GetSSCFSubscriberPriority(&sub, priority));
    EXPECT_EQ(priority, CSuParms::kDefaultPriority);
    // Copied now because the slot numbers are needed after Unsubscribe, to check that both the
    // data and the description slot are free again.
    const CSmRef slots = sub.entryRef();
    CQuarnDataFile* file = env.GetQuarnDataFile();
    EXPECT_EQ(file->EntryIsUsed(slots.DataR()), 1);

    // A second Subscribe fails without disturbing the first subscription, which is why Unsubscribe
    // below still succeeds.
    EXPECT_FALSE(sub.Subscribe(parms));
    EXPECT_EQ(sub.SmResult(), kErrUnexpectedStatus);
    CSubscriber other(CSuCreation(&env, 8));
    CSuParms restore(true);
    EXPECT_FALSE(other.Subscribe(restore));
    EXPECT_EQ(other.SmResult(), kErrInvalidParameter) << "restoring needs a resource environment";

    EXPECT_TRUE(sub.Unsubscribe());
    EXPECT_FALSE(env.IsSSCFSubscriber(&sub));
    EXPECT_EQ(file->EntryIsUsed(slots.DataR()), 0);
    EXPECT_EQ(file->EntryIsUsed(slots.PersR()), 0);
    // Nothing is left to give back, so a repeated call reports failure.
    EXPECT_FALSE(sub.Unsubscribe());
}

TEST_F(SpoolSysTest, RecoveryPurgesTheOldestUnheldBlocksUntilEnough)
{
    CFileSp spec = Spec("env.tmp");
    CSpoolEnv env(&spec, nullptr);
    CSuParms parms;
    CSubscriber a(CSuCreation(&env, 150), parms), b(CSuCreation(&env, 150), parms),
        c(CSuCreation(&env, 150), parms), held(CSuCreation(&env, 40), parms);
    // The fill order b, a, c, held sets the access order and deliberately differs from the order
    // of construction; b becomes the oldest.
    Fill(b, 'b');
    Fill(a, 'a');
    Fill(c, 'c');
    Fill(held, 'h');
    ASSERT_TRUE(held.Hold());

    uint32_t total = 0;
    EXPECT_TRUE(env.UsedMem(total));
    // Three blocks of 150 bytes and one of 40 make 490. With the 40 held, 450 can be recovered.
    EXPECT_EQ(total, 490u);
    EXPECT_TRUE(env.RecoverableMem(total));
    EXPECT_EQ(total, 450u) << "a held block cannot be purged";

    // RecoverMem counts this down by what it frees. Whole blocks go, so purging b frees 150 for a
    // request of 100, and the rest stops at 0 instead of wrapping below it.
    uint32_t needed = 100;
    EXPECT_TRUE(appl_->MemRecoverCF().RecoverMem(needed));
    EXPECT_EQ(needed, 0u);
    EXPECT_FALSE(b.IsAllocated()) << "the oldest access went first";
    EXPECT_TRUE(a.IsAllocated());
    EXPECT_TRUE(c.IsAllocated());

    needed = 1000;
    EXPECT_TRUE(env.RecoverMem(needed));
    // Purging a and c gives 300 of the 1000 bytes, leaving 700. The call still returns true, so a
    // caller must look at the remainder to know whether enough was freed.
    EXPECT_EQ(needed, 700u);
    EXPECT_FALSE(a.IsAllocated());
    EXPECT_FALSE(c.IsAllocated());
    EXPECT_TRUE(held.IsAllocated());
    EXPECT_EQ(First(a), 'a') << "purged blocks come back from the file";
    EXPECT_EQ(First(b), 'b');
    ASSERT_TRUE(held.Release(false, false));

    // Logical use counts a block's size whether or not it is in memory: c is still purged here,
    // yet the sum is the full 490.
    EXPECT_TRUE(env.UsedLogicalMem(total));
    EXPECT_EQ(total, 490u);
}

TEST_F(SpoolSysTest, PrioritySortPurgesTheSmallestPriorityFirst)
{
    CFileSp spec = Spec("env.tmp");
    CSpoolEnv env(&spec, nullptr, CDynParms(8, 8), CSpoolSys::kSortByPriority);
    // The last argument is the priority. With 50 against 5, "second" is the first to be purged,
    // and its 10 bytes already cover the single byte asked for.
    CSuParms high(false, CResRef(), CSmRef(), nullptr, nullptr, 50), low(false, CResRef(), CSmRef(), nullptr, nullptr, 5);
    CSubscriber first(CSuCreation(&env, 10), high), second(CSuCreation(&env, 10), low);
    Fill(second, 's');
    Fill(first, 'f');
    uint32_t needed = 1;
    EXPECT_TRUE(env.RecoverMem(needed));
    EXPECT_FALSE(second.IsAllocated());
    EXPECT_TRUE(first.IsAllocated());

    // Priority 1 now ranks below the 5 of "second". The change merely marks the chain as unsorted;
    // the next recovery has to put it in order before choosing a block.
    EXPECT_TRUE(env.SetSSCFSubscriberPriority(&first, 1));
    EXPECT_TRUE(env.Unsorted());
    // Filling allocates the purged block again, so both are in memory and the recovery has a real
    // choice.
    Fill(second, 's');
    needed = 1;
    EXPECT_TRUE(env.RecoverMem(needed));
    EXPECT_FALSE(first.IsAllocated());
    EXPECT_TRUE(second.IsAllocated());
}

TEST_F(SpoolSysTest, WriteAllStopsAtTheFirstBlockThatCannotBeWritten)
{
    CFileSp spec = Spec("env.tmp");
    CSpoolEnv env(&spec, nullptr);
    CSuParms plain, refusing(false, CResRef(), CSmRef(), &RefusingStorageP);
    CSubscriber a(CSuCreation(&env, 4), plain), bad(CSuCreation(&env, 4), refusing), c(CSuCreation(&env, 4), plain);
    Fill(a, 'a');
    Fill(bad, 'x');
    Fill(c, 'c');
    // From here "bad" cannot be written. WriteAll reaches a first and cleans it, fails on bad, and
    // returns before c.
    gRefuseWrites = true;
    EXPECT_FALSE(env.WriteAll());
    EXPECT_FALSE(a.IsDirty());
    EXPECT_TRUE(bad.IsDirty());
    EXPECT_TRUE(c.IsDirty()) << "the run ended at the failing block";
    ASSERT_EQ(appl_->Errors().size(), 1u);
    EXPECT_NE(appl_->Errors()[0].find("disk"), std::string::npos) << appl_->Errors()[0];

    EXPECT_FALSE(env.WriteAll());
    EXPECT_EQ(appl_->Errors().size(), 1u) << "reported at most once in three seconds";

    // Twelve bytes are the three blocks of 4. Blocks a and c give up 8, leaving 4, because
    // recovery passes over the block that fails and goes on, unlike WriteAll.
    uint32_t needed = 12;
    EXPECT_TRUE(env.RecoverMem(needed));
    EXPECT_TRUE(bad.IsAllocated()) << "a block that cannot be written keeps its memory";
    EXPECT_EQ(needed, 4u);
    gRefuseWrites = false;
    // The refused block kept both its memory and its dirty state, so it can be written now.
    EXPECT_TRUE(env.WriteAll());
}

TEST_F(SpoolSysTest, DiscardSubscribersAreRebuiltAfterAPurge)
{
    CDiscardEnv env(nullptr, nullptr);
    ASSERT_TRUE(env.IsValid());
    CSubscriber sub(CSuCreation(&env, 6));
    sub.SetRecreatedProc(&CountRecreated);
    const CSuParms parms;
    ASSERT_TRUE(env.Subscribe(&sub, parms));
    // A discard subscriber gets no slots in the file, so a purge has nowhere to save its contents
    // and the callback must be used to rebuild them.
    EXPECT_FALSE(sub.IsLinked());
    gRecreated = 0;
    Fill(sub, 'z');
    // The callback runs when memory is allocated, the first time included. Filling counts 1;
    // reading after the purge allocates zeroed memory again and counts 2.
    EXPECT_EQ(gRecreated, 1);

    uint32_t needed = 6;
    EXPECT_TRUE(env.RecoverMem(needed));
    EXPECT_EQ(needed, 0u);
    EXPECT_FALSE(sub.IsAllocated());
    EXPECT_EQ(First(sub), '\0') << "the contents were thrown away";
    EXPECT_EQ(gRecreated, 2);

    EXPECT_TRUE(env.Unsubscribe(&sub));
    EXPECT_FALSE(env.IsSSCFSubscriber(&sub));
}

TEST_F(SpoolSysTest, MovingBetweenSystemsRefusesHeldBlocks)
{
    CFileSp one = Spec("one.tmp"), two = Spec("two.tmp");
    CSpoolEnv first(&one, nullptr), second(&two, nullptr);
    CSuParms parms;
    CSubscriber sub(CSuCreation(&first, 4), parms);
    Fill(sub, 'm');
    ASSERT_TRUE(sub.Hold());
    // The refusal has to come before anything is changed: the block keeps its subscription, its
    // slots and its system.
    EXPECT_FALSE(sub.MoveToSystem(&second, true));
    EXPECT_TRUE(sub.DoesSubscribe());
    EXPECT_TRUE(sub.IsLinked());
    EXPECT_EQ(sub.SystemPhy(), &first);
    ASSERT_TRUE(sub.Release(false, false));

    // A successful move gives up the old subscription and changes the physical system, while the
    // logical system stays the first one. The block must then subscribe to its new system
    // separately.
    EXPECT_TRUE(sub.MoveToSystem(&second, false));
    EXPECT_FALSE(sub.DoesSubscribe());
    EXPECT_FALSE(first.IsSSCFSubscriber(&sub));
    EXPECT_EQ(sub.SystemPhy(), &second);
    EXPECT_EQ(sub.SystemLog(), &first);
    EXPECT_EQ(First(sub), 'm') << "the same pool: the contents stay in memory";
    EXPECT_TRUE(sub.Subscribe(parms));
    EXPECT_TRUE(second.IsSSCFSubscriber(&sub));
}

TEST_F(SpoolSysTest, SubscribersSwapOnlyWithinTheSameSystems)
{
    CFileSp one = Spec("one.tmp"), two = Spec("two.tmp");
    CSpoolEnv first(&one, nullptr), second(&two, nullptr);
    CSuParms parms;
    CSubscriber a(CSuCreation(&first, 4), parms), b(CSuCreation(&first, 6), parms), c(CSuCreation(&second, 4), parms);
    // Linked to a alone, so the checks below can show that the resource reference travels with the
    // contents and the size to b.
    a.LinkResourceRef(CResRef("ixtx", 5));
    Fill(a, 'a');
    Fill(b, 'b');
    EXPECT_FALSE(a.Swap(c));
    EXPECT_TRUE(a.Swap(b));
    EXPECT_EQ(a.Size(), 6u);
    EXPECT_EQ(First(a), 'b');
    EXPECT_EQ(First(b), 'a');
    EXPECT_TRUE(b.HasResourceLink());
    EXPECT_EQ(b.ResourceRef().Identity(), 5);
    EXPECT_FALSE(a.HasResourceLink());
}

TEST_F(SpoolSysTest, SubscribersMayOutliveTheirEnvironment)
{
    // Held by pointer so it can be destroyed before the subscriber; as plain locals they would go
    // in the opposite order. The environment must detach its subscribers as it goes, or they would
    // keep a dangling pointer to it.
    auto env = std::make_unique<CSpoolEnv>(nullptr, nullptr);
    CSuParms parms;
    CSubscriber sub(CSuCreation(env.get(), 4), parms);
    Fill(sub, 'q');
    env.reset();
    EXPECT_FALSE(sub.DoesSubscribe());
    EXPECT_FALSE(sub.IsLinked());
    EXPECT_EQ(sub.SystemPhy(), nullptr);
    EXPECT_EQ(First(sub), 'q') << "what was in memory stays";
}

TEST_F(SpoolSysTest, TheApplicationMakesOneScratchEnvironment)
{
    CFileSp scratch = Spec("scratch.tmp");
    ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    CSpoolEnv* env = appl_->SpoolEnv();
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(appl_->DiscardEnv(), env);
    EXPECT_EQ(appl_->SpObjectsEnv(), env);
    EXPECT_TRUE(env->IsValid());
    EXPECT_EQ(env->SortBy(), CSpoolSys::kSortByAccess);
    int32_t priority = 0;
    EXPECT_TRUE(appl_->MemRecoverCF().GetMRCFSubscriberPriority(reinterpret_cast<intptr_t>(env), priority));
    EXPECT_EQ(priority, 0x400003FF);
    EXPECT_TRUE(std::filesystem::exists(Path("scratch.tmp")));
    // A further call succeeds without replacing the environment, so pointers already handed out
    // stay valid. After DestroyEnvironments a new one can be made, as happens below.
    EXPECT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, nullptr));
    EXPECT_EQ(appl_->SpoolEnv(), env) << "exactly one";
    appl_->DestroyEnvironments();
    EXPECT_EQ(appl_->SpoolEnv(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Path("scratch.tmp")));
    EXPECT_EQ(appl_->MemRecoverCF().Used(), 0u);

    ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, nullptr));
    // Copied into a string because the environment that owns the path is gone when the file is
    // looked for again.
    const std::string temporary = appl_->SpoolEnv()->GetQuarnDataFile()->FileSpec().Path();
    EXPECT_TRUE(std::filesystem::exists(temporary));
    appl_.reset();
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "the application removes it as it goes";

    CHeadlessAppl appl;
    CFileSp nowhere = Spec("missing/folder/scratch.tmp");
    // The parent folder does not exist, so the file cannot be created. The failure must leave no
    // half-made environment behind.
    EXPECT_FALSE(appl.CreateEnvironments(nullptr, nullptr, &nowhere));
    EXPECT_EQ(appl.SpoolEnv(), nullptr);
}

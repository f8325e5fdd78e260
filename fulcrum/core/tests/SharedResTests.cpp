#include "fulcrum/core/SharedRes.h"

#include "fulcrum/core/tests/ResEnvFixture.h"

#include <cstring>
#include <string>

namespace {

// A plain block with a resource type of its own, as private copies need one.
class CBlobRef : public CResRef {
public:
    explicit CBlobRef(bool canBeGlobal) : CResRef("blob", int32_t(0), canBeGlobal) {}
};

class CBlob : public CSubscriber {
public:
    using ResRefT = CBlobRef;
    using CSubscriber::CSubscriber;
};

std::string SharedResContents(CSpoolMem& block)
{
    CHolder holder(&block);
    return holder.IsHeld() ? std::string(block.Get(), block.Size()) : std::string("<not held>");
}

void Overwrite(CSpoolMem& block, char c)
{
    {
        CHolder holder(&block, true);
        ASSERT_TRUE(holder.IsHeld());
        std::memset(block.Get(), c, block.Size());
    }
    ASSERT_TRUE(block.Write());
}

uint32_t SharedUsers(CResourceEnv& env, CSubscriber* object)
{
    CSharedTable* table = env.SharedResTable();
    CHolder holder(table);
    for (uint32_t i = 0; i < table->Used(); ++i)
        if (table->GetEntry(i)->Subscriber() == object)
            return table->GetEntry(i)->Users();
    return 0;
}

class SharedResTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        doc_ = Open("doc.res");
        ASSERT_TRUE(doc_->IsValid());
        CResRef five("blob", int32_t(5));
        five.SetName("five");
        AddBytes(*doc_, five, "hello!");
    }
    void TearDown() override
    {
        doc_.reset();
        ResEnvTest::TearDown();
    }
    CSuCreation InDoc() const { return CSuCreation(doc_.get(), 0); }

    std::unique_ptr<CTestResEnv> doc_;
};

} // namespace

TEST_F(SharedResTest, OneSharedObjectPerResourceCountedByItsUsers)
{
    CSubscriber* byName = nullptr;
    CSubscriber* byIdentity = nullptr;
    ASSERT_EQ(SubscribeShared(byName, InDoc(), CSuParms(true, CResRef("blob", "five"))), kNoErr);
    ASSERT_EQ(SubscribeShared(byIdentity, InDoc(), CSuParms(true, CResRef("blob", int32_t(5)))), kNoErr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byIdentity);
    EXPECT_EQ(SharedUsers(*doc_, byName), 2u);
    EXPECT_EQ(SharedResContents(*byName), "hello!");
    EXPECT_TRUE(byName->IsReadOnly());
    Overwrite(*byName, 'x');

    CSubscriber* keep = byIdentity;
    ASSERT_EQ(UnsubscribeShared(byName), kNoErr);
    EXPECT_EQ(byName, nullptr);
    EXPECT_EQ(SharedUsers(*doc_, keep), 1u);
    ASSERT_EQ(UnsubscribeShared(byIdentity), kNoErr);
    EXPECT_EQ(doc_->SharedResTable()->Used(), 0u);
    EXPECT_EQ(ReadBytes(*doc_, CResRef("blob", int32_t(5))), "hello!") << "a shared object is never written back";

    CSubscriber* missing = nullptr;
    EXPECT_EQ(SubscribeShared(missing, InDoc(), CSuParms(true, CResRef("blob", int32_t(6)))), kErrNotFound);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(SubscribeShared(missing, CSuCreation(Scratch(), 0), CSuParms(true, CResRef("blob", int32_t(5)))),
              kErrUnexpectedType);
    EXPECT_EQ(SubscribeShared(missing, CSuCreation(nullptr, 0), CSuParms(true, CResRef("blob", int32_t(5)))),
              kErrInvalidParameter);

    CSubscriber* own = nullptr;
    ASSERT_EQ(SubscribeNew(InDoc(), own, CSuParms(true, CResRef("blob", int32_t(5)))), kNoErr);
    CSubscriber* stranger = own;
    EXPECT_EQ(UnsubscribeShared(stranger), kErrNotFound) << "an object that is not shared stays";
    EXPECT_EQ(stranger, own);
    delete own;
}

TEST_F(SharedResTest, ACanBeGlobalReferenceFallsBackToTheApplicationsEnvironment)
{
    {
        auto app = Open("app.res");
        AddBytes(*app, CResRef("blob", int32_t(7)), "global");
    }
    const CFileSp appFile(Path("app.res").c_str());
    ASSERT_TRUE(appl_->SetupResEnv(&appFile)) << (appl_->Errors().empty() ? "" : appl_->Errors().back());
    ASSERT_NE(appl_->ResEnv(), nullptr);

    CSubscriber* object = nullptr;
    EXPECT_EQ(SubscribeShared(object, InDoc(), CSuParms(true, CResRef("blob", int32_t(7)))), kErrNotFound);
    ASSERT_EQ(SubscribeShared(object, InDoc(), CSuParms(true, CResRef("blob", int32_t(7), true))), kNoErr);
    EXPECT_EQ(SharedResContents(*object), "global");
    EXPECT_EQ(object->SystemPhy(), appl_->ResEnv());
    EXPECT_EQ(object->SystemLog(), doc_.get()) << "it belongs to the document's environment";
    EXPECT_EQ(UnsubscribeShared(object), kNoErr);
    CSubscriber* local = nullptr;
    ASSERT_EQ(SubscribeShared(local, InDoc(), CSuParms(true, CResRef("blob", int32_t(5), true))), kNoErr);
    EXPECT_EQ(local->SystemPhy(), doc_.get()) << "the document's own resource comes first";
    EXPECT_EQ(UnsubscribeShared(local), kNoErr);
}

TEST_F(SharedResTest, ASubscriberOfAReadOnlyEnvironmentFallsBackToTheApplicationsOne)
{
    {
        auto app = Open("app.res");
        AddBytes(*app, CResRef("blob", int32_t(7)), "global");
    }
    const CFileSp appFile(Path("app.res").c_str());
    ASSERT_TRUE(appl_->SetupResEnv(&appFile));
    doc_.reset();
    auto readOnly = Open("doc.res", CFile::kPermRead);
    ASSERT_TRUE(readOnly->IsValid());
    auto readWrite = Open("other.res");
    struct Case {
        CResourceEnv* env;
        bool global;
        bool subscribed;
    } cases[] = {{readOnly.get(), true, true}, {readOnly.get(), false, false}, {readWrite.get(), true, false}};
    for (const Case& c : cases) {
        CSubscriber block(CSuCreation(c.env, 0));
        CSuParms parms(true, CResRef("blob", int32_t(7), c.global));
        EXPECT_EQ(block.Subscribe(parms), c.subscribed) << c.global;
        EXPECT_EQ(block.SystemPhy(), c.subscribed ? static_cast<CSpoolSys*>(appl_->ResEnv()) : c.env);
        EXPECT_EQ(c.env->ResResult(), c.subscribed ? kNoErr : kErrNotFound);
        if (c.subscribed) {
            EXPECT_EQ(SharedResContents(block), "global");
            EXPECT_TRUE(block.Unsubscribe());
        }
    }
}

TEST_F(SharedResTest, APrivateCopyNeverReachesItsResource)
{
    CBlob* copy = nullptr;
    ASSERT_EQ(SubscribePrivate(copy, InDoc(), CSuParms(true, CResRef("blob", int32_t(5)))), kNoErr);
    EXPECT_EQ(copy->SystemPhy(), Scratch());
    EXPECT_FALSE(copy->IsReadOnly());
    EXPECT_EQ(SharedResContents(*copy), "hello!");
    bool linked = true;
    ASSERT_TRUE(doc_->ResEntryIsLinked(CResRef("blob", int32_t(5)), linked));
    EXPECT_FALSE(linked);
    Overwrite(*copy, 'z');
    EXPECT_EQ(SharedResContents(*copy), "zzzzzz");
    delete copy;
    EXPECT_EQ(ReadBytes(*doc_, CResRef("blob", int32_t(5))), "hello!");

    EXPECT_EQ(SubscribePrivate(copy, InDoc(), CSuParms(true, CResRef("blob", int32_t(8)))), kErrNotFound);
    EXPECT_EQ(copy, nullptr);

    // The copy must move to the scratch environment without being purged on the way.
    CMemPool other(1u << 20, nullptr, 0);
    auto foreign = std::make_unique<CTestResEnv>(CFileSp(Path("foreign.res").c_str()), CFile::kPermReadWrite,
                                                 CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                                 &other, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                 CResourceEnv::kTablePriority, false);
    ASSERT_TRUE(foreign->IsValid()) << foreign->ResResult();
    EXPECT_EQ(SubscribePrivate(copy, CSuCreation(foreign.get(), 0), CSuParms(true, CResRef("blob", int32_t(5)))),
              kErrInvalidParameter);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(SharedResTest, ANewObjectWritesBackToItsResource)
{
    CSubscriber* object = nullptr;
    ASSERT_EQ(SubscribeNew(InDoc(), object, CSuParms(true, CResRef("blob", int32_t(5)))), kNoErr);
    EXPECT_EQ(SharedResContents(*object), "hello!");
    Overwrite(*object, 'n');
    delete object;
    EXPECT_EQ(ReadBytes(*doc_, CResRef("blob", int32_t(5))), "nnnnnn");
    EXPECT_EQ(SubscribeNew(InDoc(), object, CSuParms(true, CResRef("blob", int32_t(9)))), kErrNotFound);
    EXPECT_EQ(object, nullptr);
}

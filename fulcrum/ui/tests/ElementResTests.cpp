/*
 * Sets up elements from 'elem' records and checks what they take from them: plain values, children
 * from element sets, positioners, links, procedures and separate files for the children. Each test
 * writes its records into a fresh environment, obtains an element from NewElement and calls
 * SetupFromRes. The order of set-up matters throughout: existing children and positioner go first,
 * a missing positioner stops it before the children are built, and the element is shown only at
 * the end. A failure before that leaves it hidden. The fixture owns the current element unless a
 * test gives it to a parent and clears element_.
 */
#include "fulcrum/ui/Element.h"

#include "fulcrum/appl/Fragment.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ElemRecord.h"
#include "fulcrum/ui/Positioner.h"
#include "fulcrum/ui/tests/ResRecordBytes.h"
#include "platform/SystemInfo.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Makes the protected setter reachable. It passes a plain pointer, so the fixture keeps the
// fragment system and has to detach it before destroying it.
class CFragmentAppl : public CHeadlessAppl {
public:
    void UseFragments(CFragmentSys* system) { SetFragmentSys_(system); }
};

// A plain, visible, active element record.
SElemRecord ElementResRecord(const char* name, CiRect location = CiRect(0, 0, 10, 10), uint32_t flags = 0x3)
{
    SElemRecord r;
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.location[0] = location.top, r.location[1] = location.left;
    r.location[2] = location.bottom, r.location[3] = location.right;
    r.scaling[0] = r.scaling[1] = 1.0f;
    r.relativePriority = 16;
    r.wanted = CElement::kWantsDefault;
    r.flags = flags;
    return r;
}

// Sorts the parent's own system before reading it, so names come out with the lowest priority
// first whatever the order of insertion. An element without a system gives an empty list, the same
// as one without children.
std::vector<std::string> ChildNames(CElement& parent)
{
    std::vector<std::string> names;
    CElSystem* children = parent.Descendency();
    if (!children)
        return names;
    (void)children->SortByPriority();
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = nullptr;
        EXPECT_EQ(children->Element(i, child), 0);
        names.push_back(child ? child->Name() : "?");
    }
    return names;
}

// The block's size bounds the search for the terminator. No link and an empty link both come out
// as an empty string.
std::string ElementResLinkText(const CElement& e)
{
    return e.Link() ? std::string(e.Link()->Get(), strnlen(e.Link()->Get(), e.Link()->Size())) : std::string();
}

// Procedures bound from procedure-name lists.
int32_t ButtonProc(CElement*, CElement*&, const C2iVector&, CPlatformData&)
{
    return 0;
}
int32_t KeyProc(CElement*, CElement*&, CPlatformData&)
{
    return 0;
}
int32_t PointerProc(CElement*, CElement*&, const C2iVector&, CPlatformData&)
{
    return 0;
}
int32_t HeartbeatProc(CElement*, const C2iVector&)
{
    return 0;
}
int32_t CustomProc(CElement*, CElement*&, const C2iVector&, const CCFEntryParms&)
{
    return 0;
}

class ElementResTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        // The resource fixture's set-up, with an application that can hold a
        // fragment system.
        TestFolder::SetUp();
        auto appl = std::make_unique<CFragmentAppl>();
        // The base class owns the application; this second pointer keeps the derived type, which
        // UseFragments needs.
        fragAppl_ = appl.get();
        appl_ = std::move(appl);
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
        env_ = Open("dialog.res");
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        // The element goes first, while the environments and fragments it may refer to still
        // exist. The application then lets go of the fragment system before that is destroyed.
        delete element_;
        fragAppl_->UseFragments(nullptr);
        fragments_.reset();
        env_.reset();
        ResEnvTest::TearDown();
    }

    // A size below kSize cuts the record short to make a malformed one. It must not be larger,
    // since the bytes are copied from a buffer of exactly kSize.
    void AddElem(CResourceEnv& env, int32_t identity, const char* resName, const SElemRecord& record,
                 uint32_t size = SElemRecord::kSize)
    {
        uint8_t bytes[SElemRecord::kSize];
        SElemRecord::Write(record, bytes);
        CResRef ref("elem", identity);
        ref.SetName(resName);
        AddBytes(env, ref, std::string(reinterpret_cast<char*>(bytes), size));
    }
    void AddElem(int32_t identity, const char* resName, const SElemRecord& record, uint32_t size = SElemRecord::kSize)
    {
        AddElem(*env_, identity, resName, record, size);
    }
    void AddSet(CResourceEnv& env, int32_t identity, const char* resName, std::vector<SElemSetRecord::SMember> members)
    {
        SElemSetRecord set;
        set.members = std::move(members);
        const std::vector<uint8_t> bytes = SElemSetRecord::Write(set);
        CResRef ref("eset", identity);
        ref.SetName(resName);
        AddBytes(env, ref, std::string(bytes.begin(), bytes.end()));
    }
    void AddList(int32_t identity, const char* resName, std::initializer_list<std::string> texts)
    {
        CResRef ref("ixtx", identity);
        ref.SetName(resName);
        AddBytes(*env_, ref, TextList(texts));
    }
    // Members a (identity 11, priority 30, user -5) and b (by name, priority 10)
    // of set 300.
    void AddTwoMembers(CResourceEnv& env)
    {
        AddElem(env, 11, "a", ElementResRecord("a", CiRect(0, 0, 10, 20)));
        AddElem(env, 12, "b", ElementResRecord("b", CiRect(5, 30, 15, 40)));
        // Identity 999 does not exist. The last argument, 1, makes the search go by the name "b",
        // so the wrong number does no harm.
        AddSet(env, 300, "two", {SetMember("elem", 11, "", 30, -5), SetMember("elem", 999, "b", 10, 6, 1)});
    }
    // A fragment system whose fragment "okfrag" offers the element procedures.
    void LoadProcedures()
    {
        // The new system stays unknown to elements until it is given to the application at the
        // end, after all its symbols are in place.
        fragments_ = std::make_unique<CFragmentSys>();
        CFragment* fragment = nullptr;
        ASSERT_EQ(fragments_->GetFragment(fragment, "okfrag", "fragtest/three", true), 0);
        struct {
            void* proc;
            const char* name;
            const char* kind;
        } const symbols[] = {{reinterpret_cast<void*>(&ButtonProc), "button", "e_bu"},
                             {reinterpret_cast<void*>(&KeyProc), "key", "e_ke"},
                             {reinterpret_cast<void*>(&PointerProc), "pointer", "e_po"},
                             {reinterpret_cast<void*>(&HeartbeatProc), "beat", "e_he"},
                             {reinterpret_cast<void*>(&CustomProc), "custom", "e_cu"}};
        for (const auto& s : symbols) {
            // The four characters are packed with the first in the highest byte, so "e_bu" becomes
            // 0x655F6275. The kind goes in along with the name, which ties each symbol to one type
            // of procedure.
            const int32_t kind = int32_t(uint32_t(s.kind[0]) << 24 | uint32_t(s.kind[1]) << 16 |
                                         uint32_t(s.kind[2]) << 8 | uint32_t(s.kind[3]));
            ASSERT_EQ(fragment->Symbols().AddSymbol(static_cast<char*>(s.proc), s.name, kind), 0);
        }
        fragAppl_->UseFragments(fragments_.get());
    }
    // Replaces the fixture's element, so pointers from an earlier call are dead afterwards. When
    // the element is added to a parent, element_ must be cleared before the test ends, or it would
    // be deleted twice. The name "fresh" lets a test see that a failed set-up left it alone.
    CElement* NewElement(const char* name = "fresh")
    {
        delete element_;
        element_ = new CElement(CElemCreate(CiRect(1, 2, 3, 4), true, true, false, name));
        return element_;
    }

    CFragmentAppl* fragAppl_ = nullptr;
    std::unique_ptr<CFragmentSys> fragments_;
    std::unique_ptr<CTestResEnv> env_;
    CElement* element_ = nullptr;
};

} // namespace

TEST_F(ElementResTest, SetupTakesEveryValueOfTheRecord)
{
    // Bit 0x1 makes the element visible and the other five switch on the options expected to be
    // true below. The active bit 0x2 is left out on purpose.
    SElemRecord r = ElementResRecord("panel", CiRect(10, 20, 110, 220), 0x1 | 0x8 | 0x80 | 0x200 | 0x400 | 0x1000000);
    std::strcpy(r.cls, "panels");
    std::strcpy(r.group, "main");
    r.userData[0] = -3, r.userData[3] = 44;
    r.positioning[0] = 0.25f, r.positioning[1] = 0.75f;
    r.scaling[0] = 0.5f, r.scaling[1] = 2.0f;
    r.origin[0] = 7, r.origin[1] = -8;
    r.originMap[0] = 0.5f, r.originMap[1] = 1.0f;
    r.phDeltaUpper[0] = -2, r.phDeltaUpper[1] = -3;
    r.phDeltaLower[0] = 4, r.phDeltaLower[1] = 5;
    r.relativePriority = 21;
    r.states[0] = 1, r.states[1] = 2, r.states[2] = 3, r.states[3] = 4;
    r.wanted = 0x80000015u;
    AddElem(40, "panelRecord", r);

    CElement* e = NewElement();
    // Set beforehand and absent from the record's flags, so the later check shows that set-up also
    // clears options and does not merely add them.
    e->SetHitOnKey(true);
    // A null name means the record is searched by identity.
    ASSERT_EQ(e->SetupFromRes(*env_, 40, nullptr), kNoErr);
    EXPECT_STREQ(e->Name(), "panel");
    EXPECT_STREQ(e->Class(), "panels");
    EXPECT_STREQ(e->Group(), "main");
    EXPECT_EQ(e->UserData(CExObject::EUserData(0)), -3);
    EXPECT_EQ(e->UserData(CExObject::EUserData(3)), 44);
    EXPECT_EQ(e->Location(), CiRect(10, 20, 110, 220));
    EXPECT_EQ(e->Positioning().x, 0.25f);
    EXPECT_EQ(e->Scaling().y, 2.0f);
    EXPECT_EQ(e->Origin(), C2iVector(7, -8));
    EXPECT_EQ(e->OriginMap().y, 1.0f);
    EXPECT_EQ(e->PhDeltaUpper(), C2iVector(-2, -3));
    EXPECT_EQ(e->PhDeltaLower(), C2iVector(4, 5));
    EXPECT_EQ(e->RelativePriority(), 21);
    EXPECT_TRUE(e->Wanted(0x80000000u));
    EXPECT_FALSE(e->Wanted(CElement::kWantsDrawing)) << "the mask is replaced";
    EXPECT_TRUE(e->Visible());
    EXPECT_FALSE(e->Active());
    EXPECT_FALSE(e->Blitter());
    EXPECT_TRUE(e->BlitterOpt());
    EXPECT_TRUE(e->HitOnButton());
    EXPECT_FALSE(e->HitOnKey());
    EXPECT_TRUE(e->HitOnCustom());
    EXPECT_TRUE(e->InvisibleBeats());
    EXPECT_TRUE(e->PhysicalHits());
    EXPECT_FALSE(e->ContainerMode());
    EXPECT_EQ(e->State0(), 1);
    EXPECT_EQ(e->State3(), 4);
    int32_t id = 0;
    CResourceEnv* env = nullptr;
    EXPECT_EQ(e->LastSetupId(id), 0);
    EXPECT_EQ(id, 40);
    EXPECT_EQ(e->LastSetupResEnv(env), 0);
    EXPECT_EQ(env, env_.get());
}

TEST_F(ElementResTest, NamesAndIdentitiesComeFromTheRecordAsFound)
{
    AddElem(41, "unnamed", ElementResRecord(""));
    AddElem(42, "other", ElementResRecord("named"));
    // An empty name in the record is replaced by the resource's name. When both identity and name
    // are given the name decides: 7 matches no record, yet "other" finds 42.
    struct Case {
        int32_t identity;
        const char* name;
        const char* elementName;
        int32_t lastId;
    };
    for (const Case& c :
         {Case{41, nullptr, "unnamed", 41}, Case{0, "unnamed", "unnamed", 41}, Case{7, "other", "named", 42}}) {
        CElement* e = NewElement();
        ASSERT_EQ(e->SetupFromRes(*env_, c.identity, c.name), kNoErr) << c.elementName;
        EXPECT_STREQ(e->Name(), c.elementName);
        int32_t id = 0;
        EXPECT_EQ(e->LastSetupId(id), 0);
        EXPECT_EQ(id, c.lastId) << "the identity of the record found, also when found by name";
    }
}

TEST_F(ElementResTest, AMissingOrMalformedRecordChangesNothing)
{
    AddElem(43, "short", ElementResRecord("short"), SElemRecord::kSize - 1);
    SElemRecord wrongVersion = ElementResRecord("v");
    AddElem(44, "v", wrongVersion);
    {
        // Patch the version of record 44 in place.
        CResRef ref("elem", int32_t(44));
        std::string bytes = ReadBytes(*env_, ref);
        ASSERT_EQ(bytes.size(), SElemRecord::kSize);
        // Byte 7 is the last character of the version, so "0100" becomes "0101". The changed copy
        // is stored as record 45 under the name "v2", with everything else in it still valid.
        bytes[7] = '1';
        CResRef named("elem", int32_t(45));
        named.SetName("v2");
        AddBytes(*env_, named, bytes);
    }
    struct Case {
        int32_t identity;
        const char* name;
        int32_t result;
    };
    for (const Case& c : {Case{43, nullptr, kErrInvalidFormat}, Case{0, "v2", kErrInvalidFormat},
                          Case{99, nullptr, kErrNotFound}, Case{0, "absent", kErrNotFound}}) {
        CElement* e = NewElement();
        EXPECT_EQ(e->SetupFromRes(*env_, c.identity, c.name), c.result) << c.identity;
        EXPECT_STREQ(e->Name(), "fresh");
        EXPECT_TRUE(e->Visible());
        CResourceEnv* env = nullptr;
        // The environment is remembered only by a set-up that found a usable record, so here there
        // is none to report.
        EXPECT_EQ(e->LastSetupResEnv(env), kErrUnexpectedStatus);

        // The dummy value shows that the failed creation writes null itself and does not leave the
        // caller's pointer as it was.
        CElement* made = reinterpret_cast<CElement*>(1);
        EXPECT_EQ(c.name ? CElement::CreateFromRes(made, *env_, c.name)
                         : CElement::CreateFromRes(made, *env_, c.identity),
                  c.result);
        EXPECT_EQ(made, nullptr);
    }
}

TEST_F(ElementResTest, SetupReplacesChildrenAndStaysHiddenWithoutTheVisibleFlag)
{
    AddElem(46, "hidden", ElementResRecord("hidden", CiRect(0, 0, 10, 10), 0x2));
    CElement* e = NewElement();
    // A child and a positioner are put in first; the record asks for neither, so both must be gone
    // after set-up.
    ASSERT_EQ(e->AddDescendent(new CElement(CElemCreate(CiRect(), true, true, false, "old"))), 0);
    ASSERT_EQ(e->SetPositioner(new CPositioner, true), 0);
    ASSERT_EQ(e->SetupFromRes(*env_, 46, nullptr), kNoErr);
    EXPECT_EQ(e->Descendency(), nullptr);
    EXPECT_EQ(e->Positioner(), nullptr);
    EXPECT_FALSE(e->Visible());
    EXPECT_TRUE(e->Active());
}

TEST_F(ElementResTest, ChildrenAreBuiltFromTheElementSetWithTheirPrioritiesAndUserData)
{
    AddTwoMembers(*env_);
    // The parent's own record has the set's identity (flag 0x40), and fits around
    // its children without its own location (0x800 + 0x400000).
    SElemRecord parent = ElementResRecord("parent", CiRect(100, 100, 200, 200), 0x3 | 0x10 | 0x40 | 0x800 | 0x400000);
    // With flag 0x40 this identity is ignored and the record's own, 300, is used for the set. Were
    // -1 looked up, no children would be found.
    parent.setId = -1;
    AddElem(300, "parent", parent);

    CElement* e = NewElement();
    ASSERT_EQ(e->SetupFromRes(*env_, 300, nullptr), kNoErr);
    EXPECT_EQ(ChildNames(*e), (std::vector<std::string>{"b", "a"})) << "in member priority order";
    CElement* a = nullptr;
    ASSERT_EQ(e->Descendency()->FindByName("a", a), 0);
    int32_t priority = 0;
    EXPECT_EQ(a->Priority(priority), 0);
    EXPECT_EQ(priority, 30);
    uint32_t index = 0;
    intptr_t user = 0;
    // User data belongs to the child's entry in the parent's system, not to the child, so it is
    // fetched by index.
    ASSERT_EQ(e->Descendency()->Index(a, index), 0);
    ASSERT_EQ(e->Descendency()->UserData(index, user), 0);
    EXPECT_EQ(user, -5) << "sign-extended";
    EXPECT_EQ(a->Parent(), e);
    // The children span (0, 0, 15, 40) in the parent, which gives 100 + 15 and 100 + 40. The
    // recorded bottom and right of 200 no longer count.
    EXPECT_EQ(e->Location(), CiRect(100, 100, 115, 140)) << "fitted around both children, in place";
}

TEST_F(ElementResTest, AnElementSetHoldingItsOwnElementIsARecordError)
{
    // 500 holds itself; 501 holds 502, which holds 501 again.
    const uint32_t hasSet = 0x3 | 0x10;
    SElemRecord self = ElementResRecord("self", CiRect(0, 0, 10, 10), hasSet);
    self.setId = 600;
    AddElem(500, "self", self);
    AddSet(*env_, 600, "selfset", {SetMember("elem", 500, "", 16, 0)});
    SElemRecord first = ElementResRecord("first", CiRect(0, 0, 10, 10), hasSet);
    first.setId = 601;
    SElemRecord second = ElementResRecord("second", CiRect(0, 0, 10, 10), hasSet);
    second.setId = 602;
    AddElem(501, "first", first);
    AddElem(502, "second", second);
    AddSet(*env_, 601, "firstset", {SetMember("elem", 502, "", 16, 0)});
    AddSet(*env_, 602, "secondset", {SetMember("elem", 501, "", 16, 0)});

    // Element 500 meets itself one level down, 501 only after two. Both must be noticed as a
    // format error, since building would otherwise go on without end, and CreateFromRes must leave
    // nothing behind.
    for (const int32_t identity : {500, 501}) {
        CElement* e = NewElement();
        EXPECT_EQ(e->SetupFromRes(*env_, identity, nullptr), kErrInvalidFormat) << identity;
        CElement* built = nullptr;
        EXPECT_EQ(CElement::CreateFromRes(built, *env_, identity), kErrInvalidFormat) << identity;
        EXPECT_EQ(built, nullptr);
    }
}

TEST_F(ElementResTest, AMemberNoKindTakesEndsTheSetQuietly)
{
    AddElem(11, "a", ElementResRecord("a"));
    AddElem(13, "c", ElementResRecord("c"));
    // No kind accepts "elemX", so building stops there with success and the third member is never
    // reached. In the second set the type is known but record 404 is missing, which is a true
    // error.
    AddSet(*env_, 301, "three",
           {SetMember("elem", 11, "", 1), SetMember("elemX", 13, "", 2), SetMember("elem", 13, "", 3)});
    AddSet(*env_, 302, "failing",
           {SetMember("elem", 11, "", 1), SetMember("elem", 404, "", 2), SetMember("elem", 13, "", 3)});
    // Flag 0x20 makes set-up look for the set by setName; without it, as in the next record, setId
    // is used.
    SElemRecord three = ElementResRecord("p", CiRect(0, 0, 10, 10), 0x3 | 0x10 | 0x20);
    std::strcpy(three.setName, "three");
    AddElem(50, "p3", three);
    SElemRecord failing = ElementResRecord("p", CiRect(0, 0, 10, 10), 0x3 | 0x10);
    failing.setId = 302;
    AddElem(51, "pf", failing);

    CElement* e = NewElement();
    EXPECT_EQ(e->SetupFromRes(*env_, 50, nullptr), kNoErr);
    EXPECT_EQ(ChildNames(*e), (std::vector<std::string>{"a"}));

    // A member whose record is missing ends the set-up with its code; those
    // before it stay.
    EXPECT_EQ(e->SetupFromRes(*env_, 51, nullptr), kErrNotFound);
    EXPECT_EQ(ChildNames(*e), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(e->Visible()) << "set-up ended before showing";

    EXPECT_EQ(CElRegistry::ercf.ConstructFromRes(e, *env_, "absent"), kErrNotFound);
}

TEST_F(ElementResTest, DeferredChildrenAreBuiltByConstructDescendents)
{
    AddTwoMembers(*env_);
    // Flag 0x8000 postpones the children: set-up succeeds without building them but remembers
    // where they are described, which ConstructDescendents relies on later.
    SElemRecord deferred = ElementResRecord("later", CiRect(0, 0, 50, 50), 0x3 | 0x10 | 0x8000);
    deferred.setId = 300;
    AddElem(60, "later", deferred);

    CElement* e = NewElement();
    EXPECT_EQ(e->ConstructDescendents(false, false), 0) << "never set up: nothing to build";
    ASSERT_EQ(e->SetupFromRes(*env_, "later"), kNoErr);
    EXPECT_EQ(e->Descendency(), nullptr);
    ASSERT_EQ(e->ConstructDescendents(false, false), kNoErr);
    EXPECT_EQ(ChildNames(*e), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(e->Visible()) << "shown again after the build";
    // With true the present children are destroyed before building. The count of 2 shows it, as
    // keeping them would give 4.
    ASSERT_EQ(e->ConstructDescendents(true, false), kNoErr);
    EXPECT_EQ(ChildNames(*e).size(), 2u) << "destroyed first, then built again";
}

TEST_F(ElementResTest, AMissingPositionerEndsSetupBeforeTheChildren)
{
    AddTwoMembers(*env_);
    SElemRecord r = ElementResRecord("placed", CiRect(0, 0, 50, 50), 0x3 | 0x10 | 0x80000);
    r.setId = 300;
    r.positionerId = 8;
    AddElem(70, "placed", r);
    CElement* e = NewElement();
    // Record 8 does not exist yet. The positioner is needed before the children, so the set of two
    // is not even started.
    EXPECT_EQ(e->SetupFromRes(*env_, 70, nullptr), kErrNotFound);
    EXPECT_EQ(e->Descendency(), nullptr);
    EXPECT_EQ(e->Positioner(), nullptr);

    // With the record present the element is placed by it inside its parent.
    SPositionerRecord posi;
    posi.sSize[0] = 20.0f, posi.sSize[1] = 10.0f;
    posi.dPos[0] = posi.dPos[1] = 0.5f;
    posi.align[0] = posi.align[1] = 0.5f;
    posi.flags = 0xF;
    uint8_t bytes[SPositionerRecord::kSize];
    SPositionerRecord::Write(posi, bytes);
    AddBytes(*env_, CResRef("posi", int32_t(8)), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    CElement parent(CElemCreate(CiRect(0, 0, 100, 200)));
    // The element joins its parent before set-up, since the positioner needs a container to work
    // in. NewElement also destroys the element that failed above.
    ASSERT_EQ(parent.AddDescendent(NewElement()), 0);
    ASSERT_EQ(element_->SetupFromRes(*env_, 70, nullptr), kNoErr);
    EXPECT_NE(element_->Positioner(), nullptr);
    // The parent is 200 wide and 100 high, so the centre is (100, 50), and a size of 20 by 10
    // gives 50 -/+ 5 and 100 -/+ 10.
    EXPECT_EQ(element_->Location(), CiRect(45, 90, 55, 110));
    EXPECT_EQ(ChildNames(*element_).size(), 2u);
    element_ = nullptr; // the parent owns it
}

TEST_F(ElementResTest, LinksComeFromTheRecordsList)
{
    AddList(80, "self", {"|x", "@|y"});
    AddList(81, "others", {"|p", "|q"});
    // The record's own identity or name stands for the list's with flag 0x4.
    struct Case {
        int32_t elemId;
        const char* elemName;
        uint32_t linkFlags;
        int32_t listId;
        const char* listName;
        const char* link;
    };
    // Link flag 0x1 asks for a link, 0x2 finds the list by name instead of identity, and 0x4 takes
    // the element record's own identity or name for that search. Elements 80 and "self" share
    // these with a list of another resource type. Without 0x1 the list given is not looked at.
    for (const Case& c : {Case{83, "plain", 0x1, 81, "", "|q"}, Case{84, "byName", 0x1 | 0x2, 0, "others", "|q"},
                          Case{80, "ownId", 0x1 | 0x4, 0, "", "@|y"}, Case{85, "self", 0x1 | 0x2 | 0x4, 0, "", "@|y"},
                          Case{86, "none", 0x0, 81, "", ""}}) {
        SElemRecord r = ElementResRecord("linked");
        r.linkFlags = c.linkFlags;
        r.linkListId = c.listId;
        std::strcpy(r.linkListName, c.listName);
        // Indexes start at 0, so this is the second text of each list.
        r.linkIndex = 1;
        AddElem(c.elemId, c.elemName, r);
        CElement* e = NewElement();
        ASSERT_EQ(e->SetupFromRes(*env_, c.elemId, nullptr), kNoErr) << c.elemName;
        EXPECT_EQ(ElementResLinkText(*e), c.link) << c.elemName;
    }
    SElemRecord r = ElementResRecord("linked");
    r.linkFlags = 0x1;
    r.linkListId = 404;
    AddElem(87, "missingList", r);
    // A link list that cannot be found ends the set-up with its code; the link is not simply left
    // out.
    EXPECT_EQ(NewElement()->SetupFromRes(*env_, 87, nullptr), kErrNotFound);
}

TEST_F(ElementResTest, ProcedureListsBindByEntryAndNeverReadEntryThree)
{
    // Entry 3 names no fragment: reading it would fail.
    AddList(90, "four", {"okfrag|button", "okfrag|key", "okfrag|pointer", "broken"});
    AddList(91, "five", {"", "", "", "broken", "okfrag|beat"});
    AddList(92, "cleared", {"okfrag|NULL", "", "", "", "", "okfrag|custom"});
    AddList(93, "bad", {"okfrag|missing"});

    CElement* e = NewElement();
    // The application has no fragment system yet, which gives a code different from that of a
    // missing symbol.
    EXPECT_EQ(e->LinkSymbolReferenceTable(*env_, 90, nullptr), kErrNoCodeFragments);
    LoadProcedures();
    ASSERT_EQ(e->LinkSymbolReferenceTable(*env_, 90, nullptr), kNoErr);
    EXPECT_EQ(e->TButton(), &ButtonProc);
    EXPECT_EQ(e->TKey(), &KeyProc);
    EXPECT_EQ(e->TPointer(), &PointerProc);
    EXPECT_EQ(e->THeartbeat(), nullptr);
    ASSERT_EQ(e->LinkSymbolReferenceTable(*env_, "five"), kNoErr);
    EXPECT_EQ(e->THeartbeat(), &HeartbeatProc);
    EXPECT_EQ(e->TButton(), &ButtonProc) << "an empty entry keeps the procedure";
    ASSERT_EQ(e->LinkSymbolReferenceTable(*env_, "cleared"), kNoErr);
    EXPECT_EQ(e->TButton(), nullptr) << "\"NULL\" clears it";
    EXPECT_EQ(e->TCustom(), &CustomProc);
    EXPECT_EQ(e->LinkSymbolReferenceTable(*env_, "bad"), kErrNotFound);
    EXPECT_EQ(e->LinkSymbolReferenceTable(*env_, "absent"), kErrNotFound);

    // Set-up binds the list its record names, here by the record's own name.
    SElemRecord r = ElementResRecord("five", CiRect(0, 0, 10, 10), 0x3 | 0x10000 | 0x20000 | 0x40000);
    AddElem(95, "five", r);
    CElement* f = NewElement();
    ASSERT_EQ(f->SetupFromRes(*env_, 95, nullptr), kNoErr);
    EXPECT_EQ(f->THeartbeat(), &HeartbeatProc);
    EXPECT_EQ(f->TKey(), nullptr);
}

TEST_F(ElementResTest, ChildrensFilesOpenBesideTheEnvironmentOrInTheProgramFolder)
{
    {
        std::unique_ptr<CTestResEnv> kids = Open("kids.res");
        ASSERT_TRUE(kids->IsValid());
        AddTwoMembers(*kids);
    }
    struct Case {
        std::string file;
        int32_t result;
        size_t children;
    };
    const std::string program = platform::ProgramFolder();
    // The process number in the name keeps test runs going on at the same time from sharing the
    // copy in the program's folder. That folder's path is joined without a separator, so it has to
    // end with one.
    const std::string universal = "elemres" + std::to_string(getpid()) + ".res";
    std::filesystem::copy_file(Path("kids.res"), program + universal);
    const Case cases[] = {
        {"kids.res", kNoErr, 2},
        {"../elsewhere/kids.res", kNoErr, 2}, // only the file name counts: beside the environment
        {"|" + universal, kNoErr, 2},
        {"absent.res", kErrFileNotFound, 0},
        {"||" + universal, kErrInvalidPath, 0}, // would lead out of the program's folder
        {std::string(63, 'k'), kErrFileNotFound, 0},
    };
    for (const Case& c : cases) {
        SElemRecord r = ElementResRecord("host", CiRect(0, 0, 10, 10), 0x3 | 0x10);
        r.setId = 300;
        std::strcpy(r.file, c.file.c_str());
        AddElem(500, "host", r);
        CElement* e = NewElement();
        EXPECT_EQ(e->SetupFromRes(*env_, 500, nullptr), c.result) << c.file;
        EXPECT_EQ(ChildNames(*e).size(), c.children) << c.file;
        // The element keeps the opened file for later rebuilding, so it has one exactly when
        // set-up succeeded.
        EXPECT_EQ(e->DescendencyRes() != nullptr, c.result == kNoErr) << c.file;
        if (c.result == kNoErr) {
            ASSERT_EQ(e->ConstructDescendents(true, false), kNoErr) << "built again from the same file";
            EXPECT_EQ(ChildNames(*e).size(), c.children) << c.file;
        }
        // Each round writes record 500 anew with another file name, so the present one has to go
        // first.
        ASSERT_TRUE(env_->RemoveResEntry(CResRef("elem", int32_t(500))));
    }
    std::filesystem::remove(program + universal);

    // A file text of 64 characters has no room for its terminator.
    SElemRecord r = ElementResRecord("host", CiRect(0, 0, 10, 10), 0x3 | 0x10);
    uint8_t bytes[SElemRecord::kSize];
    SElemRecord::Write(r, bytes);
    // The field is filled after writing, because a text of 64 characters cannot be put into the
    // record with strcpy. Compared with the 63 characters above, it is refused before any file is
    // looked for.
    std::memset(bytes + 172, 'k', 64);
    AddBytes(*env_, CResRef("elem", int32_t(501)), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    EXPECT_EQ(NewElement()->SetupFromRes(*env_, 501, nullptr), kErrInvalidParameter);
    EXPECT_EQ(element_->DescendencyRes(), nullptr);
}

TEST_F(ElementResTest, TheRegistryBuildsPlainElementsOfTypeElemOnly)
{
    AddElem(11, "a", ElementResRecord("a"));
    CConstructR request;
    request.environment = env_.get();
    request.type = "elem";
    request.identity = 11;
    // The message carries the address of the request, so the request is later reset by assignment
    // and the same message stays valid for it.
    CCFEntryParms message(0, 0, reinterpret_cast<intptr_t>(&request));
    EXPECT_EQ(CElement::RegistryP(0, &message, nullptr), 1);
    ASSERT_NE(request.element, nullptr);
    EXPECT_STREQ(request.element->Name(), "a");
    // An element built for a request belongs to whoever made the request.
    delete request.element;

    request = CConstructR();
    request.environment = env_.get();
    request.type = "elem";
    request.name = "absent";
    request.byName = true;
    // The return value only says whether this kind takes the request, here 1 for type "elem". How
    // the construction went is in the request's result.
    EXPECT_EQ(CElement::RegistryP(0, &message, nullptr), 1) << "accepted whatever the construction gives";
    EXPECT_EQ(request.result, kErrNotFound);
    EXPECT_EQ(request.element, nullptr);

    request = CConstructR();
    request.environment = env_.get();
    // The type has to match exactly; one trailing space is enough for the request to be declined.
    request.type = "elem ";
    EXPECT_EQ(CElement::RegistryP(0, &message, nullptr), 0);
    request.type = "elem";
    CCFEntryParms other(0, 1, reinterpret_cast<intptr_t>(&request));
    EXPECT_EQ(CElement::RegistryP(0, &other, nullptr), 0) << "only class 0, value 0";
    EXPECT_EQ(request.element, nullptr);
}

TEST_F(ElementResTest, HostileNumbersDoNotUpsetTheLayout)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The width, INT32_MAX - INT32_MIN = 4294967295, does not fit 32 signed bits, so this
    // rectangle alone tests the arithmetic of the layout.
    SElemRecord r = ElementResRecord("wild", CiRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), 0x3);
    r.options = 0xFFFF;
    r.positioning[0] = nan, r.positioning[1] = inf;
    r.scaling[0] = -inf, r.scaling[1] = 1e30f;
    r.originMap[0] = nan, r.originMap[1] = -1e30f;
    r.origin[0] = INT32_MIN, r.origin[1] = INT32_MAX;
    r.phDeltaUpper[0] = INT32_MAX, r.phDeltaLower[1] = INT32_MIN;
    AddElem(600, "wild", r);
    // A parent gives the options a container to work with; an element without one mostly keeps its
    // proposed location, and the numbers would go untested.
    CElement parent(CElemCreate(CiRect(0, 0, 100, 100)));
    ASSERT_EQ(parent.AddDescendent(NewElement()), 0);
    // No particular location is expected: the test asks that set-up gets through these values and
    // reports success.
    EXPECT_EQ(element_->SetupFromRes(*env_, 600, nullptr), kNoErr);
    element_ = nullptr;
}

TEST_F(ElementResTest, ChildrenForgetAChildrensFileThatIsReplaced)
{
    {
        std::unique_ptr<CTestResEnv> kids = Open("kids.res");
        ASSERT_TRUE(kids->IsValid());
        AddTwoMembers(*kids);
    }
    SElemRecord r = ElementResRecord("host", CiRect(0, 0, 10, 10), 0x3 | 0x10);
    r.setId = 300;
    std::strcpy(r.file, "kids.res");
    AddElem(502, "host", r);
    CElement* e = NewElement();
    ASSERT_EQ(e->SetupFromRes(*env_, 502, nullptr), kNoErr);
    CResourceEnv* first = e->DescendencyRes();
    CElement* child = nullptr;
    ASSERT_EQ(e->Descendency()->FindByName("a", child), 0);
    CResourceEnv* used = nullptr;
    // The child was read from the separate file, so it refers to an environment that its parent
    // owns and may close.
    ASSERT_EQ(child->LastSetupResEnv(used), 0);
    EXPECT_EQ(used, first);

    EXPECT_EQ(e->SetupDescendencyResEnv(*env_, "absent.res"), kErrFileNotFound);
    EXPECT_EQ(e->DescendencyRes(), first) << "a failure keeps the present file";
    ASSERT_EQ(e->SetupDescendencyResEnv(*env_, "kids.res"), kNoErr);
    // The new pointer is not compared with the old one, because a new object may be given the
    // address of the one just freed.
    EXPECT_NE(e->DescendencyRes(), nullptr);
    EXPECT_EQ(child->LastSetupResEnv(used), kErrUnexpectedStatus) << "the closed file is not used again";
    // Having forgotten its environment, the child has nothing to build from, which counts as
    // success just as for an element never set up.
    EXPECT_EQ(child->ConstructDescendents(false, false), 0);
    // The children are destroyed and read again from the reopened file, so the pointer to the
    // earlier child must not be used after this.
    ASSERT_EQ(e->ConstructDescendents(true, false), kNoErr);
    EXPECT_EQ(ChildNames(*e).size(), 2u);
}

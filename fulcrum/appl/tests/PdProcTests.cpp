/*
 * Exercises text lists used as procedure descriptors: entry 0 names a procedure as fragment|symbol
 * and later entries hold name=value parameters. The first tests pass literal lists to the typed
 * readers and compare both the status and the value left in the output. The call tests register
 * Describe in a fragment system, hand that system to the application and let call_ find the
 * procedure through entry 0; gCalledWith and gCalledParms show whether it ran and with what. The
 * last test lets call_ fetch stored 'ixtx' lists by identity or name and expects the same statuses
 * as for literal lists.
 */
#include "fulcrum/appl/PdProc.h"

#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/tests/IxTextBytes.h"
#include "fulcrum/core/tests/ListEnvFixture.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exposes the readers and the application's fragment system to the tests.
class CPdProcProbe : public CPdProc {
public:
    using CPdProc::param_;
};

class CFragmentAppl : public CHeadlessAppl {
public:
    void UseFragments(CFragmentSys* system) { SetFragmentSys_(system); }
};

CIxText List(std::initializer_list<const char*> texts)
{
    return CIxText(texts.begin(), uint32_t(texts.size()));
}

// Lists live in the framework's pool, which the application provides.
class PdProc : public ::testing::Test {
protected:
    CHeadlessAppl appl_;
};

TEST_F(PdProc, ParametersAreFoundByTheirWholeName)
{
    // Entry 0 stays empty because that slot belongs to the procedure reference. sizeX stands next
    // to size so that a reader matching only the start of a name would be caught.
    CIxText list = List({"", "size=12", "sizeX=3", "hex=0x10", "oct=010", "neg=-1", "big=99999999999", "empty=",
                         "junk=abc", "f=2.5", "short=70000"});
    struct SCase {
        const char* name;
        bool required;
        int32_t result, value;
    };
    // A status of 0 with -7 means the default was used, which covers an optional name that is
    // absent, an empty value and text that is no number. The required flag concerns absence only:
    // "siz" gives 6 when required, while "empty" passes because its entry exists. The prefix
    // selects the base, so 0x10 reads as 16 and 010 as 8.
    for (const SCase& c : {SCase{"size", false, 0, 12}, SCase{"sizeX", false, 0, 3}, SCase{"siz", false, 0, -7},
                           SCase{"siz", true, 6, -7}, SCase{"hex", false, 0, 16}, SCase{"oct", false, 0, 8},
                           SCase{"neg", false, 0, -1}, SCase{"big", false, 0, 0x7FFFFFFF},
                           SCase{"empty", true, 0, -7}, SCase{"junk", false, 0, -7}, SCase{"", false, 16, -7}}) {
        // No case expects 0, so a reader that leaves its output unwritten fails the comparison.
        int32_t v = 0;
        EXPECT_EQ(CPdProc::int32_(list, c.name, v, -7, c.required), c.result) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    uint32_t u = 0;
    EXPECT_EQ(CPdProc::uint32_(list, "neg", u, 5, false), 0);
    // The minus sign is accepted and -1 wraps to the top of the unsigned range; the saturated
    // value below is the same number reached another way.
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_EQ(CPdProc::uint32_(list, "big", u, 5, false), 0);
    EXPECT_EQ(u, 0xFFFFFFFFu) << "saturated at the 32-bit width";
    int16_t s = 0;
    EXPECT_EQ(CPdProc::int16_(list, "short", s, 1, false), 0);
    // Narrowing wraps instead of clamping: 70000 becomes 4464, although the 32-bit readers
    // saturate.
    EXPECT_EQ(s, int16_t(70000 - 65536)) << "a short keeps the low 16 bits";
    uint16_t us = 0;
    EXPECT_EQ(CPdProc::uint16_(list, "hex", us, 1, false), 0);
    EXPECT_EQ(us, 16);
    float f = 0;
    EXPECT_EQ(CPdProc::real_(list, "f", f, 1, false), 0);
    EXPECT_EQ(f, 2.5f);
    double d = 0;
    EXPECT_EQ(CPdProc::lreal_(list, "junk", d, 1.5, false), 0);
    EXPECT_EQ(d, 1.5);

    // An entry that is the name and nothing more stops the search at once.
    CIxText bare = List({"", "size", "size=4"});
    int32_t v = 0;
    // The bare entry stands before size=4, so the search ends there with status 2 and the default
    // 9, and the 4 is not reached.
    EXPECT_EQ(CPdProc::int32_(bare, "size", v, 9, false), 2);
    EXPECT_EQ(v, 9);
    CIxText none(static_cast<const char* const*>(nullptr), 0);
    const char* value = nullptr;
    // Starts at 1 so that the 0 checked below proves param_ writes the length even when it fails.
    uint32_t length = 1;
    EXPECT_EQ(CPdProcProbe::param_(none, "size", value, length), 16);
    EXPECT_EQ(length, 0u);
}

TEST_F(PdProc, FlagsAndStringsTakeOnlyWhatTheyCanHold)
{
    // The lengths sit on either side of the limit: 255 characters are copied whole, 256 give
    // status 19 and the default text instead of a shortened value.
    const std::string fits(255, 'x'), tooLong(256, 'y');
    const std::string fitsEntry = "fits=" + fits, longEntry = "long=" + tooLong;
    CIxText list = List({"", "on=on", "On=On", "yes=yes", "zero=0", "false=false", "maybe=maybe", "fits.x=ok",
                         fitsEntry.c_str(), longEntry.c_str()});
    struct SCase {
        const char* name;
        int32_t result;
        uint8_t value;
    };
    // The default 7 is neither flag value, so its use is visible. Words are case-sensitive, and an
    // unknown one gives status 2 along with the default, whereas the integer readers answer 0 for
    // junk.
    for (const SCase& c : {SCase{"on", 0, 1}, SCase{"On", 2, 7}, SCase{"yes", 0, 1}, SCase{"zero", 0, 0},
                           SCase{"false", 0, 0}, SCase{"maybe", 2, 7}, SCase{"absent", 0, 7}}) {
        uint8_t flag = 0;
        EXPECT_EQ(CPdProc::flag_(list, c.name, flag, 7, false), c.result) << c.name;
        EXPECT_EQ(flag, c.value) << c.name;
    }
    char text[CPdProc::kStringSize];
    EXPECT_EQ(CPdProc::string_(list, "fits", text, "default", false), 0);
    EXPECT_EQ(text, fits);
    EXPECT_EQ(CPdProc::string_(list, "long", text, "default", false), 19);
    EXPECT_STREQ(text, "default");
    // A null default is acceptable here because the entry exists. That entry also stands before
    // the plain fits entry, so the lookup of "fits" above had to pass over it.
    EXPECT_EQ(CPdProc::string_(list, "fits.x", text, nullptr, true), 0);
    EXPECT_STREQ(text, "ok");
}

// The procedure the descriptors below name: records its call and answers the list's size.
CIxText* gCalledWith = nullptr;
// Not cleared between calls, so it means something only after a call that also set gCalledWith.
CCFEntryParms* gCalledParms = nullptr;
int32_t Describe(CIxText& descriptor, CCFEntryParms* parms)
{
    gCalledWith = &descriptor;
    gCalledParms = parms;
    // The offset of 40 keeps this answer apart from the statuses expected below: a descriptor of
    // two entries gives 42.
    return 40 + int32_t(descriptor.Entries());
}

class PdProcCall : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CFragmentAppl>();
        gCalledWith = nullptr;
    }
    void TearDown() override
    {
        // The application holds a plain pointer to the fragment system, so it has to let go before
        // the system is destroyed.
        appl_->UseFragments(nullptr);
        system_.reset();
        appl_.reset();
        TestFolder::TearDown();
    }
    // A fragment system holding the test fragment, with Describe registered in it.
    void LoadFragment()
    {
        system_ = std::make_unique<CFragmentSys>();
        CFragment* fragment = nullptr;
        ASSERT_EQ(system_->GetFragment(fragment, "okfrag", "fragtest/three", true), 0);
        // Symbols are registered as char pointers, hence the cast; the function behind it must
        // keep the signature call_ uses to invoke it.
        ASSERT_EQ(fragment->Symbols().AddSymbol(reinterpret_cast<char*>(&Describe), "describe",
                                                 CPdProc::kSymbolClass),
                  0);
        appl_->UseFragments(system_.get());
    }

    std::unique_ptr<CFragmentAppl> appl_;
    std::unique_ptr<CFragmentSys> system_;
};

TEST_F(PdProcCall, ADescriptorCallsTheProcedureItNames)
{
    CIxText named = List({"okfrag|describe", "size=3"});
    EXPECT_EQ(CPdProc::call_(named, nullptr), 110) << "no fragment system";
    EXPECT_EQ(gCalledWith, nullptr);

    LoadFragment();
    // This is really the address of a list, so nothing may read through it as a CCFEntryParms;
    // Describe only stores it.
    auto* parms = reinterpret_cast<CCFEntryParms*>(&named); // any message, passed through untouched
    EXPECT_EQ(CPdProc::call_(named, parms), 42);
    EXPECT_EQ(gCalledWith, &named);
    EXPECT_EQ(gCalledParms, parms);

    struct SCase {
        const char* reference;
        int32_t result;
    };
    // An empty reference and the symbol NULL both succeed without calling anything. An unknown
    // fragment and an unknown symbol share status 6, and a reference without the separator gives
    // 2.
    for (const SCase& c : {SCase{"", 0}, SCase{"okfrag|NULL", 0}, SCase{"no bar", 2}, SCase{"okfrag|missing", 6},
                           SCase{"okfrag|twice", 14}, SCase{"nosuchfragment|describe", 6}}) {
        gCalledWith = nullptr;
        CIxText list = List({c.reference, "size=3"});
        EXPECT_EQ(CPdProc::call_(list, nullptr), c.result) << c.reference;
        EXPECT_EQ(gCalledWith, nullptr) << c.reference;
    }
    CIxText empty(static_cast<const char* const*>(nullptr), 0);
    // Having no entries at all is an error, unlike having an empty entry 0, which answers 0 above.
    EXPECT_EQ(CPdProc::call_(empty, nullptr), 20);
}

// Descriptors read from the 'ixtx' lists of a resource environment.
class PdProcFromRes : public ListEnvTest {};

TEST_F(PdProcFromRes, TheListOfThatIdentityOrNameIsTheDescriptor)
{
    Store("ixtx", 300, "nothing", SListBytes().Entry("").Entry("size=3").bytes);
    Store("ixtx", 301, "named", SListBytes().Entry("okfrag|describe").bytes);
    Store("ixtx", 303, "empty", SListBytes().bytes);
    Store("ixtx", 304, "damaged", "ixtx0099" + std::string(16, '\0'));
    struct SCase {
        int32_t identity;
        const char* name;
        int32_t result;
    };
    // List 301 names a procedure, but no fragment system was set here, so it gives the same 110 as
    // in the literal test.
    for (const SCase& c : {SCase{300, "nothing", 0}, SCase{301, "named", 110},
                           SCase{303, "empty", 20}, SCase{304, "damaged", 2}, SCase{399, "missing", 6}}) {
        gCalledWith = nullptr;
        EXPECT_EQ(CPdProc::call_(*env_, c.identity, nullptr), c.result) << c.identity;
        EXPECT_EQ(CPdProc::call_(*env_, c.name, nullptr), c.result) << c.name;
        EXPECT_EQ(gCalledWith, nullptr);
    }
    // The cast selects the overload that takes a name; a null name gives 16, while an unknown one
    // gives 6.
    EXPECT_EQ(CPdProc::call_(*env_, static_cast<const char*>(nullptr), nullptr), 16);
}

} // namespace

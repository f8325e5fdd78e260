/*
 * Checks the reference that stands for a resource by its type and an identity or name: how long
 * strings are cut, what each constructor sets and what a copy carries over. CResRef objects are
 * used alone, so no environment or file is needed.
 */
#include "fulcrum/core/ResRef.h"

#include <gtest/gtest.h>

#include <string>

TEST(ResRef, TypesAndNamesAreCutToTheirFields)
{
    struct Case {
        std::string in;
        std::string type;
        std::string name;
    };
    // A cut name is 28 characters and "...", 31 in all. So n28 + "abcd", with 32, is one too long,
    // while 31 characters stay whole.
    const std::string n28(28, 'n');
    // A type keeps at most 15 characters and is cut without a mark.
    const Case cases[] = {
        {"", "", ""},
        {"ixtx", "ixtx", "ixtx"},
        {std::string(15, 't'), std::string(15, 't'), std::string(15, 't')},
        {std::string(16, 't'), std::string(15, 't'), std::string(16, 't')},
        {std::string(31, 'n'), std::string(15, 'n'), std::string(31, 'n')},
        {n28 + "abcd", std::string(15, 'n'), n28 + "..."},
        {std::string(300, 'n'), std::string(15, 'n'), n28 + "..."},
    };
    for (const Case& c : cases) {
        CResRef ref;
        ref.SetType(c.in.c_str());
        ref.SetName(c.in.c_str());
        EXPECT_EQ(ref.Type(), c.type) << c.in;
        EXPECT_EQ(ref.Name(), c.name) << c.in;
    }
    // Null clears a field that held text, just as an empty string does.
    CResRef ref("ImageIV32ARGB", "x");
    ref.SetType(nullptr);
    ref.SetName(nullptr);
    EXPECT_STREQ(ref.Type(), "");
    EXPECT_STREQ(ref.Name(), "");
}

TEST(ResRef, ConstructorsSetIdentityOrName)
{
    CResRef empty;
    EXPECT_STREQ(empty.Type(), "");
    EXPECT_EQ(empty.Identity(), 0);
    EXPECT_FALSE(empty.ByName());
    EXPECT_FALSE(empty.CanBeGlobal());
    EXPECT_EQ(empty.GetEntryIndex(), -1);

    // The trailing true is what CanBeGlobal() answers; -1 is the entry index until one is set.
    CResRef byId("ixtx", 128, true);
    EXPECT_STREQ(byId.Type(), "ixtx");
    EXPECT_EQ(byId.Identity(), 128);
    EXPECT_STREQ(byId.Name(), "");
    EXPECT_FALSE(byId.ByName());
    EXPECT_TRUE(byId.CanBeGlobal());
    EXPECT_EQ(byId.GetEntryIndex(), -1);

    CResRef byName("menu", "errors_");
    EXPECT_EQ(byName.Identity(), 0);
    EXPECT_STREQ(byName.Name(), "errors_");
    EXPECT_TRUE(byName.ByName());
    EXPECT_FALSE(byName.CanBeGlobal());
    byName.SetIdentity(7);
    byName.SetName("other");
    EXPECT_TRUE(byName.ByName()) << "setting the identity or name keeps the by-name flag";
}

TEST(ResRef, CopiesKeepEntryIndexAndFlags)
{
    CResRef ref("ResRes:Master", "main", true);
    // 42 differs from the initial -1, so a copy that left the index out would show.
    ref.SetEntryIndex(42);
    CResRef copy(ref);
    CResRef assigned;
    assigned = ref;
    for (const CResRef* r : {&copy, &assigned}) {
        EXPECT_STREQ(r->Type(), "ResRes:Master");
        EXPECT_STREQ(r->Name(), "main");
        EXPECT_EQ(r->GetEntryIndex(), 42);
        EXPECT_TRUE(r->ByName());
        EXPECT_TRUE(r->CanBeGlobal());
    }
}

// Configuration variables read from text streams, as a "name = value" reader hands them the
// rest of a line.

#include "quarn/files/ConfigVar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "quarn/math/3dVector.h"

// Good and bad texts run over the same four targets, each bad one after the good one for its
// variable, so the values checked at the end show both that the good text was stored and that the
// bad one changed nothing.
TEST(ConfigVarTests, EachKindReadsItsValueAndKeepsItsTargetOnBadText)
{
    int32_t count = 7;
    double ratio = 0.5;
    std::string leaf = "old";
    C3dVector axis(9, 9, 9);
    ConfigInt countVar("Count", &count);
    ConfigReal ratioVar("Ratio", &ratio);
    ConfigString leafVar(&leaf);
    ConfigC3dVector axisVar("Axis", &axis);

    struct SCase {
        ConfigVar* var;
        const char* text;
        bool read;
    } cases[] = {
        {&countVar, " 42 rest", true}, {&ratioVar, "0.25", true},   {&leafVar, "  maple.obj tail", true},
        {&axisVar, "1, -2.5, 3", true}, {&countVar, "x12", false},  {&ratioVar, "", false},
        {&leafVar, "   ", false},       {&axisVar, "1, 2", false},
    };
    for (const SCase& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(c.var->Read(in), c.read) << c.var->Name() << " '" << c.text << "'";
    }
    EXPECT_EQ(count, 42);
    EXPECT_EQ(ratio, 0.25);
    // A string value ends at the first blank after it, so " tail" is left out.
    EXPECT_EQ(leaf, "maple.obj");
    EXPECT_EQ(axis.x, 1.0);
    // The failed "1, 2" would have left 2 here had the vector been stored component by component;
    // it is stored only when all three are read.
    EXPECT_EQ(axis.y, -2.5);
    EXPECT_EQ(axis.z, 3.0);

    std::istringstream blanks("4 5 6");
    ASSERT_TRUE(axisVar.Read(blanks));
    EXPECT_EQ(axis.y, 5.0) << "blanks alone separate too";
}

TEST(ConfigVarTests, NamesMatchInAnyCaseAndTheBaseReadsNothing)
{
    double target = 1.0;
    // The plain base has a name and a target but no kind of value, so its Read answers false even
    // for a well-formed number.
    ConfigVar base("Trunk Width", &target);
    std::istringstream in("3.5");
    EXPECT_FALSE(base.Read(in));
    EXPECT_EQ(target, 1.0);

    int32_t n = 0;
    std::string s;
    ConfigInt branches("Branches", &n);
    ConfigString leaf(&s);
    // The string variable is given no name by its caller; it carries this one itself.
    EXPECT_STREQ(leaf.Name(), "Leaf");
    ConfigVar* vars[] = {&base, &branches, &leaf};
    EXPECT_EQ(FindConfigVar(vars, 3, "trunk width"), &base);
    EXPECT_EQ(FindConfigVar(vars, 3, "BRANCHES"), &branches);
    EXPECT_EQ(FindConfigVar(vars, 3, "leaf"), &leaf);
    // The whole name must match: a leading part of "Branches" finds nothing.
    EXPECT_EQ(FindConfigVar(vars, 3, "Branch"), nullptr);
    EXPECT_EQ(FindConfigVar(vars, 3, nullptr), nullptr);

    const std::string longName(100, 'a');
    ConfigVar cut(longName.c_str(), &target);
    // kNameSize includes the terminating NUL, so a longer name is cut to one character less.
    EXPECT_EQ(std::string(cut.Name()).size(), ConfigVar::kNameSize - 1);
}

// Before each name the reader skips blanks, tabs and line ends and stops on the name's first
// character; at the end of the text nothing is put back.
TEST(ConfigVarTests, WhiteSpaceBeforeANameIsSkipped)
{
    const struct {
        const char* text;
        // An int, as EOF lies outside the values of a char.
        int next;  // the next character read, or EOF
    } cases[] = {
        {" \t\r\n  seed = 3", 's'}, {"seed", 's'}, {"\v\f/comment", '/'}, {"   ", EOF}, {"", EOF},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        SkipWhiteSpace(in);
        EXPECT_EQ(in.get(), c.next) << "'" << c.text << "'";
    }
    std::istringstream in("  7");
    in.setstate(std::ios::failbit);
    SkipWhiteSpace(in);
    // The fail bit would make get() return EOF; clearing it shows that the first blank is still
    // unread.
    in.clear();
    EXPECT_EQ(in.get(), ' ') << "a failed stream is left as it was";
}

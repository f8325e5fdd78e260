#include "fulcrum/appl/Fragment.h"

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

#include <string>

namespace {

// An 'ixtx' list as stored: header, then per entry a 16-bit length, the text, a zero, and one more
// zero when the length is even.
std::string FolderList(std::initializer_list<std::string> folders)
{
    std::string out = std::string("ixtx0100") + std::string(16, '\0');
    for (const std::string& f : folders) {
        out += char(f.size() >> 8);
        out += char(f.size() & 0xFF);
        out += f;
        out += '\0';
        if (f.size() % 2 == 0)
            out += '\0';
    }
    return out;
}

class FragmentSearchPathTest : public ResEnvTest {};

TEST_F(FragmentSearchPathTest, TheListOfThatNameReplacesTheOldOneAndErrorsKeepIt)
{
    auto env = Open("paths.res");
    ASSERT_TRUE(env->IsValid());
    CResRef ref("ixtx", int32_t(7));
    ref.SetName("fragments_");
    AddBytes(*env, ref, FolderList({"one", "two"}));

    CFragmentSys system;
    EXPECT_EQ(system.SetSearchPath(nullptr, "fragments_"), kErrNotFound);
    EXPECT_EQ(system.SetSearchPath(env.get(), nullptr), kErrInvalidParameter);
    ASSERT_EQ(system.SetSearchPath(env.get(), "fragments_"), kNoErr);
    ASSERT_NE(system.SearchPathA(), nullptr);
    const CIxText* first = system.SearchPathA();
    EXPECT_EQ(first->Entries(), 2u);

    // A missing list answers its error and leaves the current one in place.
    EXPECT_EQ(system.SetSearchPath(env.get(), "missing_"), kErrNotFound);
    EXPECT_EQ(system.SearchPathA(), first);
}

} // namespace

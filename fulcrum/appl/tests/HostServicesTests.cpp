/*
 * Checks that the host functions pass on what the living application owns, and that they answer
 * null, false or an error code once it is destroyed. One test runs both halves in order, with the
 * reset of the application between them.
 */
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using HostServicesTest = ScratchApplTest;

} // namespace

// The framework's lower areas reach the application of the moment through the services it
// installs: its environments, its recovery chain, its folders and its dialogs; with it gone
// they answer as if there were none.
TEST_F(HostServicesTest, TheApplicationAnswersWhileItLivesAndNothingAnswersAfter)
{
    EXPECT_TRUE(HostPresent());
    EXPECT_TRUE(HostReady());
    ASSERT_NE(appl_->SpoolEnv(), nullptr);
    // The services hand out the application's own objects, so the pointers are the same and not
    // copies.
    EXPECT_EQ(HostScratchSpool(), appl_->SpoolEnv());
    EXPECT_EQ(HostDiscardSpool(), appl_->DiscardEnv());
    EXPECT_EQ(HostResources(), appl_->ResEnv());
    EXPECT_EQ(HostMemRecover(), &appl_->MemRecoverCF());
    EXPECT_TRUE(HostFileDialogs()) << "a platform application shows the open and save dialogs";

    const struct {
        EHostFolder folder;
        std::string expected;
    } folders[] = {
        {EHostFolder::kProgram, "a.dat"},
        {EHostFolder::kFramework, "plinthos/a.dat"},
        {EHostFolder::kData, "plinthos/data/a.dat"},
    };
    for (const auto& c : folders) {
        CFileSp viaHost;
        ASSERT_EQ(HostResolve(c.folder, "a.dat", viaHost), kNoErr);
        const std::string path = viaHost.Path();
        // Only the end of the path is compared, because the folder in front depends on where the
        // test runs.
        EXPECT_EQ(path.substr(path.size() - c.expected.size()), c.expected);
    }

    // From here on the same functions are called without an application behind them.
    appl_.reset();
    EXPECT_FALSE(HostPresent());
    EXPECT_FALSE(HostReady());
    EXPECT_EQ(HostScratchSpool(), nullptr);
    EXPECT_EQ(HostResources(), nullptr);
    EXPECT_EQ(HostMemRecover(), nullptr);
    CFileSp none;
    EXPECT_EQ(HostResolve(EHostFolder::kProgram, "a.dat", none), kErrUnexpectedStatus);
    EXPECT_FALSE(HostFileDialogs());
    CFileSp folder;
    EXPECT_EQ(HostGetFile(none, folder, nullptr, nullptr, nullptr), kErrUnexpectedStatus);
    EXPECT_FALSE(HostKeyHeld(EHostKey::kShift));
    // These two calls return nothing to check. They show that they can be made without an
    // application, and the busy request leaves no trace.
    HostTell(kErrOutOfMemory);
    HostSetPointerBusy(true);
    EXPECT_FALSE(HostPointerBusy());
}

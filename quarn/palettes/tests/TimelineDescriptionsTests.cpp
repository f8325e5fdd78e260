// The channel names of "tldescriptions.dat": all nineteen lists load, a missing or empty list
// stops the loading with its error, and the names are copied out of the lists held.

#include "quarn/palettes/TimelineDescriptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "tools/uires/UiCompiler.h"

namespace {

// Program-relative names resolve in the test's folder.
class CTimelineDescriptionsAppl : public CHeadlessAppl {
public:
    explicit CTimelineDescriptionsAppl(std::string folder) : folder_(std::move(folder)) {}
    // The two parts are joined as they are, so folder_ has to end in a separator for
    // "sub/tldescriptions.dat" to land below it. A null path gives the folder itself.
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override
    {
        return out.Set((folder_ + (path ? path : "")).c_str());
    }

private:
    std::string folder_;
};

// Each test writes its own data file with Write and loads it through appl_. The loaded lists are
// not held by the fixture but behind free functions, so they outlast a test unless they are
// released.
class TimelineDescriptionsTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CTimelineDescriptionsAppl>(Path(""));
        CFileSp scratch(Path("scratch.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    void TearDown() override
    {
        // Released first, while the application they were loaded through and the folder of their
        // file still exist.
        ReleaseTimelineDescriptions();
        appl_.reset();
        TestFolder::TearDown();
    }
    // The lists 0 .. count-1 but skip (-1: none); the list empty has no names.
    void Write(int32_t count, int32_t skip = -1, int32_t empty = -1)
    {
        std::string source = "file: tldescriptions.dat\ntexts:\n";
        for (int32_t list = 0; list < count; ++list) {
            // A skipped list leaves a gap in the ids; those after it keep their numbers.
            if (list == skip)
                continue;
            // List 3 becomes "- {name: description 3, id: 3, items: [Position 3, Rotation]}", so
            // its first name tells which list it came from.
            source += "  - {name: description " + std::to_string(list) + ", id: " + std::to_string(list) +
                      (list == empty ? ", items: []}\n"
                                     : ", items: [Position " + std::to_string(list) + ", Rotation]}\n");
        }
        // The stream is a temporary and closes at the end of this statement, so the text is all on
        // disk before Compile reads it.
        std::ofstream(Path("tl.yaml")) << source;
        std::filesystem::create_directories(Path("sub"));
        uires::Compile({Path("tl.yaml"), Path("sub/tldescriptions.dat"), "", ""});
    }

    std::unique_ptr<CTimelineDescriptionsAppl> appl_;
};

} // namespace

TEST_F(TimelineDescriptionsTest, AllNineteenListsLoadAndNameTheirChannels)
{
    // One list more than the loader takes, with ids 0 to 19.
    ASSERT_NO_THROW(Write(20));
    ASSERT_EQ(LoadTimelineDescriptions(appl_.get(), "sub/"), kNoErr);
    for (int32_t n = 0; n < kTimelineDescriptionListCount; ++n)
        ASSERT_NE(TimelineDescriptionList(n), nullptr) << n;
    EXPECT_EQ(TimelineDescriptionList(19), nullptr) << "a twentieth list is not taken";
    char name[32];
    ASSERT_EQ(CopyTimelineChannelName(18, 0, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Position 18");
    ASSERT_EQ(CopyTimelineChannelName(3, 1, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Rotation");
    // Each list has two names, so index 2 is the first that is missing; list 19 is in the file but
    // was not loaded.
    EXPECT_EQ(CopyTimelineChannelName(3, 2, name, sizeof name), kErrNotFound);
    EXPECT_EQ(CopyTimelineChannelName(19, 0, name, sizeof name), kErrNotFound);
    // "Position 3" needs 11 bytes with its terminator. A buffer too small is left as an empty
    // string, not with a cut name.
    EXPECT_EQ(CopyTimelineChannelName(3, 0, name, 4), kErrOutOfMemory);
    EXPECT_STREQ(name, "");
    ReleaseTimelineDescriptions();
    EXPECT_EQ(TimelineDescriptionsFile(), nullptr);
    // After the release a lookup gives the same error as for a missing name.
    EXPECT_EQ(CopyTimelineChannelName(3, 0, name, sizeof name), kErrNotFound);
}

// Goes through the ways a load can fail: no file, a list missing, a list without names and a file
// cut short. Loading runs in order of the ids and keeps what came before the failure.
TEST_F(TimelineDescriptionsTest, AMissingOrEmptyListStopsTheLoadingAtIt)
{
    EXPECT_NE(LoadTimelineDescriptions(appl_.get(), "sub/"), kNoErr) << "no file";
    // The failed load leaves a file object behind that is not valid, so a non-null file alone does
    // not mean that lists are there.
    ASSERT_NE(TimelineDescriptionsFile(), nullptr);
    EXPECT_FALSE(TimelineDescriptionsFile()->IsValid());
    EXPECT_EQ(TimelineDescriptionList(0), nullptr);

    ASSERT_NO_THROW(Write(19, 5));
    // Loaded without a release after the failure above: the new load has to replace the invalid
    // file left there.
    const int32_t missing = LoadTimelineDescriptions(appl_.get(), "sub/");
    EXPECT_NE(missing, kNoErr);
    ASSERT_NE(TimelineDescriptionsFile(), nullptr);
    // The expected error is found by opening list 5 directly from the same file, so the loader
    // must hand on that result unchanged.
    EXPECT_EQ(missing, CIxText(*TimelineDescriptionsFile(), 5, CIxText::kNone).Result());
    EXPECT_NE(TimelineDescriptionList(4), nullptr) << "the lists before it stay";
    EXPECT_EQ(TimelineDescriptionList(5), nullptr);
    EXPECT_EQ(TimelineDescriptionList(6), nullptr) << "nothing after it is loaded";

    ReleaseTimelineDescriptions();
    ASSERT_NO_THROW(Write(19, -1, 7));
    const int32_t empty = LoadTimelineDescriptions(appl_.get(), "sub/");
    EXPECT_NE(empty, kNoErr) << "a list without names stops start-up";
    EXPECT_EQ(TimelineDescriptionList(7), nullptr);

    // A file cut short anywhere is refused, never read past its end.
    ReleaseTimelineDescriptions();
    ASSERT_NO_THROW(Write(19));
    std::string whole;
    {
        // The block closes the stream before the loop below writes to the same file.
        std::ifstream in(Path("sub/tldescriptions.dat"), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 64u);
    // The step is always more than a 97th of the size, which keeps it to at most 97 cuts: 970
    // bytes give a step of 11 and 89 cuts. The whole file is never among them, as cut stays below
    // its size.
    for (size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97) {
        std::ofstream(Path("sub/tldescriptions.dat"), std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        EXPECT_NE(LoadTimelineDescriptions(appl_.get(), "sub/"), kNoErr) << "cut at " << cut;
        // Released in each round, so that no round starts with the file object of the one before.
        ReleaseTimelineDescriptions();
    }
}

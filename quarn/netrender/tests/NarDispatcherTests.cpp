// The program's network render job: tiles and steps, results into frame files, splits, the
// journal and its replay, the movie assembled through the movie plug-in, and whole jobs rendered
// by our node program.

#include "quarn/netrender/tests/NetRunTestSupport.h"
#include "quarn/netrender/tests/NetTestFolder.h"
#include "quarn/netrender/tests/NetTestTiles.h"
#include "quarn/netrender/tests/NarTestPlugIns.h"

#include "platform/Beep.h"
#include "quarn/netrender/NarDispatcher.h"
#include "quarn/netrender/NetFragProcServer.h"
#include "quarn/shell/MakeMovie.h"

#include <cfenv>
#include <arpa/inet.h>

#include <fstream>

namespace {

using NarJob = NetFolderTest;

// Opens the job's protected step and client maps to the tests. The lookups use at(), so a wrong id
// throws instead of quietly adding an empty entry that would spoil the counts.
class CNarTestJob : public CNarDispatcher {
public:
    using CNarDispatcher::MakeSteps;
    SNetStep& Step(uint32_t id) { return m_mapStep.at(id); }
    size_t Steps() const { return m_mapStep.size(); }
    int32_t Done() const { return m_nDoneCount; }
    CClient& Client(uint32_t address) { return m_mapClient.at(address); }
    std::vector<uint32_t> Clients() const
    {
        std::vector<uint32_t> addresses;
        for (const auto& entry : m_mapClient)
            addresses.push_back(entry.first);
        return addresses;
    }
};

// The job is reference counted, so the smart pointer gives back its reference instead of deleting
// the object.
struct NarJobReleaser {
    void operator()(CNarTestJob* job) const { job->ReleaseRefCounted(); }
};
using NarJobPtr = std::unique_ptr<CNarTestJob, NarJobReleaser>;

// Rows are packed at four bytes a pixel, so a width of 250 gives 1000 bytes. The destination is
// only a folder; capturing the settings joins folder, name and extension to /movies/flight.mov.
SNarRenderSettings NarSettings(int32_t width, int32_t height, int32_t first, int32_t last)
{
    SNarRenderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.bytesPerRow = width * 4;
    settings.startFrame = first;
    settings.endFrame = last;
    std::snprintf(settings.movie.destination.path, sizeof settings.movie.destination.path, "/movies/");
    std::snprintf(settings.movie.extension, sizeof settings.movie.extension, ".mov");
    settings.movieName = "flight";
    return settings;
}

// Copies the block out of the step's byte vector, which must hold at least sizeof(SNarStepData)
// bytes. The result is a copy: to change a step, a test has to write it back into parameters.
SNarStepData NarData(const SNetStep& step)
{
    SNarStepData data;
    std::memcpy(&data, step.parameters.data(), sizeof data);
    return data;
}

// The order is frame, top, left, bottom, right. Bottom and right are exclusive, so a 100 by 100
// tile at the origin reads 0, 0, 100, 100.
std::vector<int32_t> NarRegion(const SNarStepData& d)
{
    return {d.frame, d.top, d.left, d.bottom, d.right};
}

// A job in a folder of its own, its scene copy written.
NarJobPtr NarCreate(const SNarRenderSettings& settings)
{
    // The settings are captured before the folder is created. Neither the job record nor the steps
    // are made here, so each test adds what it needs.
    NarJobPtr job(new CNarTestJob());
    job->CaptureRenderSettings(settings);
    job->CreateJobFolder("valley.vl7", [](const std::string& path) {
        std::ofstream(path, std::ios::binary) << std::string(4000, 'S');
        return true;
    });
    return job;
}

// A file that cannot be opened gives an empty vector, just like an empty file. Tests that care
// about the difference ask the file system.
std::vector<uint8_t> NarFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A tile result as a node sends it for the step: the test nodes' pixels, network order.
std::vector<uint8_t> NarResult(const SNarStepData& d)
{
    return NetTestTileResult({d.frame, d.top, d.left, d.bottom, d.right, 0, 1});
}

// Returns the text of the thrown error, or an empty string when the call succeeds, so comparing
// with "" checks for success. Exceptions not derived from std::exception pass through.
template <class F>
std::string NarError(F&& call)
{
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

// Tiles are at most 100 by 100 and cut short at the right and bottom edges. A 250 by 120 frame has
// columns of 100, 100 and 50 and rows of 100 and 20, which makes six tiles. Step ids start at 1.
TEST_F(NarJob, FramesAreCutIntoTilesRowByRowAndFrameByFrame)
{
    struct Case {
        int32_t width, height, first, last, animationEnd;
        bool tiles;
        int32_t tilesPerFrame, steps;
        uint32_t probe;               // a step id
        std::vector<int32_t> region;  // its frame, top, left, bottom, right
    };
    // With six tiles a frame, step 7 of frames 10 to 14 is the first tile of frame 11, and five
    // frames make 30 steps. Without tiles there is one step per frame, yet TilesPerFrame still
    // answers 6. An animation end of 1 does not shorten the range 10 to 14, while 0 reduces it to
    // one frame.
    const Case cases[] = {
        {250, 120, 1, 1, 1, true, 6, 6, 3, {1, 0, 200, 100, 250}},
        {250, 120, 1, 1, 1, true, 6, 6, 6, {1, 100, 200, 120, 250}},
        {200, 100, 1, 1, 1, true, 2, 2, 2, {1, 0, 100, 100, 200}},
        {80, 60, 10, 14, 1, true, 1, 5, 5, {14, 0, 0, 60, 80}},
        {250, 120, 10, 14, 1, true, 6, 30, 7, {11, 0, 0, 100, 100}},
        {250, 120, 10, 14, 1, false, 6, 5, 2, {11, 0, 0, 120, 250}},
        {80, 60, 14, 10, 1, true, 1, 1, 1, {10, 0, 0, 60, 80}}, // end before start: one frame
        {80, 60, 3, 9, 0, true, 1, 1, 1, {3, 0, 0, 60, 80}},    // no animation: one frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.first << "-" << c.last);
        NarJobPtr job(new CNarTestJob());
        SNarRenderSettings settings = NarSettings(c.width, c.height, c.first, c.last);
        settings.animationEndFrame = c.animationEnd;
        settings.useTiles = c.tiles;
        job->CaptureRenderSettings(settings);
        job->MakeSteps();
        EXPECT_EQ(job->TilesPerFrame(), c.tilesPerFrame);
        ASSERT_EQ(job->Steps(), size_t(c.steps));
        EXPECT_EQ(NarRegion(NarData(job->Step(c.probe))), c.region);
        EXPECT_EQ(NarData(job->Step(c.probe)).one, 1);
    }
    NarJobPtr job(new CNarTestJob());
    // A picture without width is refused when the settings are captured, before steps could be
    // made. The same job then takes valid settings.
    EXPECT_EQ(NarError([&] { job->CaptureRenderSettings(NarSettings(0, 10, 1, 1)); }), "error");
    SNarRenderSettings named = NarSettings(10, 10, 1, 1);
    named.animationEndFrame = 240;
    job->CaptureRenderSettings(named);
    EXPECT_STREQ(job->MovieRecord().destination.path, "/movies/flight.mov") << "an unnamed movie takes the name";
    EXPECT_EQ(job->MovieRecord().animationFrames, 240) << "the plug-in is told the animation's frames";
}

TEST_F(NarJob, StepTextsRangesAndWireParameters)
{
    char text[64];
    // The fields are frame, top, left, bottom, right, progress and one. The text counts from 1
    // with inclusive ends: top 0 and left 100 become (1,101), while the exclusive ends 100 and 200
    // already equal the last row and column.
    SNarStepData data{3, 0, 100, 100, 200, 0, 1};
    CalcStepString(text, sizeof text, &data);
    EXPECT_STREQ(text, "3 [(1,101)-(100,200)]");
    EXPECT_EQ(NarError([&] { CalcStepString(text, sizeof text, nullptr); }), "pStepData == NULL in CalcStepString");

    // The arguments are hours, minutes, seconds, frames and the rate: 62 seconds at 25 frames are
    // 1550, and 3 more make 1553.
    EXPECT_EQ(MovieRangeFrame(0, 1, 2, 3, 25.0), 1553);
    // The hour gives 107892 frames, the minute 1798.2 cut to 1798, the second 29.97 cut to 29, in
    // all 109719. Cutting only the final product, 3661 * 29.97 = 109720.17, would give 109720.
    EXPECT_EQ(MovieRangeFrame(1, 1, 1, 0, 29.97), 109719) << "each step truncates";
    EXPECT_EQ(MovieRangeFrame(0, 0, 0, 7, 30.0), 7);

    NarJobPtr job(new CNarTestJob());
    SNetStep step;
    // Four different bytes, so a byte swap of this word could not go unnoticed.
    data.progress = 0x01020304;
    step.parameters.resize(28);
    std::memcpy(step.parameters.data(), &data, 28);
    const void* wire = nullptr;
    uint32_t size = 0;
    job->GetStepParameters(step, wire, size);
    ASSERT_EQ(size, 28u);
    uint32_t words[7];
    // Copied into an array of words because nothing promises that the wire pointer is aligned.
    // Word 0 is the frame, 2 the left, 4 the right edge, 5 the progress and 6 the constant one.
    std::memcpy(words, wire, 28);
    EXPECT_EQ(ntohl(words[0]), 3u);
    EXPECT_EQ(ntohl(words[2]), 100u);
    EXPECT_EQ(ntohl(words[4]), 200u);
    EXPECT_EQ(words[5], 0x01020304u) << "the progress travels in host order";
    EXPECT_EQ(ntohl(words[6]), 1u);
}

// A result is a 56-byte header followed by the tile's pixels, and it must have exactly the length
// that the step's region calls for. Step 3 is 50 by 100 pixels, so 56 + 4 * 5000 = 20056 bytes.
TEST_F(NarJob, ResultsAreCheckedAndWrittenAtTheirPlaceInTheFrameFile)
{
    NarJobPtr job = NarCreate(NarSettings(250, 120, 1, 30));
    job->MakeSteps();
    SNetStep& corner = job->Step(3); // frame 1, (0,200)-(100,250)
    const std::string frameFile = job->FrameFileName(1);
    // The three lengths are nothing at all, a header one byte short, and a complete header whose
    // pixels lack the last one.
    for (size_t cut : {size_t(0), size_t(55), size_t(56 + 4 * 5000 - 4)}) {
        std::vector<uint8_t> result = NarResult(NarData(corner));
        result.resize(cut);
        EXPECT_EQ(NarError([&] { job->HandleStepResultData(corner, result.data(), uint32_t(result.size())); }),
                  "invalid step size");
        // The node's fault: the kind of error that loses the node, not the one that stops the job.
        EXPECT_THROW(job->HandleStepResultData(corner, result.data(), uint32_t(result.size())),
                     netsocket_runtime_error);
    }
    EXPECT_FALSE(std::filesystem::exists(frameFile)) << "a refused result touches no file";
    EXPECT_EQ(job->MaxStepResultSize(corner), 56u + 4 * 5000);

    const std::vector<uint8_t> result = NarResult(NarData(corner));
    job->HandleStepResultData(corner, result.data(), uint32_t(result.size()));
    const std::vector<uint8_t> file = NarFileBytes(frameFile);
    // The first tile to arrive already gives the file its full size, 56 + 120000 bytes, so later
    // tiles only fill in their places.
    ASSERT_EQ(file.size(), 56u + 250 * 4 * 120) << "header and the whole frame";
    for (int32_t row = 0; row < 100; ++row) {
        // The tile starts at column 200 of row 0: 56 + 200 * 4 = 856. Each further row lies 250 *
        // 4 = 1000 bytes on.
        const size_t at = 856 + size_t(row) * 1000;
        uint32_t first = 0;
        uint32_t last = 0;
        std::memcpy(&first, file.data() + at, 4);
        // The tile is 50 pixels wide, so its last pixel starts 49 * 4 = 196 bytes after its first
        // and belongs to column 249.
        std::memcpy(&last, file.data() + at + 196, 4);
        ASSERT_EQ(first, NetTestPixel(1, row, 200)) << row;
        ASSERT_EQ(last, NetTestPixel(1, row, 249)) << row;
        // This byte ends column 199, which belongs to the neighbouring tile. That tile has not
        // arrived, so its area must still be zero.
        ASSERT_EQ(file[at - 1], 0) << "nothing before the tile's row";
    }
    // The header sums the tiles; the same tile twice counts twice.
    job->HandleStepResultData(corner, result.data(), uint32_t(result.size()));
    // The file's header begins with the pixel count: two results of 5000 pixels each. The job's
    // own statistics hold the same sum, with the number of tiles in the next word.
    int32_t pixels = 0;
    std::memcpy(&pixels, NarFileBytes(frameFile).data(), 4);
    EXPECT_EQ(pixels, 10000);
    EXPECT_EQ(job->JobStats().words[0], 10000);
    EXPECT_EQ(job->JobStats().words[1], 2);

    // File names carry the number as eight hexadecimal digits, so 26 becomes 0000001a. With the
    // extension that is 12 characters.
    EXPECT_EQ(job->FrameFileName(26).substr(job->FrameFileName(26).size() - 12), "0000001a.frm");
    EXPECT_EQ(job->FrameFileName(26).rfind(job->JobFolder(), 0), 0u);
}

// The two parts a node reports must cover the step's region exactly, without gap or overlap. The
// step then shrinks to the kept part, and the added part becomes a new waiting step.
TEST_F(NarJob, ASplitKeepsTheStepForTheKeptPartAndAddsTheRestInsideTheStepOnly)
{
    NarJobPtr job = NarCreate(NarSettings(250, 120, 5, 5));
    job->MakeSteps();
    SNetStep& step = job->Step(1);
    SNarStepData data = NarData(step);
    // The wire blocks below carry a progress of 0, so a 30 found in the new step can only come
    // from the step that was split.
    data.progress = 30;
    std::memcpy(step.parameters.data(), &data, 28);
    auto wire = [](SNarStepData d) { return NetTestTileBytes({d.frame, d.top, d.left, d.bottom, d.right, 0, 1}); };

    struct Bad {
        const char* label;
        SNarStepData kept, added;
        uint32_t keptSize;
    };
    // The step covers 100 by 100 pixels. Comparing areas alone would not do: the same half sent
    // twice also sums to 5000 + 5000 = 10000 but leaves the lower half uncovered, and an empty
    // part beside the whole step sums correctly too.
    const Bad bad[] = {
        {"added part outside the step", {5, 0, 0, 50, 100, 0, 1}, {5, 50, 0, 150, 100, 0, 1}, 28},
        {"kept part beyond the image", {5, 0, 0, 50, 300, 0, 1}, {5, 50, 0, 100, 100, 0, 1}, 28},
        {"empty part", {5, 0, 0, 0, 100, 0, 1}, {5, 0, 0, 100, 100, 0, 1}, 28},
        {"short block", {5, 0, 0, 50, 100, 0, 1}, {5, 50, 0, 100, 100, 0, 1}, 20},
        {"a gap between the parts", {5, 0, 0, 40, 100, 0, 1}, {5, 50, 0, 100, 100, 0, 1}, 28},
        {"parts that overlap", {5, 0, 0, 60, 100, 0, 1}, {5, 50, 0, 100, 100, 0, 1}, 28},
        {"the same part twice", {5, 0, 0, 50, 100, 0, 1}, {5, 0, 0, 50, 100, 0, 1}, 28},
        {"a corner left out", {5, 0, 0, 100, 50, 0, 1}, {5, 0, 50, 50, 100, 0, 1}, 28},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.label);
        const std::vector<uint8_t> kept = wire(b.kept), added = wire(b.added);
        EXPECT_THROW(job->HandleStepSplittedData(step, kept.data(), b.keptSize, added.data(), 28), netsocket_runtime_error);
        // A refused split must leave no trace, neither a seventh step nor a changed region. The
        // rows share one job, so anything left behind would also upset the rows after it.
        EXPECT_EQ(job->Steps(), 6u);
        EXPECT_EQ(NarRegion(NarData(step)), (std::vector<int32_t>{5, 0, 0, 100, 100}));
    }
    // The node claims frame 99. The job takes only the rectangle from the wire, so both parts stay
    // in frame 5.
    const std::vector<uint8_t> kept = wire({99, 0, 0, 50, 100, 0, 1}), added = wire({99, 50, 0, 100, 100, 0, 1});
    job->HandleStepSplittedData(step, kept.data(), 28, added.data(), 28);
    EXPECT_EQ(NarRegion(NarData(step)), (std::vector<int32_t>{5, 0, 0, 50, 100})) << "the frame stays the step's";
    ASSERT_EQ(job->Steps(), 7u);
    // The frame had six steps, so the added part gets the next free id, 7.
    EXPECT_EQ(NarRegion(NarData(job->Step(7))), (std::vector<int32_t>{5, 50, 0, 100, 100}));
    EXPECT_EQ(NarData(job->Step(7)).progress, 30);
    EXPECT_EQ(job->Step(7).state, kStepWaiting);
}

// A split that the job refuses (its parts leave a gap) closes the journal group it opened: the
// steps done after it are still done after a restart, and the step keeps its whole region.
TEST_F(NarJob, ARefusedSplitClosesItsJournalGroupAndLaterRecordsSurvive)
{
    NarJobPtr job = NarCreate(NarSettings(250, 120, 5, 5));
    const CXPUUID id = job->GetInfo().id;
    // The job record has to be written first: replay expects the journal to begin with it.
    job->WriteJobRecord();
    job->MakeSteps();
    CClient client;
    // The client record ties the connection to step 1, the step that ReceiveSplit has to divide.
    client.m_itStep = 1;
    client.m_nState = kClientWorking;
    CNetSocket node;
    NetTestCloser closer{{&client.m_socketIn, &node}};
    ConnectPair(client.m_socketIn, node, "127.0.0.65");
    // The parts leave out rows 40 to 49. Each is sent as its length and then a block of 28 bytes,
    // which is under the compression threshold and travels raw. Both fit in the socket's buffer,
    // so they can be written before the reader runs, without a second thread.
    for (const SNetTestTile& part : {SNetTestTile{5, 0, 0, 40, 100, 0, 1}, SNetTestTile{5, 50, 0, 100, 100, 0, 1}}) {
        const std::vector<uint8_t> bytes = NetTestTileBytes(part);
        node.WriteInt32(uint32_t(bytes.size()));
        node.WriteBlock(bytes.data(), uint32_t(bytes.size()));
    }
    EXPECT_THROW(job->ReceiveSplit(client), netsocket_runtime_error);
    // This record follows the refused split in the journal. Were the split's group still open,
    // replay would take everything from its start as an unfinished group and cut this record off
    // too.
    job->Step(2).state = kStepDone;
    job->WriteUpdateStepRecord(job->Step(2));
    job.reset();

    // The new object knows nothing but the id, as after a restart of the program. What it reports
    // must come from the files.
    NarJobPtr restored(new CNarTestJob());
    restored->ReopenJobFolder(id);
    ASSERT_EQ(restored->Steps(), 6u);
    EXPECT_EQ(restored->Step(2).state, kStepDone) << "the record after the failed split is kept";
    EXPECT_EQ(NarRegion(NarData(restored->Step(1))), (std::vector<int32_t>{5, 0, 0, 100, 100}));
}

// Replay takes whole records from the start of the journal and cuts the file at the first one that
// is incomplete or unknown. What was read before that point stays valid.
TEST_F(NarJob, TheJournalRebuildsTheJobAndIsCutBackAtTheFirstDamage)
{
    NarJobPtr job = NarCreate(NarSettings(250, 120, 1, 1));
    const CXPUUID id = job->GetInfo().id;
    job->WriteJobRecord();
    job->AddClient(NetTestAddress("10.1.0.1"), kNodeIdle, "one");
    job->AddClient(NetTestAddress("10.1.0.2"), kNodeIdle, "two");
    job->MakeSteps();
    for (uint32_t stepId : {1u, 3u, 5u}) {
        job->Step(stepId).state = kStepDone;
        job->WriteUpdateStepRecord(job->Step(stepId));
    }
    // Both paths are copied now because the job is released before the journal is examined.
    const std::string journal = job->JobFolder() + "jobinfo";
    const std::string folderName = job->JobFolder();
    job.reset();

    const std::vector<uint8_t> bytes = NarFileBytes(journal);
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BOJT");
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 4, 4);
    // The length counts the 316-byte header and the 1168-byte movie record, and leaves out the
    // code and the length word themselves.
    EXPECT_EQ(length, 1484u) << "no extra movie data";
    char digits[40];
    id.ToText(digits, sizeof digits, CXPUUID::kStyleDigits);
    EXPECT_NE(folderName.find(std::string(digits, 30) + "/"), std::string::npos);
    EXPECT_EQ(folderName.find(std::string(digits, 31)), std::string::npos) << "30 of the 32 digits";

    auto reopen = [&] {
        NarJobPtr restored(new CNarTestJob());
        restored->ReopenJobFolder(id);
        return restored;
    };
    {
        NarJobPtr restored = reopen();
        // A restored job comes back stopped. It does not resume until it is run again.
        EXPECT_EQ(restored->GetInfo().state, kJobStopped);
        EXPECT_STREQ(restored->Name(), "valley.vl7");
        EXPECT_EQ(restored->StepCount(), 6);
        EXPECT_EQ(restored->Clients().size(), 2u);
        ASSERT_EQ(restored->Steps(), 6u);
        EXPECT_EQ(restored->Done(), 3);
        EXPECT_EQ(restored->Step(3).state, kStepDone);
        EXPECT_EQ(restored->Step(4).state, kStepWaiting);
        EXPECT_EQ(restored->MovieRecord().rowBytes, 1000);
    }

    // Starts from the undamaged bytes each time, so a cut made while replaying one tail does not
    // carry over to the next.
    auto append = [&](const std::vector<uint8_t>& tail) {
        std::vector<uint8_t> file = bytes;
        file.insert(file.end(), tail.begin(), tail.end());
        std::ofstream(journal, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    };
    auto word = [](uint32_t value) {
        std::vector<uint8_t> w(4);
        std::memcpy(w.data(), &value, 4);
        return w;
    };
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<uint8_t> stepBytes = NetTestTileBytes({1, 0, 0, 10, 10, 0, 1});
    // Builds one step record: code, length, a 20-byte head with the id at 0 and the state at 8,
    // the 28 parameter bytes, and the code again as trailer. That is 60 bytes, of which the length
    // counts 20 + 28 = 48. The length is a parameter so that a false one can be written.
    auto stepRecord = [&](const char* code, uint32_t stepId, int32_t state, uint32_t len, bool trailer) {
        // NetCode takes a literal's array type, four letters and the NUL. The cast restores that
        // type from the pointer, so code must point to exactly such a literal.
        const uint32_t c = NetCode(*reinterpret_cast<const char(*)[5]>(code));
        std::vector<uint8_t> head(20, 0);
        std::memcpy(head.data(), &stepId, 4);
        std::memcpy(head.data() + 8, &state, 4);
        return join({word(c), word(len), head, stepBytes, trailer ? word(c) : std::vector<uint8_t>{}});
    };
    struct Damage {
        const char* label;
        std::vector<uint8_t> tail;
        // How many bytes of the tail survive the replay. It is 0 when the cut falls right at the
        // tail's start.
        size_t keptTail;
        size_t steps;
    };
    const std::vector<uint8_t> goodUpdate = stepRecord("TUST", 2, kStepDone, 48, true);
    // A group counts only as a whole: without its ENGR even the intact step record inside it is
    // dropped. The complete group keeps 4 + 60 + 4 = 68 bytes and adds step 7. In the third row
    // the first update is whole and stays, and only the second is cut.
    const Damage damages[] = {
        {"group cut off", join({word(NetCode("STGR")), stepRecord("TAST", 7, kStepWaiting, 48, true)}), 0, 6},
        {"complete group", join({word(NetCode("STGR")), stepRecord("TAST", 7, kStepWaiting, 48, true), word(NetCode("ENGR"))}),
         4 + 60 + 4, 7},
        {"last update without trailer", join({goodUpdate, stepRecord("TUST", 4, kStepDone, 48, false)}),
         goodUpdate.size(), 6},
        {"step record of another length", stepRecord("TAST", 7, kStepWaiting, 40, true), 0, 6},
        {"unknown code", word(NetCode("XXXX")), 0, 6},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        append(d.tail);
        NarJobPtr restored = reopen();
        // Reopening shortens the file on disk, so records written later follow directly after the
        // last good one.
        EXPECT_EQ(NarFileBytes(journal).size(), bytes.size() + d.keptTail);
        EXPECT_EQ(restored->Steps(), d.steps);
    }
    // An unknown first code cuts the journal to nothing; a damaged job record is an error.
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << "XXXXjunk";
    reopen();
    EXPECT_EQ(NarFileBytes(journal).size(), 0u);
    // The journal is kept up to the end of the movie record, and the word after it is replaced by
    // one huge and one small value, with nothing behind it. Both must end in an error, not in a
    // shortened journal.
    for (uint32_t n : {0xFFFFFFF0u, 8u}) {
        std::vector<uint8_t> broken(bytes.begin(), bytes.begin() + 8 + 316 + 1168);
        const std::vector<uint8_t> tail = word(n);
        broken.insert(broken.end(), tail.begin(), tail.end());
        std::ofstream(journal, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(broken.data()), std::streamsize(broken.size()));
        EXPECT_EQ(NarError([&] { reopen(); }), "error") << n;
    }
}

// A job record that disagrees with itself is not restored: a frame count its range does not hold
// (every start would open a file per frame), rows far longer than the picture (the frame buffer
// would take gigabytes), a width its rows do not hold, steps of another tiling.
TEST_F(NarJob, AJobRecordThatDisagreesWithItselfIsNotRestored)
{
    // Frames 4 to 6 at six tiles each: the record as written holds 3 frames and 18 steps, and its
    // rows take 1000 bytes.
    NarJobPtr job = NarCreate(NarSettings(250, 120, 4, 6));
    const CXPUUID id = job->GetInfo().id;
    job->WriteJobRecord();
    const std::string journal = job->JobFolder() + "jobinfo";
    job.reset();
    const std::vector<uint8_t> bytes = NarFileBytes(journal);
    ASSERT_GE(bytes.size(), 8u + 316 + 1168);
    // Offsets in the file: the header after the code and length, the movie record after it.
    constexpr size_t kHeader = 8, kMovie = 8 + 316;
    struct Damage {
        const char* label;
        size_t at;
        uint32_t value;
    };
    // Each value contradicts another field: 4 frames against a range of 3, a start of 7 after the
    // end 6, rows of 100000 bytes for 250 pixels, a width of 200 (800 bytes) against rows of 1000,
    // and 19 steps where 3 * 6 = 18 are due.
    const Damage damages[] = {
        {"frames beyond the range", kHeader + 268, 4},
        {"the range turned round", kHeader + 272, 7},
        {"rows of 100000 bytes", kMovie + 1128, 100000},
        {"a width its rows do not hold", kHeader + 300, 200},
        {"steps of another tiling", kHeader + 264, 19},
    };
    auto reopen = [&] {
        NarJobPtr restored(new CNarTestJob());
        restored->ReopenJobFolder(id);
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        // Only one word differs from the good record, so the refusal must come from that word.
        std::vector<uint8_t> file = bytes;
        std::memcpy(file.data() + d.at, &d.value, 4);
        std::ofstream(journal, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        EXPECT_EQ(NarError(reopen), "error");
    }
    // The counter-check: the unchanged bytes must still be accepted, which shows that the refusals
    // above do not come from the way the file is rewritten.
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    EXPECT_EQ(NarError(reopen), "") << "the record as written is restored";
}

TEST_F(NarJob, TheMovieIsAssembledFrameByFrameWithGreyForMissingFrames)
{
    // Declared before the installer, which holds a pointer to it, so the plug-ins are still there
    // when the installer is destroyed.
    CNarTestPlugIns plugIns;
    NarPlugInsInstall install(&plugIns);
    // A 150 by 120 frame has 2 by 2 tiles, so steps 1 to 4 belong to frame 100, 5 to 8 to frame
    // 101 and 9 to 12 to frame 102.
    SNarRenderSettings settings = NarSettings(150, 120, 100, 102);
    settings.moviePlugIn = 4;
    NarJobPtr job = NarCreate(settings);
    job->MakeSteps();
    // Frame 100 complete but for its bottom-right tile, frame 101 missing, frame 102 one tile.
    for (uint32_t stepId : {1u, 2u, 3u, 9u}) {
        const std::vector<uint8_t> result = NarResult(NarData(job->Step(stepId)));
        job->HandleStepResultData(job->Step(stepId), result.data(), uint32_t(result.size()));
    }
    job->AssembleMovie(false);
    // The 4 is the chosen plug-in. The numbers after it are the frame's position counted from 0
    // and its number in the animation. Call 16 comes once per frame between a single 15 and a
    // single 17, and the library is unloaded last.
    EXPECT_EQ(plugIns.calls, (std::vector<std::string>{"load .vlm", "15 4 0 100", "16 4 0 100", "16 4 1 101",
                                                       "16 4 2 102", "17 4 2 102", "unload"}));
    ASSERT_EQ(plugIns.frames.size(), 3u);
    EXPECT_EQ(plugIns.frames[0][0], NetTestPixel(100, 0, 0));
    // Index 119 * 150 + 149 is the frame's last pixel, inside the missing bottom-right tile. A
    // frame file with gaps is used as it stands; grey replaces only a frame that cannot be read
    // whole.
    EXPECT_EQ(plugIns.frames[0][119 * 150 + 149], 0u) << "the missing tile is empty, the frame is kept";
    EXPECT_EQ(plugIns.frames[1], std::vector<uint32_t>(150 * 120, 0x80808080u)) << "a missing frame is grey";
    EXPECT_EQ(plugIns.frames[2][99 * 150 + 99], NetTestPixel(102, 99, 99));
    // Three tiles of frame 100 and one of frame 102. The sum starts afresh, otherwise the tiles
    // counted on arrival would make it 8.
    EXPECT_EQ(job->JobStats().words[1], 4) << "statistics summed again from the frame files";

    // A short frame file is grey too, and a plug-in that fails to begin fails the assembly.
    std::filesystem::resize_file(job->FrameFileName(1), 56 + 100);
    plugIns.frames.clear();
    job->AssembleMovie(true);
    EXPECT_EQ(plugIns.frames[0], std::vector<uint32_t>(150 * 120, 0x80808080u));
    // Rebuilding writes the movie from the files as they stand and opens it: 0, or 6 when the
    // opener fails; the opened program's change to the floating-point environment is undone.
    std::vector<std::string> opened;
    int32_t openerAnswer = 0;
    CMakeMovie::sOpenWithShell = [&](const char* path) {
        opened.push_back(path);
        // Stands in for a program start that disturbs the rounding mode. RebuildMovie has to
        // restore it whether the opener succeeds or fails, so it is checked after both.
        std::fesetround(FE_UPWARD);
        return openerAnswer;
    };
    plugIns.frames.clear();
    EXPECT_EQ(job->RebuildMovie(), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(plugIns.frames.size(), 3u);
    EXPECT_EQ(opened, std::vector<std::string>{"/movies/flight.mov"});
    openerAnswer = -43;
    EXPECT_EQ(job->RebuildMovie(), 6) << "the opener failed";
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // The hook is a static that holds references to this test's locals, so it must not outlive
    // them. Clearing it also sets up the case without an opener.
    CMakeMovie::sOpenWithShell = nullptr;
    EXPECT_EQ(job->RebuildMovie(), 6) << "no opener";
    plugIns.failSelector = uint32_t(EMovieSelector::kPlugBeginExport);
    plugIns.calls.clear();
    // The failure is passed on to the caller, but the library is unloaded first, as the last
    // recorded call shows.
    EXPECT_EQ(NarError([&] { job->AssembleMovie(true); }), "error");
    EXPECT_EQ(plugIns.calls.back(), "unload");

    job->RebuildRenderStats();
    // Shortening frame 100's file left its header whole, so its three tiles still count, along
    // with the one of frame 102.
    EXPECT_EQ(job->JobStats().words[1], 4) << "what the frame files hold";
    job->DeleteJobFolder();
    // With the folder gone there is nothing to sum. The statistics fall to zero, and the missing
    // files are not an error.
    job->RebuildRenderStats();
    EXPECT_EQ(job->JobStats().words[0], 0);
    EXPECT_FALSE(std::filesystem::exists(job->JobFolder()));
}

TEST_F(NarJob, TwoNodeProcessesRenderAMovieThatIsAssembledAndCleanedUp)
{
    CNarTestPlugIns plugIns;
    NarPlugInsInstall install(&plugIns);
    std::vector<std::string> reports;
    std::vector<std::string> opened;
    SRenderStats reported;
    // This hook is static and captures locals by reference, so it is cleared before the test
    // returns.
    CNarDispatcher::sPostRenderReport = [&](const SRenderStats& stats, const char* name) {
        reports.push_back(std::string(name) + " " + std::to_string(stats.words[0]));
        reported = stats;
    };
    // The counter belongs to the whole process, so the test compares against its value from before
    // the job.
    const uint32_t beeps = platform::BeepCount();
    CMakeMovie::sOpenWithShell = [&](const char* path) {
        opened.push_back(path);
        return 0;
    };
    NetRunNodeProcess nodeA("127.0.0.61");
    NetRunNodeProcess nodeB("127.0.0.62", {"--delay", "20"});
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    server.Start();
    SNarRenderSettings settings = NarSettings(250, 120, 10, 11);
    settings.report = true;
    // A plain pointer, since the server works with the job too. The test gives up its own
    // reference at the end, once the server has stopped.
    CNarTestJob* job = new CNarTestJob();
    job->CaptureRenderSettings(settings);
    job->CreateJobFolder("valley.vl7", [](const std::string& path) {
        // Longer than the 64000 bytes that one system call moves at most, so the scene cannot
        // reach a node in a single transfer.
        std::ofstream(path, std::ios::binary) << std::string(70000, 'S');
        return true;
    });
    // The server, the nodes and the index entry are set before RunJob starts the work, so the job
    // has everything it needs when steps are handed out.
    job->SetServer(&server);
    job->AddClient(nodeA.Address(), kNodeIdle, nullptr);
    job->AddClient(nodeB.Address(), kNodeIdle, nullptr);
    const std::string folder = job->JobFolder();
    server.WriteJobIndexEntry(job->GetInfo().id, 1);
    server.AddJob(job);
    server.RunJob(job);
    ASSERT_TRUE(NetRunWaitFor([&] { return server.GetJobInfo(0).state == kJobFinished; }, 60000));
    // Two frames of six tiles each.
    EXPECT_EQ(server.GetJobInfo(0).doneCount, 12);
    ASSERT_EQ(plugIns.frames.size(), 2u);
    // The samples lie on the picture's edges and on both sides of the tile border between columns
    // 199 and 200, where a tile put in the wrong place or swapped with its neighbour would show.
    for (int32_t frame : {10, 11})
        for (int32_t row : {0, 57, 119})
            for (int32_t column : {0, 199, 200, 249})
                ASSERT_EQ(plugIns.frames[size_t(frame - 10)][size_t(row * 250 + column)],
                          NetTestPixel(frame, row, column));
    // One report for the whole job, with every pixel counted once: 2 * 250 * 120 = 60000.
    EXPECT_EQ(reports, std::vector<std::string>{"valley.vl7 60000"});
    // The report's sums are the total's over 12 tiles: rays (2 + 3) and tests (5 + 6).
    EXPECT_EQ(reported.words[2], 24);
    // Five rays per tile times 12 tiles. The tests in word 7 follow the same way: 11 * 12 = 132.
    EXPECT_EQ(reported.words[4], 60);
    EXPECT_EQ(reported.words[7], 132);
    EXPECT_EQ(platform::BeepCount(), beeps + 1) << "the end of a reported job beeps";
    EXPECT_EQ(opened, std::vector<std::string>{"/movies/flight.mov"});
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the job's files are gone";
    EXPECT_EQ(NarFileBytes(kNetJobIndexName)[20], 0) << "the index slot is free";
    // The server is stopped before the last reference goes, so its threads no longer touch the job
    // when it is released.
    server.Stop();
    job->ReleaseRefCounted();
    CNarDispatcher::sPostRenderReport = nullptr;
    CMakeMovie::sOpenWithShell = nullptr;
}

// One node whose every result is a pixel short is lost, its steps wait again, and the other node
// renders the whole movie: the refused result stops only that node, never the job.
TEST_F(NarJob, ANodeWhoseResultsAreAPixelShortIsLostAndTheOtherFinishesTheJob)
{
    // The job ends only if a refused result is treated as the node's failure. HandleStepResultData
    // throws netsocket_runtime_error for it, and the steps the node held must become available to
    // the other node.
    CNarTestPlugIns plugIns;
    NarPlugInsInstall install(&plugIns);
    CMakeMovie::sOpenWithShell = [](const char*) { return 0; };
    NetRunNodeProcess shortNode("127.0.0.63", {"--short"});
    NetRunNodeProcess goodNode("127.0.0.64", {"--delay", "30"});
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    server.Start();
    CNarTestJob* job = new CNarTestJob();
    job->CaptureRenderSettings(NarSettings(250, 120, 3, 4));
    job->CreateJobFolder("valley.vl7", [](const std::string& path) {
        std::ofstream(path, std::ios::binary) << std::string(3000, 'S');
        return true;
    });
    job->SetServer(&server);
    job->AddClient(shortNode.Address(), kNodeIdle, nullptr);
    job->AddClient(goodNode.Address(), kNodeIdle, nullptr);
    server.WriteJobIndexEntry(job->GetInfo().id, 1);
    server.AddJob(job);
    server.RunJob(job);
    // A stopped job (2) has ended too: no need to wait for the time limit.
    NetRunWaitFor([&] { return server.GetJobInfo(0).state == kJobFinished || server.GetJobInfo(0).state == kJobStopped; },
                  60000);
    // The wait also ends for a stopped job, so this line decides which end it was. The message
    // gives the state and the steps done, to show how far the job came.
    EXPECT_EQ(server.GetJobInfo(0).state, kJobFinished) << "state " << server.GetJobInfo(0).state << ", steps done " << server.GetJobInfo(0).doneCount;
    // Steps that were refused and handed out again count once: two frames of six tiles stay 12.
    EXPECT_EQ(server.GetJobInfo(0).doneCount, 12);
    ASSERT_EQ(plugIns.frames.size(), 2u);
    // Row 99 is the last of the upper tiles and column 100 the first of the second tile, so a tile
    // left a pixel short would show at such borders.
    for (int32_t frame : {3, 4})
        for (int32_t row : {0, 99, 119})
            for (int32_t column : {0, 100, 249})
                EXPECT_EQ(plugIns.frames[size_t(frame - 3)][size_t(row * 250 + column)], NetTestPixel(frame, row, column));
    server.Stop();
    job->ReleaseRefCounted();
    CMakeMovie::sOpenWithShell = nullptr;
}

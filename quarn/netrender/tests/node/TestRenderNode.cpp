// A render node of our own for the network tests: it runs the node's server object with a
// worker that "renders" the tiles of NetTestTiles.h, on the address and ports it is given.
//   quarn_test_render_node ADDRESS NOTIFY_PORT COMMAND_PORT HOST_DATAGRAM_PORT NODE_DATAGRAM_PORT
//                          [--fail N] [--delay MS] [--split] [--short]
// --fail: the first N steps fail; --delay: each step takes MS milliseconds; --split: a running
// step gives away its lower half when the host asks; --short: every result is a pixel short.

#include "platform/NetSockets.h"
#include "quarn/netrender/NetJobWorker.h"
#include "quarn/netrender/NetJobDispatcher.h"
#include "quarn/netrender/tests/NetTestTiles.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Renders one tile at a time in DoStep while UpdateStepData and SplitStep may change its region
// from another thread. regionLock_ guards the exchange: region_ holds the new region, updated_
// says that DoStep has yet to take it, and finished_ closes the step to splitting.
class CTestTileWorker : public CNetJobWorker {
public:
    CTestTileWorker(uint32_t address, int fail, int delayMs, bool split, bool shortResults)
        : CNetJobWorker(address), fail_(fail), delayMs_(delayMs), split_(split), short_(shortResults)
    {
    }
    bool IsWorking() override { return m_nBusy > 0; }
    void SetSceneData(std::vector<uint8_t>& data) override { scene_ = std::move(data); }
    void OnCloseClient() override {}
    void DoStep(const void* parameters, uint32_t size, std::vector<uint8_t>& result) override
    {
        {
            // The inner block releases the lock before the wait loop takes it again. Clearing
            // updated_ keeps a region left over from the previous step out of this one.
            std::lock_guard<std::mutex> hold(regionLock_);
            finished_ = false;
            updated_ = false;
        }
        SNetTestTile tile;
        if (!NetTestTileFrom(parameters, size, tile))
            throw netfragprocjob_runtime_error("bad step");
        // Failures are used up only by well-formed steps and come before the delay. With --fail 2,
        // the first two such steps throw at once and the third is rendered.
        if (fail_ > 0) {
            --fail_;
            throw netfragprocjob_runtime_error("failing on purpose");
        }
        // The delay passes in slices of 5 ms, rounded up: 12 ms takes three sleeps. The lock is
        // taken only after each sleep, so an update or a split can get in between.
        for (int waited = 0; waited < delayMs_; waited += 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard<std::mutex> hold(regionLock_);
            if (updated_) {
                tile = region_;
                updated_ = false;
            }
        }
        // The last look at updated_ and the setting of finished_ share one hold of the lock. A
        // split therefore either arrives before it and shrinks this result, or arrives after it
        // and is refused, and no row is rendered by both sides.
        std::lock_guard<std::mutex> hold(regionLock_);
        if (updated_)
            tile = region_;
        updated_ = false;
        finished_ = true; // from here on the step cannot be split
        result = NetTestTileResult(tile);
        // Only the last four bytes go, while the header still gives the full pixel count. A 2 by 2
        // tile yields 68 bytes instead of 72, with a count of 4.
        if (short_)
            result.resize(result.size() - 4);
    }
    void UpdateStepData(const void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(regionLock_);
        // Data that does not parse as a tile leaves updated_ false, so DoStep carries on with the
        // tile it has.
        updated_ = NetTestTileFrom(data, size, region_);
    }
    bool SplitStep(std::vector<uint8_t>& kept, std::vector<uint8_t>& added) override
    {
        SNetTestTile tile;
        if (!split_ || !NetTestTileFrom(m_stepParameters.data(), m_stepParameters.size(), tile) ||
            tile.bottom - tile.top < 2)
            return false;
        std::lock_guard<std::mutex> hold(regionLock_);
        if (finished_)
            return false;
        // A region that DoStep has not picked up yet is newer than the step's parameters, so the
        // split starts from it.
        if (updated_)
            tile = region_;
        SNetTestTile lower = tile;
        // Halving rounds down, so the lower part gets the odd row. Rows 64 to 69 split at 66: two
        // rows are kept and three are given away.
        tile.bottom = lower.top = tile.top + (tile.bottom - tile.top) / 2;
        kept = NetTestTileBytes(tile);
        added = NetTestTileBytes(lower);
        // Hands the kept half to DoStep, which would otherwise render the whole tile, including
        // the rows just given away.
        region_ = tile;
        updated_ = true;
        return true;
    }
    void GetProgress(int32_t& progress) override { progress = 50; }
    // As long as a result's header, with no pixels after it.
    void GetProgressData(std::vector<uint8_t>& data) override { data.assign(56, 0); }
    void UpdateUI(bool) override {}

private:
    int fail_;
    int delayMs_;
    bool split_;
    bool short_;
    std::vector<uint8_t> scene_;
    std::mutex regionLock_;
    SNetTestTile region_;
    bool updated_ = false;
    bool finished_ = false;
};


void TestNodeStop(int)
{
    // Ends the process from inside the signal handler without running destructors or exit
    // handlers. Status 0 makes a stop by SIGTERM look like a normal end.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    // Five arguments after the program name are required. Status 2 means unusable arguments,
    // status 1 an exception out of Run.
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s ADDRESS NOTIFY COMMAND HOSTDG NODEDG [--fail N] [--delay MS] [--split] [--short]\n",
                     argv[0]);
        return 2;
    }
    uint32_t address = 0;
    if (!platform::TextToIPv4(argv[1], address))
        return 2;
    SNetConfig config;
    config.nodeNotifyPort = uint16_t(std::atoi(argv[2]));
    config.nodeCommandPort = uint16_t(std::atoi(argv[3]));
    config.hostDatagramPort = uint16_t(std::atoi(argv[4]));
    config.nodeDatagramPort = uint16_t(std::atoi(argv[5]));
    config.broadcastAddress = address; // the announcement stays on loopback
    config.nodeAnswerPauseMs = 10;
    int fail = 0;
    int delayMs = 0;
    bool split = false;
    bool shortResults = false;
    // The options that take a value consume the next argument. Unknown words, and --fail or
    // --delay at the very end without a value, are skipped silently.
    for (int i = 6; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fail") && i + 1 < argc)
            fail = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--delay") && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--split"))
            split = true;
        else if (!std::strcmp(argv[i], "--short"))
            shortResults = true;
    }
    // Installed before the server object is built, so the ports and addresses above are in force
    // from its constructor on.
    SetNetConfig(config);
    std::signal(SIGTERM, TestNodeStop);
    CNetFragProcClient server(address);
    auto* worker = new CTestTileWorker(address, fail, delayMs, split, shortResults);
    try {
        server.Run(worker);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "node: %s\n", error.what());
        // main gives up its reference on both ways out, after Run has returned or thrown.
        worker->ReleaseRefCounted();
        return 1;
    }
    worker->ReleaseRefCounted();
    return 0;
}

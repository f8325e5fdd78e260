#pragma once
// CNarDispatcher, the program's network render job: one movie of the scene. It cuts every frame
// of the movie range into 100 x 100 pixel tiles (or one step per frame), hands them out as steps,
// writes each returned tile into its frame file in the job folder, keeps the journal "jobinfo"
// from which an interrupted job is restored, and at the end assembles the frame files into the
// movie through the movie plug-in.
//
// Job folder "Temp/<30 hexadecimal digits of the job identifier>/" beside the server's job index
// (the current folder without a server): "source.vl7" (the scene copy
// sent to the nodes), "jobinfo" (the journal), "%08x.frm" frame files numbered from 1.
//
// Frame file: a 56-byte header (SRenderStats, little-endian) that sums the headers of the tiles
// written into it, then the frame's pixels, bytes per row x height, top row first.
//
// The journal, little-endian, records of code, length, payload, code again:
//   'TJOB' length 1484 + n: SNarJobHeader (316), PluginMovieRecord (1168), n, n extra bytes
//   'TACL' / 'TRCL' length 824: a client record
//   'TAST' / 'TUST' length 48: step head (id, progress, state, 0, 0) and the 28 step bytes
//   'STGR' / 'ENGR': a group's start and end, the code alone; a group counts only when complete

#include "quarn/images/MovieRecord.h"
#include "quarn/netrender/NetJobDispatcher.h"

#include <cstdio>
#include <functional>
#include <string>

class CFileSp;
class CNetFragProcServer;

// The render statistics of a tile or frame file: 14 signed words; 4 and 7 are sums, 8-11 the
// days, hours, minutes and seconds.
struct SRenderStats {
    int32_t words[14] = {};
};
void ClearRenderStats(SRenderStats& stats);
// Adds b to a for words 0-3, 5, 6 and 11-13.
void AddRenderStats(SRenderStats& a, const SRenderStats& b);
// The derived words of a total: 4 := 2 + 3 and 7 := 5 + 6, and the seconds split into days,
// hours, minutes and seconds (words 8-11).
void FinishRenderStats(uint32_t totalSeconds, SRenderStats* stats);
// Asks the network render windows to refresh (the program's hook; nothing without one).
void PostNetRenderUpdate(bool clientAdded);

// The data of one step: seven words, in network order on the wire except the progress.
struct SNarStepData {
    int32_t frame = 0;  // of the animation
    int32_t top = 0;    // first row
    int32_t left = 0;   // first column
    int32_t bottom = 0; // one past the last row
    int32_t right = 0;  // one past the last column
    int32_t progress = 0;
    int32_t one = 1;
};
static_assert(sizeof(SNarStepData) == 28, "step data is 28 bytes");

// "%ld [(%ld,%ld)-(%ld,%ld)]": frame and the 1-based inclusive corners.
void CalcStepString(char* text, size_t size, const SNarStepData* step);
// The make-movie range's start or end (hours, minutes, seconds, frames) as a frame number.
int32_t MovieRangeFrame(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, double rate);

// What a job takes from the make-movie settings and the document's render image.
struct SNarRenderSettings {
    int32_t startFrame = 0;
    int32_t endFrame = 0;
    int32_t animationEndFrame = 1; // 0: the document has no animation, one frame
    int32_t width = 0;             // of the render image, pixels
    int32_t height = 0;
    int32_t bytesPerPixel = 4;
    int32_t bytesPerRow = 0;
    bool useTiles = true;
    bool report = false;
    int32_t moviePlugIn = 0;
    PluginMovieRecord movie{};
    std::string movieName; // appended to the destination when the record's name is empty
};

constexpr int32_t kNarTileSize = 100;
constexpr uint32_t kNarJobHeaderSize = 316;

class CNarDispatcher : public CNetJobDispatcher {
public:
    CNarDispatcher();
    ~CNarDispatcher() override;

    // The job's description from the settings: frames, image, tiles, the movie record and a
    // new frame buffer.
    void CaptureRenderSettings(const SNarRenderSettings& settings);
    // A new identifier, the job's name, its folder under "Temp" beside the server's index, the scene
    // copy written by saveScene (given its path) and an empty journal. Failures throw "error".
    void CreateJobFolder(const char* documentName, const std::function<bool(const std::string&)>& saveScene);
    // A job of the index: its folder, state 2 and everything its journal holds.
    void ReopenJobFolder(const CXPUUID& id);
    void ReplayJournal();
    void SetServer(CNetFragProcServer* server) { m_pServer = server; }

    void SetRunning(bool running) override;
    void Run() override;
    void GetSceneData(const void*& data, uint32_t& size) override;
    void GetStepParameters(const SNetStep& step, const void*& data, uint32_t& size) override;
    void HandleStepResultData(SNetStep& step, const void* data, uint32_t size) override;
    void HandleStepProgressData(SNetStep& step, const void* data, uint32_t size) override;
    void HandleStepSplittedData(SNetStep& step, const void* kept, uint32_t keptSize, const void* added,
                                uint32_t addedSize) override;
    uint32_t MaxStepResultSize(const SNetStep& step) const override;
    void CheckStepResultData(const SNetStep& step, const void* data, uint32_t size) const override;
    void OnJobFinished() override;
    void DeleteJobFolder() override;
    void UpdateUI(bool clientAdded) override;
    void WriteJobRecord() override;
    void WriteAddClientRecord(const CClient& client) override;
    void WriteRemoveClientRecord(const CClient& client) override;
    void WriteAddStepRecord(const SNetStep& step) override;
    void WriteUpdateStepRecord(const SNetStep& step) override;
    void WriteGroupStart() override;
    void WriteGroupEnd() override;

    // Frame files.
    std::string FrameFileName(int32_t number) const;
    // Stores one tile: a 56-byte header and the region's pixels, host order.
    void CopyTileData(const uint8_t* tile, const SNarStepData& step);
    // The numbers of the frame files in the job folder, in order.
    std::vector<int32_t> ExistingFrameNumbers() const;
    void RebuildRenderStats();
    // Begin, one frame per frame of the range (mid-grey where a frame file is missing or
    // short), end, through the movie plug-in. Failures throw "error".
    void AssembleMovie(bool keepStatistics);
    // The movie again from the frame files written so far (missing frames grey), keeping the
    // statistics, then opened with the desktop's opener: its answer (6 without one).
    int32_t RebuildMovie();
    // Opens the output movie with the desktop's opener: its answer, 6 without one.
    int32_t OpenMovie();
    void WriteMovieFrames(bool keepStatistics);

    // Where the program sees the job: the render report at its end and the network render
    // panels' update; both may be left unset. The finished movie opens with sOpenMovie, the
    // make-movie command's shell opener, which the movie code installs (null answers 6). A plain
    // pointer, so that it is set before any installer runs.
    static std::function<void(const SRenderStats& stats, const char* name)> sPostRenderReport;
    static std::function<void(bool clientAdded)> sPostNetRenderUpdate;
    static int32_t (*sOpenMovie)(const CFileSp& file);

    const std::string& JobFolder() const { return m_strFolder; }
    const SRenderStats& JobStats() const { return m_stats; }
    const PluginMovieRecord& MovieRecord() const { return m_movie; }
    int32_t FirstFrame() const { return m_nFirstFrame; }
    int32_t FrameCount() const { return m_nFrameCount; }
    int32_t StepCount() const { return m_nStepCount; }
    int32_t TilesPerFrame() const { return m_nTilesPerFrame; }
    bool UseTiles() const { return m_bUseTiles; }
    bool Report() const { return m_bReport; }
    const char* Name() const { return m_szName; }
    // The job's name, cut to the name field's room.
    void SetName(const char* name);
    // Whether a new job is cut into tiles; a job that has run keeps its steps.
    void SetUseTiles(bool on);

protected:
    void MakeSteps();
    // The journal's path: the job's folder and "jobinfo".
    std::string JIF_GetFileSp() const;
    // Closes the journal and deletes it; an existing one that cannot be deleted fails.
    void DeleteJournal();
    void OpenJournalForAppend();
    void CloseJournal();
    void WriteJournal(const void* data, size_t size);
    void WriteStepRecord(uint32_t code, const SNetStep& step);
    void WriteClientRecord(uint32_t code, const CClient& client);
    void AllocateFrameBuffer();
    void ResolveFolder(const CXPUUID& id, bool create);

    SNarStepData m_stepWire;           // the parameters handed out, network order
    SRenderStats m_stats;              // the sum of every tile received
    int64_t m_nRunStart = 0;
    int32_t m_nRenderSeconds = 0;
    std::string m_strScenePath;
    std::vector<uint8_t> m_scene;      // the scene copy, read once
    bool m_bSceneRead = false;
    int32_t m_nMoviePlugIn = 0;
    PluginMovieRecord m_movie{};
    std::vector<uint8_t> m_movieExtra; // the movie record's extra data block
    std::vector<uint32_t> m_frameBuffer;
    int32_t m_nFirstFrame = 0;
    int32_t m_nLastFrame = 0;
    int32_t m_nStepCount = 0;
    int32_t m_nFrameCount = 0;
    bool m_bReport = false;
    bool m_bUseTiles = true;
    CNetFragProcServer* m_pServer = nullptr;
    std::string m_strFolder;           // ends with a separator
    std::FILE* m_pJournal = nullptr;
    std::mutex m_journalLock;
    int32_t m_nTilesPerFrame = 0;
    int32_t m_nImageHeight = 0;
    int32_t m_nImageWidth = 0;
    int32_t m_nBytesPerPixel = 4;
    int32_t m_nBytesPerRow = 0;
    int32_t m_nTileRows = 0;
    int32_t m_nTileColumns = 0;
};

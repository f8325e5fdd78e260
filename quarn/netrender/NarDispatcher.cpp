/*
 * Turns captured render settings into a list of steps, serves those steps and the scene to nodes,
 * and takes their results back until the movie can be assembled. CaptureRenderSettings fixes the
 * frame range and tile grid that MakeSteps reads, so it has to come before the first Run of a new
 * job; a reopened job gets its contents from the journal instead. Step regions are half-open and
 * kept in host order in the step's parameter bytes, and are swapped to network order only at the
 * wire. Data from a node is checked against the step before it is used, because regions and sizes
 * decide where pixels are stored.
 */
#include "quarn/netrender/NarDispatcher.h"

#include "quarn/netrender/NetFragProcServer.h"
#include "platform/Beep.h"

#include <arpa/inet.h>

#include <cfenv>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// Failures on the host's side use this exception type; bad data from a node throws
// netsocket_runtime_error instead, and the two are handled differently.
[[noreturn]] void NarFail(const char* text = "error")
{
    throw netfragprocjob_runtime_error(text);
}

// Fewer than 28 bytes give the default block, an empty region at frame 0, so size calculations on
// it come to zero pixels.
SNarStepData NarStepFrom(const std::vector<uint8_t>& bytes)
{
    SNarStepData data;
    if (bytes.size() >= sizeof data)
        std::memcpy(&data, bytes.data(), sizeof data);
    return data;
}

void NarStepTo(const SNarStepData& data, std::vector<uint8_t>& bytes)
{
    bytes.resize(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
}

// Words 0-4 and 6 of a step block from the wire; the progress as sent.
SNarStepData NarStepFromWire(const void* data)
{
    // Reads 28 bytes unconditionally; the caller must have checked the size.
    SNarStepData step;
    std::memcpy(&step, data, sizeof step);
    step.frame = int32_t(ntohl(uint32_t(step.frame)));
    step.top = int32_t(ntohl(uint32_t(step.top)));
    step.left = int32_t(ntohl(uint32_t(step.left)));
    step.bottom = int32_t(ntohl(uint32_t(step.bottom)));
    step.right = int32_t(ntohl(uint32_t(step.right)));
    step.one = int32_t(ntohl(uint32_t(step.one)));
    return step;
}

// Also false for an empty or inverted inner region, so a region that passes has at least one
// pixel.
bool NarRegionInside(const SNarStepData& inner, const SNarStepData& outer)
{
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right && inner.top < inner.bottom && inner.left < inner.right;
}

int64_t NarRegionArea(const SNarStepData& r)
{
    return int64_t(r.bottom - r.top) * int64_t(r.right - r.left);
}

// The bounds are half-open, so regions that only touch do not overlap: columns 0-50 and 50-100
// share none.
bool NarRegionsOverlap(const SNarStepData& a, const SNarStepData& b)
{
    return a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
}

} // namespace

std::function<void(const SRenderStats&, const char*)> CNarDispatcher::sPostRenderReport;
std::function<void(bool)> CNarDispatcher::sPostNetRenderUpdate;
int32_t (*CNarDispatcher::sOpenMovie)(const CFileSp&) = nullptr;

void ClearRenderStats(SRenderStats& stats)
{
    stats = SRenderStats();
}

// The words left out are derived ones that FinishRenderStats fills in. Adding as unsigned makes an
// overflow wrap instead of being undefined.
void AddRenderStats(SRenderStats& a, const SRenderStats& b)
{
    for (int word : {0, 1, 2, 3, 5, 6, 11, 12, 13})
        a.words[word] = int32_t(uint32_t(a.words[word]) + uint32_t(b.words[word]));
}

void FinishRenderStats(uint32_t totalSeconds, SRenderStats* stats)
{
    if (!stats)
        return;
    int32_t* w = stats->words;
    w[4] = int32_t(uint32_t(w[2]) + uint32_t(w[3]));
    w[7] = int32_t(uint32_t(w[5]) + uint32_t(w[6]));
    // 93784 seconds become 1 day, 2 hours, 3 minutes and 4 seconds. Word 11, summed by
    // AddRenderStats until now, is replaced by the seconds.
    w[8] = int32_t(totalSeconds / 86400);
    w[9] = int32_t(totalSeconds % 86400 / 3600);
    w[10] = int32_t(totalSeconds % 3600 / 60);
    w[11] = int32_t(totalSeconds % 60);
}

void PostNetRenderUpdate(bool clientAdded)
{
    if (CNarDispatcher::sPostNetRenderUpdate)
        CNarDispatcher::sPostNetRenderUpdate(clientAdded);
}

void CalcStepString(char* text, size_t size, const SNarStepData* step)
{
    if (!step)
        throw std::invalid_argument("pStepData == NULL in CalcStepString");
    // Only top and left get the added 1: a half-open end is already the 1-based inclusive one.
    // Rows 0-100 and columns 0-100 of frame 5 print as "5 [(1,1)-(100,100)]".
    std::snprintf(text, size, "%ld [(%ld,%ld)-(%ld,%ld)]", long(step->frame), long(step->top) + 1,
                  long(step->left) + 1, long(step->bottom), long(step->right));
}

// The fraction is dropped after each stage, not once at the end, and this changes results. At rate
// 29.97, 1 minute 2 seconds 3 frames gives 62.94, cut to 62, then 1860.2, cut to 1860; a single
// cut of the full sum would give 1861.
int32_t MovieRangeFrame(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, double rate)
{
    const int32_t a = int32_t(std::trunc(seconds * rate + frames));
    const int32_t b = int32_t(std::trunc(a + minutes * rate * 60.0));
    return int32_t(std::trunc(b + hours * rate * 3600.0));
}

// ---- Life and description ---------------------------------------------------------------------

CNarDispatcher::CNarDispatcher() = default;

CNarDispatcher::~CNarDispatcher()
{
    CloseJournal();
}

void CNarDispatcher::AllocateFrameBuffer()
{
    // Rounds the byte count up to whole 32-bit words.
    const size_t words = (size_t(m_movie.rowBytes) * size_t(m_movie.height) + 3) / 4;
    m_frameBuffer.assign(words, 0);
    // m_movie.pixels points into m_frameBuffer, so anything that resizes the buffer must set the
    // pointer again.
    m_movie.pixels = m_frameBuffer.empty() ? nullptr : m_frameBuffer.data();
}

void CNarDispatcher::CaptureRenderSettings(const SNarRenderSettings& settings)
{
    if (settings.width <= 0 || settings.height <= 0 || settings.bytesPerPixel <= 0 || settings.bytesPerRow <= 0 ||
        settings.width > 65535 || settings.height > 65535 || settings.bytesPerRow < settings.width * settings.bytesPerPixel)
        NarFail();
    m_nMoviePlugIn = settings.moviePlugIn;
    m_movie = settings.movie;
    m_movie.settings = nullptr;
    m_movie.reserved832 = 0;
    if (!m_movie.movieFileName[0]) {
        // The path is put together in a separate string because snprintf may not read from the
        // buffer it writes to. A result longer than the field is cut.
        std::string path = m_movie.destination.path;
        path += settings.movieName;
        path += m_movie.extension;
        std::snprintf(m_movie.destination.path, sizeof m_movie.destination.path, "%s", path.c_str());
    }
    m_nFirstFrame = settings.startFrame;
    m_nLastFrame = settings.endFrame;
    // A reversed range shrinks to its last frame: 10 to 4 becomes 4 to 4, so the frame count below
    // is at least 1.
    if (m_nLastFrame < m_nFirstFrame)
        m_nFirstFrame = m_nLastFrame;
    m_movie.resolution = 72.0f;
    m_movie.bitsPerPixel = 32;
    m_movie.width = settings.width;
    m_movie.height = settings.height;
    m_movie.rowBytes = settings.bytesPerRow;
    m_movie.firstRow = 0;
    m_movie.rowCount = settings.height;
    // The plug-in reads the frames of the animation as a local movie gives them.
    m_movie.animationFrames = settings.animationEndFrame;
    AllocateFrameBuffer();
    m_nImageHeight = settings.height;
    // The width in tiles comes from the row length, padding included, while m_movie.width keeps
    // the visible width. With 250 pixels of 4 bytes in rows of 1024 bytes, the tiles cover 256
    // columns.
    m_nImageWidth = settings.bytesPerRow / settings.bytesPerPixel;
    m_nBytesPerPixel = settings.bytesPerPixel;
    m_nBytesPerRow = settings.bytesPerRow;
    // Rounds up so that a partial tile at the edge counts: 256 columns need (256 + 99) / 100 = 3
    // tiles.
    m_nTileColumns = (m_nImageWidth + kNarTileSize - 1) / kNarTileSize;
    m_nTileRows = (m_nImageHeight + kNarTileSize - 1) / kNarTileSize;
    m_nTilesPerFrame = m_nTileColumns * m_nTileRows;
    m_nFrameCount = settings.animationEndFrame != 0 ? m_nLastFrame - m_nFirstFrame + 1 : 1;
    m_bUseTiles = settings.useTiles;
    m_bReport = settings.report;
    m_nStepCount = m_bUseTiles ? m_nTilesPerFrame * m_nFrameCount : m_nFrameCount;
}

void CNarDispatcher::SetName(const char* name)
{
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
}

void CNarDispatcher::SetUseTiles(bool on)
{
    // Changing the mode changes what a step number means, so it is refused once the job has left
    // kJobNew or has steps.
    if (m_nJobState != kJobNew)
        return;
    std::lock_guard<std::mutex> hold(m_stepLock);
    if (!m_mapStep.empty())
        return;
    m_bUseTiles = on;
    m_nStepCount = m_bUseTiles ? m_nTilesPerFrame * m_nFrameCount : m_nFrameCount;
}

// ---- Job folder -------------------------------------------------------------------------------

void CNarDispatcher::ResolveFolder(const CXPUUID& id, bool create)
{
    // Beside the server's job index, which names the job: a job made from one folder is found
    // again whatever the current folder of the next start.
    const std::filesystem::path temp = std::filesystem::path(m_pServer ? m_pServer->Folder() : std::string()) / "Temp";
    std::error_code error;
    std::filesystem::create_directory(temp, error);
    // create_directory also returns false when "Temp" is already there, so its result is ignored
    // and this test decides.
    if (!std::filesystem::is_directory(temp, error))
        NarFail();
    // Room for 30 digits and the NUL.
    char digits[31];
    id.ToText(digits, sizeof digits, CXPUUID::kStyleDigits);
    const std::filesystem::path folder = temp / digits;
    // A folder that exists already belongs to another job: it is never shared.
    if (create && !std::filesystem::create_directory(folder, error))
        NarFail();
    if (!std::filesystem::is_directory(folder, error))
        NarFail();
    // Made absolute so that a later change of the current folder does not move the job, and ended
    // with a slash because file names are appended directly.
    m_strFolder = std::filesystem::absolute(folder, error).string() + "/";
    if (error)
        NarFail();
    m_strScenePath = m_strFolder + "source.vl7";
}

void CNarDispatcher::CreateJobFolder(const char* documentName, const std::function<bool(const std::string&)>& saveScene)
{
    CXPUUID id;
    if (!id.Create())
        NarFail();
    // The identifier must be set first: it names the folder and stands in for a missing or empty
    // document name.
    Init(id);
    char digits[31];
    id.ToText(digits, sizeof digits, CXPUUID::kStyleDigits);
    std::snprintf(m_szName, sizeof m_szName, "%s", documentName && *documentName ? documentName : digits);
    ResolveFolder(id, true);
    if (!saveScene || !saveScene(m_strScenePath))
        NarFail();
    if (!m_pJournal) {
        m_pJournal = std::fopen(JIF_GetFileSp().c_str(), "w+b");
        if (!m_pJournal)
            NarFail();
    }
}

void CNarDispatcher::ReopenJobFolder(const CXPUUID& id)
{
    // A missing folder throws here, before the identifier and state are touched. The journal is
    // replayed before it is opened for appending, so replay sees just what earlier runs wrote.
    ResolveFolder(id, false);
    Init(id);
    m_nJobState = kJobStopped;
    ReplayJournal();
    OpenJournalForAppend();
}

std::string CNarDispatcher::JIF_GetFileSp() const
{
    return m_strFolder + "jobinfo";
}

void CNarDispatcher::DeleteJournal()
{
    const std::string journal = JIF_GetFileSp();
    // The file is closed before it is removed. A journal that does not exist is not an error; one
    // that stays behind is.
    CloseJournal();
    std::error_code error;
    if (!m_strFolder.empty() && std::filesystem::exists(journal, error) && !std::filesystem::remove(journal, error))
        NarFail();
}

void CNarDispatcher::DeleteJobFolder()
{
    DeleteJournal();
    if (m_strFolder.empty())
        return;
    std::error_code error;
    for (int32_t number : ExistingFrameNumbers())
        std::filesystem::remove(FrameFileName(number), error);
    std::filesystem::remove(m_strScenePath, error);
    // The trailing slash is cut off to name the folder itself. remove takes only an empty folder,
    // so one holding other files stays, and errors in this cleanup are ignored.
    std::filesystem::remove(m_strFolder.substr(0, m_strFolder.size() - 1), error);
}

// ---- Running ----------------------------------------------------------------------------------

void CNarDispatcher::SetRunning(bool running)
{
    if (running)
        m_nRunStart = NetSeconds();
    else if (m_nRunStart != 0) {
        m_nRenderSeconds += int32_t(NetSeconds() - m_nRunStart);
        m_nRunStart = 0;
    }
    CNetJobDispatcher::SetRunning(running);
}

void CNarDispatcher::MakeSteps()
{
    SNetStep step;
    for (int32_t i = 0; i < m_nStepCount; ++i) {
        SNarStepData data;
        if (m_bUseTiles) {
            // Tiles are numbered row by row within a frame, frame after frame. For a 256 x 250
            // image (3 x 3 tiles) starting at frame 10, step 14 has c = 5 and frame 11, left 200,
            // top 100, right cut from 300 to 256, and bottom 200.
            const int32_t c = i % m_nTilesPerFrame;
            data.frame = i / m_nTilesPerFrame + m_nFirstFrame;
            data.left = (c % m_nTileColumns) * kNarTileSize;
            data.top = (c / m_nTileColumns) * kNarTileSize;
            data.right = data.left + kNarTileSize > m_nImageWidth - 1 ? m_nImageWidth : data.left + kNarTileSize;
            data.bottom = data.top + kNarTileSize > m_nImageHeight - 1 ? m_nImageHeight : data.top + kNarTileSize;
        } else {
            // Without tiles a step is a whole frame; top and left stay at their default 0.
            data.frame = m_nFirstFrame + i;
            data.bottom = m_nImageHeight;
            data.right = m_nImageWidth;
        }
        NarStepTo(data, step.parameters);
        AddStep(step);
    }
}

void CNarDispatcher::Run()
{
    bool none = false;
    {
        // The lock covers only the test for steps and is released before MakeSteps and the base
        // class run. A job that already has steps goes on with them, and no second set is made.
        std::lock_guard<std::mutex> hold(m_stepLock);
        none = m_mapStep.empty();
    }
    if (none)
        MakeSteps();
    CNetJobDispatcher::Run();
}

void CNarDispatcher::GetSceneData(const void*& data, uint32_t& size)
{
    if (!m_bSceneRead) {
        std::ifstream in(m_strScenePath, std::ios::binary);
        if (!in)
            NarFail();
        // Read into a local vector first, so a failed read leaves m_bSceneRead false and the next
        // call tries again. The size limit is there because the length is handed out as 32 bits.
        std::vector<uint8_t> scene((std::istreambuf_iterator<char>(in)), {});
        if (in.bad() || scene.size() > UINT32_MAX)
            NarFail();
        m_scene = std::move(scene);
        m_bSceneRead = true;
    }
    // The caller gets a pointer into m_scene, not a copy; it holds only while the vector is left
    // alone.
    data = m_scene.data();
    size = uint32_t(m_scene.size());
}

void CNarDispatcher::GetStepParameters(const SNetStep& step, const void*& data, uint32_t& size)
{
    const SNarStepData host = NarStepFrom(step.parameters);
    // The block is built in the member m_stepWire and the caller gets its address, so the next
    // call overwrites it: the data must be used before then. The progress goes out unswapped.
    m_stepWire.frame = int32_t(htonl(uint32_t(host.frame)));
    m_stepWire.top = int32_t(htonl(uint32_t(host.top)));
    m_stepWire.left = int32_t(htonl(uint32_t(host.left)));
    m_stepWire.bottom = int32_t(htonl(uint32_t(host.bottom)));
    m_stepWire.right = int32_t(htonl(uint32_t(host.right)));
    m_stepWire.progress = host.progress;
    m_stepWire.one = int32_t(htonl(uint32_t(host.one)));
    data = &m_stepWire;
    size = sizeof m_stepWire;
}

uint32_t CNarDispatcher::MaxStepResultSize(const SNetStep& step) const
{
    const SNarStepData data = NarStepFrom(step.parameters);
    const int64_t pixels = int64_t(data.right - data.left) * int64_t(data.bottom - data.top);
    // A 56-byte header and 4 bytes per pixel: a 100 x 100 tile may take 40056 bytes. Below 2^28
    // pixels the sum fits 32 bits; an empty or larger region gets room for the header alone.
    return pixels > 0 && pixels < (int64_t(1) << 28) ? uint32_t(56 + pixels * 4) : 56u;
}

void CNarDispatcher::CheckStepResultData(const SNetStep& step, const void*, uint32_t size) const
{
    const SNarStepData region = NarStepFrom(step.parameters);
    const int64_t pixels = int64_t(region.right - region.left) * int64_t(region.bottom - region.top);
    // The node's fault, not the job's: the node is treated as lost and the step waits for
    // another, while the host's own failures (its files) still stop the job.
    if (size < 56 || (size - 56) % 4 != 0 || int64_t((size - 56) / 4) != pixels)
        throw netsocket_runtime_error("invalid step size");
}

void CNarDispatcher::HandleStepResultData(SNetStep& step, const void* data, uint32_t size)
{
    if (!data)
        throw std::invalid_argument("HandleStepResultData : pData == NULL");
    CheckStepResultData(step, data, size);
    const SNarStepData region = NarStepFrom(step.parameters);
    // The received data is const, so the swap works on a copy. Header and pixels are both 32-bit
    // words, so one loop converts the whole tile to the host order CopyTileData expects.
    std::vector<uint8_t> tile(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    for (size_t at = 0; at + 4 <= tile.size(); at += 4) {
        uint32_t word = 0;
        std::memcpy(&word, tile.data() + at, 4);
        word = ntohl(word);
        std::memcpy(tile.data() + at, &word, 4);
    }
    CopyTileData(tile.data(), region);
}

void CNarDispatcher::HandleStepProgressData(SNetStep& step, const void* data, uint32_t size)
{
    if (step.parameters.empty())
        throw std::invalid_argument("HandleStepProgressData : pStepData == NULL");
    // A shorter record carries no progress.
    if (!data || size < 56)
        return;
    uint32_t word = 0;
    // The progress is the record's first word. It alone is changed in the step; the region stays
    // as handed out.
    std::memcpy(&word, data, 4);
    SNarStepData region = NarStepFrom(step.parameters);
    region.progress = int32_t(ntohl(word));
    NarStepTo(region, step.parameters);
}

void CNarDispatcher::HandleStepSplittedData(SNetStep& step, const void* kept, uint32_t keptSize, const void* added,
                                            uint32_t addedSize)
{
    if (step.parameters.empty())
        throw std::invalid_argument("HandleStepSplittedData : pOriginalStepData == NULL");
    if (!kept)
        throw std::invalid_argument("HandleStepSplittedData : pNewStepData == NULL");
    if (!added)
        throw std::invalid_argument("HandleStepSplittedData : pStepToAddData == NULL");
    // The regions come from the node and become file offsets: both must be whole step blocks
    // lying inside the step that was split. A node that sends anything else is treated as lost,
    // and the step, still whole, waits for another node.
    const SNarStepData original = NarStepFrom(step.parameters);
    // The sizes are checked before NarStepFromWire, which reads a full block from each pointer.
    if (keptSize < sizeof(SNarStepData) || addedSize < sizeof(SNarStepData))
        throw netsocket_runtime_error("HandleStepSplittedData : short step data");
    const SNarStepData keptPart = NarStepFromWire(kept);
    const SNarStepData addedPart = NarStepFromWire(added);
    if (!NarRegionInside(keptPart, original) || !NarRegionInside(addedPart, original))
        throw netsocket_runtime_error("HandleStepSplittedData : region outside the step");
    // Together the parts are the step, every pixel once: two parts inside it that overlap or
    // leave a gap would render part of it twice or never.
    if (NarRegionsOverlap(keptPart, addedPart) || NarRegionArea(keptPart) + NarRegionArea(addedPart) != NarRegionArea(original))
        throw netsocket_runtime_error("HandleStepSplittedData : parts that are not the step");
    // Only the four corners come from the node; frame, progress and the last word are kept from
    // the original step.
    SNarStepData region = original;
    region.top = addedPart.top;
    region.left = addedPart.left;
    region.bottom = addedPart.bottom;
    region.right = addedPart.right;
    SNetStep copy = step;
    NarStepTo(region, copy.parameters);
    // The new step is added before the old one is shrunk, so an exception from AddStep leaves the
    // old step's parameters covering the whole region.
    AddStep(copy);
    region = original;
    region.top = keptPart.top;
    region.left = keptPart.left;
    region.bottom = keptPart.bottom;
    region.right = keptPart.right;
    NarStepTo(region, step.parameters);
}

void CNarDispatcher::OnJobFinished()
{
    const int64_t start = NetSeconds();
    try {
        // The movie is built from the frame files, so it must be complete before DeleteJobFolder
        // removes them. If assembling throws, the folder and journal remain and the job ends as
        // stopped.
        AssembleMovie(true);
        if (m_pServer)
            m_pServer->SetJobIndexFlag(m_id, 0);
        DeleteJobFolder();
        if (m_bReport) {
            platform::MessageBeep(0);
            // Assembly time counts towards the reported total, so it is added before
            // FinishRenderStats splits the seconds.
            m_nRenderSeconds += int32_t(NetSeconds() - start);
            // The time is the job's whole render time.
            FinishRenderStats(uint32_t(std::max(m_nRenderSeconds, 0)), &m_stats);
            if (sPostRenderReport)
                sPostRenderReport(m_stats, m_szName);
        }
        OpenMovie();
        m_nJobState = kJobFinished;
    } catch (...) {
        // No exception leaves this method; the state is how a caller learns of the failure.
        m_nJobState = kJobStopped;
    }
}

void CNarDispatcher::UpdateUI(bool clientAdded) { PostNetRenderUpdate(clientAdded); }

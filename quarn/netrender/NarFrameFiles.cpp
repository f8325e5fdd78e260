// The frame files of a network job and the movie assembled from them.

#include "quarn/netrender/NarDispatcher.h"

#include "fulcrum/core/FileSp.h"
#include "quarn/images/MoviePlugIns.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// The size is fourteen statistics words of four bytes each, the loops below counting to 14 for the
// same reason. A frame's pixels start right after it, and so do the pixels in a tile buffer.
constexpr long kNarFrameHeaderSize = 56;

[[noreturn]] void NarFrameFail()
{
    throw netfragprocjob_runtime_error("error");
}

// The result of fclose is dropped here, which is enough for files that were only read and on error
// paths. CopyTileData closes its file itself because it needs that result.
struct NarFrameCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using NarFrameFile = std::unique_ptr<std::FILE, NarFrameCloser>;

// Words are put together from bytes, lowest first, so the file reads the same whatever the byte
// order of the machine. A short read throws before any word of stats is changed.
void NarReadHeader(std::FILE* file, SRenderStats& stats)
{
    uint8_t bytes[kNarFrameHeaderSize];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        NarFrameFail();
    for (int i = 0; i < 14; ++i)
        stats.words[i] = int32_t(uint32_t(bytes[4 * i]) | (uint32_t(bytes[4 * i + 1]) << 8) |
                                 (uint32_t(bytes[4 * i + 2]) << 16) | (uint32_t(bytes[4 * i + 3]) << 24));
}

void NarWriteHeader(std::FILE* file, const SRenderStats& stats)
{
    uint8_t bytes[kNarFrameHeaderSize];
    for (int i = 0; i < 14; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = uint8_t(uint32_t(stats.words[i]) >> (8 * b));
    if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes)
        NarFrameFail();
}

// A static inside the function gives one lock for the whole process, shared by every job.
std::mutex& NarAssemblyLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// Eight hex digits and the extension take 12 characters plus the terminator, so 16 bytes suffice;
// frame 26 becomes "0000001a.frm". The folder is put in front as it is and must already end with
// its separator.
std::string CNarDispatcher::FrameFileName(int32_t number) const
{
    char name[16];
    std::snprintf(name, sizeof name, "%08x.frm", uint32_t(number));
    return m_strFolder + name;
}

void CNarDispatcher::CopyTileData(const uint8_t* tile, const SNarStepData& step)
{
    if (!tile)
        throw std::invalid_argument("CopyTileData : pTileData == NULL");
    // Files are numbered from 1 wherever the animation starts: with a first frame of 10, step
    // frame 12 goes to file 3.
    const int32_t number = step.frame - m_nFirstFrame + 1;
    // Regions and frames are our own steps, clipped at every split: anything outside the image
    // or the range would write outside the frame or name a file outside the job.
    if (number < 1 || number > m_nFrameCount || step.left < 0 || step.top < 0 || step.right > m_nImageWidth ||
        step.bottom > m_nImageHeight || step.left >= step.right || step.top >= step.bottom)
        NarFrameFail();
    const long rowLength = long(step.right - step.left) * m_nBytesPerPixel;
    const long stride = long(m_nImageWidth) * m_nBytesPerPixel;
    // The offset of the tile's top left pixel in the file. With 640 pixels of 4 bytes per row, a
    // tile at left 32, top 2 starts at 56 + 2 * 2560 + 128 = 5304.
    const long first = kNarFrameHeaderSize + long(step.top) * stride + long(step.left) * m_nBytesPerPixel;
    const std::string name = FrameFileName(number);
    // Mode "r+b" keeps the tiles already written. Mode "w+b" empties a file, so it comes second,
    // when there is none to open.
    NarFrameFile file(std::fopen(name.c_str(), "r+b"));
    if (!file) {
        file.reset(std::fopen(name.c_str(), "w+b"));
        // The file holds the header and the whole frame from the start, so a frame whose last
        // tile never came is still read whole, with zeros where that tile belongs.
        if (!file || ftruncate(fileno(file.get()), kNarFrameHeaderSize + long(m_nBytesPerRow) * m_nImageHeight) != 0)
            NarFrameFail();
    }
    // The tile's statistics are added twice over, to the running total of the job and to the
    // header of the frame, from which RebuildRenderStats can sum the total again after a restart.
    SRenderStats tileStats;
    std::memcpy(tileStats.words, tile, sizeof tileStats.words);
    AddRenderStats(m_stats, tileStats);
    SRenderStats fileStats;
    NarReadHeader(file.get(), fileStats);
    AddRenderStats(fileStats, tileStats);
    // Back to the start to overwrite the header just read; C also requires a reposition between
    // reading and writing the same stream.
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        NarFrameFail();
    NarWriteHeader(file.get(), fileStats);
    // The header still sits in the stream's buffer and must be out before the descriptor is
    // written to directly.
    if (std::fflush(file.get()) != 0)
        NarFrameFail();
    // Each row at its place, straight to the file: a seek of the stream between rows emptied and
    // refilled its buffer, a read and a write for each row.
    const int descriptor = fileno(file.get());
    const uint8_t* pixels = tile + kNarFrameHeaderSize;
    for (int32_t r = 0; r < step.bottom - step.top; ++r) {
        const uint8_t* row = pixels + size_t(r) * size_t(rowLength);
        // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. A
        // result of zero counts as failure, or the loop could spin forever.
        for (size_t done = 0; done < size_t(rowLength);) {
            const ssize_t wrote = pwrite(descriptor, row + done, size_t(rowLength) - done, first + r * stride + long(done));
            if (wrote <= 0)
                NarFrameFail();
            done += size_t(wrote);
        }
    }
    // Closing can still report an error, so it is checked; release() keeps the closer from closing
    // the file a second time.
    if (std::fclose(file.release()) != 0)
        NarFrameFail();
}

std::vector<int32_t> CNarDispatcher::ExistingFrameNumbers() const
{
    // The folder's own entries: the work is bounded by the files there, whatever the count.
    std::vector<int32_t> numbers;
    // With an error code instead of exceptions, a folder that cannot be listed simply ends the
    // loop.
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_strFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        char tail = 0;
        // sscanf is lenient about case and prefixes: "0000001A.frm" also parses as 26. Building
        // the name again and comparing it lets through only names FrameFileName itself would give.
        if (name.size() == 12 && std::sscanf(name.c_str(), "%8x.fr%c", &number, &tail) == 2 && tail == 'm' &&
            number >= 1 && int64_t(number) <= m_nFrameCount && FrameFileName(int32_t(number)) == m_strFolder + name)
            numbers.push_back(int32_t(number));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The total is not kept in the journal, so a replay gets it back from the frame headers here.
void CNarDispatcher::RebuildRenderStats()
{
    ClearRenderStats(m_stats);
    for (int32_t number : ExistingFrameNumbers()) {
        NarFrameFile file(std::fopen(FrameFileName(number).c_str(), "rb"));
        if (!file)
            continue;
        try {
            SRenderStats stats;
            NarReadHeader(file.get(), stats);
            AddRenderStats(m_stats, stats);
        } catch (const netfragprocjob_runtime_error&) {
            // An unreadable frame adds nothing.
        }
    }
}

void CNarDispatcher::WriteMovieFrames(bool keepStatistics)
{
    CMoviePlugIns* plugIns = MoviePlugIns();
    const size_t frameBytes = size_t(m_nBytesPerRow) * size_t(m_nImageHeight);
    std::vector<uint8_t> buffer(frameBytes);
    if (!keepStatistics)
        ClearRenderStats(m_stats);
    for (int32_t i = 1; i <= m_nFrameCount; ++i) {
        m_movie.frameIndex = i - 1;
        // The animation's own frame number, as a local render would give it.
        m_movie.frameNumber = m_nFirstFrame + i - 1;
        // Set only when both the header and all the pixels were read, so a frame cut short adds no
        // statistics either.
        bool read = false;
        if (NarFrameFile file{std::fopen(FrameFileName(i).c_str(), "rb")}) {
            try {
                SRenderStats stats;
                NarReadHeader(file.get(), stats);
                read = std::fread(buffer.data(), 1, frameBytes, file.get()) == frameBytes;
                if (read && !keepStatistics)
                    AddRenderStats(m_stats, stats);
            } catch (const netfragprocjob_runtime_error&) {
                read = false;
            }
        }
        // A failed read may leave part of this frame over the previous one in the buffer, so the
        // whole of it is overwritten.
        if (!read)
            std::memset(buffer.data(), 0x80, frameBytes);
        // The frame buffer is counted in units of four bytes; the smaller of the two sizes bounds
        // the copy.
        if (!m_frameBuffer.empty())
            std::memcpy(m_frameBuffer.data(), buffer.data(), std::min(frameBytes, m_frameBuffer.size() * 4));
        m_movie.pixels = m_frameBuffer.empty() ? nullptr : m_frameBuffer.data();
        if (plugIns)
            plugIns->CallFormatPlugIn(m_nMoviePlugIn, uint32_t(EMovieSelector::kPlugExportObject), &m_movie,
                                      false);
    }
}

void CNarDispatcher::AssembleMovie(bool keepStatistics)
{
    // Held from loading to unloading, since the plug-ins are shared: one job's UnloadAllPlugIns
    // would otherwise pull them away from another job's export.
    std::lock_guard<std::mutex> hold(NarAssemblyLock());
    CMoviePlugIns* plugIns = MoviePlugIns();
    if (!plugIns || plugIns->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension) != 0) {
        if (plugIns)
            plugIns->UnloadAllPlugIns();
        NarFrameFail();
    }
    try {
        // An earlier assembly leaves these two at its last frame, so they are set back before the
        // export begins.
        m_movie.frameIndex = 0;
        m_movie.frameNumber = m_nFirstFrame;
        if (plugIns->CallFormatPlugIn(m_nMoviePlugIn, uint32_t(EMovieSelector::kPlugBeginExport), &m_movie, false) != 0)
            NarFrameFail();
        WriteMovieFrames(keepStatistics);
        if (plugIns->CallFormatPlugIn(m_nMoviePlugIn, uint32_t(EMovieSelector::kPlugEndExport), &m_movie, false) != 0)
            NarFrameFail();
    } catch (...) {
        // Whatever was thrown, the plug-ins are unloaded first and the caller sees the one error
        // type of the job.
        plugIns->UnloadAllPlugIns();
        NarFrameFail();
    }
    plugIns->UnloadAllPlugIns();
}

int32_t CNarDispatcher::OpenMovie()
{
    return sOpenMovie ? sOpenMovie(CFileSp(m_movie.destination.path)) : 6;
}

int32_t CNarDispatcher::RebuildMovie()
{
    // The movie is made again from the same frame files, so the statistics stay as they are.
    AssembleMovie(true);
    return OpenMovie();
}

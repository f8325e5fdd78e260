// The job journal "jobinfo": its seven writers and the replay that rebuilds a job from it.

#include "quarn/netrender/NarDispatcher.h"
#include "quarn/netrender/NetCommands.h"

#include <cstring>
#include <unistd.h>

namespace {

// Client, step and job records stand between two copies of their code, with a length after the
// first. The second copy shows the replay that a record was written to its end. The two group
// marks are bare codes without length or body.
constexpr uint32_t kNarJob = NetCode("TJOB");
constexpr uint32_t kNarAddClient = NetCode("TACL");
constexpr uint32_t kNarRemoveClient = NetCode("TRCL");
constexpr uint32_t kNarAddStep = NetCode("TAST");
constexpr uint32_t kNarUpdateStep = NetCode("TUST");
constexpr uint32_t kNarGroupStart = NetCode("STGR");
constexpr uint32_t kNarGroupEnd = NetCode("ENGR");
// A step's body is a 20-byte head followed by its parameters; with 28 bytes of parameters that
// makes 48.
constexpr uint32_t kNarStepRecordLength = 20 + sizeof(SNarStepData);
// The most bytes of extra movie data a journal may carry.
constexpr uint32_t kNarMaxMovieExtra = 16u * 1024 * 1024;

// Lowest byte first, so 0x11223344 is stored as 44 33 22 11 on any machine; NarGet32 is its
// inverse.
void NarPut32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t NarGet32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// A failed read or seek of the replay.
struct SNarJournalBroken {};

// Reads the journal for ReplayJournal and turns each short read into SNarJournalBroken, except in
// TryWord, where running out of data is the normal end of the loop. It does not own the file: the
// replay closes it.
class CNarJournalReader {
public:
    explicit CNarJournalReader(std::FILE* file) : file_(file) {}
    // False at the end of the file.
    bool TryWord(uint32_t& value)
    {
        uint8_t bytes[4];
        if (std::fread(bytes, 1, 4, file_) != 4)
            return false;
        value = NarGet32(bytes);
        return true;
    }
    uint32_t Word()
    {
        uint32_t value = 0;
        if (!TryWord(value))
            throw SNarJournalBroken();
        return value;
    }
    void Bytes(void* into, size_t size)
    {
        // A size of zero reads nothing, so the data pointer of an empty vector may be passed.
        if (size > 0 && std::fread(into, 1, size, file_) != size)
            throw SNarJournalBroken();
    }
    void Skip(uint32_t size)
    {
        // fseek would go past the end of the file without an error, so the size is first compared
        // with what is left. Without that, a damaged length would look like a skipped record.
        if (size > uint32_t(Left()) || std::fseek(file_, long(size), SEEK_CUR) != 0)
            throw SNarJournalBroken();
    }
    long Position() const { return std::ftell(file_); }
    void Seek(long at)
    {
        if (std::fseek(file_, at, SEEK_SET) != 0)
            throw SNarJournalBroken();
    }
    long Left()
    {
        // Measured by going to the end and back, which leaves the reading position where it was.
        const long here = std::ftell(file_);
        std::fseek(file_, 0, SEEK_END);
        const long end = std::ftell(file_);
        std::fseek(file_, here, SEEK_SET);
        return end - here;
    }

private:
    std::FILE* file_;
};

} // namespace

// ---- Writers ----------------------------------------------------------------------------------

void CNarDispatcher::WriteJournal(const void* data, size_t size)
{
    // The caller must hold m_journalLock and have found the journal open. An empty write is
    // skipped, as the movie's extra data may have no bytes.
    if (size > 0 && std::fwrite(data, 1, size, m_pJournal) != size)
        throw netfragprocjob_runtime_error("error");
}

void CNarDispatcher::WriteJobRecord()
{
    // The lock is taken before the pointer is tested because CloseJournal clears it under the same
    // lock. With no journal open the writers return quietly.
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (!m_pJournal)
        return;
    // Starts as zeros, so bytes that get no value below, such as 285 to 295, are the same in every
    // record. The offsets must match those ReplayJournal reads.
    uint8_t header[kNarJobHeaderSize] = {};
    NarPut32(header, kNarJobHeaderSize);
    header[4] = m_bReport ? 1 : 0;
    // Only 255 bytes of the name are stored, at 5 to 259; the replay adds the terminator itself.
    std::memcpy(header + 5, m_szName, 255);
    NarPut32(header + 264, uint32_t(m_nStepCount));
    NarPut32(header + 268, uint32_t(m_nFrameCount));
    NarPut32(header + 272, uint32_t(m_nFirstFrame));
    NarPut32(header + 276, uint32_t(m_nLastFrame));
    NarPut32(header + 280, uint32_t(m_nMoviePlugIn));
    header[284] = m_bUseTiles ? 1 : 0;
    NarPut32(header + 296, uint32_t(m_nImageHeight));
    NarPut32(header + 300, uint32_t(m_nImageWidth));
    NarPut32(header + 304, uint32_t(m_nBytesPerPixel));
    NarPut32(header + 308, uint32_t(kNarTileSize));
    NarPut32(header + 312, uint32_t(kNarTileSize));
    uint8_t movie[kMovieRecordWireSize];
    WriteMovieRecordWire(m_movie, movie);
    const uint32_t n = uint32_t(m_movieExtra.size());
    uint8_t word[4];
    NarPut32(word, kNarJob);
    WriteJournal(word, 4);
    // The length leaves out the four bytes of the word n that stands before the extra data.
    // ReplayJournal checks the same sum, so the two must change together.
    NarPut32(word, kNarJobHeaderSize + kMovieRecordWireSize + n);
    WriteJournal(word, 4);
    WriteJournal(header, sizeof header);
    WriteJournal(movie, sizeof movie);
    NarPut32(word, n);
    WriteJournal(word, 4);
    WriteJournal(m_movieExtra.data(), n);
    NarPut32(word, kNarJob);
    WriteJournal(word, 4);
    std::fflush(m_pJournal);
}

void CNarDispatcher::WriteClientRecord(uint32_t code, const CClient& client)
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (!m_pJournal)
        return;
    // Built whole in one buffer: code, length, client, code. The conversion into it is the global
    // function of the same name, which needs the leading colons because this member hides it.
    uint8_t record[4 + 4 + kClientRecordSize + 4];
    NarPut32(record, code);
    NarPut32(record + 4, kClientRecordSize);
    ::WriteClientRecord(client, record + 8);
    NarPut32(record + 8 + kClientRecordSize, code);
    WriteJournal(record, sizeof record);
    std::fflush(m_pJournal);
}

void CNarDispatcher::WriteStepRecord(uint32_t code, const SNetStep& step)
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (!m_pJournal)
        return;
    const uint32_t n = uint32_t(step.parameters.size());
    // With 28 bytes of parameters the record has 60 bytes: code at 0, length 48 at 4, head at 8,
    // parameters at 28 and the closing code at 56. The zero fill matters for the last eight bytes
    // of the head, which are not set below.
    std::vector<uint8_t> record(8 + 20 + n + 4, 0);
    NarPut32(record.data(), code);
    NarPut32(record.data() + 4, 20 + n);
    NarPut32(record.data() + 8, step.id);
    NarPut32(record.data() + 12, uint32_t(step.progress));
    NarPut32(record.data() + 16, uint32_t(step.state));
    if (n > 0)
        std::memcpy(record.data() + 28, step.parameters.data(), n);
    NarPut32(record.data() + 28 + n, code);
    WriteJournal(record.data(), record.size());
    std::fflush(m_pJournal);
}

void CNarDispatcher::WriteAddClientRecord(const CClient& client)
{
    WriteClientRecord(kNarAddClient, client);
}

void CNarDispatcher::WriteRemoveClientRecord(const CClient& client)
{
    WriteClientRecord(kNarRemoveClient, client);
}

void CNarDispatcher::WriteAddStepRecord(const SNetStep& step)
{
    WriteStepRecord(kNarAddStep, step);
}

void CNarDispatcher::WriteUpdateStepRecord(const SNetStep& step)
{
    WriteStepRecord(kNarUpdateStep, step);
}

// The records of a group are written by calls of their own after this one, as the lock is released
// on return. The mark is not flushed here; it goes out with the next flush of the journal.
void CNarDispatcher::WriteGroupStart()
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (!m_pJournal)
        return;
    uint8_t word[4];
    NarPut32(word, kNarGroupStart);
    WriteJournal(word, 4);
}

// Until this mark is in the file, a replay drops the whole group, so it belongs after the group's
// last record.
void CNarDispatcher::WriteGroupEnd()
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (!m_pJournal)
        return;
    uint8_t word[4];
    NarPut32(word, kNarGroupEnd);
    WriteJournal(word, 4);
    std::fflush(m_pJournal);
}

// May be called again without harm: the cleared pointer makes later calls and all the record
// writers do nothing.
void CNarDispatcher::CloseJournal()
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (m_pJournal)
        std::fclose(m_pJournal);
    m_pJournal = nullptr;
}

void CNarDispatcher::OpenJournalForAppend()
{
    std::lock_guard<std::mutex> hold(m_journalLock);
    if (m_pJournal)
        return;
    // Mode "r+b" fails when there is no journal instead of starting an empty one. The position is
    // set to the end once, so a replay that may shorten the file has to come before this.
    m_pJournal = std::fopen(JIF_GetFileSp().c_str(), "r+b");
    if (!m_pJournal || std::fseek(m_pJournal, 0, SEEK_END) != 0)
        throw netfragprocjob_runtime_error("error");
}

// ---- Replay -----------------------------------------------------------------------------------

void CNarDispatcher::ReplayJournal()
{
    // Opened for writing as well, because a damaged tail is cut off through this same stream.
    std::FILE* file = std::fopen(JIF_GetFileSp().c_str(), "r+b");
    if (!file)
        throw netfragprocjob_runtime_error("error");
    CNarJournalReader reader(file);
    // The offset just after the last accepted record. It stays 0 if the very first one is bad, and
    // the file is then cut to nothing.
    long lastGood = 0;
    bool complete = true;
    try {
        uint32_t code = 0;
        while (reader.TryWord(code)) {
            // Nothing to do: the group was checked in full when its start mark was met.
            if (code == kNarGroupEnd) {
            } else if (code == kNarGroupStart) {
                // Walks ahead to the end mark, checking only lengths and closing codes, and then
                // returns so that the main loop applies the records one by one. If the end mark is
                // absent, this throws before any record of the group is applied, with lastGood
                // still in front of the start mark.
                const long after = reader.Position();
                for (uint32_t inner = reader.Word(); inner != kNarGroupEnd; inner = reader.Word()) {
                    reader.Skip(reader.Word());
                    if (reader.Word() != inner)
                        throw SNarJournalBroken();
                }
                reader.Seek(after);
            } else if (code == kNarAddClient || code == kNarRemoveClient) {
                uint8_t record[kClientRecordSize];
                if (reader.Word() != kClientRecordSize)
                    throw SNarJournalBroken();
                reader.Bytes(record, sizeof record);
                // The closing code is checked before the job is touched, so a half-written record
                // changes nothing.
                if (reader.Word() != code)
                    throw SNarJournalBroken();
                const CClient client = ReadClientRecord(record);
                if (code == kNarAddClient)
                    AddClientRecord(client);
                else
                    RemoveClientRecord(client);
            } else if (code == kNarAddStep || code == kNarUpdateStep) {
                // Steps of this program carry 28 bytes: any other length is a damaged record.
                if (reader.Word() != kNarStepRecordLength)
                    throw SNarJournalBroken();
                // Only the first twelve bytes, id, progress and state, are used.
                uint8_t head[20];
                reader.Bytes(head, sizeof head);
                SNetStep step;
                step.id = NarGet32(head);
                step.progress = int32_t(NarGet32(head + 4));
                step.state = int32_t(NarGet32(head + 8));
                step.parameters.assign(sizeof(SNarStepData), 0);
                reader.Bytes(step.parameters.data(), step.parameters.size());
                // A state outside the range from kStepDone to kStepWaiting is treated like a
                // damaged record.
                if (reader.Word() != code || step.state < kStepDone || step.state > kStepWaiting)
                    throw SNarJournalBroken();
                if (code == kNarAddStep)
                    AddStepRecord(step);
                else
                    UpdateStepRecord(step);
            } else if (code == kNarJob) {
                // Damage in here is handled differently from damage elsewhere: it is turned into
                // the job's error, which leaves through the outer handler, so the replay fails and
                // the file is not cut.
                try {
                    const uint32_t length = reader.Word();
                    uint8_t header[kNarJobHeaderSize];
                    uint8_t movie[kMovieRecordWireSize];
                    reader.Bytes(header, sizeof header);
                    reader.Bytes(movie, sizeof movie);
                    const uint32_t n = reader.Word();
                    // n comes from the file: it must agree with the length and fit what is left.
                    if (n > kNarMaxMovieExtra || length != kNarJobHeaderSize + kMovieRecordWireSize + n ||
                        long(n) > reader.Left())
                        throw SNarJournalBroken();
                    std::vector<uint8_t> extra(n);
                    reader.Bytes(extra.data(), n);
                    if (reader.Word() != kNarJob)
                        throw SNarJournalBroken();
                    PluginMovieRecord record{};
                    if (ReadMovieRecordWire(movie, sizeof movie, record) != 0 || record.rowBytes <= 0 ||
                        record.height <= 0)
                        throw SNarJournalBroken();
                    const int32_t bytesPerPixel = int32_t(NarGet32(header + 304));
                    const int32_t width = int32_t(NarGet32(header + 300));
                    const int32_t height = int32_t(NarGet32(header + 296));
                    const int32_t frames = int32_t(NarGet32(header + 268));
                    // Widened to 64 bits because last - first + 1 and tiles * frames can exceed 32
                    // bits with numbers from a damaged record.
                    const int64_t first = int32_t(NarGet32(header + 272));
                    const int64_t last = int32_t(NarGet32(header + 276));
                    const int64_t steps = int32_t(NarGet32(header + 264));
                    // A row must have room for its pixels: 640 pixels of 4 bytes need at least
                    // 2560 row bytes.
                    if (bytesPerPixel <= 0 || bytesPerPixel > 16 || width <= 0 || height != record.height ||
                        int64_t(width) * bytesPerPixel > record.rowBytes || frames <= 0)
                        throw SNarJournalBroken();
                    // The record must describe itself as the job made it: the frames its range
                    // holds (one for a scene without animation), the width its rows hold, its
                    // tiles' steps. A damaged count would open a file per frame at every start and
                    // damaged rows would allocate far more than the picture.
                    const int64_t tiles = ((int64_t(width) + kNarTileSize - 1) / kNarTileSize) *
                                          ((int64_t(height) + kNarTileSize - 1) / kNarTileSize);
                    const bool useTiles = header[284] != 0;
                    // A range of 10 to 14 allows 5 frames or 1. With 12 tiles per frame, 5 frames
                    // need 60 steps, and without tiles 5. The division permits padding smaller
                    // than one pixel: at width 100 and 4 bytes per pixel, 400 to 403 row bytes
                    // pass and 404 gives 101 and fails.
                    if (last < first || (frames != 1 && frames != last - first + 1) || width > 65535 ||
                        height > 65535 || record.rowBytes / bytesPerPixel != width || record.width <= 0 ||
                        record.width > width || steps != (useTiles ? tiles * frames : frames))
                        throw SNarJournalBroken();
                    // Members are assigned only from here on, after every check, so a rejected
                    // record leaves the job's fields alone.
                    m_movie = record;
                    m_movieExtra = std::move(extra);
                    // Points into the job's own copy, so it is set after the move and must be set
                    // again whenever m_movieExtra is resized or replaced.
                    m_movie.settings = m_movieExtra.empty() ? nullptr : m_movieExtra.data();
                    m_movie.reserved832 = int32_t(m_movieExtra.size());
                    m_bReport = header[4] != 0;
                    m_nStepCount = int32_t(NarGet32(header + 264));
                    m_nFrameCount = frames;
                    std::memcpy(m_szName, header + 5, 255);
                    // The stored bytes need not contain a terminator, so the last byte is set
                    // here.
                    m_szName[255] = '\0';
                    m_nFirstFrame = int32_t(NarGet32(header + 272));
                    m_nLastFrame = int32_t(NarGet32(header + 276));
                    m_nMoviePlugIn = int32_t(NarGet32(header + 280));
                    m_bUseTiles = header[284] != 0;
                    m_nImageHeight = height;
                    m_nImageWidth = width;
                    m_nBytesPerPixel = bytesPerPixel;
                    m_nBytesPerRow = record.rowBytes;
                    // Rounded up, so a partial tile at the right or bottom edge counts: one pixel
                    // more than two tiles gives three columns.
                    m_nTileColumns = (m_nImageWidth + kNarTileSize - 1) / kNarTileSize;
                    m_nTileRows = (m_nImageHeight + kNarTileSize - 1) / kNarTileSize;
                    m_nTilesPerFrame = m_nTileColumns * m_nTileRows;
                    AllocateFrameBuffer();
                } catch (const SNarJournalBroken&) {
                    // Without its description the job cannot be restored.
                    throw netfragprocjob_runtime_error("error");
                }
            } else {
                // A code that is not known here says nothing about where the next record begins,
                // so reading ends and the rest is cut.
                throw SNarJournalBroken();
            }
            // Reached only when the record was read and applied. After a group's start mark this
            // is the place just behind the mark, where its first record begins.
            lastGood = reader.Position();
        }
    } catch (const SNarJournalBroken&) {
        complete = false;
    } catch (...) {
        // Errors of other kinds, such as a failed job record, pass on to the caller; the file is
        // closed first and keeps its length.
        std::fclose(file);
        throw;
    }
    if (!complete) {
        // Everything from the first bad record, or from the start of an incomplete group, goes.
        std::fflush(file);
        // If the last good record ended at byte 900 of 950, the file is cut to 900, and appended
        // records start on a record boundary.
        if (ftruncate(fileno(file), lastGood) != 0) {
            std::fclose(file);
            throw netfragprocjob_runtime_error("error");
        }
    }
    std::fclose(file);
    // Comes after the records because the search for frame files is limited by the frame count
    // that the job record set.
    if (complete)
        RebuildRenderStats();
}

#include "fulcrum/core/QuarnDataFile6.h"

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/MultiProcessor.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResTypeTableVl6.h"
#include "fulcrum/core/Subscriber.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

// Room for a compressed entry: the writer's 1.2 x size, but never less than zlib's worst
// case, which is larger for small entries.
uint64_t RoomFor(uint32_t size)
{
    return std::max<uint64_t>(uint64_t(size) * 6 / 5, compressBound(size));
}

// The least buffer for an entry: 1.01 x size, again never below zlib's worst case.
uint64_t BufferFor(uint32_t size)
{
    return std::max<uint64_t>(uint64_t(double(size) * 1.01), compressBound(size));
}

// Framework objects come from the pool, whose new throws when it is exhausted.
CResTypeTableVl6* NewTable(const CDynParms& parms)
{
    try {
        return new CResTypeTableVl6(parms);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// A record describes the entry at its own position, names as its persistent entry the next
// one, itself or none, and declares no more bytes than its stream can inflate to: zlib
// inflates at most 1032 bytes from one.
bool SoundRecordVl6(const CResEntryVl6& record, uint32_t position)
{
    const uint32_t pers = record.PersEntry();
    if (record.DataEntry() != position || (pers != position + 1 && pers != position && pers != uint32_t(-1)))
        return false;
    const uint32_t size = uint32_t(record.User0());
    const uint32_t length = uint32_t(record.User2());
    return uint64_t(size) <= uint64_t(length) * 1032;
}

int32_t ZlibError(int code)
{
    return code == Z_MEM_ERROR ? kErrOutOfMemory : kErrDamagedData;
}

// Entries from this size on are compressed on the writer's threads; smaller ones are not
// worth the copy and the hand-over.
constexpr uint32_t kThreadedEntry = 256 * 1024;
// Small entries are gathered for the writer's threads in runs of at most this many (and of
// fewer bytes than a large entry); as many are written before the threads start.
constexpr size_t kDeflateRunEntries = 64;
// Input bytes that may wait for or be in compression at once.
constexpr uint64_t kMostInFlight = 64ull * 1024 * 1024;

// Streams longer than this are read and inflated a piece at a time, through a buffer of this
// size, instead of being read whole first.
constexpr uint32_t kInflatePiece = 1024 * 1024;
// The windows of the file in which streams read near one another are read together.
constexpr uint32_t kReadWindow = 256 * 1024;
// Inflated bytes that the reader's threads may hold for entries not yet asked for.
constexpr uint64_t kMostInflatedAhead = 256ull * 1024 * 1024;
// A run of small entries inflated ahead together holds at most this many entries and bytes.
constexpr size_t kRunEntriesMost = 64;
constexpr uint64_t kRunBytesMost = 1024 * 1024;

// Inflates the stream of length bytes at offset into data, which takes exactly size bytes,
// reading it through piece (pieceSize bytes) with reads at absolute offsets, which leave the
// file's position alone: so it may run beside the other reads of the file.
int32_t InflateStreamAt(const CFile& file, uint32_t offset, uint32_t length, char* data, uint32_t size, char* piece,
                        uint32_t pieceSize)
{
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK)
        return ZlibError(code);
    stream.next_out = reinterpret_cast<Bytef*>(data);
    stream.avail_out = size;
    uint32_t read = 0;
    int32_t error = kNoErr;
    code = Z_OK;
    while (code == Z_OK) {
        if (stream.avail_in == 0) {
            if (read == length) {
                code = Z_DATA_ERROR;   // the stream ends before its data
                break;
            }
            uint32_t count = std::min(pieceSize, length - read);
            error = file.ReadAt(offset + read, count, piece);
            if (error)
                break;
            stream.next_in = reinterpret_cast<Bytef*>(piece);
            stream.avail_in = count;
            read += count;
        }
        code = inflate(&stream, Z_NO_FLUSH);
    }
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    if (error)
        return error;
    if (code != Z_STREAM_END)
        return ZlibError(code);
    return produced == size ? kNoErr : kErrDamagedData;
}

// Starts count threads running run; when one cannot be started, stop ends those started and
// none are kept (the file then works without threads).
template <class Run, class Stop>
void StartFileThreadsVl6(std::vector<std::thread>& threads, uint32_t count, Run run, Stop stop)
{
    try {
        for (uint32_t i = 0; i < count; ++i)
            threads.emplace_back(run);
    } catch (...) {
        stop();
        threads.clear();
    }
}

void JoinFileThreadsVl6(std::vector<std::thread>& threads)
{
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
}

// A zlib stream kept for many entries: set up once and reset for each, which the library
// promises gives each entry the bytes a stream of its own gives. compress and uncompress set
// a stream up (and free it) at every call, which cost more than the work for the thousands of
// small records of a scene.
class CDeflateVl6 {
public:
    CDeflateVl6() = default;
    CDeflateVl6(const CDeflateVl6&) = delete;
    CDeflateVl6& operator=(const CDeflateVl6&) = delete;
    ~CDeflateVl6()
    {
        if (ready_)
            deflateEnd(&z_);
    }
    // As compress: length holds the room at out and receives the bytes written.
    int Compress(char* out, uLongf& length, const char* in, uint32_t size)
    {
        int code = ready_ ? deflateReset(&z_) : deflateInit(&z_, Z_DEFAULT_COMPRESSION);
        if (code != Z_OK)
            return code;
        ready_ = true;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = size;
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = uInt(length);
        code = deflate(&z_, Z_FINISH);
        length = z_.total_out;
        return code == Z_STREAM_END ? Z_OK : code == Z_OK ? Z_BUF_ERROR : code;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

class CInflateVl6 {
public:
    CInflateVl6() = default;
    CInflateVl6(const CInflateVl6&) = delete;
    CInflateVl6& operator=(const CInflateVl6&) = delete;
    ~CInflateVl6()
    {
        if (ready_)
            inflateEnd(&z_);
    }
    // As uncompress: produced holds the room at out and receives the bytes inflated; a stream
    // that ends early, runs over or is damaged gives Z_DATA_ERROR.
    int Uncompress(char* out, uLongf& produced, const char* in, uint32_t length)
    {
        int code = ready_ ? inflateReset(&z_) : inflateInit(&z_);
        if (code != Z_OK)
            return code;
        ready_ = true;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        z_.avail_in = length;
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = uInt(produced);
        code = inflate(&z_, Z_FINISH);
        produced = z_.total_out;
        return code == Z_STREAM_END ? Z_OK : code == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

} // namespace

struct CQuarnDataFile6::SStreams_ {
    CDeflateVl6 deflate;
    CInflateVl6 inflate;
};

// The writer's compression threads. Each entry is its own zlib stream, so entries can be
// compressed in any order and on any thread; the steps of the writer (allocations, which
// record where the next entry begins, and writes) are then completed strictly in the order
// they were asked for, so the file's bytes are those of a writer without threads. A large
// entry is a step of its own; small ones are gathered into runs, one step each, so that the
// hand-over is paid once for many.
struct CQuarnDataFile6::SCompressor_ {
    struct SPart {
        uint32_t entry = 0;
        bool write = false;            // else an allocation
        uint32_t size = 0;
        uint64_t in = 0;               // its bytes in the step's input
        uint64_t out = 0;              // its room in the step's output
        uLongf length = 0;
        int code = Z_OK;
    };
    struct SStep {
        std::vector<SPart> parts;
        std::vector<char> input;
        std::unique_ptr<char[]> output;   // not cleared: zlib writes what is used
        uint64_t size = 0;                // input bytes
        bool done = false;
    };

    explicit SCompressor_(uint32_t count)
    {
        StartFileThreadsVl6(threads, count, [this] { Run(); }, [this] { Stop(); });
    }
    ~SCompressor_() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
            waiting.clear();
        }
        work.notify_all();
        JoinFileThreadsVl6(threads);
    }

    // Compresses every write of the step into its output, each into room for its worst case.
    static void Compress(SStep& step, CDeflateVl6& deflater)
    {
        uint64_t room = 0;
        for (SPart& part : step.parts)
            if (part.write && part.size) {
                part.out = room;
                room += compressBound(part.size);
            }
        step.output.reset(room ? new (std::nothrow) char[size_t(room)] : nullptr);
        for (SPart& part : step.parts) {
            if (!part.write || !part.size)
                continue;
            part.length = compressBound(part.size);
            part.code = step.output ? deflater.Compress(step.output.get() + part.out, part.length,
                                                        step.input.data() + part.in, part.size)
                                    : Z_MEM_ERROR;
        }
        std::vector<char>().swap(step.input);
    }

    void Run()
    {
        CDeflateVl6 deflater;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            work.wait(guard, [this] { return stop || !waiting.empty(); });
            if (stop)
                return;
            std::shared_ptr<SStep> step = waiting.front();
            waiting.pop_front();
            guard.unlock();
            Compress(*step, deflater);
            guard.lock();
            step->done = true;
            finished.notify_all();
        }
    }

    // Queues the step behind those before it, for a thread unless it is done. Without room in
    // the queues the step's entries are lost, and the write fails.
    void Push(std::shared_ptr<SStep> step)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            try {
                order.push_back(step);
                if (!step->done)
                    waiting.push_back(step);
            } catch (const std::bad_alloc&) {
                if (!order.empty() && order.back() == step)
                    order.pop_back();
                lost = true;
                return;
            }
            inFlight += step->size;
        }
        work.notify_one();
    }

    // The run being gathered goes to the threads.
    void CloseRun()
    {
        if (run)
            Push(std::move(run));
        run.reset();
    }

    std::mutex lock;
    std::condition_variable work, finished;
    std::deque<std::shared_ptr<SStep>> waiting;   // for a thread
    std::deque<std::shared_ptr<SStep>> order;     // every step not completed, in order
    uint64_t inFlight = 0;                        // input bytes of the steps in order
    bool stop = false;
    bool lost = false;                            // a step found no room in the queues
    std::vector<std::thread> threads;
    // The small entries gathered after every step in order (the writer's own, unlocked).
    std::shared_ptr<SStep> run;
};

// The reader's inflating threads. The entries are inflated ahead, in the order they lie in the
// file, while the caller reads and uses the others: a large entry (a terrain's elevations) on
// its own, a piece at a time, and the small ones (the records and materials of thousands of
// objects) in runs of neighbours, read from the file together. An entry the caller asks for
// before a thread has begun it is inflated by the caller: a large one straight into its own
// memory, a run whole (its other entries are then ready). One a thread holds is copied over.
// An entry of a run that does not inflate as its record says is read again by the caller as
// without threads, so a damaged file gives the same codes. The bytes are those of a reader
// without threads.
struct CQuarnDataFile6::SInflater_ {
    enum EState : uint8_t { kWaiting, kBusy, kHeld, kTaken };
    struct SPart {
        uint32_t entry = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t size = 0;
        uint64_t at = 0;            // where it lies in its item's data
        int32_t error = kNoErr;     // of a run's entry
        bool taken = false;
    };
    struct SItem {
        size_t first = 0;           // its parts
        size_t count = 0;
        size_t left = 0;            // parts not yet taken
        uint32_t offset = 0;        // the file bytes of its streams
        uint32_t span = 0;
        uint64_t size = 0;          // inflated bytes
        bool run = false;           // small entries read together, else one large entry
        EState state = kWaiting;
        int32_t error = kNoErr;     // of a large entry
        std::unique_ptr<char[]> data;
    };

    SInflater_(const CFile& f, std::vector<SPart> partList, std::vector<SItem> itemList, uint32_t entries,
               uint32_t count)
        : file(f), parts(std::move(partList)), items(std::move(itemList)), itemOf(entries, kNone)
    {
        for (size_t i = 0; i < items.size(); ++i)
            for (size_t k = items[i].first; k < items[i].first + items[i].count; ++k)
                itemOf[parts[k].entry] = uint32_t(i);
        StartFileThreadsVl6(threads, count, [this] { Run(); }, [this] { Stop(); });
    }
    ~SInflater_() { Stop(); }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        changed.notify_all();
        JoinFileThreadsVl6(threads);
    }

    // Inflates the item into fresh memory (null without memory), a run's streams read through
    // piece, which holds a run's span.
    std::unique_ptr<char[]> Fill(SItem& item, char* piece, uint32_t pieceSize, CInflateVl6& inflater)
    {
        std::unique_ptr<char[]> data(new (std::nothrow) char[size_t(item.size)]);
        if (!data)
            return data;
        if (!item.run) {
            const SPart& part = parts[item.first];
            item.error = InflateStreamAt(file, part.offset, part.length, data.get(), part.size, piece, pieceSize);
            return data;
        }
        uint32_t count = item.span;
        const int32_t read = item.span <= pieceSize ? file.ReadAt(item.offset, count, piece) : kErrBufferSize;
        for (size_t k = item.first; k < item.first + item.count; ++k) {
            SPart& part = parts[k];
            if (read) {
                part.error = read;
                continue;
            }
            uLongf produced = part.size;
            const int code =
                inflater.Uncompress(data.get() + part.at, produced, piece + (part.offset - item.offset), part.length);
            part.error = code != Z_OK ? ZlibError(code) : produced == part.size ? kNoErr : kErrDamagedData;
        }
        return data;
    }

    void Run()
    {
        std::unique_ptr<char[]> piece(new (std::nothrow) char[kInflatePiece]);
        CInflateVl6 inflater;
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // The next item no one has begun, once the items held leave room for it.
            while (next < items.size() && items[next].state != kWaiting)
                ++next;
            if (stop || next == items.size() || !piece)
                return;
            SItem& item = items[next];
            if (held > 0 && held + item.size > kMostInflatedAhead) {
                changed.wait(guard);
                continue;
            }
            item.state = kBusy;
            held += item.size;
            guard.unlock();
            std::unique_ptr<char[]> data = Fill(item, piece.get(), kInflatePiece, inflater);
            guard.lock();
            item.data = std::move(data);
            item.state = kHeld;
            changed.notify_all();
        }
    }

    // Reads entry into out (its size in bytes) when it is one of the list's and nobody took it
    // yet: true with its result in error; false when the caller reads it itself. piece (at least
    // kInflatePiece bytes) is the caller's, and pieceUsed tells whether it was written.
    bool Take(uint32_t entry, char* out, char* piece, uint32_t pieceSize, CInflateVl6& inflater, int32_t& error,
              bool& pieceUsed)
    {
        pieceUsed = false;
        if (entry >= itemOf.size() || itemOf[entry] == kNone)
            return false;
        SItem& item = items[itemOf[entry]];
        size_t k = item.first;
        while (parts[k].entry != entry)
            ++k;
        SPart& part = parts[k];
        std::unique_lock<std::mutex> guard(lock);
        if (part.taken || item.state == kTaken)
            return false;
        if (item.state == kWaiting) {
            pieceUsed = true;
            if (!item.run) {
                item.state = kTaken;
                part.taken = true;
                guard.unlock();
                error = InflateStreamAt(file, part.offset, part.length, out, part.size, piece, pieceSize);
                return true;
            }
            // The caller inflates the whole run: its neighbours come next.
            item.state = kBusy;
            held += item.size;
            guard.unlock();
            std::unique_ptr<char[]> data = Fill(item, piece, pieceSize, inflater);
            guard.lock();
            item.data = std::move(data);
            item.state = kHeld;
            changed.notify_all();
        }
        changed.wait(guard, [&] { return item.state == kHeld; });
        part.taken = true;
        const bool last = --item.left == 0;
        if (last)
            item.state = kTaken;
        // Parts are taken by the caller alone, and the data goes only with the last one.
        char* data = item.data.get();
        guard.unlock();
        bool done = true;
        if (!item.run) {
            error = item.error;
            if (!data) {   // the thread found no memory for it: read here, into the caller's
                pieceUsed = true;
                error = InflateStreamAt(file, part.offset, part.length, out, part.size, piece, pieceSize);
            } else if (error == kNoErr)
                std::memcpy(out, data, part.size);
        } else if (!data || part.error) {
            done = false;  // read as without threads, which gives its code
        } else {
            std::memcpy(out, data + part.at, part.size);
            error = kNoErr;
        }
        if (last) {
            guard.lock();
            item.data.reset();
            held -= item.size;
            guard.unlock();
            changed.notify_all();
        }
        return done;
    }

    static constexpr uint32_t kNone = UINT32_MAX;
    const CFile& file;
    std::vector<SPart> parts;     // in file order
    std::vector<SItem> items;     // in file order
    std::vector<uint32_t> itemOf; // by entry: its item, or kNone
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;              // items before it are begun
    uint64_t held = 0;            // inflated bytes not yet taken
    bool stop = false;
    std::vector<std::thread> threads;
};

uint32_t CQuarnDataFile6::sInflateAheadLeast = CQuarnDataFile6::kInflateAheadLeast;
bool CQuarnDataFile6::sInflateRunsAhead = true;

CQuarnDataFile6::CQuarnDataFile6(const CFileSp& spec) : CQuarnDataFile(spec, 6)
{
    buffer_ = new (std::nothrow) char[kInitialBuffer];
    capacity_ = buffer_ ? kInitialBuffer : 0;
}

CQuarnDataFile6::~CQuarnDataFile6()
{
    Close();
    delete[] buffer_;
}

CQuarnDataFile6::SStreams_* CQuarnDataFile6::Streams_()
{
    if (!streams_)
        streams_.reset(new (std::nothrow) SStreams_);
    return streams_.get();
}

void CQuarnDataFile6::PutHeader(uint8_t* out, const SHeader& h)
{
    const uint32_t words[kHeaderWords] = {h.tableSize, h.tableOffset, h.persSize, h.persOffset, h.sky, h.sun, h.hdri};
    for (uint32_t k = 0; k < kHeaderWords; ++k)
        PutBig32(out + 4 * k, words[k]);
}

CQuarnDataFile6::SHeader CQuarnDataFile6::GetHeader(const uint8_t* in)
{
    return {GetBig32(in), GetBig32(in + 4), GetBig32(in + 8), GetBig32(in + 12), GetBig32(in + 16), GetBig32(in + 20), GetBig32(in + 24)};
}

int32_t CQuarnDataFile6::Create(const char* creator, const char* type)
{
    // An existing file is written over; it is emptied so that nothing of it stays behind
    // the new, possibly shorter, contents.
    (void)CFile::Create(creator, type);
    int32_t error = CFile::Open(kPermReadWriteShared);
    if (error)
        return error;
    error = SetSize(0);
    if (error)
        CFile::Close();
    return error;
}

int32_t CQuarnDataFile6::Open(EPermission permission, const char*)
{
    return CFile::Open(permission);
}

int32_t CQuarnDataFile6::Init(EPermission permission, CResourceEnv*)
{
    if (table_)
        return kErrUnexpectedStatus;
    if (!IsOpen())
        return kErrFileNotFound;
    int32_t error = permission == kPermRead ? InitRead_() : InitWrite_();
    if (error)
        Release_();
    return error;
}

int32_t CQuarnDataFile6::InitWrite_()
{
    table_ = NewTable(CDynParms(kTableStep, kTableStep));
    if (!table_ || !table_->IsValid())
        return kErrOutOfMemory;
    writing_ = true;
    header_.tableSize = header_.tableOffset = header_.persSize = header_.persOffset = 0;
    append_ = bufferOffset_ = kFirstEntry;
    smallEntries_ = 0;
    fill_ = 0;
    uint8_t start[kFirstEntry] = {};
    std::memcpy(start, m_kIdentify6, kIdentifySize);
    int32_t error = CFile_Write(0, kFirstEntry, reinterpret_cast<char*>(start));
    if (error)
        writeError_ = error;
    return error;
}

int32_t CQuarnDataFile6::InitRead_()
{
    int32_t error = GetSize(fileSize_);
    if (error)
        return error;
    uint8_t bytes[4 * kHeaderWords];
    error = CFile_Read(kIdentifySize, sizeof bytes, reinterpret_cast<char*>(bytes));
    if (error)
        return error;
    const SHeader stored = GetHeader(bytes);

    // The table and its description must lie inside the file, the description right after
    // the table, and the table must be the records the description counts.
    const uint64_t tableEnd = uint64_t(stored.tableOffset) + stored.tableSize;
    if (stored.persSize != CResTypeTableVl6::kDescriptionSize || stored.tableOffset < kFirstEntry ||
        tableEnd > fileSize_ || stored.persOffset != tableEnd ||
        uint64_t(stored.persOffset) + stored.persSize > fileSize_)
        return kErrDamagedData;
    uint8_t described[CResTypeTableVl6::kDescriptionSize];
    error = CFile_Read(stored.persOffset, sizeof described, reinterpret_cast<char*>(described));
    if (error)
        return error;
    const CResTypeTableVl6::SDescription description = CResTypeTableVl6::GetDescription(described);
    error = CResTypeTableVl6::CheckDescription(description);
    if (error)
        return error;
    if (uint64_t(description.allocated) * CResEntryVl6::kSize != stored.tableSize)
        return kErrDamagedData;

    table_ = NewTable(CDynParms(description.allocated, description.expansion));
    if (!table_ || (description.allocated && !table_->IsValid()))
        return kErrOutOfMemory;
    const uint32_t usedBytes = description.used * CResEntryVl6::kSize;
    if (!table_->Grow(nullptr, description.used))
        return kErrOutOfMemory;
    // The stored records are read straight into the table's entries (a record lies in memory
    // as it is stored) and each is then turned into the host's order where it lies.
    auto* stored6 = reinterpret_cast<uint8_t*>(table_->GetEntry(0));
    if (usedBytes) {
        error = CFile_Read(stored.tableOffset, usedBytes, reinterpret_cast<char*>(stored6));
        if (error)
            return error;
    }
    identities_.Reserve(usedBytes / CResEntryVl6::kSize);   // the records read, never more
    for (uint32_t i = 0; i < description.used; ++i) {
        const CResEntryVl6 record = CResEntryVl6::Get(stored6 + size_t(i) * CResEntryVl6::kSize);
        if (!SoundRecordVl6(record, i))
            return kErrDamagedData;
        ::new (static_cast<void*>(table_->GetEntry(i))) CResEntryVl6(record);
        if (record.Identity() != -1)
            identities_.Insert(record.Identity(), i);
    }
    header_ = stored;
    next_ = description.used;
    writing_ = false;
    StartInflater_();
    return kNoErr;
}

void CQuarnDataFile6::StartInflater_()
{
    const uint32_t processors = CMultiProcessor::GetNumberOfProcessors();
    if (sInflateAheadLeast == 0 || processors < 2)
        return;
    using SPart = SInflater_::SPart;
    using SItem = SInflater_::SItem;
    std::vector<SPart> parts;
    std::vector<SItem> items;
    try {
        for (uint32_t i = 0; i < table_->Used(); ++i) {
            const CResEntryVl6* record = table_->GetEntry(i);
            SPart part;
            part.entry = i;
            part.size = uint32_t(record->User0());
            part.offset = uint32_t(record->User1());
            part.length = uint32_t(record->User2());
            // Only streams that lie where ReadEntry would accept them; a small entry with a
            // stream longer than a run's window is left to the caller.
            if (part.size == 0 || part.length == 0 || part.offset < kFirstEntry ||
                uint64_t(part.offset) + part.length > header_.tableOffset ||
                (part.size < sInflateAheadLeast && (!sInflateRunsAhead || part.length > kReadWindow)))
                continue;
            parts.push_back(part);
        }
        if (parts.empty())
            return;
        std::sort(parts.begin(), parts.end(), [](const SPart& a, const SPart& b) { return a.offset < b.offset; });
        // Large entries alone; small neighbours together while their streams lie within one
        // window of the file.
        for (size_t k = 0; k < parts.size(); ++k) {
            SPart& part = parts[k];
            const bool small = part.size < sInflateAheadLeast;
            const uint64_t end = uint64_t(part.offset) + part.length;
            if (small && !items.empty() && items.back().run && items.back().count < kRunEntriesMost &&
                items.back().size + part.size <= kRunBytesMost && end - items.back().offset <= kReadWindow) {
                SItem& run = items.back();
                part.at = run.size;
                run.size += part.size;
                run.span = std::max(run.span, uint32_t(end - run.offset));
                ++run.count;
                ++run.left;
                continue;
            }
            SItem item;
            item.first = k;
            item.count = item.left = 1;
            item.offset = part.offset;
            item.span = part.length;
            item.size = part.size;
            item.run = small;
            items.push_back(std::move(item));
        }
        const uint32_t threads = std::min<uint32_t>({processors - 1, kInflateThreadsMost, uint32_t(items.size())});
        inflater_ = std::make_unique<SInflater_>(*this, std::move(parts), std::move(items), table_->Used(), threads);
    } catch (const std::bad_alloc&) {
        inflater_.reset();   // the caller reads every entry itself
    }
}

int32_t CQuarnDataFile6::Close()
{
    if (!table_) {
        if (IsOpen())
            CFile::Close();
        return kNoErr;
    }
    int32_t error = writing_ ? Finish_() : kNoErr;
    Release_();
    const int32_t closeError = IsOpen() ? CFile::Close() : kNoErr;
    return error ? error : closeError;
}

int32_t CQuarnDataFile6::Finish_()
{
    Settle_(true);
    compressor_.reset();
    int32_t error = FlushBuffer_();
    if (!error) {
        const uint64_t tableBytes = uint64_t(table_->Allocated()) * CResEntryVl6::kSize;
        const uint64_t end = uint64_t(append_) + tableBytes + CResTypeTableVl6::kDescriptionSize;
        if (end > UINT32_MAX)
            error = kErrInvalidSize;
        else {
            header_.tableOffset = append_;
            header_.tableSize = uint32_t(tableBytes);
            header_.persOffset = header_.tableOffset + header_.tableSize;
            header_.persSize = CResTypeTableVl6::kDescriptionSize;

            // The whole table, unused records as zeros, then its description.
            CMemBlock tail(uint32_t(tableBytes) + CResTypeTableVl6::kDescriptionSize, CMemPool::Objects(), false);
            if (!tail.IsValid())
                error = kErrOutOfMemory;
            else {
                uint8_t* out = reinterpret_cast<uint8_t*>(tail.Get());
                for (uint32_t i = 0; i < table_->Used(); ++i)
                    table_->GetEntry(i)->Put(out + i * CResEntryVl6::kSize);
                CResTypeTableVl6::PutDescription(out + tableBytes, table_->Description());
                error = CFile_Write(header_.tableOffset, tail.Size(), tail.Get());
            }
            uint8_t words[4 * kHeaderWords];
            PutHeader(words, header_);
            if (!error)
                error = CFile_Write(kIdentifySize, sizeof words, reinterpret_cast<char*>(words));
            if (!error)
                error = SetSize(uint32_t(end));
        }
    }
    writing_ = false;
    return writeError_ ? writeError_ : error;
}

void CQuarnDataFile6::Release_()
{
    compressor_.reset();
    pending_.clear();
    inflater_.reset();
    cacheFill_ = 0;
    identities_.Release();
    delete table_;
    table_ = nullptr;
}

int32_t CQuarnDataFile6::FlushBuffer_()
{
    if (fill_ == 0)
        return kNoErr;
    const int32_t error = CFile_Write(bufferOffset_, fill_, buffer_);
    if (error)
        return error;
    bufferOffset_ += fill_;
    fill_ = 0;
    return kNoErr;
}

int32_t CQuarnDataFile6::ReplaceBuffer_(uint64_t size)
{
    if (size > UINT32_MAX)
        return kErrInvalidSize;
    char* fresh = new (std::nothrow) char[size_t(size)];
    if (!fresh)
        return kErrOutOfMemory;
    delete[] buffer_;
    buffer_ = fresh;
    capacity_ = uint32_t(size);
    return kNoErr;
}

CResEntryVl6* CQuarnDataFile6::Record_(uint32_t entry) const
{
    return table_ && entry < table_->Used() ? table_->GetEntry(entry) : nullptr;
}

int32_t CQuarnDataFile6::AppendRecord_(const CResEntryVl6* records, uint32_t count)
{
    const uint32_t at = table_->Used();
    if (!table_->Grow(nullptr, count))
        return kErrOutOfMemory;
    for (uint32_t k = 0; k < count; ++k)
        ::new (static_cast<void*>(table_->GetEntry(at + k))) CResEntryVl6(records[k]);
    next_ += count;
    return kNoErr;
}

bool CQuarnDataFile6::Queued_() const
{
    if (!compressor_)
        return false;
    if (compressor_->run)
        return true;
    std::lock_guard<std::mutex> guard(compressor_->lock);
    return !compressor_->order.empty();
}

void CQuarnDataFile6::Settle_(bool wait)
{
    if (!compressor_)
        return;
    SCompressor_& c = *compressor_;
    if (wait)
        c.CloseRun();
    if (c.lost)
        writeError_ = writeError_ ? writeError_ : kErrOutOfMemory;
    for (;;) {
        std::shared_ptr<SCompressor_::SStep> step;
        {
            std::unique_lock<std::mutex> guard(c.lock);
            if (c.order.empty())
                return;
            if (wait)
                c.finished.wait(guard, [&] { return c.order.front()->done; });
            else if (!c.order.front()->done)
                return;
            step = c.order.front();
            c.order.pop_front();
            c.inFlight -= step->size;
        }
        for (const SCompressor_::SPart& part : step->parts) {
            if (part.entry < pending_.size() && pending_[part.entry])
                --pending_[part.entry];
            CResEntryVl6* record = Record_(part.entry);
            if (!record)
                continue;
            record->SetUser1(int32_t(append_));
            if (!part.write)
                continue;
            record->SetUser2(0);
            if (part.size == 0)
                continue;
            int32_t error = kNoErr;
            if (part.code != Z_OK)
                error = part.code == Z_MEM_ERROR ? kErrOutOfMemory : kErrGeneric;
            else if (uint64_t(append_) + part.length > UINT32_MAX)
                error = kErrInvalidSize;
            else
                error = AppendCompressed_(part.size, step->output.get() + part.out, uint32_t(part.length));
            if (error) {
                writeError_ = writeError_ ? writeError_ : error;
                continue;
            }
            record->SetUser2(int32_t(part.length));
            append_ += uint32_t(part.length);
        }
    }
}

void CQuarnDataFile6::MarkPending_(uint32_t entry)
{
    if (entry >= pending_.size())
        pending_.resize(std::max<size_t>(size_t(entry) + 1, 2 * pending_.size()), 0);
    ++pending_[entry];
}

int32_t CQuarnDataFile6::MakeRoom_(uint32_t size)
{
    int32_t error = kNoErr;
    if (capacity_ - fill_ < RoomFor(size))
        error = FlushBuffer_();
    if (!error && capacity_ < BufferFor(size))
        error = ReplaceBuffer_(BufferFor(size));
    return error;
}

int32_t CQuarnDataFile6::AppendCompressed_(uint32_t size, const char* data, uint32_t length)
{
    // The buffer is flushed and grown exactly as when the entry is compressed into it.
    if (int32_t error = MakeRoom_(size))
        return error;
    std::memcpy(buffer_ + fill_, data, length);
    fill_ += length;
    return kNoErr;
}

int32_t CQuarnDataFile6::AllocateEntry(uint32_t entry, uint32_t size)
{
    CResEntryVl6* record = Record_(entry);
    if (!record)
        return kErrNotFound;
    record->SetUser0(int32_t(size));
    if (Queued_()) {
        // Where the entry begins is known once the steps before it are done.
        SCompressor_::SPart part;
        part.entry = entry;
        try {
            MarkPending_(entry);
            if (compressor_->run) {
                compressor_->run->parts.push_back(part);
                return kNoErr;
            }
            auto step = std::make_shared<SCompressor_::SStep>();
            step->parts.push_back(part);
            step->done = true;
            compressor_->Push(std::move(step));
            return kNoErr;
        } catch (const std::bad_alloc&) {
            Settle_(true);   // no room for the step: the entry begins where the file ends now
        }
    }
    record->SetUser1(int32_t(append_));
    return kNoErr;
}

int32_t CQuarnDataFile6::WriteEntry(uint32_t entry, char* data)
{
    CResEntryVl6* record = Record_(entry);
    if (!record || !writing_)
        return kErrNotFound;
    const uint32_t size = uint32_t(record->User0());
    const bool large = size >= kThreadedEntry;
    // The threads start with the first large entry, or once the small ones are many.
    if (!compressor_ && (large || smallEntries_++ == kDeflateRunEntries)) {
        const uint32_t count = threads_ ? threads_ : CMultiProcessor::GetNumberOfProcessors();
        if (count > 1) {
            try {
                compressor_ = std::make_unique<SCompressor_>(std::min<uint32_t>(count, 16));
            } catch (const std::bad_alloc&) {
            }
            if (compressor_ && compressor_->threads.empty())
                compressor_.reset();
        }
    }
    if (compressor_) {
        SCompressor_& c = *compressor_;
        bool queued = true;
        try {
            SCompressor_::SPart part;
            part.entry = entry;
            part.write = true;
            part.size = size;
            MarkPending_(entry);
            if (large) {
                // A step of its own, behind the run gathered so far.
                c.CloseRun();
                auto step = std::make_shared<SCompressor_::SStep>();
                step->input.assign(data, data + size);
                step->parts.push_back(part);
                step->size = size;
                c.Push(std::move(step));
            } else {
                if (!c.run)
                    c.run = std::make_shared<SCompressor_::SStep>();
                part.in = c.run->input.size();
                c.run->input.insert(c.run->input.end(), data, data + size);
                c.run->parts.push_back(part);
                c.run->size += size;
                if (c.run->parts.size() >= kDeflateRunEntries || c.run->size >= kThreadedEntry)
                    c.CloseRun();
            }
        } catch (const std::bad_alloc&) {
            // No room for a copy: this entry is written here, after those before it.
            queued = false;
            Settle_(true);
        }
        if (queued) {
            Settle_(false);
            // Bounded memory: wait for the oldest steps while too much waits.
            for (;;) {
                std::shared_ptr<SCompressor_::SStep> head;
                {
                    std::unique_lock<std::mutex> guard(c.lock);
                    if (c.inFlight <= kMostInFlight || c.order.empty())
                        break;
                    head = c.order.front();
                    c.finished.wait(guard, [&] { return head->done; });
                }
                Settle_(false);
            }
            return writeError_;
        }
    }

    record->SetUser1(int32_t(append_));
    record->SetUser2(0);
    if (size == 0)
        return kNoErr;

    int32_t error = MakeRoom_(size);
    if (error) {
        writeError_ = writeError_ ? writeError_ : error;
        return error;
    }
    uLongf length = capacity_ - fill_;
    SStreams_* streams = Streams_();
    const int code = streams ? streams->deflate.Compress(buffer_ + fill_, length, data, size) : Z_MEM_ERROR;
    if (code != Z_OK)
        error = code == Z_MEM_ERROR ? kErrOutOfMemory : kErrGeneric;
    else if (uint64_t(append_) + length > UINT32_MAX)
        error = kErrInvalidSize;
    if (error) {
        writeError_ = writeError_ ? writeError_ : error;
        return error;
    }
    record->SetUser2(int32_t(length));
    fill_ += uint32_t(length);
    append_ += uint32_t(length);
    return kNoErr;
}

int32_t CQuarnDataFile6::WriteEntry(uint32_t entry, const CMemBlock& block)
{
    const CResEntryVl6* record = Record_(entry);
    if (!record)
        return kErrNotFound;
    if (block.Size() < uint32_t(record->User0()) || (record->User0() && !block.IsValid()))
        return kErrBufferSize;
    return WriteEntry(entry, block.Get());
}

int32_t CQuarnDataFile6::WriteEntryPartial(uint32_t entry, char* data, uint32_t offset, uint32_t count)
{
    if (!table_ || !writing_)
        return kErrNotFound;
    const uint32_t part = next_;
    CResEntryVl6 record(-1, kPartialName, part, uint32_t(-1));
    record.SetUser0(int32_t(count));
    record.SetUser1(int32_t(append_));
    record.SetMainIndex(int32_t(entry));
    record.SetOffset(int32_t(offset));
    const int32_t error = AppendRecord_(&record, 1);
    if (error) {
        writeError_ = writeError_ ? writeError_ : error;
        return error;
    }
    return WriteEntry(part, data);
}

int32_t CQuarnDataFile6::WriteEntryPartial(uint32_t entry, const CMemBlock& block, uint32_t offset, uint32_t count)
{
    if (block.Size() < count || (count && !block.IsValid()))
        return kErrBufferSize;
    return WriteEntryPartial(entry, block.Get(), offset, count);
}

int32_t CQuarnDataFile6::ReadEntry(uint32_t entry, char* data)
{
    Settle_(true);
    const CResEntryVl6* record = Record_(entry);
    if (!record)
        return kErrNotFound;
    const uint32_t size = uint32_t(record->User0());
    if (size == 0)
        return kNoErr;
    const uint32_t offset = uint32_t(record->User1());
    const uint32_t length = uint32_t(record->User2());
    // The stream must lie in the written part of the file, before the table.
    if (length == 0 || offset < kFirstEntry || uint64_t(offset) + length > header_.tableOffset)
        return kErrDamagedData;
    if (!buffer_ && ReplaceBuffer_(kInflatePiece) != kNoErr)
        return kErrOutOfMemory;
    int32_t error = kNoErr;
    if (inflater_) {
        SStreams_* streams = Streams_();
        bool pieceUsed = false;
        const bool taken = streams && inflater_->Take(entry, data, buffer_, capacity_, streams->inflate, error, pieceUsed);
        if (pieceUsed)
            cacheFill_ = 0;   // the buffer holds no stream
        if (taken)
            return error;
    }
    const char* stream = ReadStream_(offset, length);
    if (!stream) {
        // Read a piece at a time through the buffer, which then holds no stream.
        cacheFill_ = 0;
        if (length > capacity_)
            return InflateStreamAt(*this, offset, length, data, size, buffer_, capacity_);
        error = CFile_Read(offset, length, buffer_);
        if (error)
            return error;
        stream = buffer_;
    }
    uLongf produced = size;
    SStreams_* streams = Streams_();
    const int code = streams ? streams->inflate.Uncompress(data, produced, stream, length) : Z_MEM_ERROR;
    if (code != Z_OK)
        return ZlibError(code);
    return produced == size ? kNoErr : kErrDamagedData;
}

const char* CQuarnDataFile6::ReadStream_(uint32_t offset, uint32_t length)
{
    if (writing_ || length > capacity_)
        return nullptr;
    const uint64_t end = uint64_t(offset) + length;
    if (cacheFill_ && offset >= cacheOffset_ && end <= uint64_t(cacheOffset_) + cacheFill_)
        return buffer_ + (offset - cacheOffset_);
    // A stream near the last one read is read with the whole window of the file around it (a
    // scene's records are read in about the order they were written, each object's material
    // just before or after it); one elsewhere is read alone.
    const uint64_t cacheEnd = uint64_t(cacheOffset_) + cacheFill_;
    const bool near = cacheFill_ && end + kReadWindow >= cacheOffset_ && offset <= cacheEnd + kReadWindow;
    uint64_t from = offset, to = end;
    if (near) {
        from = offset - offset % kReadWindow;
        to = std::min<uint64_t>(header_.tableOffset, (end + kReadWindow - 1) / kReadWindow * kReadWindow);
        if (to - from > capacity_) {
            from = offset;
            to = end;
        }
    }
    const uint32_t count = uint32_t(to - from);
    cacheFill_ = 0;
    if (CFile_Read(uint32_t(from), count, buffer_) != kNoErr)
        return nullptr;   // read again alone, which gives the error
    cacheOffset_ = uint32_t(from);
    cacheFill_ = count;
    return buffer_ + (offset - from);
}

int32_t CQuarnDataFile6::ReadEntry(uint32_t entry, CMemBlock& block)
{
    const CResEntryVl6* record = Record_(entry);
    if (!record)
        return kErrNotFound;
    if (block.Size() < uint32_t(record->User0()) || (record->User0() && !block.IsValid()))
        return kErrBufferSize;
    return ReadEntry(entry, block.Get());
}

int32_t CQuarnDataFile6::ReadEntryPartial(uint32_t entry, char* data, uint32_t offset, uint32_t count)
{
    Settle_(true);
    if (!table_)
        return kErrNotFound;
    // Only part records count: a resource's own records carry main index and offset 0 too.
    for (uint32_t i = entry + 1; i > entry && i < table_->Used(); ++i) {
        const CResEntryVl6* record = table_->GetEntry(i);
        if (record->PersEntry() != uint32_t(-1) || uint32_t(record->GetMainIndex()) != entry ||
            uint32_t(record->GetOffset()) != offset)
            continue;
        if (uint32_t(record->User0()) > count)
            return kErrBufferSize;
        return ReadEntry(i, data);
    }
    return kErrNotFound;
}

int32_t CQuarnDataFile6::ReadEntryPartial(uint32_t entry, CMemBlock& block, uint32_t offset, uint32_t count)
{
    if (block.Size() < count || (count && !block.IsValid()))
        return kErrBufferSize;
    return ReadEntryPartial(entry, block.Get(), offset, count);
}

uint32_t CQuarnDataFile6::EntrySize(uint32_t entry)
{
    const CResEntryVl6* record = Record_(entry);
    return record ? uint32_t(record->User0()) : 0;
}

int32_t CQuarnDataFile6::AddResEntryVl6(CResRef& ref, int32_t& error)
{
    error = kNoErr;
    if (!table_) {
        error = kErrNotFound;
        return 0;
    }
    if (identities_.Contains(ref.Identity())) {
        error = kErrDuplicated;
        return 0;
    }
    const uint32_t n = next_;
    const CResEntryVl6 records[2] = {CResEntryVl6(ref.Identity(), ref.Name(), n, n + 1),
                                     CResEntryVl6(-1, kPersistencyName, n + 1, n + 1)};
    error = AppendRecord_(records, 2);
    if (error)
        return 0;
    ref.SetEntryIndex(int32_t(n));
    identities_.Insert(ref.Identity(), n);
    return 1;
}

uint8_t CQuarnDataFile6::GetResEntryVl6(const CResRef& ref, CResEntryVl6& out, int32_t& error)
{
    error = kNoErr;
    const uint32_t found = identities_.Find(ref.Identity());
    if (!Record_(found)) {
        error = kErrNotFound;
        return 0;
    }
    // Where its entry lies is known once the steps queued for it are done.
    if (Pending_(found))
        Settle_(true);
    out = *Record_(found);
    return 1;
}

int32_t CQuarnDataFile6::SubscribeVl6(CSubscriber* subscriber, CSuParms& parms, int32_t& error)
{
    error = kNoErr;
    const CResRef& ref = parms.Reference();
    uint32_t index = uint32_t(ref.GetEntryIndex());
    if (ref.GetEntryIndex() == -1) {
        index = identities_.Find(ref.Identity());
    }
    if (index != UINT32_MAX && (Pending_(index) || Pending_(index + 1)))
        Settle_(true);
    const CResEntryVl6* record = Record_(index);
    if (!subscriber || !record) {
        error = kErrNotFound;
        return 0;
    }
    subscriber->SetQuarnDataFile(this);
    subscriber->SetEntryRef(CSmRef(record->DataEntry(), record->PersEntry()));
    subscriber->SetStorageProc(parms.StorageP());
    if (parms.Restore()) {
        if (subscriber->IsAllocated())
            subscriber->DisposeVl6();
        subscriber->SetChanged(false);
        subscriber->SetSize(0);
        CSpoolMem::StorageProcT proc = subscriber->StorageProc() ? subscriber->StorageProc() : &CSpoolMem::StorageP;
        (void)proc(subscriber, CSpoolMem::kSmRestore, nullptr);
    }
    CResRef bound(ref.Type(), record->Identity());
    bound.SetName(record->Name());
    subscriber->LinkResourceRef(bound);
    return 1;
}

uint8_t CQuarnDataFile6::GetResTypeTableVl6(const char*, CResTypeTableVl6*& table)
{
    Settle_(true);
    table = table_;
    return 1;
}

int32_t CQuarnDataFile6::CFile_Read(uint32_t offset, uint32_t count, char* buffer)
{
    uint32_t got = count;
    const int32_t error = ReadAt(offset, got, buffer);
    if (error)
        return error;
    return got == count ? kNoErr : kErrEndOfFile;
}

int32_t CQuarnDataFile6::CFile_Write(uint32_t offset, uint32_t count, char* buffer)
{
    int32_t error = SetFilePos(kPosFromStart, int32_t(offset));
    if (error)
        return error;
    uint32_t put = count;
    return Write(put, buffer);
}

int32_t CQuarnDataFile6::IsQuarnDataFile6(const CFileSp& spec)
{
    const CFileSp copy(spec.FileSpec());
    if (copy.IsEmpty())
        return -2;
    CFile file(copy);
    if (file.Open(kPermRead))
        return -1;
    char text[kIdentifySize];
    uint32_t got = kIdentifySize;
    const int32_t error = file.Read(got, text);
    file.Close();
    return !error && got == kIdentifySize && strncasecmp(text, m_kIdentify6, kIdentifySize) == 0 ? 1 : 0;
}

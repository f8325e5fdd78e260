#include "quarn/geometry/MeshBuildParts.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {

// The build threads: started at the first build that splits its work, kept for the process
// (starting seven threads for each of the twenty-odd split steps of a build cost as much as a
// step's work on small meshes). A caller lists its job, takes its parts along with the threads
// and waits for the parts the threads took.
class CMeshBuildPool {
public:
    struct SJob {
        void (*run)(void*, uint32_t);
        void* context;
        uint32_t parts;
        uint32_t next = 0;      // the next part not taken
        uint32_t finished = 0;  // parts that have run
        SJob* later = nullptr;  // the next job with parts left
    };

    // The pool, or null where it cannot be made. Never destroyed: its threads wait for work
    // until the process ends.
    static CMeshBuildPool* Get()
    {
        static CMeshBuildPool* pool = new (std::nothrow) CMeshBuildPool;
        return pool;
    }

    void Run(SJob& job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_)
            Start_();
        Append_(job);
        lock.unlock();
        work_.notify_all();
        lock.lock();
        while (job.next < job.parts)
            RunPart_(job, lock);
        done_.wait(lock, [&job] { return job.finished == job.parts; });
    }

private:
    CMeshBuildPool() = default;

    void Start_()
    {
        started_ = true;
        for (uint32_t t = 1; t < kMeshBuildPartsMost; ++t) {
            try {
                std::thread([this] { Serve_(); }).detach();
            } catch (const std::exception&) {  // fewer threads: the callers take more parts
                break;
            }
        }
    }

    void Append_(SJob& job)
    {
        SJob** at = &first_;
        while (*at)
            at = &(*at)->later;
        *at = &job;
    }

    // Takes the job's next part and runs it without the lock; the lock is held on entry and exit.
    void RunPart_(SJob& job, std::unique_lock<std::mutex>& lock)
    {
        const uint32_t part = job.next++;
        if (job.next == job.parts) {
            SJob** at = &first_;
            while (*at != &job)
                at = &(*at)->later;
            *at = job.later;
        }
        lock.unlock();
        job.run(job.context, part);
        lock.lock();
        if (++job.finished == job.parts)
            done_.notify_all();
    }

    void Serve_()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return first_ != nullptr; });
            RunPart_(*first_, lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    SJob* first_ = nullptr;  // jobs with parts not yet taken, oldest first
    bool started_ = false;
};

} // namespace

void RunMeshBuildPool(uint32_t parts, void (*run)(void* context, uint32_t part), void* context)
{
    if (parts == 0)
        return;  // a job without parts would stay listed for the threads
    CMeshBuildPool* pool = CMeshBuildPool::Get();
    if (!pool) {
        for (uint32_t part = 0; part < parts; ++part)
            run(context, part);
        return;
    }
    CMeshBuildPool::SJob job{run, context, parts};
    pool->Run(job);
}

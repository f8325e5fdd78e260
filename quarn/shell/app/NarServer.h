#pragma once
// CNarServer: the program's network render server, made with the application object and kept
// for its life. What start-up asks of it is built: the job index ("NetJobIndex", 24-byte records
// {24, job identifier, flag}) is compacted into "NetJobIndex.bak" keeping the pending records,
// and the pending jobs are handed to RestoreJob. The jobs themselves (the dispatcher that renders
// a movie on the render nodes) are not part of this program yet: a pending job's record is
// written back into the index, so that it stays pending for a program that can run it.
//
// Both files live in the user's settings folder. Every failing file operation, and an index
// whose size is not a multiple of 24 bytes, throws CNarIndexError ("error").

#include <cstdint>
#include <stdexcept>
#include <string>

class CNarIndexError : public std::runtime_error {
public:
    CNarIndexError() : std::runtime_error("error") {}
};

// One record of the job index, as the machine stores it (little-endian).
struct SJobIndexRecord {
    int32_t size = 24;
    uint8_t identifier[16] = {};
    int32_t flag = 0;  // 1 pending, 0 finished or cancelled (a free slot)
};
static_assert(sizeof(SJobIndexRecord) == 24);

class CNarServer {
public:
    static constexpr const char* kIndexName = "NetJobIndex";
    static constexpr const char* kBackupName = "NetJobIndex.bak";

    // folder: where the index files are, its path ending in a separator.
    explicit CNarServer(std::string folder);
    virtual ~CNarServer() = default;
    CNarServer(const CNarServer&) = delete;
    CNarServer& operator=(const CNarServer&) = delete;

    // Compacts the pending records of the index into the backup; nothing without an index.
    void RecoverJobIndex();
    // Whether the backup can be opened.
    bool HasPendingJobs() const;
    // Hands each record of the backup to RestoreJob (an exception of a record's restore skips
    // it), then deletes the backup.
    void RestorePendingJobs();
    // Writes the record into the index's first free slot, or at its end.
    void WriteJobIndexEntry(const uint8_t (&identifier)[16], int32_t flag);
    // Rewrites the flag of the job's record; throws when the job has no record.
    void SetJobIndexFlag(const uint8_t (&identifier)[16], int32_t flag);

    std::string IndexPath() const { return folder_ + kIndexName; }
    std::string BackupPath() const { return folder_ + kBackupName; }

protected:
    // Rebuilds a pending job from its record: the record is written back as pending; the job
    // cannot be rebuilt here, which the exception tells.
    virtual void RestoreJob(const SJobIndexRecord& record);

private:
    std::string folder_;
};

#include "quarn/shell/app/NarServer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct SNarFileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            (void)std::fclose(f);
    }
};
using CNarFile = std::unique_ptr<std::FILE, SNarFileCloser>;

CNarFile NarOpen(const std::string& path, const char* mode)
{
    return CNarFile(std::fopen(path.c_str(), mode));
}

// Every record of an open index; a size that is not a multiple of a record is a damaged index.
std::vector<SJobIndexRecord> NarReadAll(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        throw CNarIndexError();
    const long size = std::ftell(file);
    if (size < 0 || size % long(sizeof(SJobIndexRecord)) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
        throw CNarIndexError();
    std::vector<SJobIndexRecord> records(size_t(size) / sizeof(SJobIndexRecord));
    if (!records.empty() && std::fread(records.data(), sizeof(SJobIndexRecord), records.size(), file) != records.size())
        throw CNarIndexError();
    return records;
}

} // namespace

CNarServer::CNarServer(std::string folder) : folder_(std::move(folder)) {}

void CNarServer::RecoverJobIndex()
{
    CNarFile index = NarOpen(IndexPath(), "rb");
    if (!index)
        return;
    const std::vector<SJobIndexRecord> records = NarReadAll(index.get());
    index.reset();
    std::vector<SJobIndexRecord> pending;
    for (const SJobIndexRecord& r : records)
        if (r.size == int32_t(sizeof(SJobIndexRecord)) && (r.flag & 1))
            pending.push_back(r);
    (void)std::remove(BackupPath().c_str());
    if (!pending.empty()) {
        CNarFile backup = NarOpen(BackupPath(), "wb");
        if (!backup || std::fwrite(pending.data(), sizeof(SJobIndexRecord), pending.size(), backup.get()) !=
                           pending.size())
            throw CNarIndexError();
        if (std::fclose(backup.release()) != 0)
            throw CNarIndexError();
    }
    if (std::remove(IndexPath().c_str()) != 0)
        throw CNarIndexError();
}

bool CNarServer::HasPendingJobs() const
{
    return NarOpen(BackupPath(), "r+b") != nullptr;
}

void CNarServer::RestorePendingJobs()
{
    std::vector<SJobIndexRecord> records;
    {
        CNarFile backup = NarOpen(BackupPath(), "rb");
        if (!backup)
            throw CNarIndexError();
        try {
            records = NarReadAll(backup.get());
        } catch (...) {
            backup.reset();
            (void)std::remove(BackupPath().c_str());
            throw;
        }
    }
    for (const SJobIndexRecord& r : records) {
        try {
            RestoreJob(r);
        } catch (...) {
            // A job that cannot be restored is skipped; the others are restored.
        }
    }
    (void)std::remove(BackupPath().c_str());
}

void CNarServer::WriteJobIndexEntry(const uint8_t (&identifier)[16], int32_t flag)
{
    CNarFile index = NarOpen(IndexPath(), "r+b");
    if (!index)
        index = NarOpen(IndexPath(), "w+b");
    if (!index)
        throw CNarIndexError();
    const std::vector<SJobIndexRecord> records = NarReadAll(index.get());
    SJobIndexRecord record;
    std::memcpy(record.identifier, identifier, sizeof record.identifier);
    record.flag = flag;
    size_t slot = records.size();
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].flag == 0) {
            slot = i;
            break;
        }
    if (std::fseek(index.get(), long(slot * sizeof(SJobIndexRecord)), SEEK_SET) != 0 ||
        std::fwrite(&record, sizeof record, 1, index.get()) != 1 || std::fclose(index.release()) != 0)
        throw CNarIndexError();
}

void CNarServer::SetJobIndexFlag(const uint8_t (&identifier)[16], int32_t flag)
{
    CNarFile index = NarOpen(IndexPath(), "r+b");
    if (!index)
        throw CNarIndexError();
    std::vector<SJobIndexRecord> records = NarReadAll(index.get());
    for (size_t i = 0; i < records.size(); ++i)
        if (std::memcmp(records[i].identifier, identifier, sizeof identifier) == 0) {
            records[i].flag = flag;
            if (std::fseek(index.get(), long(i * sizeof(SJobIndexRecord)), SEEK_SET) != 0 ||
                std::fwrite(&records[i], sizeof records[i], 1, index.get()) != 1 ||
                std::fclose(index.release()) != 0)
                throw CNarIndexError();
            return;
        }
    throw CNarIndexError();
}

void CNarServer::RestoreJob(const SJobIndexRecord& record)
{
    WriteJobIndexEntry(record.identifier, 1);
    throw CNarIndexError();
}

#pragma once
// Tests of blocks that read themselves from a file slot through their storage procedure: the
// slot lives in an in-memory entry file, so a test can put stored bytes there and look at what
// was written back.

#include "fulcrum/core/Subscriber.h"
#include "fulcrum/core/tests/FakeEntryFile.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <memory>
#include <string>

class StoredBlockFixture : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        file_ = std::make_unique<CFakeEntryFile>(Path("blocks"), 5);
    }
    void TearDown() override
    {
        file_.reset();
        TestFolder::TearDown();
    }

    // A new block linked to a slot holding bytes; the caller owns it.
    CSubscriber* Stored(const std::string& bytes, CSpoolMem::StorageProcT proc)
    {
        uint32_t data = 0, pers = 0;
        EXPECT_EQ(file_->UseFreeEntry(data), 0);
        EXPECT_EQ(file_->UseFreeEntry(pers), 0);
        file_->slots[data] = bytes;
        auto* block = new CSubscriber(CSuCreation(nullptr, 0));
        EXPECT_TRUE(block->Link(file_.get(), CSmRef(data, pers), true, proc));
        lastSlot_ = data;
        return block;
    }
    std::string& LastStored() { return file_->slots[lastSlot_]; }

    std::unique_ptr<CFakeEntryFile> file_;
    uint32_t lastSlot_ = 0;
};

#pragma once
// CResTypeTableVl6: the entry table of the scene data file, a spooled growable table of
// 68-byte records kept in host order in memory, with the 32-byte description that lets it be
// rebuilt from its file. The scene file writes and reads the table itself: the table belongs
// to no spool system and holds its records from its making to its end.

#include "fulcrum/core/ResEntryVl6.h"
#include "fulcrum/core/SpoolTable.h"

#include <cstdint>

class CResTypeTableVl6 : public CSpoolDynTable<CResEntryVl6> {
public:
    // The stored description, 32 bytes big-endian: four words, then 16 zero bytes.
    struct SDescription {
        uint32_t unitSize;    // bytes per record; 68
        uint32_t allocated;   // records the table has room for
        uint32_t expansion;   // records added when it grows
        uint32_t used;        // records in use; not above allocated
    };
    static constexpr uint32_t kDescriptionSize = 32;

    explicit CResTypeTableVl6(const CDynParms& parms);
    CResTypeTableVl6(const CResTypeTableVl6&) = delete;
    CResTypeTableVl6& operator=(const CResTypeTableVl6&) = delete;
    ~CResTypeTableVl6() override;

    // The records are in memory (the pool gave them).
    bool IsValid() const { return held_ && CSpoolDynTable<CResEntryVl6>::IsValid(); }

    // Reverses the byte order of every used record.
    bool FlipEntries();

    SDescription Description() const;
    static void PutDescription(uint8_t* out, const SDescription& description);
    static SDescription GetDescription(const uint8_t* in);
    // 16 (invalid parameter) for a description this table cannot take: another record size,
    // or more records used than allocated.
    static int32_t CheckDescription(const SDescription& description);

private:
    bool held_ = false;
};

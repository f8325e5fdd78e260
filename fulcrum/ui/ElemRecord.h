#pragma once
// The stored form of an element: the 'elem' record of a resource file. 472
// bytes, numbers big-endian, floats IEEE single precision, texts
// zero-terminated in fixed fields.

#include "fulcrum/core/FcTypes.h"

#include <cstdint>
#include <iosfwd>

struct SElemRecord {
    static constexpr uint32_t kSize = 472;
    static constexpr uint32_t kNameSize = 32;
    static constexpr uint32_t kFileSize = 64;

    // Link flags.
    enum : uint32_t {
        kHasLink = 0x1,
        kLinkByName = 0x2,
        kLinkOwnRecord = 0x4,
    };
    // Element flags.
    enum : uint32_t {
        kVisible = 0x1,
        kActive = 0x2,
        kBlitter = 0x4,
        kBlitterOpt = 0x8,
        kHasSet = 0x10,
        kSetByName = 0x20,
        kSetOwnRecord = 0x40,
        kHitOnButton = 0x80,
        kHitOnKey = 0x100,
        kHitOnCustom = 0x200,
        kInvisibleBeats = 0x400,
        kFit = 0x800,
        kFitPhysical = 0x1000,
        kFitVisibleOnly = 0x2000,
        kFitSetPhDelta = 0x4000,
        kDeferChildren = 0x8000,
        kHasProcList = 0x10000,
        kProcListByName = 0x20000,
        kProcListOwnRecord = 0x40000,
        kHasPositioner = 0x80000,
        kPositionerByName = 0x100000,
        kPositionerOwnRecord = 0x200000,
        kFitExcludeOwn = 0x400000,
        kFitKeepLocation = 0x800000,
        kPhysicalHits = 0x1000000,
        kHitOnPointer = 0x2000000,
        kContainerMode = 0x20000000,
    };

    // Texts are kept terminated: a field without a terminator keeps its first
    // size - 1 bytes, except the children's file, whose overlong form is
    // remembered (fileTooLong).
    uint32_t signature = 0;              // 0: "elem"
    uint32_t version = 0;                // 4: "0100"; bytes 8 to 23 are not read
    char name[kNameSize] = {};           // 24: empty: the name the record was found under
    char cls[kNameSize] = {};            // 56
    char group[kNameSize] = {};          // 88
    int32_t userData[4] = {};            // 120: the element's user data words 0 to 3
    int32_t setId = 0;                   // 136: the element set ('eset') of the children
    char setName[kNameSize] = {};        // 140
    char file[kFileSize] = {};           // 172: the file of the children's records, or empty
    bool fileTooLong = false;            //      the stored field holds no terminator
    int32_t linkListId = 0;              // 236: the link's indexed text list
    char linkListName[kNameSize] = {};   // 240
    uint32_t linkIndex = 0;              // 272: the link's entry in that list
    int32_t procListId = 0;              // 276: the procedure-name list
    char procListName[kNameSize] = {};   // 280; bytes 312 to 347 are not read
    int32_t positionerId = 0;            // 348: the 'posi' record
    char positionerName[kNameSize] = {}; // 352
    int32_t location[4] = {};            // 384: top, left, bottom, right in the parent's coordinates
    uint32_t options = 0;                // 400: layout options
    float positioning[2] = {};           // 404: x, y
    float scaling[2] = {};               // 412: x, y
    int32_t origin[2] = {};              // 420: x, y
    float originMap[2] = {};             // 428: x, y
    int32_t phDeltaUpper[2] = {};        // 436: x, y
    int32_t phDeltaLower[2] = {};        // 444: x, y
    int32_t relativePriority = 0;        // 452
    char states[4] = {};                 // 456: states 0 to 3
    uint32_t wanted = 0;                 // 460: the wanted mask
    uint32_t linkFlags = 0;              // 464
    uint32_t flags = 0;                  // 468: element flags

    // 2 for a wrong length, signature or version; the record's fields otherwise.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SElemRecord& record);
    // Writes the 472 bytes, the unread ones zero.
    static void Write(const SElemRecord& record, uint8_t (&bytes)[kSize]);
    // The record's storage procedure: after reading (5) and before and after
    // writing (6, 7) checks the record in place and swaps its numbers between
    // big-endian and the machine's order (texts and state bytes untouched).
    // false, with error 2, for a malformed record.
    static bool Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error);
};

std::ostream& operator<<(std::ostream& out, const SElemRecord& record);

#pragma once
// The two settings records a scene document carries beside its objects, each a spooled block
// that the document owns for its whole life:
//   CDocSettings  "quarndocset", 416 bytes: window and render sizes, the render area, the
//                 saved render progress, render options, the animation clock, the thread mode;
//   CFamSettings  "quarnfamset", 1728 bytes: the colour and the name of each object family.
// In memory a record is in the machine's order; in a resource it is big-endian. The blocks keep
// the record in their persistent part, which their storage procedures convert.

#include <cstdint>

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/Subscriber.h"

// The document settings record (every field 32 bits wide).
struct SDocSettings {
    int32_t documentWidth;        // 0: window image width, pixels
    int32_t documentHeight;       // 4
    int32_t renderWidth;          // 8: render image width, pixels
    int32_t renderHeight;         // 12
    int32_t renderTop;            // 16: rendered area; empty when top >= bottom or left >= right
    int32_t renderLeft;           // 20
    int32_t renderBottom;         // 24
    int32_t renderRight;          // 28
    int32_t progress[6];          // 32: progressive render state (block size, then five progress words)
    int32_t environmentFlags;     // 56: replaces the environment flag word when not 0
    float duration;               // 60: seconds
    float framesPerSecond;        // 64
    float currentTime;            // 68: seconds
    float playStart;              // 72: seconds
    float playEnd;                // 76: seconds
    int32_t qualityPreset;        // 80: 0 to 4
    int32_t optimizerResolution;  // 84: 0 to 2
    int32_t windowByte;           // 88: option byte of the document window
    int32_t animationMode;        // 92: the document's auto-key byte
    float timePaletteScale;       // 96
    int32_t memoryDotsPresent;    // 100: the seven dot times are used when not 0
    float memoryDots[7];          // 104: seconds
    int32_t documentByte;         // 132: option byte of the document
    int32_t workingRange;         // 136: the clock's working-range flag
    int32_t playMode;             // 140: 0 once, 1 repeat, 2 pendulum
    int32_t timeDisplayFormat;    // 144
    float timeScale;              // 148
    uint32_t version;             // 152: major in the top byte, minor, release, build
    int32_t extendedPresent;      // 156: fields 160 to 224 are used when not 0
    int32_t oversamplingRays;     // 160
    int32_t stratifiedGrid;       // 164
    int32_t gammaCorrection;      // 168: environment flag bit 0x80000, 0 or 1
    int32_t orderedDither;        // 172: environment flag bit 0x40000, 0 or 1
    uint32_t optimizerCode;       // 176: 'grid' or 'bspT'
    int32_t renderWord39;         // 180
    int32_t renderWord40;         // 184
    float renderValueA;           // 188
    float renderValueB;           // 192
    int32_t threadMode;           // 196: 0 one thread, 1 half the processors, 2 all of them
    int32_t renderWord3059;       // 200
    int32_t noClamp;              // 204: antialiasing samples are not clamped
    int32_t renderByte;           // 208
    int32_t antialiasRays;        // 212: extra samples per pixel
    float antialiasRadius;        // 216
    float antialiasTolerance;     // 220
    int32_t filterType;           // 224: reconstruction filter, 0 box
    uint8_t reserved[188];        // 228: neither converted nor interpreted
};
static_assert(sizeof(SDocSettings) == 416, "the document settings record is 416 bytes");

// The family settings record.
struct SFamSettings {
    static constexpr uint32_t kFamilies = 25;
    static constexpr uint32_t kNameSize = 65;
    uint32_t colours[kFamilies];            // 0: 0x00RRGGBB per family
    char names[kFamilies][kNameSize];       // 100: terminated texts of at most 63 characters
    uint8_t reserved[3];                    // 1725
};
static_assert(sizeof(SFamSettings) == 1728, "the family settings record is 1728 bytes");

// Version marks of the document settings.
constexpr uint32_t kDocSettingsVersion = 0x0701004A; // written by this program
constexpr uint32_t kDocSettingsBetaVersion = 0x70000;

// The storage procedures: the persistent part is the record, big-endian; older records are
// brought up to date as they load. Every other message is the spooled block's own.
bool DocSettingsStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);
bool FamSettingsStorage(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

class CDocSetResRef : public CResRef {
public:
    static constexpr const char* kType = "quarndocset";
    // The identity in a version-6 scene file.
    static constexpr int32_t kVl6Identity = 200;
    CDocSetResRef() : CResRef(kType, 0) {}
};

class CFamSetResRef : public CResRef {
public:
    static constexpr const char* kType = "quarnfamset";
    static constexpr int32_t kVl6Identity = 300;
    CFamSetResRef() : CResRef(kType, 0) {}
};

// restore: load the record from the resource (reading) or not (writing).
class CDocSetParms : public CSuParms {
public:
    CDocSetParms(bool restore, const CResRef& ref);
};

class CFamSetParms : public CSuParms {
public:
    CFamSetParms(bool restore, const CResRef& ref);
};

// Both blocks always have their record's size, whatever size the creation names; one made
// from a creation alone starts zeroed.
class CDocSettings : public CSubscriber {
public:
    static constexpr uint32_t kSize = sizeof(SDocSettings);
    explicit CDocSettings(const CSuCreation& creation);
    CDocSettings(const CSuCreation& creation, CSuParms& parms);
    ~CDocSettings() override;
    CDocSettings(const CDocSettings&) = delete;
    CDocSettings& operator=(const CDocSettings&) = delete;

    // The record; only while the block is held.
    SDocSettings* Record() const { return reinterpret_cast<SDocSettings*>(Get()); }
};

class CFamSettings : public CSubscriber {
public:
    static constexpr uint32_t kSize = sizeof(SFamSettings);
    explicit CFamSettings(const CSuCreation& creation);
    CFamSettings(const CSuCreation& creation, CSuParms& parms);
    ~CFamSettings() override;
    CFamSettings(const CFamSettings&) = delete;
    CFamSettings& operator=(const CFamSettings&) = delete;

    SFamSettings* Record() const { return reinterpret_cast<SFamSettings*>(Get()); }
};

// Makes a settings block on the creation's resource environment and subscribes it with parms
// (which load it from the resource they name when their restore flag is set). out is cleared
// first and set only on success. 16 without a valid environment, 14 when the system is not a
// resource environment, 9 out of memory, 13 for a block that is not valid, and the
// environment's code (never 0) when the subscription fails.
[[nodiscard]] int32_t CreateDocSettings(CDocSettings*& out, const CSuCreation& creation, CSuParms& parms);
[[nodiscard]] int32_t CreateFamilySettings(CFamSettings*& out, const CSuCreation& creation, CSuParms& parms);

#pragma once
// The element type registry: each element kind registers one construction
// procedure, and an element set ('eset' record) is turned into elements by
// offering each member, in turn, to every registered procedure until one
// accepts it. The table has room for 64 kinds; the one instance,
// CElRegistry::ercf, is ready before any kind registers while the library
// loads.

#include "fulcrum/core/CmFunction.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class CElement;
class CResourceEnv;

// Resource types of the element kinds and their records.
inline constexpr const char kCElementResType[] = "elem";
inline constexpr const char kCElRegistryResType[] = "eset";
inline constexpr const char kCPositionerResType[] = "posi";
inline constexpr const char kCBuElementResType[] = "Bnel";
inline constexpr const char kCDiElementResType[] = "diel";
inline constexpr const char kCCoElementResType[] = "coel";
inline constexpr const char kCImElementResType[] = "imel";
inline constexpr const char kCPnElementResType[] = "Pnel";
inline constexpr const char kCTxElementResType[] = "txel";
// Types of records that no kind of the framework builds.
inline constexpr const char kCPaElementResType[] = "pael";
inline constexpr const char kCRmElementResType[] = "rmel";
inline constexpr const char kCRsElementResType[] = "rsel";
inline constexpr const char kCSeElementResType[] = "seel";
inline constexpr const char kCTeElementResType[] = "teel";
inline constexpr const char kCTeCanvasResType[] = "teca";

// One registration: a kind's identity (tied to its type text, never stored),
// its procedure and the procedure's own data.
class CElRegEntry {
public:
    constexpr CElRegEntry() {}
    constexpr explicit CElRegEntry(intptr_t identity, CCFProc procedure = nullptr)
        : identity_(identity), procedure_(procedure)
    {
    }

    intptr_t Identity() const { return identity_; }
    CCFProc Procedure() const { return procedure_; }
    CCFEntryData& Data() { return data_; }
    const CCFEntryData& Data() const { return data_; }
    void SetIdentity(intptr_t identity) { identity_ = identity; }
    void SetProcedure(CCFProc procedure) { procedure_ = procedure; }

    // a's identity minus b's, as a sign.
    static int32_t IdentitySortP(const CElRegEntry* a, const CElRegEntry* b);

private:
    intptr_t identity_ = 0;
    CCFProc procedure_ = nullptr;
    CCFEntryData data_;
};

// The construction request a registry procedure receives as parameter 0 of a
// message whose class and value are 0. The accepting procedure fills element
// and result.
struct CConstructR {
    CResourceEnv* environment = nullptr; // where the member's own record is read
    const char* type = nullptr;          // the member's type text
    int32_t identity = 0;                // the member's record identity
    const char* name = nullptr;          // the member's record name
    bool byName = false;                 // read the record by name, else by identity
    CElement* parent = nullptr;
    CElement* element = nullptr; // the new element, none first
    int32_t result = 0;          // its construction result, 0 first
};

// Whether a request's type text names the kind of that type text: the texts
// compared over at most 15 characters, terminator included.
bool ElRegTypeMatches(const char* requested, const char* kind);

class CElRegistry {
public:
    static constexpr uint32_t kEntries = 64;

    constexpr CElRegistry() {}

    // The one registry of the process, ready before any static initialiser runs.
    static CElRegistry& ercf;
    static CElRegistry& Registry() { return ercf; }

    // false when all entries are in use; a second registration of an identity
    // adds a second entry.
    bool SubscribeToERCF(intptr_t identity, CCFProc procedure);
    bool IsERCFSubscriber(intptr_t identity) const;
    // Removes the first entry of that identity, moving the later ones down.
    bool RemoveFromERCF(intptr_t identity);
    // Offers the message to every procedure in table order; the first non-zero
    // answer, or 0.
    int32_t Execute(const CCFEntryParms* parms);

    // Builds the members of the element set of that identity, or of that name
    // when one is given, as children of parent. A member of a type no kind takes
    // ends the walk with 0. Sets nested more than 100 deep (a set that holds
    // itself) answer kErrInvalidFormat.
    [[nodiscard]] int32_t ConstructFromRes(CElement* parent, CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t ConstructFromRes(CElement* parent, CResourceEnv& env, const char* name)
    {
        return ConstructFromRes(parent, env, 0, name);
    }

    uint32_t Used() const { return used_; }
    const CElRegEntry& Entry(uint32_t index) const { return entries_[index]; }
    uint32_t ScanCount() const { return scans_; }

protected:
    CElRegEntry* ERCFIdToEntry(intptr_t identity);
    const CElRegEntry* ERCFIdToEntry(intptr_t identity) const;

private:
    CElRegEntry entries_[kEntries];
    uint32_t used_ = 0;
    uint32_t scans_ = 0;
};

// Keeps one kind registered for its own lifetime: registers on construction and
// withdraws the identity on destruction. A registrar built from another takes
// its identity over.
class CElRegistrar {
public:
    CElRegistrar(intptr_t identity, CCFProc procedure);
    CElRegistrar(CElRegistrar& other);
    CElRegistrar& operator=(const CElRegistrar& other);
    ~CElRegistrar();

    intptr_t Identity() const { return identity_; }

private:
    intptr_t identity_ = 0;
};

// The stored form of an element set: a 76-byte head and 80 bytes per member,
// big-endian.
struct SElemSetRecord {
    static constexpr uint32_t kHeadSize = 76;
    static constexpr uint32_t kMemberSize = 80;
    static constexpr uint32_t kTypeSize = 16;
    static constexpr uint32_t kNameSize = 32;
    static constexpr uint32_t kByName = 0x1;

    struct SMember {
        char type[kTypeSize + 1] = {}; // 0: the kind's type text; up to 15 characters are compared
        int32_t identity = 0;          // 16: the member's record
        char name[kNameSize] = {};     // 20: kept terminated, at most 31 characters
        int32_t priority = 0;          // 52: the member's priority under its parent
        int32_t userData = 0;          // 56: the user data word of that registration
        uint32_t flags = 0;            // 60: kByName; bytes 64 to 79 are not read
    };

    uint32_t signature = 0;       // 0: "eset"
    uint32_t version = 0;         // 4: "0100"; bytes 8 to 71 are not read
    std::vector<SMember> members; // count at 72, members from 76

    // 2 unless the length is exactly 76 + 80 x count with signature and version;
    // 9 when the members cannot be held.
    [[nodiscard]] static int32_t Read(const uint8_t* bytes, uint32_t size, SElemSetRecord& record);
    static std::vector<uint8_t> Write(const SElemSetRecord& record);
    // After reading (5) checks the record and swaps its numbers to the machine's
    // order, the length checked against the count first; a set is never written
    // (6 and 7 answer false).
    static bool Storage(int32_t message, uint8_t* bytes, uint32_t size, int32_t& error);
};

std::ostream& operator<<(std::ostream& out, const SElemSetRecord& record);

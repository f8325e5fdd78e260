#pragma once
// CResRef: names one resource of a resource environment by its type and either its numeric
// identity or its name. Typed references derive from it and only preset the type.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <iosfwd>

class CResRef : public CBaseObject {
public:
    // Texts are stored with their terminator in fixed fields.
    static constexpr uint32_t kTypeSize = 16;
    static constexpr uint32_t kNameSize = 32;

    CResRef();
    CResRef(const char* type, int32_t identity, bool canBeGlobal = false);
    CResRef(const char* type, const char* name, bool canBeGlobal = false);
    CResRef(const CResRef& other);
    CResRef& operator=(const CResRef& other);
    ~CResRef() override;

    const char* Type() const { return type_; }
    int32_t Identity() const { return identity_; }
    const char* Name() const { return name_; }
    bool ByName() const { return byName_ != 0; }
    bool CanBeGlobal() const { return canBeGlobal_ != 0; }
    int32_t GetEntryIndex() const { return entryIndex_; }

    // Longer types are cut to their first 15 characters.
    void SetType(const char* type);
    void SetIdentity(int32_t identity) { identity_ = identity; }
    // Names of 32 characters or more become their first 28 characters and "...".
    void SetName(const char* name);
    void SetByName(bool byName) { byName_ = byName ? 1 : 0; }
    void SetCanBeGlobal(bool canBeGlobal) { canBeGlobal_ = canBeGlobal ? 1 : 0; }
    void SetEntryIndex(int32_t index) { entryIndex_ = index; }

private:
    char type_[kTypeSize];
    int32_t identity_ = 0;
    int32_t entryIndex_ = -1;
    char name_[kNameSize];
    uint8_t byName_ = 0;
    uint8_t canBeGlobal_ = 0;
};

std::ostream& operator<<(std::ostream& out, const CResRef& ref);

// A reference made empty for embedding in a record: no type, no entry, entry index -1.
inline void InitResourceRef(CResRef& ref)
{
    ref = CResRef();
    ref.SetEntryIndex(-1);
}

/*
 * Stores the type and name of a resource reference in fixed character fields, cutting longer
 * texts, and copies and prints references. A reference made with a name is marked as by-name and
 * keeps identity 0 until one is set.
 */
#include "fulcrum/core/ResRef.h"

#include <cstring>
#include <ostream>

namespace {

// Copies at most max characters of text and terminates; a null text is empty.
void ResRefCopyText(char* field, const char* text, size_t max)
{
    // strnlen reads no further than max, and field needs room for max + 1 characters because of
    // the terminator.
    size_t n = text ? strnlen(text, max) : 0;
    std::memcpy(field, text ? text : "", n);
    field[n] = '\0';
}

} // namespace

CResRef::CResRef()
{
    type_[0] = '\0';
    name_[0] = '\0';
}

CResRef::CResRef(const char* type, int32_t identity, bool canBeGlobal)
    : identity_(identity), canBeGlobal_(canBeGlobal ? 1 : 0)
{
    SetType(type);
    name_[0] = '\0';
}

CResRef::CResRef(const char* type, const char* name, bool canBeGlobal) : byName_(1), canBeGlobal_(canBeGlobal ? 1 : 0)
{
    SetType(type);
    SetName(name);
}

CResRef::CResRef(const CResRef& other) : CBaseObject()
{
    *this = other;
}

CResRef& CResRef::operator=(const CResRef& other)
{
    std::memcpy(type_, other.type_, sizeof type_);
    identity_ = other.identity_;
    entryIndex_ = other.entryIndex_;
    std::memcpy(name_, other.name_, sizeof name_);
    byName_ = other.byName_;
    canBeGlobal_ = other.canBeGlobal_;
    return *this;
}

CResRef::~CResRef() = default;

void CResRef::SetType(const char* type)
{
    ResRefCopyText(type_, type, kTypeSize - 1);
}

void CResRef::SetName(const char* name)
{
    constexpr size_t kMax = kNameSize - 1;
    // Looking one character past the limit tells a name of exactly 31 characters, kept whole, from
    // a longer one: 40 characters count as 32 here, so only 28 are kept.
    if (!name || strnlen(name, kMax + 1) <= kMax) {
        ResRefCopyText(name_, name, kMax);
        return;
    }
    constexpr size_t kKept = kMax - 3;
    std::memcpy(name_, name, kKept);
    // Four bytes, the three dots and the terminator, fill positions 28 to 31.
    std::memcpy(name_ + kKept, "...", 4);
}

std::ostream& operator<<(std::ostream& out, const CResRef& ref)
{
    out << "CResRef{type \"" << ref.Type() << "\", ";
    if (ref.ByName())
        out << "name \"" << ref.Name() << "\"";
    else
        out << "id " << ref.Identity();
    return out << ", entry " << ref.GetEntryIndex() << (ref.CanBeGlobal() ? ", global" : "") << "}";
}

#include "fulcrum/ui/ExObject.h"

#include <cstring>

uint32_t CExObject::gmarkers = 0;

void SExText_::Set(char (&field)[kSize], const char* text)
{
    std::memset(field, 0, kSize);
    if (text)
        std::strncpy(field, text, kSize - 1);
}

CExObjCreate::CExObjCreate(const char* name, const char* cls, const char* group)
{
    SetName(name);
    SetClass(cls);
    SetGroup(group);
}

CExObjCreate::CExObjCreate(const CExObjCreate& other) : CBaseObject()
{
    *this = other;
}

CExObjCreate& CExObjCreate::operator=(const CExObjCreate& other)
{
    std::memcpy(name_, other.name_, sizeof name_);
    std::memcpy(class_, other.class_, sizeof class_);
    std::memcpy(group_, other.group_, sizeof group_);
    return *this;
}

CExObject::CExObject() : marker_(++gmarkers) {}

CExObject::CExObject(const CExObjCreate* creation) : marker_(++gmarkers)
{
    if (!creation)
        return;
    SExText_::Set(name_, creation->Name());
    SExText_::Set(class_, creation->Class());
    SExText_::Set(group_, creation->Group());
}

CExObject::CExObject(const CExObject& other) : CBaseObject(), marker_(++gmarkers)
{
    SetName(other.Name());
    SetClass(other.Class());
    SetGroup(other.Group());
    std::memcpy(userData_, other.userData_, sizeof userData_);
    valid_ = other.valid_;
}

CExObject& CExObject::operator=(const CExObject& other)
{
    if (this == &other)
        return *this;
    SetName(other.Name());
    SetClass(other.Class());
    SetGroup(other.Group());
    std::memcpy(userData_, other.userData_, sizeof userData_);
    valid_ = other.valid_;
    return *this;
}

CExObject::~CExObject()
{
    valid_ = false;
}

intptr_t CExObject::UserData(EUserData index) const
{
    return unsigned(index) < 4 ? userData_[index] : 0;
}

void CExObject::SetName(const char* text)
{
    SExText_::Set(name_, text);
}

void CExObject::SetClass(const char* text)
{
    SExText_::Set(class_, text);
}

void CExObject::SetGroup(const char* text)
{
    SExText_::Set(group_, text);
}

intptr_t CExObject::SetUserData(EUserData index, intptr_t value)
{
    if (unsigned(index) >= 4)
        return 0;
    const intptr_t previous = userData_[index];
    userData_[index] = value;
    return previous;
}

int32_t CExObject::Registering(CExSystem* system)
{
    host_ = system;
    return 0;
}

int32_t CExObject::Unregistering(CExSystem*)
{
    host_ = nullptr;
    return 0;
}

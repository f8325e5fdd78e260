#pragma once
// Named objects of the object registry: a name, a class and a group (short texts), four user
// data words and the registry that holds the object.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

class CExSystem;

// A short text field of 32 bytes: at most 31 characters and a terminating zero. Longer texts
// are cut to 31 characters.
struct SExText_ {
    static constexpr uint32_t kSize = 32;
    static void Set(char (&field)[kSize], const char* text);
};

// The texts an object is created with.
class CExObjCreate : public CBaseObject {
public:
    CExObjCreate(const char* name = nullptr, const char* cls = nullptr, const char* group = nullptr);
    CExObjCreate(const CExObjCreate& other);
    CExObjCreate& operator=(const CExObjCreate& other);

    const char* Name() const { return name_; }
    const char* Class() const { return class_; }
    const char* Group() const { return group_; }
    void SetName(const char* text) { SExText_::Set(name_, text); }
    void SetClass(const char* text) { SExText_::Set(class_, text); }
    void SetGroup(const char* text) { SExText_::Set(group_, text); }

private:
    char name_[SExText_::kSize] = {};
    char class_[SExText_::kSize] = {};
    char group_[SExText_::kSize] = {};
};

class CExObject : public CBaseObject {
public:
    enum EUserData { kUserData0 = 0, kUserData1 = 1, kUserData2 = 2, kUserData3 = 3 };

    CExObject();
    explicit CExObject(const CExObjCreate* creation);
    // A copy is a new object: it takes the next marker and has no host.
    CExObject(const CExObject& other);
    // Keeps this object's marker and host.
    CExObject& operator=(const CExObject& other);
    // Does not leave the registry: an owner unregisters the object first.
    ~CExObject() override;

    virtual const char* Name() const { return name_; }
    virtual const char* Class() const { return class_; }
    virtual const char* Group() const { return group_; }
    virtual CExSystem* Host() const { return host_; }
    virtual uint32_t Marker() const { return marker_; }
    virtual intptr_t UserData(EUserData index) const;
    virtual void SetName(const char* text);
    virtual void SetClass(const char* text);
    virtual void SetGroup(const char* text);
    // Answers the word's previous value.
    virtual intptr_t SetUserData(EUserData index, intptr_t value);
    // Called by a registry as it takes the object in and lets it go; 0 to accept.
    virtual int32_t Registering(CExSystem* system);
    virtual int32_t Unregistering(CExSystem* system);

    bool IsValid() const { return valid_; }
    intptr_t UserData0() const { return UserData(kUserData0); }
    intptr_t UserData1() const { return UserData(kUserData1); }
    intptr_t UserData2() const { return UserData(kUserData2); }
    intptr_t UserData3() const { return UserData(kUserData3); }
    intptr_t SetUserData0(intptr_t v) { return SetUserData(kUserData0, v); }
    intptr_t SetUserData1(intptr_t v) { return SetUserData(kUserData1, v); }
    intptr_t SetUserData2(intptr_t v) { return SetUserData(kUserData2, v); }
    intptr_t SetUserData3(intptr_t v) { return SetUserData(kUserData3, v); }

    // The class-wide serial counter; every constructor raises it and keeps the new value.
    static uint32_t gmarkers;

private:
    friend class CExSystem;
    // The registry drops its back reference when it lets the object go, whatever the
    // object's own Unregistering answered.
    void ClearHost_() { host_ = nullptr; }

    uint32_t marker_;
    CExSystem* host_ = nullptr;
    char name_[SExText_::kSize] = {};
    char class_[SExText_::kSize] = {};
    char group_[SExText_::kSize] = {};
    intptr_t userData_[4] = {};
    bool valid_ = true;
};

#pragma once
// Scoped pointer states: each sets a state of the application's pointer for the length of a
// block and, at its end, undoes only what it changed itself, so that scopes nest.

#include "fulcrum/core/BaseRecord.h"

#include <cstdint>

// The pointer hidden while it lives.
class CPointerHider : public CBaseObject {
public:
    CPointerHider();
    CPointerHider(const CPointerHider& other) : CBaseObject(), was_(other.was_) {}
    CPointerHider& operator=(const CPointerHider& other) { return was_ = other.was_, *this; }
    ~CPointerHider() override;

private:
    uint8_t was_; // hidden at construction
};

// The pointer shown while it lives.
class CPointerShower : public CBaseObject {
public:
    CPointerShower();
    CPointerShower(const CPointerShower& other) : CBaseObject(), was_(other.was_) {}
    CPointerShower& operator=(const CPointerShower& other) { return was_ = other.was_, *this; }
    ~CPointerShower() override;

private:
    uint8_t was_; // hidden at construction
};

// The system's pointer while it lives.
class CPointerSys : public CBaseObject {
public:
    CPointerSys();
    CPointerSys(const CPointerSys& other) : CBaseObject(), was_(other.was_) {}
    CPointerSys& operator=(const CPointerSys& other) { return was_ = other.was_, *this; }
    ~CPointerSys() override;

private:
    uint8_t was_; // system pointer on at construction
};

// The busy pointer while it lives.
class CPointerBusy : public CBaseObject {
public:
    CPointerBusy();
    CPointerBusy(const CPointerBusy& other) : CBaseObject(), was_(other.was_) {}
    CPointerBusy& operator=(const CPointerBusy& other) { return was_ = other.was_, *this; }
    ~CPointerBusy() override;

private:
    uint8_t was_; // busy at construction
};

// The ready pointer while it lives.
class CPointerReady : public CBaseObject {
public:
    CPointerReady();
    CPointerReady(const CPointerReady& other) : CBaseObject(), was_(other.was_) {}
    CPointerReady& operator=(const CPointerReady& other) { return was_ = other.was_, *this; }
    ~CPointerReady() override;

private:
    uint8_t was_; // busy at construction
};

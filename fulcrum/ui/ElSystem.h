#pragma once
// The children registry of an element: an object registry whose objects are elements.
// Registering a child makes the host element its parent; letting it go clears the parent.

#include "fulcrum/ui/ExSystem.h"

#include <cstdint>

class CElement;

class CElSystem : public CExSystem {
public:
    // Sorted, with host as the element whose children it holds.
    CElSystem(CElement* host, const CExSysCreation& creation);
    // Lets every child go through this registry's own hooks, so that each loses its parent,
    // and deletes it.
    ~CElSystem() override;

    CElement* HostElement() const { return host_; }
    bool IsValid() const;

    [[nodiscard]] int32_t Register(CElement* child, int32_t priority = 0, intptr_t userData = 0,
                                   CCFProc proc = nullptr);
    // 14 for a null object or one that is not an element; else the child's answer to its new
    // parent (its Registering answer is not used).
    int32_t Register_(CExObject* object) override;
    int32_t Unregister_(CExObject* object) override;

    [[nodiscard]] int32_t FindByName(uint32_t& position, const char* name, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByClass(uint32_t& position, const char* cls, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByGroup(uint32_t& position, const char* group, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByProc(uint32_t& position, CCFProc proc, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByPriority(uint32_t& position, int32_t priority, CElement*& found,
                                         bool backwards = false);
    [[nodiscard]] int32_t FindByUserData(uint32_t& position, intptr_t userData, CElement*& found,
                                         bool backwards = false);
    [[nodiscard]] int32_t FindByName(const char* name, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByClass(const char* cls, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByGroup(const char* group, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByProc(CCFProc proc, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByPriority(int32_t priority, CElement*& found, bool backwards = false);
    [[nodiscard]] int32_t FindByUserData(intptr_t userData, CElement*& found, bool backwards = false);

    [[nodiscard]] int32_t Element(uint32_t index, CElement*& element) const;
    // The element at index; null past the count.
    CElement* ElementAt(uint32_t index) const;
    [[nodiscard]] int32_t SetElement(uint32_t index, CElement* element, bool destroy);

private:
    friend class CElement;
    static CElement* AsElement_(CExObject* object);
    // Drops the entry of an element that is being destroyed while still registered, without
    // calling back into it.
    void Forget_(const CElement* element);

    CElement* host_;
};

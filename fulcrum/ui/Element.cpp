#include "fulcrum/ui/Element.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Positioner.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

// ---- Construction and destruction ------------------------------------------------------

namespace {

// The elements alive now, with their markers: a cached link target is checked against it before
// use, since the target may have been destroyed since. Never destroyed, so that elements that
// outlive static destruction can still leave it.
std::unordered_map<const CElement*, uint32_t>& LiveElements()
{
    static auto* live = new std::unordered_map<const CElement*, uint32_t>;
    return *live;
}

bool IsLive(const CElement* element, uint32_t marker)
{
    const auto found = LiveElements().find(element);
    return found != LiveElements().end() && found->second == marker;
}

} // namespace

CElement::CElement(const CElemCreate& creation)
    : CExObject(&creation),
      location_(creation.Location()),
      visible_(creation.Visible()),
      active_(creation.Active()),
      blitter_(creation.Blitter())
{
    LiveElements()[this] = Marker();
}

CElement::~CElement()
{
    if (CExObject::IsValid()) {
        (void)Hide(false);
        if (custom_) {
            CElement* hit = nullptr;
            (void)custom_(this, hit, C2iVector(0, 0), CCFEntryParms(int32_t(kElem), kElemDestroying));
        }
    }
    // Deleted while its parent still lists it: the parent must not keep a dangling entry.
    if (parent_ && parent_->descendency_)
        parent_->descendency_->Forget_(this);
    parent_ = nullptr;
    (void)DestroyDescendents();
    (void)ResetPositioner(true);
    delete link_;
    link_ = nullptr;
    linkTarget_ = nullptr;
    LiveElements().erase(this);
}

bool CElement::IsValid() const
{
    return CExObject::IsValid() && (!descendency_ || descendency_->IsValid());
}

// ---- Registration hooks and custom messages --------------------------------------------

int32_t CElement::ElemMsg_(int32_t value, intptr_t par0)
{
    return CustomMsg(CCFEntryParms(int32_t(kElem), value, par0));
}

int32_t CElement::Registering(CExSystem* system)
{
    if (const int32_t result = ElemMsg_(kElemRegistering, reinterpret_cast<intptr_t>(system)))
        return result;
    (void)CExObject::Registering(system);
    return ElemMsg_(kElemRegistered);
}

int32_t CElement::Unregistering(CExSystem* system)
{
    if (const int32_t result = ElemMsg_(kElemUnregistering, reinterpret_cast<intptr_t>(system)))
        return result;
    return CExObject::Unregistering(system);
}

int32_t CElement::CustomMsg(const CCFEntryParms& message)
{
    CElement* hit = nullptr;
    return Custom_(hit, C2iVector(0, 0), message);
}

int32_t CElement::Custom_(CElement*& hit, const C2iVector& point, const CCFEntryParms& message)
{
    if (!custom_ && hitOnCustom_)
        hit = this;
    return custom_ ? custom_(this, hit, point, message) : 0;
}

// ---- Re-parenting, visibility, activity and states -------------------------------------

int32_t CElement::Invalidated_(bool)
{
    return 0;
}

bool CElement::ProInvalid() const
{
    return parent_ && (parent_->visible_ || parent_->hiding_);
}

int32_t CElement::SetParent(CElement* parent, bool redraw)
{
    if (parent == parent_)
        return 0;
    const bool wasVisible = visible_;
    visible_ = false;
    hiding_ = true;
    if (redraw && wasVisible) {
        if (const int32_t result = Invalidated_(false)) {
            visible_ = wasVisible;
            hiding_ = false;
            return result;
        }
    }
    parent_ = parent;
    hiding_ = false;
    visible_ = wasVisible;
    if (redraw && visible_)
        return Invalidated_(false);
    return 0;
}

int32_t CElement::Show(bool redraw)
{
    if (visible_)
        return 0;
    visible_ = true;
    if (const int32_t result = ElemMsg_(kElemShown))
        return result;
    return redraw ? Invalidated_(true) : 0;
}

int32_t CElement::Hide(bool redraw)
{
    if (!visible_)
        return 0;
    visible_ = false;
    hiding_ = true;
    int32_t result = ElemMsg_(kElemHidden);
    if (result == 0 && redraw)
        result = Invalidated_(true);
    hiding_ = false;
    return result;
}

int32_t CElement::Activate(bool redraw)
{
    if (active_)
        return 0;
    active_ = true;
    if (const int32_t result = ElemMsg_(kElemActivated))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::Deactivate(bool redraw)
{
    if (!active_)
        return 0;
    active_ = false;
    if (const int32_t result = ElemMsg_(kElemDeactivated))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetState_(int index, char value, bool redraw)
{
    if (state_[index] == value)
        return 0;
    if (const int32_t result = ElemMsg_(kElemState0 + index, intptr_t(static_cast<unsigned char>(value))))
        return result;
    state_[index] = value;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetBlitterDirect(bool on, bool redraw)
{
    if (blitterDirect_ == on)
        return 0;
    blitterDirect_ = on;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

// ---- Accessors and setters -------------------------------------------------------------

int32_t CElement::LastSetupId(int32_t& id) const
{
    id = lastSetupId_;
    return lastSetupEnv_ ? 0 : kErrUnexpectedStatus;
}

int32_t CElement::LastSetupResEnv(CResourceEnv*& env) const
{
    env = lastSetupEnv_;
    return lastSetupEnv_ ? 0 : kErrUnexpectedStatus;
}

int32_t CElement::SetWanted(uint32_t bits, bool on)
{
    wanted_ = on ? (wanted_ | bits) : (wanted_ & ~bits);
    return 0;
}

// ---- Positioner -----------------------------------------------------------------------

int32_t CElement::SetPositioner(CPositioner* positioner, bool destroyOld)
{
    if (positioner != positioner_) {
        (void)ResetPositioner(destroyOld);
        positioner_ = positioner;
    }
    return 0;
}

int32_t CElement::ResetPositioner(bool destroy)
{
    if (destroy)
        delete positioner_;
    positioner_ = nullptr;
    return 0;
}

// ---- Children --------------------------------------------------------------------------

CElSystem* CElement::Descendency() const
{
    return descendency_ && descendency_->Used() > 0 ? descendency_ : nullptr;
}

int32_t CElement::AddDescendent(CElement* child, int32_t priority, intptr_t userData, CCFProc proc,
                                const CExSysCreation& creation)
{
    // A tree must stay a tree: an element cannot hold itself or one of its ancestors.
    for (const CElement* e = this; e; e = e->parent_)
        if (e == child)
            return kErrInvalidParameter;
    // A child whose registration was refused has a parent but no host; it belongs there.
    if (child && child->parent_)
        return kErrUnexpectedStatus;
    if (!descendency_) {
        CElSystem* registry = nullptr;
        try {
            registry = new CElSystem(this, creation);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (!registry->IsValid()) {
            delete registry;
            return kErrFailedCreation;
        }
        descendency_ = registry;
    }
    return descendency_->Register(child, priority, userData, proc);
}

int32_t CElement::DestroyDescendents()
{
    // Detached first, so that no child reaches back into a registry being torn down.
    CElSystem* children = descendency_;
    descendency_ = nullptr;
    delete children;
    return 0;
}

int32_t CElement::DestroyDescendent(CElement* child, bool destroy, bool optimize)
{
    CElSystem* children = Descendency();
    if (!children)
        return kErrNotFound;
    return children->Unregister(child, destroy, optimize);
}

#define EL_DESTROY_BY(Op, RegistryOp, KeyType)                         \
    int32_t CElement::Op(KeyType key, bool destroy, bool optimize)     \
    {                                                                  \
        CElSystem* children = Descendency();                           \
        return children ? children->RegistryOp(key, destroy, optimize) : 0; \
    }

EL_DESTROY_BY(DestroyDescendentByName, UnregisterByName, const char*)
EL_DESTROY_BY(DestroyDescendentByClass, UnregisterByClass, const char*)
EL_DESTROY_BY(DestroyDescendentByGroup, UnregisterByGroup, const char*)
EL_DESTROY_BY(DestroyDescendentByProc, UnregisterByProc, CCFProc)
EL_DESTROY_BY(DestroyDescendentByPriority, UnregisterByPriority, int32_t)
EL_DESTROY_BY(DestroyDescendentByUserData, UnregisterByUserData, intptr_t)

#undef EL_DESTROY_BY

// ---- Priorities ------------------------------------------------------------------------

int32_t CElement::ParentIndex_(CElSystem*& siblings, uint32_t& index) const
{
    siblings = nullptr;
    if (!parent_ || !parent_->IsValid())
        return kErrUnexpectedStatus;
    siblings = parent_->Descendency();
    if (!siblings)
        return kErrInvalidParameter;
    return siblings->Index(this, index);
}

int32_t CElement::SiblingExtremes_(int32_t& highest, int32_t& lowest) const
{
    highest = 0;
    lowest = INT32_MAX;
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    for (uint32_t i = 0; i < siblings->Used(); ++i) {
        const int32_t p = siblings->GetEntry(i)->Priority();
        highest = p > highest ? p : highest;
        lowest = p < lowest ? p : lowest;
    }
    return 0;
}

int32_t CElement::Priority(int32_t& priority) const
{
    priority = 0;
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    return siblings->Priority(index, priority);
}

int32_t CElement::HighestPriority(int32_t& priority) const
{
    int32_t lowest = 0;
    return SiblingExtremes_(priority, lowest);
}

int32_t CElement::LowestPriority(int32_t& priority) const
{
    int32_t highest = 0;
    return SiblingExtremes_(highest, priority);
}

int32_t CElement::SetPriority(int32_t priority, bool redraw)
{
    CElSystem* siblings = nullptr;
    uint32_t index = 0;
    if (const int32_t result = ParentIndex_(siblings, index))
        return result;
    if (const int32_t result = siblings->SetPriority(index, priority))
        return result;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

int32_t CElement::SetHighestPriority(bool redraw)
{
    constexpr int64_t kHighestAllowed = 0x7FFFFFEE;
    int32_t highest = 0;
    if (HighestPriority(highest) != 0 || highest == 0 || int64_t(highest) + 1 > kHighestAllowed)
        return kErrInvalidParameter;
    return SetPriority(highest + 1, redraw);
}

int32_t CElement::SetLowestPriority(bool redraw)
{
    int32_t lowest = 0;
    if (LowestPriority(lowest) != 0 || lowest == INT32_MAX || int64_t(lowest) - 1 < 16)
        return kErrInvalidParameter;
    return SetPriority(lowest - 1, redraw);
}

int32_t CElement::SetRelativePriority(int32_t priority, bool redraw)
{
    if (priority == relativePriority_)
        return 0;
    relativePriority_ = priority;
    return redraw && visible_ ? Invalidated_(true) : 0;
}

// ---- Path names ------------------------------------------------------------------------

CElement* CElement::Root() const
{
    const CElement* e = this;
    while (e->parent_)
        e = e->parent_;
    return const_cast<CElement*>(e);
}

int32_t CElement::FindByPathName(const char* path, CElement*& found) const
{
    constexpr size_t kMaxStep = SExText_::kSize - 1;
    found = nullptr;
    if (!path)
        return kErrInvalidParameter;
    const CElement* current = this;
    const char* p = path;
    if (p[0] == '@' && p[1] == '|') {
        current = Root();
        if (!current)
            return kErrNotFound;
        p += 2;
    } else {
        for (; *p == '|'; ++p) {
            current = current->Parent();
            if (!current)
                return kErrNotFound;
        }
    }
    while (*p) {
        char step[kMaxStep + 1];
        size_t n = 0;
        while (*p && *p != '|' && n < kMaxStep)
            step[n++] = *p++;
        step[n] = 0;
        if (n == 0)
            return kErrNotFound;
        if (*p && *p != '|')
            return kErrTooManyEntries;
        CElSystem* children = current->Descendency();
        if (!children)
            return kErrNotFound;
        CElement* next = nullptr;
        uint32_t position = 0;
        if (const int32_t result = children->FindByName(position, step, next, false))
            return result;
        current = next;
        if (*p == '|')
            ++p;
    }
    found = const_cast<CElement*>(current);
    return 0;
}

// ---- Links -----------------------------------------------------------------------------

namespace {

// A new pool block holding text and its terminating zero; none when memory runs out.
CMemBlock* NewTextBlock(const char* text, size_t length)
{
    if (length >= UINT32_MAX)
        return nullptr;
    CMemBlock* block = nullptr;
    try {
        block = new CMemBlock(uint32_t(length + 1), CMemPool::Data(), false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!block->IsValid()) {
        delete block;
        return nullptr;
    }
    std::memcpy(block->Get(), text, length);
    block->Get()[length] = 0;
    return block;
}

// The text a link block holds, read no further than the block's end.
std::string BlockText(const CMemBlock& block)
{
    if (!block.Get() || block.Size() == 0)
        return std::string();
    return std::string(block.Get(), strnlen(block.Get(), block.Size()));
}

} // namespace

int32_t CElement::MakeLinkPath(CMemBlock*& path, const CElement* from, const CElement* to)
{
    path = nullptr;
    if (!from || !to || from == to || (!from->Parent() && !to->Parent()))
        return kErrInvalidParameter;
    if (from->Root() != to->Root())
        return kErrInvalidParameter;
    // Both chains from the root down; they agree down to the nearest common ancestor.
    auto chain = [](const CElement* e) {
        std::vector<const CElement*> links;
        for (; e; e = e->Parent())
            links.insert(links.begin(), e);
        return links;
    };
    const std::vector<const CElement*> up = chain(from);
    const std::vector<const CElement*> down = chain(to);
    size_t shared = 0;
    while (shared < up.size() && shared < down.size() && up[shared] == down[shared])
        ++shared;
    std::string text(up.size() - shared, '|');
    for (size_t i = shared; i < down.size(); ++i) {
        if (i > shared)
            text += '|';
        text += down[i]->Name();
    }
    path = NewTextBlock(text.c_str(), text.size());
    return path ? 0 : kErrOutOfMemory;
}

int32_t CElement::ResolveLink(const CElement* from, const CMemBlock& path, CElement*& target)
{
    target = nullptr;
    if (!from)
        return kErrInvalidParameter;
    if (path.Size() == 0 || !path.Get())
        return kErrNotFound;
    return from->FindByPathName(BlockText(path).c_str(), target);
}

int32_t CElement::SetLink(const char* path, bool resolve)
{
    (void)ResetLink();
    if (!path)
        return 0;
    link_ = NewTextBlock(path, std::strlen(path));
    if (!link_)
        return kErrOutOfMemory;
    return resolve ? ResolveLink() : 0;
}

int32_t CElement::SetLink(CElement* target)
{
    (void)ResetLink();
    if (!target)
        return 0;
    const int32_t result = MakeLinkPath(link_, this, target);
    err_ = result;
    if (result)
        return result;
    linkTarget_ = target;
    linkTargetMarker_ = target->Marker();
    return 0;
}

int32_t CElement::ResetLink()
{
    delete link_;
    link_ = nullptr;
    linkTarget_ = nullptr;
    return 0;
}

int32_t CElement::ResetLinkTarget()
{
    linkTarget_ = nullptr;
    return 0;
}

int32_t CElement::ResolveLink()
{
    linkTarget_ = nullptr;
    if (!link_)
        return 0;
    const std::string text = BlockText(*link_);
    if (text.empty())
        return kErrNotFound;
    const int32_t result = FindByPathName(text.c_str(), linkTarget_);
    linkTargetMarker_ = linkTarget_ ? linkTarget_->Marker() : 0;
    return result;
}

int32_t CElement::LinkTarget(CElement*& target)
{
    target = nullptr;
    if (linkTarget_ && !IsLive(linkTarget_, linkTargetMarker_))
        linkTarget_ = nullptr;
    if (!linkTarget_) {
        const int32_t result = ResolveLink();
        err_ = result;
        if (result)
            return result;
    }
    target = linkTarget_;
    return 0;
}

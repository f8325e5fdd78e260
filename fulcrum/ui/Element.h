#pragma once
// The framework's widget: a rectangular node of an element tree, laid out in its parent's
// coordinates, given behaviour through six replaceable procedures. An element is a named
// registry object; its parent keeps its children in a children registry whose entry priority
// is the stacking order (ascending is back to front).
//
// Layer model: the element's relative priority splits its children. Those below it lie behind
// the element's own drawing and are offered events after it; those at or above it lie in
// front and are offered events first.

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/ExSystem.h"

#include <cstdint>

class CElement;
class CElRegistrar;
class CElSystem;
class CImage;
class CMemBlock;
class CPlatformData;
class CPositioner;
class CResourceEnv;

// The creation parameters of an element.
class CElemCreate : public CExObjCreate {
public:
    CElemCreate(const CiRect& location = CiRect(), bool visible = true, bool active = true, bool blitter = false,
                const char* name = nullptr, const char* cls = nullptr, const char* group = nullptr)
        : CExObjCreate(name, cls, group), location_(location), visible_(visible), active_(active), blitter_(blitter)
    {
    }

    const CiRect& Location() const { return location_; }
    bool Visible() const { return visible_; }
    bool Active() const { return active_; }
    bool Blitter() const { return blitter_; }
    void SetLocation(const CiRect& location) { location_ = location; }
    void SetVisible(bool on) { visible_ = on; }
    void SetActive(bool on) { active_ = on; }
    void SetBlitter(bool on) { blitter_ = on; }

private:
    CiRect location_;
    bool visible_;
    bool active_;
    bool blitter_;
};

// One entry of a rendering list: an element, the area to draw in its local coordinates and
// the vector that maps it to the host.
class CRendEntry {
public:
    CRendEntry() = default;
    CRendEntry(CElement* element, const CiRect& area, const C2iVector& map) : element_(element), area_(area), map_(map) {}

    CElement* Element() const { return element_; }
    const CiRect& Area() const { return area_; }
    const C2iVector& MapVector() const { return map_; }
    void SetElement(CElement* element) { element_ = element; }
    void SetArea(const CiRect& area) { area_ = area; }
    void SetMapVector(const C2iVector& map) { map_ = map; }

private:
    CElement* element_ = nullptr;
    CiRect area_;
    C2iVector map_;
};

class CElement : public CExObject {
public:
    // The category and identity of a plain element.
    static constexpr uint32_t kElem = FourCC("elem");

    // The element's wanted mask: which events it takes, and where events stop.
    enum EWantsMessage : uint32_t {
        kWantsButton = 0x1,
        kWantsKey = 0x2,
        kWantsPointer = 0x4,
        kWantsHeartbeat = 0x10,
        kWantsCustom = 0x20,
        kWantsDrawing = 0x10000,
        kStopsButton = 0x4000000,
        kStopsKey = 0x8000000,
        kStopsPointer = 0x10000000,
        kStopsHeartbeat = 0x40000000,
        kStopsCustom = 0x80000000,
        kWantsDefault = 0x00010001,
    };

    // Values of the 'elem' custom messages an element sends itself about its own life.
    enum EElemMessage : int32_t {
        kElemRegistering = 0,   // parameter 0: the registry; non-zero refuses the host
        kElemRegistered = 1,
        kElemUnregistering = 2, // parameter 0: the registry; non-zero keeps the host
        kElemDestroying = 3,
        kElemMoved = 4,
        kElemShown = 5,
        kElemHidden = 6,
        kElemActivated = 7,
        kElemDeactivated = 8,
        kElemState0 = 9,        // 9 to 12: before a state byte changes; parameter 0: the new state
    };

    // The procedures the program binds to give an element behaviour; 0 for success.
    using TButtonProc = int32_t (*)(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    using TKeyProc = int32_t (*)(CElement* element, CElement*& hit, CPlatformData& event);
    using TPointerProc = int32_t (*)(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    using THeartbeatProc = int32_t (*)(CElement* element, const C2iVector& point);
    using TCustomProc = int32_t (*)(CElement* element, CElement*& hit, const C2iVector& point,
                                    const CCFEntryParms& message);
    using TRenderProc = int32_t (*)(CElement* element, uint32_t layer, CImage* image);

    explicit CElement(const CElemCreate& creation);
    // The framework never copies an element.
    CElement(const CElement&) = delete;
    CElement& operator=(const CElement&) = delete;
    // Hides the element, tells its custom procedure, then destroys the children. An element
    // that is still registered with its parent is taken out of the parent's registry first.
    ~CElement() override;

    bool IsValid() const;

    // A procedure told of every element as its destruction begins, for holders of element
    // references that outlive their windows; answers the procedure it replaces, which the new
    // one must call in turn.
    using TDestroyWatch = void (*)(CElement* element);
    static TDestroyWatch SetDestroyWatch(TDestroyWatch watch);

    // ---- Registration hooks and custom messages ----
    int32_t Registering(CExSystem* system) override;
    int32_t Unregistering(CExSystem* system) override;
    // The element's own custom handling of a message, without reaching its children.
    int32_t CustomMsg(const CCFEntryParms& message);
    // Claims the hit when hit on custom is set and no procedure is bound; the procedure's answer.
    virtual int32_t Custom_(CElement*& hit, const C2iVector& point, const CCFEntryParms& message);
    // The link target's own handling of the message; 0 without a link.
    virtual int32_t TargetMsg(const CCFEntryParms& message);
    // Passed up to the parent; 0 at a root, where the host takes notifications.
    virtual int32_t Notification(const CCFEntryParms& message, CElement* source);

    // ---- Events ----
    // Hit tests, with the point in the parent's coordinates: whether the element takes the event.
    virtual int32_t ProButton(bool& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t ProKey(bool& hit, CPlatformData& event);
    virtual int32_t ProPointer(bool& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t ProHeartbeat(bool& hit, const C2iVector& point);
    virtual int32_t ProCustom(bool& hit, const C2iVector& point, const CCFEntryParms& message);
    // Dispatch down the tree: the children in front of the element's own layer, the element
    // itself, then the children behind, until one answers non-zero or claims the hit. The point
    // is in local coordinates.
    virtual int32_t Button(CElement*& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t Key(CElement*& hit, CPlatformData& event);
    virtual int32_t Pointer(CElement*& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t Custom(CElement*& hit, const C2iVector& point, const CCFEntryParms& message);
    // Every child that takes heartbeats beats, until one answers non-zero.
    virtual int32_t Heartbeat(const C2iVector& point);

    // Layout options, applied in this order by EvaluateLocation.
    enum EOptions : uint32_t {
        kScaleWidth = 0x1,
        kScaleHeight = 0x2,
        kPositionLeft = 0x4,
        kPositionTop = 0x8,
        kAlignLeft = 0x10,
        kAlignTop = 0x20,
        kStickTop = 0x40,
        kStickLeft = 0x80,
        kStickBottom = 0x100,
        kStickRight = 0x200,
        kCentreAcross = 0x400,
        kCentreDown = 0x800,
        kKeepPointAcross = 0x1000,
        kKeepPointDown = 0x2000,
        kInsideAcross = 0x4000,
        kInsideDown = 0x8000,
    };

    // ---- Coordinates ----
    virtual C2iVector OriginMapping(const CiRect& r) const;
    virtual C2iVector OriginMapping() const { return OriginMapping(location_); }
    virtual CiRect ParentToLocal(const CiRect& r) const;
    virtual C2iVector ParentToLocal(const C2iVector& p) const;
    virtual CiRect LocalToParent(const CiRect& r) const;
    virtual C2iVector LocalToParent(const C2iVector& p) const;
    virtual CiRect LocalLocation() const { return ParentToLocal(Location()); }
    virtual CiRect LocalPhLocation() const { return ParentToLocal(PhLocation()); }
    virtual CiRect PhLocation() const;
    // From local coordinates into the root's parent coordinates, or into other's local ones.
    virtual CiRect Translate(const CiRect& r, const CElement* other) const;
    virtual C2iVector Translate(const C2iVector& p, const CElement* other) const;
    virtual CiRect FulcrumDesktopToLocal(const CiRect& r) const;
    virtual C2iVector FulcrumDesktopToLocal(const C2iVector& p) const;
    virtual CiRect LocalToFulcrumDesktop(const CiRect& r) const;
    virtual C2iVector LocalToFulcrumDesktop(const C2iVector& p) const;
    // The part of a local point or rectangle that shows through the element and its ancestors
    // up to stop; the physical forms clip by the physical locations.
    virtual bool Clip(const C2iVector& p, const CElement* stop) const;
    virtual CiRect Clip(const CiRect& r, const CElement* stop) const;
    virtual bool ClipPh(const C2iVector& p, const CElement* stop) const;
    virtual CiRect ClipPh(const CiRect& r, const CElement* stop) const;

    // ---- Placement ----
    virtual CiRect EvaluateLocation(const CiRect& proposed);
    virtual CiRect EvaluateLocation(const CiRect& proposed, const CiRect& container);
    virtual int32_t SetLocation(const CiRect& r, bool redraw);
    virtual int32_t SetLocation(const C2iVector& topLeft, bool redraw);
    virtual int32_t SetLocation(bool redraw);
    // Without the options 0x1000 and 0x2000 for the call.
    virtual int32_t SetLocation_(const CiRect& r, bool redraw);
    virtual int32_t SetLocation_(const C2iVector& topLeft, bool redraw);
    virtual int32_t SetLocation_(bool redraw);
    // With the given options word for the call.
    virtual int32_t SetLocation_d(uint32_t options, const CiRect& r, bool redraw);
    virtual int32_t SetLocation_d(uint32_t options, const C2iVector& topLeft, bool redraw);
    virtual int32_t SetLocation_d(uint32_t options, bool redraw);
    int32_t OffsetLocation(const C2iVector& delta, bool redraw);
    int32_t OffsetLocation_(const C2iVector& delta, bool redraw);
    int32_t OffsetLocation_d(uint32_t options, const C2iVector& delta, bool redraw);
    // Veto hooks: a non-zero answer refuses the change.
    virtual int32_t LocationChanging(const CiRect&) { return 0; }
    virtual int32_t PhDeltaChanging(const C2iVector&, const C2iVector&) { return 0; }
    virtual int32_t SetOptions(uint32_t options, bool redraw);
    virtual int32_t SetPositioning(const C2Vector& positioning, bool redraw);
    virtual int32_t SetScaling(const C2Vector& scaling, bool redraw);
    virtual int32_t SetOrigin(const C2iVector& origin, bool redraw);
    virtual int32_t SetOriginMap(const C2Vector& originMap, bool redraw);
    virtual int32_t SetPhDelta(const C2iVector& upper, const C2iVector& lower, bool redraw);
    virtual int32_t RefreshDescendencyLocation(bool redraw);
    virtual int32_t UpdateAfterChange(const CiRect& oldPh);
    virtual int32_t RememberPhLocations(CDynTable<CiRect>*& table, bool toParent);
    virtual int32_t UpdatePhDifference(CDynTable<CiRect>* table, bool toParent, bool clip);

    // Fits the element around its children (their physical areas when physical is set), with
    // margins, or only sets the physical delta around them when keepLocation is set.
    virtual int32_t ResizeAroundDe(bool physical, bool visibleOnly, bool setPhDelta, bool includeOwn, bool keepLocation,
                                   bool redraw, const C2iVector& topLeftMargin, const C2iVector& bottomRightMargin);
    // The application's pointer position in local coordinates.
    C2iVector PointerLoc() const;

    // ---- Invalidation: asking for areas to be redrawn ----
    // area in parent coordinates.
    virtual int32_t InvalidatedPr(const CiRect& area, bool through);
    virtual int32_t Invalidated_(const CiRect& local, bool through);
    virtual int32_t Invalidated(bool through);
    virtual int32_t Invalidated(const CiRect& local, bool through);
    virtual int32_t InvalidatedDe_(bool through);
    virtual int32_t InvalidatedDe_(const CiRect& local, bool through);
    virtual int32_t InvalidatedDe(bool through);
    virtual int32_t InvalidatedDe(const CiRect& local, bool through);
    virtual int32_t InvalidatedDePr(const CiRect& area, bool ascending);

    // ---- Drawing ----
    virtual int32_t Render(uint32_t layer, CImage* image);
    virtual int32_t Render_(uint32_t layer, CImage* image);
    // The after-draw procedure, called by the host once the element has drawn itself on its
    // last layer: the image's active area is then the part of the element being drawn, holding
    // what the element drew. Its result, or 0 without one.
    int32_t AfterRender_(uint32_t layer, CImage* image);
    // Appends the entries that draw area (local coordinates) back to front.
    virtual int32_t RenderAnalysis(CDynTable<CRendEntry>& list, const CiRect& area, const C2iVector& map);
    // Nothing of a plain element is opaque.
    virtual bool Transparent(CiRect& opaque)
    {
        opaque = CiRect();
        return true;
    }

    // ---- Re-parenting, visibility, activity and states ----
    virtual int32_t SetParent(CElement* parent, bool redraw);
    virtual int32_t Show(bool redraw);
    virtual int32_t Hide(bool redraw);
    virtual int32_t Activate(bool redraw);
    virtual int32_t Deactivate(bool redraw);
    // Show or Hide, Activate or Deactivate, by a flag; the call's result.
    int32_t SetShown(bool shown, bool redraw) { return shown ? Show(redraw) : Hide(redraw); }
    int32_t SetActive(bool active, bool redraw) { return active ? Activate(redraw) : Deactivate(redraw); }
    virtual int32_t SetState0(char value, bool redraw) { return SetState_(0, value, redraw); }
    virtual int32_t SetState1(char value, bool redraw) { return SetState_(1, value, redraw); }
    virtual int32_t SetState2(char value, bool redraw) { return SetState_(2, value, redraw); }
    virtual int32_t SetState3(char value, bool redraw) { return SetState_(3, value, redraw); }
    virtual int32_t SetBlitterDirect(bool on, bool redraw);
    virtual int32_t EnableBlitter(bool redraw);
    virtual int32_t DisableBlitter(bool redraw);
    virtual int32_t SetBlitterOpt(bool on, bool redraw);
    // Makes or refreshes the offscreen image the element draws into, in its own local
    // coordinates; deletes it when the blitter is off or nothing of the element can show.
    virtual int32_t ValidateBlitImage();
    virtual int32_t BlitImage(CImage*& image);
    virtual int32_t ResetBlitImage();
    // A plain element has no image to blit directly: 14.
    virtual int32_t DirectBlitImage(CImage*& image, C2iVector& origin, CiRect& area);
    // Asks for the element's physical area to be redrawn in its parent.
    virtual int32_t Invalidated_(bool through);

    // ---- Children ----
    [[nodiscard]] virtual int32_t AddDescendent(CElement* child, int32_t priority = 0, intptr_t userData = 0,
                                                CCFProc proc = nullptr,
                                                const CExSysCreation& creation = CExSysCreation());
    virtual int32_t DestroyDescendents();
    [[nodiscard]] virtual int32_t DestroyDescendent(CElement* child, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByName(const char* name, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByClass(const char* cls, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByGroup(const char* group, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByProc(CCFProc proc, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByPriority(int32_t priority, bool destroy, bool optimize);
    [[nodiscard]] virtual int32_t DestroyDescendentByUserData(intptr_t userData, bool destroy, bool optimize);
    // The children registry; none when it is missing or holds no entry.
    virtual CElSystem* Descendency() const;
    // The resource file the children are built from when the element's record names one.
    virtual CResourceEnv* DescendencyRes() const { return descendencyRes_; }

    // ---- Set-up from resources ----
    // Applies the 'elem' record found by name when one is given, else by identity: destroys
    // the children, takes the record's texts, layout, flags, link, positioner and procedures,
    // builds the children from the element set it names and shows the element when the
    // record says so. What was applied before a failure stays.
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t SetupFromRes(CResourceEnv& env, const char* name) { return SetupFromRes(env, 0, name); }
    // Builds the children again from the record last used by SetupFromRes.
    virtual int32_t ConstructDescendents(bool destroyFirst, bool fit);
    // Opens the children's resource file: "|..." from the program's folder, else a file beside
    // env's. On failure the present one stays.
    virtual int32_t SetupDescendencyResEnv(CResourceEnv& env, const char* file);
    // Binds the element's procedures from the procedure-name list of that identity or name.
    [[nodiscard]] int32_t LinkSymbolReferenceTable(CResourceEnv& env, int32_t identity, const char* name);
    [[nodiscard]] int32_t LinkSymbolReferenceTable(CResourceEnv& env, const char* name)
    {
        return LinkSymbolReferenceTable(env, 0, name);
    }
    // A plain element set up from a record, owned by the caller; none on failure.
    [[nodiscard]] static int32_t CreateFromRes(CElement*& element, CResourceEnv& env, int32_t identity);
    [[nodiscard]] static int32_t CreateFromRes(CElement*& element, CResourceEnv& env, const char* name);
    // The element type registry's procedure of plain elements (type "elem").
    static int32_t RegistryP(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static CElRegistrar sregistrar;

    // ---- Priorities: the element's entry priority in its parent's children registry ----
    [[nodiscard]] virtual int32_t Priority(int32_t& priority) const;
    [[nodiscard]] virtual int32_t HighestPriority(int32_t& priority) const;
    [[nodiscard]] virtual int32_t LowestPriority(int32_t& priority) const;
    [[nodiscard]] virtual int32_t SetPriority(int32_t priority, bool redraw);
    [[nodiscard]] virtual int32_t SetHighestPriority(bool redraw);
    [[nodiscard]] virtual int32_t SetLowestPriority(bool redraw);
    virtual int32_t RelativePriority() const { return relativePriority_; }
    virtual int32_t SetRelativePriority(int32_t priority, bool redraw);

    // ---- Accessors ----
    virtual uint32_t Category() const { return kElem; }
    virtual uint32_t Identity() const { return kElem; }
    virtual CiRect Location() const { return location_; }
    virtual C2iVector PhDeltaUpper() const { return phDeltaUpper_; }
    virtual C2iVector PhDeltaLower() const { return phDeltaLower_; }
    virtual bool Blitter() const { return blitter_; }
    virtual bool BlitterOpt() const { return blitterOpt_; }
    virtual bool BlitterDirect() const { return blitterDirect_; }
    virtual CElement* Parent() const { return parent_; }
    virtual CPositioner* Positioner() const { return positioner_; }
    virtual uint32_t Options() const { return options_; }
    virtual C2Vector Scaling() const { return scaling_; }
    virtual C2Vector Positioning() const { return positioning_; }
    virtual bool Visible() const { return visible_; }
    virtual bool Active() const { return active_; }
    virtual char State0() const { return state_[0]; }
    virtual char State1() const { return state_[1]; }
    virtual char State2() const { return state_[2]; }
    virtual char State3() const { return state_[3]; }
    virtual C2iVector Origin() const { return origin_; }
    virtual C2Vector OriginMap() const { return originMap_; }
    // True when any of the given bits is set.
    virtual bool Wanted(uint32_t bits) const { return (wanted_ & bits) != 0; }
    virtual bool HitOnButton() const { return hitOnButton_; }
    virtual bool HitOnKey() const { return hitOnKey_; }
    virtual bool HitOnPointer() const { return hitOnPointer_; }
    virtual bool HitOnCustom() const { return hitOnCustom_; }
    virtual bool InvisibleBeats() const { return invisibleBeats_; }
    virtual bool PhysicalHits() const { return physicalHits_; }
    virtual bool ContainerMode() const { return containerMode_; }
    virtual CMemBlock* Link() const { return link_; }
    // Both answer 15 when there is no last set-up environment.
    virtual int32_t LastSetupId(int32_t& id) const;
    virtual int32_t LastSetupResEnv(CResourceEnv*& env) const;

    // ---- Setters ----
    virtual void SetWanted(uint32_t bits, bool on);
    virtual void SetHitOnButton(bool on) { hitOnButton_ = on; }
    virtual void SetHitOnKey(bool on) { hitOnKey_ = on; }
    virtual void SetHitOnPointer(bool on) { hitOnPointer_ = on; }
    virtual void SetHitOnCustom(bool on) { hitOnCustom_ = on; }
    virtual void SetInvisibleBeats(bool on) { invisibleBeats_ = on; }
    virtual void SetPhysicalHits(bool on) { physicalHits_ = on; }
    virtual void SetContainerMode(bool on) { containerMode_ = on; }
    virtual int32_t SetLastSetupId(int32_t id) { lastSetupId_ = id; return 0; }
    virtual int32_t SetLastSetupResEnv(CResourceEnv* env) { lastSetupEnv_ = env; return 0; }

    // ---- Positioner: the element's own layout rule ----
    // Takes ownership of positioner; the location is not evaluated again.
    virtual int32_t SetPositioner(CPositioner* positioner, bool destroyOld);
    // A new positioner from the 'posi' record of that identity or name.
    virtual int32_t SetPositioner(CResourceEnv& env, int32_t identity, bool destroyOld);
    virtual int32_t SetPositioner(CResourceEnv& env, const char* name, bool destroyOld);
    virtual void ResetPositioner(bool destroy);

    // ---- Procedures ----
    TButtonProc TButton() const { return button_; }
    TKeyProc TKey() const { return key_; }
    TPointerProc TPointer() const { return pointer_; }
    THeartbeatProc THeartbeat() const { return heartbeat_; }
    TCustomProc TCustom() const { return custom_; }
    TRenderProc TRender() const { return render_; }
    TRenderProc TAfterRender() const { return afterRender_; }
    void SetButton(TButtonProc proc) { button_ = proc; }
    void SetKey(TKeyProc proc) { key_ = proc; }
    void SetPointer(TPointerProc proc) { pointer_ = proc; }
    void SetHeartbeat(THeartbeatProc proc) { heartbeat_ = proc; }
    void SetCustom(TCustomProc proc) { custom_ = proc; }
    void SetRender(TRenderProc proc) { render_ = proc; }
    void SetAfterRender(TRenderProc proc) { afterRender_ = proc; }

    // ---- Path names and links ----
    // The top of the element's tree.
    virtual CElement* Root() const;
    // Resolves a path ("a|b", "|sibling", "@|from|root") from this element. found is null when the
    // path names nothing, so a caller that only needs the element may leave the result (the why).
    int32_t FindByPathName(const char* path, CElement*& found) const;
    // The path that leads from one element to another of the same tree, in a new block owned
    // by the caller.
    [[nodiscard]] static int32_t MakeLinkPath(CMemBlock*& path, const CElement* from, const CElement* to);
    [[nodiscard]] static int32_t ResolveLink(const CElement* from, const CMemBlock& path, CElement*& target);
    virtual int32_t SetLink(const char* path, bool resolve);
    virtual int32_t SetLink(CElement* target);
    // The path is entry index of the indexed text list of that identity or name; a missing
    // entry gives the list's failure text as the path.
    virtual int32_t SetLink(CResourceEnv& env, int32_t identity, uint32_t index, bool resolve);
    virtual int32_t SetLink(CResourceEnv& env, const char* name, uint32_t index, bool resolve);
    virtual int32_t ResetLink();
    virtual int32_t ResetLinkTarget();
    virtual int32_t ResolveLink();
    // The cached target, resolved from the link first when none is cached or the cached one no
    // longer exists.
    virtual int32_t LinkTarget(CElement*& target);

protected:
    // True when the element has a parent that is visible or hiding.
    bool ProInvalid() const;

    // The element's own handling of an event: the bound procedure's answer, or 0. Without a
    // procedure, the matching hit-on flag makes the element claim the hit.
    virtual int32_t Button_(CElement*& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t Key_(CElement*& hit, CPlatformData& event);
    virtual int32_t Pointer_(CElement*& hit, const C2iVector& point, CPlatformData& event);
    virtual int32_t Heartbeat_(const C2iVector& point);

private:
    friend class CElSystem;

    int32_t SetState_(int index, char value, bool redraw);
    // The walk of one event kind down the children; see Button.
    template <class Test, class Down, class Own>
    int32_t Dispatch_(uint32_t stopBit, CElement*& hit, const C2iVector& point, Test test, Down down, Own own);
    // Runs a placement with the options word replaced for the call.
    template <class F> int32_t WithOptions_(uint32_t options, F place);
    int32_t ElemMsg_(int32_t value, intptr_t par0 = 0);
    // The parent's registry index of this element: 15 without a valid parent, 16 when the
    // parent has no children, 6 when not among them.
    int32_t ParentIndex_(CElSystem*& siblings, uint32_t& index) const;
    int32_t SiblingExtremes_(int32_t& highest, int32_t& lowest) const;

    CElSystem* descendency_ = nullptr;
    CResourceEnv* descendencyRes_ = nullptr;
    int32_t relativePriority_ = 16;
    int32_t lastSetupId_ = 0;
    CResourceEnv* lastSetupEnv_ = nullptr;
    CElement* parent_ = nullptr;
    CiRect location_;
    uint32_t options_ = 0;
    C2Vector positioning_{0.0f, 0.0f};
    C2Vector scaling_{1.0f, 1.0f};
    C2iVector origin_;
    C2Vector originMap_{0.0f, 0.0f};
    C2iVector phDeltaUpper_;
    C2iVector phDeltaLower_;
    CPositioner* positioner_ = nullptr;
    CMemBlock* link_ = nullptr;
    CElement* linkTarget_ = nullptr;
    uint32_t linkTargetMarker_ = 0;
    char state_[4] = {};
    uint32_t wanted_ = kWantsDefault;
    TButtonProc button_ = nullptr;
    TKeyProc key_ = nullptr;
    TPointerProc pointer_ = nullptr;
    THeartbeatProc heartbeat_ = nullptr;
    TCustomProc custom_ = nullptr;
    TRenderProc render_ = nullptr;
    TRenderProc afterRender_ = nullptr;
    bool visible_;
    bool active_;
    bool blitter_;
    bool blitterOpt_ = true;
    bool blitterDirect_ = false;
    CImage* blitImage_ = nullptr;
    bool hitOnButton_ = false;
    bool hitOnKey_ = false;
    bool hitOnPointer_ = false;
    bool hitOnCustom_ = false;
    bool invisibleBeats_ = false;
    bool physicalHits_ = false;
    bool containerMode_ = false;
    bool hiding_ = false;
};

#pragma once
// The application object: exactly one per process, reached through CAppl::Appl(). It owns
// the services the rest of the system subscribes to (notification, memory-recovery,
// heartbeat, receivers and OS chains, the application system queue, the environments), and
// drives start-up, the main loop and shutdown. The platform half (CPlatform) supplies the
// operations that need the windowing system.
//
// Index
//   CApplParms       start parameters
//   CApplChain       a callback chain whose members carry a priority
//   CAppl            lifecycle, loop and heartbeat, chains and queue, pointer state and
//                    modality, menu bar and windows, services
//   CModality        scoped modality

#include "fulcrum/appl/MsgTarget.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/appl/SysQueueEntry.h"
#include "fulcrum/appl/XTCmdIDMgr.h"
#include "fulcrum/appl/XTModulesMgr.h"
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/DynQueue.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>
#include <deque>

class CCanvas;
class CFileSp;
class CMemBlock;
class CFragmentSys;
class CMemRecover;
class CNotification;
class CNotificationParms;
class CResourceEnv;
class CSpoolEnv;
class CUIHostCanvas;
class CXTCanvas;
class CXTCanvasMgr;

// Receiver event kinds: the Value word of a receivers-chain call.
enum : int32_t {
    kRcvButtonDown = 0,
    kRcvKey = 1,
    kRcvUpdate = 2,
    kRcvSuspend = 3,
    kRcvResume = 4,
    kRcvCommand = 5,
    kRcvPointer = 6,
    kRcvModality = 7,
    kRcvOsModality = 8,
    kRcvGlobalRepaint = 9,
    kRcvWindowsMessage = 0x2000000, // + the window message
};

// The extra value that comes with kind 5.
constexpr intptr_t kRcvCommandExtra = 0x2000001;

class CApplParms : public CBaseObject {
public:
    CApplParms(const char* name = nullptr, uint32_t objPoolSize = 0, uint32_t spObjPoolSize = 0,
               uint32_t dataPoolSize = 0)
        : name_(name), objPoolSize_(objPoolSize), spObjPoolSize_(spObjPoolSize), dataPoolSize_(dataPoolSize)
    {
    }
    CApplParms(const CApplParms& other) = default;
    CApplParms& operator=(const CApplParms& other) = default;

    const char* Name() const { return name_; }
    void SetName(const char* name) { name_ = name; }
    uint32_t ObjPoolSize() const { return objPoolSize_; }
    void SetObjPoolSize(uint32_t v) { objPoolSize_ = v; }
    uint32_t SpObjPoolSize() const { return spObjPoolSize_; }
    void SetSpObjPoolSize(uint32_t v) { spObjPoolSize_ = v; }
    uint32_t DataPoolSize() const { return dataPoolSize_; }
    void SetDataPoolSize(uint32_t v) { dataPoolSize_ = v; }

private:
    const char* name_; // not copied
    uint32_t objPoolSize_;
    uint32_t spObjPoolSize_;
    uint32_t dataPoolSize_;
};

// The receivers and OS chains: members are sorted by ascending priority before a delivery
// when the chain is marked for re-sorting.
class CApplChain : public CCmFunction {
public:
    using CCmFunction::CCmFunction;

    bool Subscribe(intptr_t identity, CCFProc proc, int32_t priority)
    {
        return SubscribeWithPriority_(identity, proc, priority);
    }
    bool RemoveIdentity(intptr_t identity) { return RemoveIdentity_(identity); }
    bool GetPriority(intptr_t identity, int32_t& priority) const { return GetPriority_(identity, priority); }
    bool SetPriority(intptr_t identity, int32_t priority) { return SetPriority_(identity, priority); }
    bool ResortMarked() const { return unsorted_; }
    void MarkResort(bool mark) { unsorted_ = mark; }
    void ResortIfMarked() { SortIfUnsorted_(); }
};

class CAppl : public CMsgTarget {
public:
    static constexpr uint32_t kNameSize = 32;
    // The application's own member of its notification chain comes after all others.
    static constexpr int32_t kNotificationPriority = 0x7FFFFFEE;

    // The one application object; null before it is constructed and after it is gone.
    static CAppl* appl_;
    static CAppl* Appl() { return appl_; }
    static const char* EnvLocDataFile() { return "[envloc].dat"; }

    // Registers the object as the application; it stays invalid until Create succeeds.
    CAppl();
    // The same, then CAppl::Create with the parameters.
    explicit CAppl(const CApplParms& parms);
    ~CAppl() override;
    CAppl(const CAppl&) = delete;
    CAppl& operator=(const CAppl&) = delete;

    // The application object is not reference counted.
    int32_t AddRef() override { return 0; }
    int32_t Release() override { return 0; }
    // Command 1 (quit) calls OnQuit and answers 0; others answer 26.
    int32_t OnCmd(CXTCmdMsg& msg) override;

    // ---- Paths --------------------------------------------------------------------------
    // A path relative to the program's folder.
    virtual int32_t ResolveApplRelative(const char* path, CFileSp& out) = 0;
    // A path inside the per-application persistence folder (made when missing).
    virtual int32_t ResolvePersRelative(const char* path, CFileSp& out) = 0;
    // The persistence file: the name cut to 27 characters and ".dat".
    virtual int32_t ResolvePersEnv_(CFileSp& out);
    // Paths in the framework's folders beside the program.
    int32_t ResolveZolkOSRelative(const char* path, CFileSp& out) { return ResolveApplRel_(path, "plinthos\\", out); }
    // The data folder's; an application with a data folder of its own resolves there.
    virtual int32_t ResolveDataRelative(const char* path, CFileSp& out)
    {
        return ResolveApplRel_(path, "plinthos\\data\\", out);
    }
    int32_t ResolveFceRelative(const char* path, CFileSp& out) { return ResolveApplRel_(path, "plinthos\\fce\\", out); }
    int32_t ResolveFragmentRelative(const char* path, CFileSp& out)
    {
        return ResolveApplRel_(path, "plinthos\\fragment\\", out);
    }
    int32_t ResolveApplRel_(const char* path, const char* prefix, CFileSp& out);

    // ---- Persistence atoms: named byte items of the persistence file ----------------------------
    // Each form without an environment opens the persistence file for the one operation.
    virtual int32_t PersAccess(CResourceEnv*& out);
    // PersAccess with the creator and type a new persistence file is made with.
    int32_t PersAccess_(CResourceEnv*& out, const char* creator, const char* type);
    int32_t PersAtom(CResourceEnv* env, const char* type, const char* name, CMemBlock*& out);
    int32_t PersAtomCopy(CResourceEnv* env, const char* type, const char* name, CMemBlock& block);
    int32_t PersAdd(CResourceEnv* env, const char* type, const char* name, const CMemBlock& block);
    int32_t PersRemove(CResourceEnv* env, const char* type, const char* name);

    // ---- Scratch location: the folder of the scratch file, kept in "[envloc].dat" -------------------
    // The folder's volume and name for messages; each answer lasts until the next call.
    const char* EnvLocVolume() const { return EnvLocVolume_(envLoc_); }
    const char* EnvLocDirectory() const { return EnvLocDirectory_(envLoc_); }
    // Sets (after checking that a file can be made there, with validate) or clears it.
    int32_t SetEnvLoc(const CFileSp* folder, bool validate, bool notify);
    int32_t EnvLocRead_(CMemBlock& block, uint32_t entry);
    int32_t EnvLocWrite_(const CMemBlock& block, uint32_t entry, bool create);
    int32_t EnvLocReset_();
    int32_t EnvLocResetRef_();
    int32_t EnvLocValidate_(const CFileSp& folder, bool notify, bool useDefault);
    void EnvLocNotify_(int32_t code, const CFileSp* folder, bool useDefault);
    int32_t EnvLocSet_(const CFileSp& folder);
    int32_t EnvLocRestore_();
    static const char* EnvLocVolume_(const CFileSp* folder);
    static const char* EnvLocDirectory_(const CFileSp* folder);

    // ---- Start-up and shutdown steps --------------------------------------------------------
    // The stored scratch location; problems are reported and never stop the start.
    virtual void BeginEnvironmentsLoc();
    virtual void EndEnvironmentsLoc();
    // The scratch spool environment on the scratch file, or on a new temporary file beside the
    // environment location (only the third argument is used).
    virtual bool CreateEnvironments(const CFileSp* unused1, const CFileSp* unused2, const CFileSp* scratch);
    virtual void DestroyEnvironments();
    virtual bool CreateCover();
    virtual void DestroyCover();
    virtual void SetupAppEventsHandler() {}
    // The default resource environment; reports its own failures.
    virtual bool SetupResEnv(const CFileSp* file);
    virtual void ReleaseResEnv();
    // The code-fragment system; reports its own failures.
    virtual bool SetupCodeFragments(const char* searchPathList);
    virtual void ReleaseCodeFragments();
    // With Shift held, deletes the persistence file.
    virtual void StartingExtras();
    virtual void FinishingExtras() {}
    virtual void RunBegin() {}
    virtual void RunEnd() {}
    // The framework's own shortcuts; 26 when the key was used, else 0.
    virtual int32_t DefaultKeyProcessing(CReceiverData& data);
    virtual int32_t CreateCanvasMgr(CXTCanvasMgr*& mgr);
    virtual int32_t DestroyCanvasMgr(CXTCanvasMgr*& mgr);
    virtual void SetUseRunningLoop(bool use) { useRunningLoop_ = use; }
    virtual bool Initialize(const CApplParms& parms) = 0;
    virtual bool Terminate() = 0;
    // One pass of the main loop; 9 when the heartbeat answered 9, else 0.
    virtual int32_t RunningLoop();

    // ---- Pointer primitives of the platform -----------------------------------------------------
    virtual void reset_p() = 0;
    virtual void show_p() = 0;
    virtual void hide_p() = 0;
    virtual void setready_p() = 0;
    virtual void setbusy_p() = 0;
    // Asks the receivers who owns the pointer: non-zero when one does.
    virtual int32_t heart_p() = 0;

    // ---- Lifecycle -------------------------------------------------------------------------
    // Builds the services; true when all were made.
    virtual bool Create(const CApplParms& parms);
    virtual CXTCanvas* SetCapture(CXTCanvas* canvas);
    virtual void SetCanvasMouseIn(CXTCanvas* canvas, const C2iVector& desktopPoint);
    virtual const CFileSp* EnvLoc() const { return envLoc_; }
    virtual uint32_t Nesting() const { return nesting_; }
    // The whole life of the application: start-up, loop, shutdown.
    virtual void Run();
    virtual void Stop() { StopNow(); }
    // The loop ends after the current pass.
    virtual void StopNow() { running_ = 0; }
    virtual void RunNested();
    virtual void StopNested() { nestedRun_ = 0; }
    virtual void RunModal(bool showPointer, bool systemPointer);
    virtual int32_t Process() = 0;
    virtual void Dispatch() = 0;
    virtual uint32_t Modality() const { return modality_; }
    virtual uint32_t OsModality() const { return osModality_; }
    virtual bool CanActivate(uint32_t modalityLevel);
    virtual void BeginModality();
    virtual void EndModality();
    virtual void BeginOsModality();
    virtual void EndOsModality();
    virtual bool IsValid() const;
    virtual bool IsRunning() const { return running_ != 0; }
    virtual bool InRunningLoop() const { return running_ != 0 && inRunLoop_ != 0; }
    virtual const char* Name() const { return name_; }

    // ---- Platform queries ------------------------------------------------------------------------
    virtual const char* Platform() const = 0;
    virtual bool IsFrontProcess() const = 0;
    virtual void WaitClick(bool heartbeat, bool dispatch, bool flush) = 0;
    virtual bool TrackMouseDown(C2iVector& out) = 0;
    virtual bool ButtonDown() = 0;
    virtual bool ButtonStillDown() = 0;
    virtual bool EitherButtonDown() = 0;
    virtual bool EitherButtonStillDown() = 0;
    virtual C2iVector PointerLoc() const = 0;
    virtual void SetPointerLoc(const C2iVector& point, uint32_t unused = 0) = 0;

    // ---- Pointer state ---------------------------------------------------------------------------
    virtual void ResetPointer();
    virtual void RestartPointer();
    virtual void ShowPointer();
    virtual void HidePointer();
    virtual void MaskPointer();
    virtual void UnmaskPointer();
    virtual void SetPointerBusy();
    virtual void SetPointerReady();
    virtual void BeginPointerSys();
    virtual void EndPointerSys();
    virtual bool PointerHidden() const { return pointerHidden_ != 0; }
    virtual bool PointerBusy() const { return pointerBusy_ != 0; }
    virtual bool PointerMasked() const { return pointerMasked_ != 0; }
    virtual bool PointerSystem() const { return pointerSystem_ != 0; }
    virtual uint32_t PointerTicks() const { return pointerTick_; }
    virtual uint32_t PointerPulse() const { return pulse_; }
    // Whether the framework rather than the system owns the pointer for that modality level.
    virtual bool PointerFulcrum(uint32_t modalityLevel);
    // The pointer update; with throttling at most once a tick.
    virtual void PointerHeart(bool throttle);

    // ---- Key and queue queries -------------------------------------------------------------------
    virtual bool IsKeyDown(uint32_t virtualKey) = 0;
    virtual bool ShiftDown() = 0;
    virtual bool ControlDown() = 0;
    virtual bool OptionDown() = 0;
    virtual bool CommandDown() = 0;
    virtual bool CapsLockDown() = 0;
    virtual bool SpaceDown() = 0;
    virtual bool EscapeDown() = 0;
    virtual bool RightArrowDown() = 0;
    virtual bool LeftArrowDown() = 0;
    virtual bool UpArrowDown() = 0;
    virtual bool DownArrowDown() = 0;
    virtual bool UserCancelDown() = 0;
    virtual bool ProcessingPending() = 0;
    virtual bool ButtonDownsInQueue() = 0;
    virtual bool KeyDownsInQueue() = 0;
    virtual bool InterruptionInQueue() = 0;
    virtual bool UpdatesInQueue() = 0;
    virtual void FlushQueue() = 0;
    virtual CiRect FulcrumDesktop() = 0;
    virtual CiRect FulcrumAvailableWindowPositioningBounds() = 0;
    // The last-resort message to the user.
    virtual void NotifyError(const char* text) = 0;

    // ---- Menu bar --------------------------------------------------------------------------------
    virtual bool MenuBarHidden() const { return menuBarHidden_ != 0; }
    virtual uint32_t MenuBarHeight() const { return menuBarHeight_; }
    virtual void SetMenuBarHeight(uint32_t height) { menuBarHeight_ = height; }
    virtual CiRect MenuBarRect() = 0;
    virtual bool HideMenuBar(bool automatic);
    virtual bool ShowMenuBar();
    virtual bool MenuBarAuto() const { return autoMenuBar_ != 0; }
    virtual void SetAutoMenuBar(bool on) { autoMenuBar_ = on; }

    // ---- Windows ---------------------------------------------------------------------------------
    virtual void PushActiveWindow(CUIHostCanvas* window);
    virtual void PopActiveWindow();
    virtual CUIHostCanvas* GetActiveWindow() const;
    virtual bool Covered() const;
    virtual CCanvas* FulcrumCover() const { return cover_; }
    virtual bool HideCover();
    virtual bool ShowCover();
    virtual bool Minimized() { return false; }
    virtual bool EraseOpt() const { return eraseOpt_ != 0; }
    virtual bool UseEraseOpt() const { return inRunLoop_ != 0 && eraseOpt_ != 0; }
    virtual void SetEraseOpt(bool on) { eraseOpt_ = on; }

    // ---- Services --------------------------------------------------------------------------------
    // Valid once Create succeeded.
    virtual CMemRecover& MemRecoverCF() { return *memRecover_; }
    virtual CMemRecover& SoMemRecoverCF() { return *memRecover_; }
    virtual CNotification& Notification() { return *notification_; }
    virtual CDynQueue<CSysQueueEntry>& AsySysQ() { return *asq_; }
    // The "errors_" notification of a code.
    virtual void Tell(int32_t code);
    virtual void Tell(const char* textList, int32_t index, int32_t value);
    virtual void Tell(const CNotificationParms& parms);
    [[noreturn]] virtual void TellFatal(int32_t code);
    [[noreturn]] virtual void TellFatal(const char* textList, int32_t index, int32_t value);
    [[noreturn]] virtual void TellFatal(const CNotificationParms& parms);

    // ---- Chains and the application system queue -------------------------------------------------
    virtual bool IsHCFSubscriber(intptr_t identity) const { return HCFIdToEntry(identity) != nullptr; }
    virtual bool SubscribeToHCF(intptr_t identity, CCFProc proc);
    virtual bool RemoveFromHCF(intptr_t identity);
    virtual uint32_t HBCurrentPulse() const { return pulse_; }
    virtual int32_t Heartbeat(bool dispatch, bool pointer, bool queue);
    virtual CCmFunction* HeartbeatCF() const { return hcf_; }

    virtual bool IsRCFSubscriber(intptr_t identity) const { return RCFIdToEntry(identity) != nullptr; }
    virtual bool SubscribeToRCF(intptr_t identity, CCFProc proc, int32_t priority);
    virtual bool RemoveFromRCF(intptr_t identity);
    virtual bool GetRCFSubscriberPriority(intptr_t identity, int32_t& priority) const;
    virtual bool SetRCFSubscriberPriority(intptr_t identity, int32_t priority);
    // Sorted: re-sort before the next send. Unsorted: use the present order.
    virtual void SetRCFUnsorted();
    virtual void SetRCFSorted();
    virtual int32_t Send(int32_t kind, CReceiverData& data, intptr_t value);
    virtual int32_t SendBackwards(int32_t kind, CReceiverData& data, intptr_t value);
    virtual bool Unsorted() const { return rcf_ && rcf_->ResortMarked(); }
    virtual CCmFunction* ReceiversCF() const { return rcf_; }

    virtual bool IsOCFSubscriber(intptr_t identity) const { return OCFIdToEntry(identity) != nullptr; }
    virtual bool SubscribeToOCF(intptr_t identity, CCFProc proc, int32_t priority);
    virtual bool RemoveFromOCF(intptr_t identity);
    virtual bool GetOCFSubscriberPriority(intptr_t identity, int32_t& priority) const;
    virtual bool SetOCFSubscriberPriority(intptr_t identity, int32_t priority);
    virtual void SetOCFUnsorted();
    virtual void SetOCFSorted();
    virtual int32_t SendOS(CReceiverData& data);
    virtual int32_t SendOSBackwards(CReceiverData& data);
    virtual bool UnsortedOS() const { return ocf_ && ocf_->ResortMarked(); }
    virtual CCmFunction* OperSysCF() const { return ocf_; }

    // 0, or 9 when the queue cannot grow.
    virtual int32_t PostToASQ(CSysQueueProc proc, const CCFEntryParms& parms);
    virtual void ProcessASQOne();
    // Runs the entries present now; what they post waits for the next call.
    virtual void ProcessASQ();

    virtual void OnQuit() {}

    // ---- Members -----------------------------------------------------------------------------------
    CResourceEnv* ResEnv() const { return resEnv_; }
    CFragmentSys* FragmentSys() const { return fragmentSys_; }
    CSpoolEnv* SpoolEnv() const { return spoolEnv_; }
    CSpoolEnv* SpObjectsEnv() const { return spObjectsEnv_; }
    CSpoolEnv* DiscardEnv() const { return discardEnv_; }
    CXTCanvasMgr* GetCanvasMgr() const { return canvasMgr_; }
    CXTCmdIDMgr& GetCmdIDMgr() { return cmdIdMgr_; }
    CXTModulesMgr& GetModulesMgr() { return modulesMgr_; }
    CXTCanvas* GetCapture() const { return capture_; }
    CXTCanvas* GetCanvasMouseIn() const { return canvasMouseIn_; }
    bool UseRunningLoop() const { return useRunningLoop_ != 0; }
    // The character that the key gives with the present modifiers; the key itself when it
    // gives none.
    uint32_t VirtualKeyToAscii(uint32_t virtualKey);
    static bool PointerHandled(const CReceiverData& data) { return data.Message0() != 0; }
    static void SetPointerHandled(CReceiverData& data) { data.SetMessage0(26); }
    // Receivers repaint their part of a desktop rectangle.
    void GlobalRepaint(const CiRect& desktopRect);

protected:
    void heart_() { PointerHeart(false); }
    // Raises the heartbeat's pulse counter by one; the new count (a heartbeat of its own).
    uint32_t RaisePulse_() { return ++pulse_; }
    CCFEntry* HCFIdToEntry(intptr_t identity) const { return hcf_ ? hcf_->IdToEntry(identity) : nullptr; }
    CCFEntry* RCFIdToEntry(intptr_t identity) const { return rcf_ ? rcf_->IdToEntry(identity) : nullptr; }
    CCFEntry* OCFIdToEntry(intptr_t identity) const { return ocf_ ? ocf_->IdToEntry(identity) : nullptr; }
    static int32_t PrioritySortP(const CCFEntry* a, const CCFEntry* b) { return CCmFunction::PrioritySortP(a, b); }

    // The application's answer to a notification: "errors_" codes that deserve a report are
    // shown; 1 for "errors_", 0 for other text lists.
    virtual int32_t HandleNotification(const char* textList, int32_t code);
    static void SetValid_(bool valid);
    // Shows a start-up failure and stops the application.
    void StartFailure_(const char* text);
    // A fragment system of the caller's for the application to resolve code references
    // through; the caller keeps it and takes it back (null) before it goes. One that the
    // application made is released first.
    void SetFragmentSys_(CFragmentSys* system);

    uint8_t menuBarHidden_ = 0;
    uint8_t autoMenuBar_ = 1;
    uint32_t menuBarHeight_ = 0;

private:
    static int32_t NotificationProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*);
    void ReleaseServices_();
    void DestroySpoolEnv_();
    int32_t SendTo_(CApplChain* chain, int32_t kind, CReceiverData& data, intptr_t value, bool backwards);

    char name_[kNameSize] = {};
    CCanvas* cover_ = nullptr;
    CNotification* notification_ = nullptr;
    CMemRecover* memRecover_ = nullptr;
    CCmFunction* hcf_ = nullptr;
    uint32_t pulse_ = 0;
    int32_t lastBeatFailure_ = 0; // the heartbeat chain's answer of the last pass
    CApplChain* rcf_ = nullptr;
    CApplChain* ocf_ = nullptr;
    CDynQueue<CSysQueueEntry>* asq_ = nullptr;
    CFileSp* envLoc_ = nullptr;
    CSpoolEnv* spoolEnv_ = nullptr;
    CSpoolEnv* spObjectsEnv_ = nullptr;
    CSpoolEnv* discardEnv_ = nullptr;
    CResourceEnv* resEnv_ = nullptr;
    CFragmentSys* fragmentSys_ = nullptr;
    bool ownFragmentSys_ = false; // made by SetupCodeFragments
    uint32_t nesting_ = 0;
    uint8_t nestedRun_ = 0;
    uint32_t modality_ = 0;
    uint32_t osModality_ = 0;
    uint32_t pointerTick_ = 0;
    uint8_t pointerHidden_ = 0;
    uint8_t pointerBusy_ = 0;
    uint8_t pointerMasked_ = 0;
    uint8_t pointerSystem_ = 0;
    uint8_t pointerUpdating_ = 0;
    uint8_t running_ = 0;
    uint8_t inRunLoop_ = 0;
    uint8_t eraseOpt_ = 1;
    uint8_t useRunningLoop_ = 1;
    CXTCanvasMgr* canvasMgr_ = nullptr;
    CXTCmdIDMgr cmdIdMgr_;
    CXTModulesMgr modulesMgr_;
    CXTCanvas* capture_ = nullptr;
    CXTCanvas* canvasMouseIn_ = nullptr;
    std::deque<CUIHostCanvas*> activeWindows_; // most recent at the back
};

// While it lives the application is one modality level deeper (and, for an OS modality, one
// OS level deeper), with the pointer shown, ready and the system's as asked.
class CModality : public CBaseObject {
public:
    CModality(bool showPointer = true, bool readyPointer = true, bool systemPointer = true, bool osModality = false);
    ~CModality() override;
    // A copy would end the modality a second time.
    CModality(const CModality&) = delete;
    CModality& operator=(const CModality&) = delete;

private:
    uint8_t showPointer_;
    uint8_t readyPointer_;
    uint8_t systemPointer_;
    uint8_t osModality_;
    uint8_t wasHidden_ = 0;
    uint8_t wasBusy_ = 0;
    uint8_t systemWasOn_ = 0;
};

class COsModality : public CModality {
public:
    COsModality() : CModality(true, true, true, true) {}
};

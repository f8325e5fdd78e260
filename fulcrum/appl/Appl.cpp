/*
 * Keeps the one application object of the process and drives it from start-up through the main
 * loop to shutdown. Create builds the services that the other methods lean on: the notification
 * chain, the memory recovery chain, the heartbeat and receiver chains, the system queue and the
 * canvas manager. Run then makes the scratch environment, the cover, the resource environment and
 * the fragment system in that order, loops while running_ is set, and takes them down with the
 * dependent parts first. Each pass of the loop beats the heartbeat, which serves the chains, the
 * pointer and the queue before events are dispatched. Lower layers reach the object through a
 * table of host services that look up CAppl::appl_ at the time of each call.
 */
#include "fulcrum/appl/Appl.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/Fragment.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTCanvasMgr.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/MemRecover.h"
#include "fulcrum/core/Notification.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "platform/FloatControl.h"
#include "platform/WinShim.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Set by the constructor and cleared by the destructor, which does so only if it still points to
// the object being destroyed.
CAppl* CAppl::appl_ = nullptr;

namespace {

// One flag for the whole process, not one per object; IsValid therefore also compares appl_ with
// the object asked.
std::atomic<bool> gApplValid{false};

// The text buffer of an error notification.
constexpr size_t kErrorTextSize = 192;
// ResolvePersEnv_ sizes its buffer from this: 27 characters, four for ".dat" and the closing zero
// make 32.
constexpr size_t kPersNameChars = 27;
constexpr uint32_t kIdleBeatMs = 10; // the longest the idle main loop waits between beats

const char kResEnvNotFound[] = "The default fulcrum application resource environment could not be found.";

// The application's answers to what the framework's lower areas ask of it: always those of the
// application object of the moment, none while there is none.
SHostServices ApplHostServices()
{
    // The lambdas capture nothing and read appl_ anew at each call, so the table holds no pointer
    // that could outlive the application object.
    SHostServices services;
    services.scratchSpool = []() -> CSpoolEnv* { return CAppl::appl_ ? CAppl::appl_->SpoolEnv() : nullptr; };
    services.discardSpool = []() -> CSpoolEnv* { return CAppl::appl_ ? CAppl::appl_->DiscardEnv() : nullptr; };
    services.resources = []() -> CResourceEnv* { return CAppl::appl_ ? CAppl::appl_->ResEnv() : nullptr; };
    // The accessor's result has its address taken, so it cannot say "none" by itself. The validity
    // test does: Create sets the flag after memRecover_ exists, and ReleaseServices_ clears it
    // before deleting memRecover_.
    services.memRecover = []() -> CMemRecover* {
        return CAppl::appl_ && CAppl::appl_->IsValid() ? &CAppl::appl_->MemRecoverCF() : nullptr;
    };
    // True from the constructor on, while ready below also waits for Create to succeed.
    services.present = [] { return CAppl::appl_ != nullptr; };
    services.ready = [] { return CAppl::appl_ && CAppl::appl_->IsValid(); };
    services.tell = [](int32_t code) {
        if (CAppl::appl_)
            CAppl::appl_->Tell(code);
    };
    services.notifyError = [](const char* text) {
        if (CAppl::appl_)
            CAppl::appl_->NotifyError(text);
    };
    // The one service that still does something without an application: the text goes to the
    // standard error stream, a null text as an empty line.
    services.notifyFatal = [](const char* text) {
        if (!CAppl::appl_) {
            std::fprintf(stderr, "%s\n", text ? text : "");
            return;
        }
        CAppl::appl_->NotifyError(text);
        CAppl::appl_->ShowMenuBar();
    };
    services.setPointerBusy = [](bool busy) {
        if (!CAppl::appl_)
            return;
        if (busy)
            CAppl::appl_->SetPointerBusy();
        else
            CAppl::appl_->SetPointerReady();
    };
    services.pointerBusy = [] { return CAppl::appl_ && CAppl::appl_->PointerBusy(); };
    services.revealPointer = [] {
        if (CAppl::appl_ && CAppl::appl_->PointerHidden())
            CAppl::appl_->ShowPointer();
    };
    services.hidePointer = [] {
        if (CAppl::appl_)
            CAppl::appl_->HidePointer();
    };
    services.showPointer = [] {
        if (CAppl::appl_)
            CAppl::appl_->ShowPointer();
    };
    services.setPointerLoc = [](const C2iVector& point) {
        if (CAppl::appl_)
            CAppl::appl_->SetPointerLoc(point);
    };
    services.pointerLoc = [] { return CAppl::appl_ ? CAppl::appl_->PointerLoc() : C2iVector(0, 0); };
    services.trackMouseDown = [](C2iVector& out) { return CAppl::appl_ && CAppl::appl_->TrackMouseDown(out); };
    services.keyHeld = [](EHostKey key) {
        CAppl* appl = CAppl::appl_;
        if (!appl)
            return false;
        switch (key) {
        case EHostKey::kShift:
            return appl->ShiftDown();
        case EHostKey::kControl:
            return appl->ControlDown();
        case EHostKey::kOption:
            return appl->OptionDown();
        case EHostKey::kCommand:
            return appl->CommandDown();
        case EHostKey::kSpace:
            return appl->SpaceDown();
        case EHostKey::kCapsLock:
            return appl->CapsLockDown();
        case EHostKey::kUserCancel:
            return appl->UserCancelDown();
        }
        // Reached only by a value outside the enumerators listed above; such a key counts as not
        // held.
        return false;
    };
    services.virtualKeyHeld = [](uint32_t virtualKey) { return CAppl::appl_ && CAppl::appl_->IsKeyDown(virtualKey); };
    services.buttonStillDown = [] { return CAppl::appl_ && CAppl::appl_->ButtonStillDown(); };
    services.eventsWaiting = [](EHostEvents kind) {
        CAppl* appl = CAppl::appl_;
        if (!appl)
            return false;
        switch (kind) {
        case EHostEvents::kButtonPresses:
            return appl->ButtonDownsInQueue();
        case EHostEvents::kKeyPresses:
            return appl->KeyDownsInQueue();
        case EHostEvents::kInterruption:
            break;
        }
        // kInterruption comes here through its break, as does a value outside the enumeration, so
        // the broadest question is also the default.
        return appl->InterruptionInQueue();
    };
    services.flushEvents = [] {
        if (CAppl::appl_)
            CAppl::appl_->FlushQueue();
    };
    services.readPersisted = [](const char* type, const char* name, CMemBlock*& out) -> int32_t {
        return CAppl::appl_ ? CAppl::appl_->PersAtom(nullptr, type, name, out) : kErrUnexpectedStatus;
    };
    services.writePersisted = [](const char* type, const char* name, const CMemBlock& block) -> int32_t {
        return CAppl::appl_ ? CAppl::appl_->PersAdd(nullptr, type, name, block) : kErrUnexpectedStatus;
    };
    services.resolve = [](EHostFolder folder, const char* path, CFileSp& out) -> int32_t {
        CAppl* appl = CAppl::appl_;
        if (!appl)
            return kErrUnexpectedStatus;
        switch (folder) {
        case EHostFolder::kFramework:
            return appl->ResolveZolkOSRelative(path, out);
        case EHostFolder::kData:
            return appl->ResolveDataRelative(path, out);
        case EHostFolder::kProgram:
            break;
        }
        // The program's own folder is the default: kProgram breaks out of the switch to this line,
        // and so does an unlisted value.
        return appl->ResolveApplRelative(path, out);
    };
    return services;
}

} // namespace

// ---- Construction ---------------------------------------------------------------------------------

CAppl::CAppl() : pointerTick_(CTimer::Ticks())
{
    appl_ = this;
    // The flag is shared, so a true left by an earlier application object would make this one look
    // valid before Create has run.
    SetValid_(false);
    SetHostServices(ApplHostServices());
}

// The delegated constructor completes first, so the object counts as constructed and its
// destructor runs even if Create throws. The result of Create is not passed on; callers find it
// through IsValid.
CAppl::CAppl(const CApplParms& parms) : CAppl()
{
    CAppl::Create(parms);
}

CAppl::~CAppl()
{
    // Whatever Create made goes, also after a creation that failed half way.
    DestroyCanvasMgr(canvasMgr_);
    ReleaseServices_();
    // A scratch location set without a run through Run is forgotten here.
    delete envLoc_;
    envLoc_ = nullptr;
    // If another application object has been constructed since, appl_ and the host services are
    // that object's and are left in place.
    if (appl_ == this) {
        SetValid_(false);
        appl_ = nullptr;
        SetHostServices(SHostServices());
    }
}

// Undoes Create except for the canvas manager, and serves both the destructor and a repeated
// Create. Pointers are set to null after deletion, so it can run on a half-built object or twice
// in a row.
void CAppl::ReleaseServices_()
{
    // Comes first so that services which ask IsValid stop handing out parts that are about to be
    // deleted.
    SetValid_(false);
    delete asq_;
    asq_ = nullptr;
    delete ocf_;
    ocf_ = nullptr;
    delete rcf_;
    rcf_ = nullptr;
    delete hcf_;
    hcf_ = nullptr;
    CAppl::ReleaseCodeFragments();
    // The resource environment keeps tables in the scratch environment; both leave the
    // recovery chain as they go.
    delete resEnv_;
    resEnv_ = nullptr;
    DestroySpoolEnv_();
    delete memRecover_;
    memRecover_ = nullptr;
    if (notification_) {
        // The identity must be the one Create subscribed with, the address of this object.
        notification_->RemoveFrom(reinterpret_cast<intptr_t>(this));
        delete notification_;
        notification_ = nullptr;
    }
}

// False between construction and a successful Create, and for an object that is no longer the
// registered one.
bool CAppl::IsValid() const
{
    return gApplValid.load() && appl_ == this;
}

void CAppl::SetValid_(bool valid)
{
    gApplValid.store(valid);
}

// Answers false on failure. If a service cannot be made, the ones already made are released at
// once; if the canvas manager fails, they stay until the destructor or the next Create.
bool CAppl::Create(const CApplParms& parms)
{
    ReleaseServices_(); // a second creation starts over
    std::snprintf(name_, sizeof name_, "%s", parms.Name() ? parms.Name() : "");

    // Pools that the program has set up earlier are kept, and the sizes in parms then have no
    // effect.
    if (!CMemPool::Objects() && !CMemPool::Initialize(parms.ObjPoolSize(), parms.SpObjPoolSize(), parms.DataPoolSize()))
        return false;
    CMath::initsincos_();

    notification_ = new CNotification(CDynParms(4, 8));
    memRecover_ = new CMemRecover(CMemPool::Data(), CDynParms(32, 16));
    hcf_ = new CCmFunction(CDynParms(64, 32));
    rcf_ = new CApplChain(CDynParms(16, 16));
    ocf_ = new CApplChain(CDynParms(16, 16));
    asq_ = new CDynQueue<CSysQueueEntry>(CDynParms(64, 32));
    // The constructors cannot return an error, so the parts are made first and asked together; one
    // failure discards the whole set.
    if (!notification_->IsValid() || !memRecover_->IsValid() || !hcf_->IsValid() || !rcf_->IsValid() ||
        !ocf_->IsValid() || !asq_->IsValid()) {
        ReleaseServices_();
        return false;
    }

    if (!notification_->SubscribeTo(reinterpret_cast<intptr_t>(this), &NotificationProc_, kNotificationPriority)) {
        ReleaseServices_();
        return false;
    }
    if (CreateCanvasMgr(canvasMgr_) != 0)
        return false;
    // Set only when all parts stand, and before the event handler is set up, which thus meets a
    // valid application.
    SetValid_(true);
    SetupAppEventsHandler();
    return true;
}

int32_t CAppl::OnCmd(CXTCmdMsg& msg)
{
    // Command 1 is the one DefaultKeyProcessing sends for Control-Q.
    if (msg.CommandID() == 1) {
        OnQuit();
        return 0;
    }
    return kXTNotHandled;
}

// ---- Paths ------------------------------------------------------------------------------------------

int32_t CAppl::ResolvePersEnv_(CFileSp& out)
{
    char file[kPersNameChars + 5];
    // The precision cuts the name, so a 40-character name gives its first 27 characters and
    // ".dat". Applications whose names agree in those 27 characters get the same file name.
    std::snprintf(file, sizeof file, "%.*s.dat", int(kPersNameChars), name_);
    return ResolvePersRelative(file, out);
}

// ---- Start-up and shutdown ---------------------------------------------------------------------

void CAppl::StartFailure_(const char* text)
{
    // Reports before stopping. Run looks at running_ ahead of each start-up step, so the steps
    // after a failed one are skipped.
    NotifyError(text);
    StopNow();
}

namespace {

// A new temporary file name inside the folder.
int32_t TemporaryIn_(std::string folder, CFileSp& out)
{
    // The folder must not be empty, since back() has no meaning on an empty string;
    // CreateEnvironments tests the first character of the path before calling.
    if (folder.back() != '/')
        folder += '/';
    // Serves as a pattern only: "/tmp" becomes "/tmp/scratch", and the name actually used is the
    // one made similar to it.
    const CFileSp inside((folder + "scratch").c_str());
    return CFileSp::MakeTemporarySpecSimilarTo(inside, out);
}

} // namespace

// The scratch file's place is the one given, else a new name in the EnvLoc folder if that is set,
// else the system's choice. The first two parameters are ignored, and a call while an environment
// exists changes nothing and answers true.
bool CAppl::CreateEnvironments(const CFileSp*, const CFileSp*, const CFileSp* scratch)
{
    // Growth of the subscriber chain, and the environment's place on the recovery chain.
    constexpr uint32_t kChainPrealloc = 256, kChainExpand = 128;
    constexpr int32_t kRecoveryPriority = 0x400003FF;
    if (spoolEnv_)
        return true;
    CFileSp spec;
    int32_t error = kNoErr;
    if (scratch)
        spec = *scratch;
    else if (EnvLoc() && EnvLoc()->Path()[0])
        error = TemporaryIn_(EnvLoc()->Path(), spec);
    else
        error = CFileSp::MakeTemporarySpec(spec);
    if (error != kNoErr)
        return false;
    auto* env = new CSpoolEnv(&spec, nullptr, CDynParms(kChainPrealloc, kChainExpand), CSpoolSys::kSortByAccess, true,
                              &CSpoolSys::MRCFProc, kRecoveryPriority);
    if (!env->IsValid()) {
        delete env;
        return false;
    }
    // One scratch environment serves as spool, objects and discard environment.
    spoolEnv_ = spObjectsEnv_ = discardEnv_ = env;
    return true;
}

void CAppl::DestroyEnvironments()
{
    DestroySpoolEnv_();
}

void CAppl::DestroySpoolEnv_()
{
    // Fragment symbols live in the scratch environment, so the fragment system has to go before
    // it.
    CAppl::ReleaseCodeFragments();
    // The three pointers name the same object, hence one delete and three resets.
    delete spoolEnv_;
    spoolEnv_ = spObjectsEnv_ = discardEnv_ = nullptr;
}

bool CAppl::CreateCover()
{
    delete cover_;
    // One unit wide and high, just outside the desktop's origin; ShowCover gives it its real place
    // and size.
    cover_ = new CCanvas(CiRect(-2, -2, -1, -1), false, WS_POPUP, nullptr, kNotificationPriority);
    if (!cover_)
        return false;
    if (cover_->IsValid())
        cover_->ToBack();
    return true;
}

void CAppl::DestroyCover()
{
    delete cover_;
    cover_ = nullptr;
}

// Finds, probes and opens the resource file; a failure along the way is reported through
// StartFailure_, which also asks the run to stop. Without a given file two places are tried, the
// second only when the first does not resolve.
bool CAppl::SetupResEnv(const CFileSp* given)
{
    CFileSp file;
    int32_t code = 0;
    if (given) {
        file = *given;
    } else {
        code = ResolveApplRelative("plinthos\\system.dat", file);
        if (code != 0)
            code = ResolveApplRelative("plinthos\\data\\system.dat", file);
    }
    char text[256];
    if (code != 0) {
        // The path lookup's -120 and the probe's -43 below both lead to the plain not-found text;
        // other codes are shown by number.
        if (code == -120)
            StartFailure_(kResEnvNotFound);
        else {
            std::snprintf(text, sizeof text,
                          "Error (code %d) while locating the default fulcrum application resource environment.", code);
            StartFailure_(text);
        }
        return false;
    }
    CFile probe(file);
    code = probe.Exists();
    if (code == -43) {
        StartFailure_(kResEnvNotFound);
        return false;
    }
    if (code != 0) {
        std::snprintf(text, sizeof text,
                      "Error (code %d) while accessing the default fulcrum application resource environment.", code);
        StartFailure_(text);
        return false;
    }
    // The old environment goes only after the new file has been found, so a missing file leaves it
    // in use. If opening the new one then fails, there is none.
    ReleaseResEnv();
    auto* env = new CResourceEnv(file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                 CResourceEnv::DefType(), nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                 CResourceEnv::kTablePriority, false);
    if (!env->IsValid()) {
        // The code has to be read before the environment that holds it is deleted.
        code = AE_(env->ResResult());
        delete env;
        std::snprintf(text, sizeof text, "Error (code %d) while trying to setup the default fulcrum resource environment.",
                      code);
        StartFailure_(text);
        return false;
    }
    resEnv_ = env;
    return true;
}

void CAppl::ReleaseResEnv()
{
    // The fragment system's folder list lives in the resource environment, its symbols in
    // the scratch environment: it never outlives either.
    CAppl::ReleaseCodeFragments();
    delete resEnv_;
    resEnv_ = nullptr;
}

bool CAppl::SetupCodeFragments(const char* searchPathList)
{
    // The search path is read from the resource environment, so SetupResEnv must have succeeded
    // first.
    if (!resEnv_) {
        StartFailure_("The default fulcrum fragment system cannot be created (no resource environment).");
        return false;
    }
    ReleaseCodeFragments();
    CFragmentSys* system = nullptr;
    // Turns a failed allocation into the null pointer tested below, so that it ends in a message
    // instead of an exception leaving Run.
    try {
        system = new CFragmentSys;
    } catch (const std::bad_alloc&) {
    }
    if (!system) {
        StartFailure_("Not enough objects memory to create the default fulcrum fragment system.");
        return false;
    }
    // Handed to the member before it is checked: after a failure below, ReleaseCodeFragments still
    // finds and deletes it.
    fragmentSys_ = system;
    ownFragmentSys_ = true;
    if (!system->IsValid()) {
        StartFailure_("Error while attempting to create the default fulcrum fragment system.");
        return false;
    }
    // The folders fragments are looked for in: a text list of the resource environment.
    if (const int32_t code = system->SetSearchPath(resEnv_, searchPathList ? searchPathList : "fragments_")) {
        char text[128];
        std::snprintf(text, sizeof text, "Error (code %d) while trying to setup the default fulcrum fragment system.",
                      int(code));
        StartFailure_(text);
        return false;
    }
    return true;
}

void CAppl::ReleaseCodeFragments()
{
    // Unloads every fragment the system loaded.
    if (ownFragmentSys_)
        delete fragmentSys_;
    fragmentSys_ = nullptr;
    ownFragmentSys_ = false;
}

// Installs a system that belongs to the caller. ownFragmentSys_ stays false after the release, so
// this class never deletes it.
void CAppl::SetFragmentSys_(CFragmentSys* system)
{
    CAppl::ReleaseCodeFragments();
    fragmentSys_ = system;
}

// Holding Shift at start-up deletes the file of persisted values, so the run begins without them.
// It must come before RunBegin, where the application's own start begins.
void CAppl::StartingExtras()
{
    if (!ShiftDown())
        return;
    CFileSp pers;
    if (ResolvePersEnv_(pers) == 0) {
        CFile file(pers);
        (void)file.Delete(); // a file that cannot be deleted is left alone
    }
}

// A failed start does not return early: the loop is passed over and the whole shutdown below still
// runs, so it has to cope with parts that were never made.
void CAppl::Run()
{
    running_ = 1;
    if (running_)
        BeginEnvironmentsLoc();
    if (running_ && !CreateEnvironments(nullptr, nullptr, nullptr))
        StartFailure_("Unexpected error while creating the fulcrum virtual memory environments.");
    if (running_ && !CreateCover())
        StartFailure_("Unexpected error while creating the fulcrum 'cover' canvas.");
    if (running_ && !SetupResEnv(nullptr))
        StopNow();
    if (running_ && !SetupCodeFragments(nullptr))
        StopNow();
    if (running_)
        StartingExtras();
    if (running_)
        RunBegin();

    inRunLoop_ = 1;
    while (running_) {
        RunningLoop();
        // With nothing to do the main loop waits for input, a posted message or a timer instead
        // of spinning; the heartbeat still comes at least every kIdleBeatMs. Nested loops (modal
        // windows) go on at full pace.
        if (running_)
            platform::WaitIdle(kIdleBeatMs);
    }
    inRunLoop_ = 0;

    // Called even when a failed start skipped RunBegin.
    RunEnd();
    if (canvasMgr_)
        canvasMgr_->CloseAll();
    FinishingExtras();
    // The order matters: the fragment system uses both environments, and the resource environment
    // keeps tables in the scratch environment, which therefore goes last.
    ReleaseCodeFragments();
    ReleaseResEnv();
    DestroyCover();
    DestroyEnvironments();
    EndEnvironmentsLoc();
}

// Answers kXTNotHandled for the keys it acts on and 0 for the rest. The space combinations need
// exactly one modifier, so Control-Shift-Space does nothing, while Control-Q ignores Shift and
// Option. Command counts as Control.
int32_t CAppl::DefaultKeyProcessing(CReceiverData& data)
{
    const uint32_t c = data.CharCode();
    const bool control = data.ControlWasDown() || data.CommandWasDown();
    const bool shift = data.ShiftWasDown();
    const bool option = data.OptionWasDown();
    if (control && (c == 'Q' || c == 'q')) {
        CXTCmdMsg quit(1);
        OnMsg(quit);
        return kXTNotHandled;
    }
    if (c == ' ' && shift && !control && !option) {
        if (MenuBarHidden())
            ShowMenuBar();
        else
            HideMenuBar(true);
        return kXTNotHandled;
    }
    if (c == ' ' && control && !shift && !option) {
        if (Covered())
            HideCover();
        else
            ShowCover();
        return kXTNotHandled;
    }
    return 0;
}

// Lets go of any manager already in mgr first, so after a failure mgr is null and not the old one.
int32_t CAppl::CreateCanvasMgr(CXTCanvasMgr*& mgr)
{
    DestroyCanvasMgr(mgr);
    auto* made = new CXTCanvasMgr;
    if (!made)
        return 1;
    if (made->Create() != 0) {
        // No reference has been counted yet, so the object is deleted directly here instead of
        // being released.
        delete made;
        return 1;
    }
    // The reference held by mgr; DestroyCanvasMgr gives it back.
    made->AddRef();
    mgr = made;
    return 0;
}

int32_t CAppl::DestroyCanvasMgr(CXTCanvasMgr*& mgr)
{
    if (mgr)
        mgr->Release();
    mgr = nullptr;
    return 0;
}

// ---- Loop and heartbeat ----------------------------------------------------------------------------

int32_t CAppl::RunningLoop()
{
    // Repeated on each pass, so that a floating-point state changed during one pass does not carry
    // over into the next.
    platform::ClearAndMaskFloatingPoint();
    const int32_t beat = Heartbeat(true, true, true);
    Process();
    // Only 9 is passed on; other heartbeat results become 0.
    return beat == 9 ? 9 : 0;
}

int32_t CAppl::Heartbeat(bool dispatch, bool pointer, bool queue)
{
    // With an automatic menu bar, the bar follows the pointer: shown inside its rectangle, hidden
    // outside, and left alone while another process is in front.
    if (MenuBarAuto() && IsFrontProcess() && !Minimized()) {
        if (MenuBarRect().InOpenR(PointerLoc()))
            ShowMenuBar();
        else
            HideMenuBar(true);
    }
    ++pulse_;
    if (hcf_) {
        const CCFEntryParms parms(0, 0, intptr_t(pulse_));
        // A member that keeps failing is reported once, not with a box every pass; the report
        // comes again after a pass without that failure.
        const int32_t r = hcf_->Execute(&parms);
        // Results of 5, 5, 0, 5 on four beats, starting from 0, give two reports: on the first and
        // the fourth.
        if (r != 0 && r != lastBeatFailure_)
            Tell(r);
        lastBeatFailure_ = r;
    }
    if (pointer)
        PointerHeart(true);
    if (queue)
        ProcessASQ();
    if (dispatch)
        Dispatch();
    return 0;
}

// Runs the loop until something clears nestedRun_, on top of whichever loop is already running.
void CAppl::RunNested()
{
    ++nesting_;
    nestedRun_ = 1;
    while (nestedRun_)
        RunningLoop();
    --nesting_;
    // One flag serves all nesting levels. Without setting it again, ending an inner loop would
    // also end the outer nested loop that called it.
    nestedRun_ = 1;
}

void CAppl::RunModal(bool showPointer, bool systemPointer)
{
    // The scope ties modality to the loop: the destructor restores the pointer and the level once
    // RunNested returns.
    CModality modal(showPointer, true, systemPointer, false);
    RunNested();
}

bool CAppl::CanActivate(uint32_t modalityLevel)
{
    // The level must match exactly: a window of level 1 cannot be activated while modality_ is 2,
    // nor one of level 2 after it has dropped to 1.
    return IsFrontProcess() && modalityLevel == modality_ && osModality_ == 0 && !Minimized();
}

// ---- Chains ----------------------------------------------------------------------------------------

bool CAppl::SubscribeToHCF(intptr_t identity, CCFProc proc)
{
    const CCFEntry member(identity, proc);
    return hcf_ && hcf_->AddMember(&member);
}

bool CAppl::RemoveFromHCF(intptr_t identity)
{
    CCFEntry* member = HCFIdToEntry(identity);
    return member && hcf_->RemoveMember(member);
}

bool CAppl::SubscribeToRCF(intptr_t identity, CCFProc proc, int32_t priority)
{
    return rcf_ && rcf_->Subscribe(identity, proc, priority);
}

bool CAppl::RemoveFromRCF(intptr_t identity)
{
    return rcf_ && rcf_->RemoveIdentity(identity);
}

bool CAppl::GetRCFSubscriberPriority(intptr_t identity, int32_t& priority) const
{
    return rcf_ && rcf_->GetPriority(identity, priority);
}

bool CAppl::SetRCFSubscriberPriority(intptr_t identity, int32_t priority)
{
    return rcf_ && rcf_->SetPriority(identity, priority);
}

void CAppl::SetRCFUnsorted()
{
    // Only leaves a mark; SendTo_ acts on it before the next message goes through the chain.
    if (rcf_)
        rcf_->MarkResort(false);
}

void CAppl::SetRCFSorted()
{
    if (rcf_)
        rcf_->MarkResort(true);
}

// Common path of both receiver chains; without a chain, as before Create, the answer is 0.
int32_t CAppl::SendTo_(CApplChain* chain, int32_t kind, CReceiverData& data, intptr_t value, bool backwards)
{
    if (!chain)
        return 0;
    chain->ResortIfMarked();
    // Members get the address of the caller's data, so they share one object, and it must not be
    // kept beyond the call.
    const CCFEntryParms parms(0, kind, reinterpret_cast<intptr_t>(&data), value);
    return backwards ? chain->ExecuteBackwards(&parms) : chain->Execute(&parms);
}

int32_t CAppl::Send(int32_t kind, CReceiverData& data, intptr_t value)
{
    return SendTo_(rcf_, kind, data, value, false);
}

int32_t CAppl::SendBackwards(int32_t kind, CReceiverData& data, intptr_t value)
{
    return SendTo_(rcf_, kind, data, value, true);
}

bool CAppl::SubscribeToOCF(intptr_t identity, CCFProc proc, int32_t priority)
{
    return ocf_ && ocf_->Subscribe(identity, proc, priority);
}

bool CAppl::RemoveFromOCF(intptr_t identity)
{
    return ocf_ && ocf_->RemoveIdentity(identity);
}

bool CAppl::GetOCFSubscriberPriority(intptr_t identity, int32_t& priority) const
{
    return ocf_ && ocf_->GetPriority(identity, priority);
}

bool CAppl::SetOCFSubscriberPriority(intptr_t identity, int32_t priority)
{
    return ocf_ && ocf_->SetPriority(identity, priority);
}

void CAppl::SetOCFUnsorted()
{
    if (ocf_)
        ocf_->MarkResort(false);
}

void CAppl::SetOCFSorted()
{
    if (ocf_)
        ocf_->MarkResort(true);
}

int32_t CAppl::SendOS(CReceiverData& data)
{
    return SendTo_(ocf_, 0, data, 0, false);
}

int32_t CAppl::SendOSBackwards(CReceiverData& data)
{
    return SendTo_(ocf_, 0, data, 0, true);
}

// ---- Application system queue ----------------------------------------------------------------------

int32_t CAppl::PostToASQ(CSysQueueProc proc, const CCFEntryParms& parms)
{
    // 0 means queued; 9 means there is no queue or it could not take the entry.
    return asq_ && asq_->Append(CSysQueueEntry(proc, parms)) ? 0 : 9;
}

void CAppl::ProcessASQOne()
{
    CSysQueueEntry entry;
    // The entry leaves the queue before its procedure runs, so a procedure that processes the
    // queue again does not meet itself. An entry without a procedure is dropped silently.
    if (!asq_ || !asq_->TakeFront(entry) || !entry.Procedure())
        return;
    if (const int32_t r = entry.Procedure()(entry.Data()))
        Tell(r);
}

void CAppl::ProcessASQ()
{
    if (!asq_)
        return;
    // The count is taken once: with three entries waiting, one posted by the first of them stays
    // for a later pass, so self-posting procedures cannot hold up the loop. The Empty test covers
    // procedures that drain the queue themselves.
    for (uint32_t n = asq_->Used(); n > 0 && !asq_->Empty(); --n) {
        ProcessASQOne();
        PointerHeart(true);
    }
}

// ---- Pointer state and modality ---------------------------------------------------------------------

void CAppl::ResetPointer()
{
    reset_p();
    pointerHidden_ = 0;
}

void CAppl::RestartPointer()
{
    ResetPointer();
    pointerSystem_ = pointerMasked_ = pointerBusy_ = 0;
}

void CAppl::ShowPointer()
{
    pointerHidden_ = 0;
    // May clear pointerMasked_, so the test of that flag has to come after it.
    PointerHeart(false);
    if (!pointerMasked_)
        show_p();
}

void CAppl::HidePointer()
{
    pointerHidden_ = 1;
    PointerHeart(false);
    hide_p();
}

// Masking is kept apart from hiding: it leaves pointerHidden_ alone, so UnmaskPointer can tell
// whether the pointer should come back.
void CAppl::MaskPointer()
{
    pointerMasked_ = 1;
    hide_p();
    PointerHeart(false);
}

void CAppl::UnmaskPointer()
{
    pointerMasked_ = 0;
    PointerHeart(false);
    if (!pointerHidden_)
        show_p();
}

void CAppl::SetPointerBusy()
{
    pointerBusy_ = 1;
    PointerHeart(false);
    setbusy_p();
}

void CAppl::SetPointerReady()
{
    pointerBusy_ = 0;
    PointerHeart(false);
    setready_p();
}

void CAppl::BeginPointerSys()
{
    pointerSystem_ = 1;
    PointerHeart(false);
}

void CAppl::EndPointerSys()
{
    pointerSystem_ = 0;
    PointerHeart(false);
}

// Tells whether the pointer is the framework's to control at the given modality level. It is not
// while the system has it, a higher modality or an OS modality runs, the application is minimized
// or in the background, or the pointer is over a visible menu bar.
bool CAppl::PointerFulcrum(uint32_t modalityLevel)
{
    if (pointerSystem_ || modality_ > modalityLevel || osModality_ != 0 || Minimized() || !IsFrontProcess())
        return false;
    return MenuBarHidden() || !MenuBarRect().InOpenR(PointerLoc());
}

void CAppl::PointerHeart(bool throttle)
{
    const uint32_t tick = CTimer::Ticks();
    // With throttle the work is done at most once per timer tick. pointerUpdating_ blocks re-entry
    // in both modes, since the calls below could lead back here.
    if ((throttle && tick == pointerTick_) || pointerUpdating_)
        return;
    pointerTick_ = tick;
    pointerUpdating_ = 1;
    if (heart_p() == 0) {
        // When heart_p answers 0 the whole state is applied afresh: the mask is dropped, and
        // hidden takes precedence over busy, busy over ready. Otherwise only the visibility is
        // renewed.
        pointerMasked_ = 0;
        if (pointerHidden_) {
            hide_p();
        } else if (pointerBusy_) {
            setbusy_p();
            show_p();
        } else {
            setready_p();
            show_p();
        }
    } else if (pointerHidden_ || pointerMasked_) {
        hide_p();
    } else {
        show_p();
    }
    pointerUpdating_ = 0;
}

void CAppl::BeginModality()
{
    CReceiverData data;
    // The message carries the level before the change, while modality_ already has the new one
    // when receivers run: going from 0 to 1 they get 0 and can read 1.
    data.SetMessage0(modality_);
    ++modality_;
    Send(kRcvModality, data, 0);
    PointerHeart(false);
}

void CAppl::EndModality()
{
    CReceiverData data;
    data.SetMessage0(modality_);
    // The level stops at 0, so a surplus call does not wrap it around, though the message is still
    // sent.
    if (modality_ > 0)
        --modality_;
    // Backwards, so receivers are told in the reverse of the order BeginModality used.
    SendBackwards(kRcvModality, data, 0);
    PointerHeart(false);
}

// Counted apart from modality_; while it is above 0, CanActivate and PointerFulcrum answer false
// at every level.
void CAppl::BeginOsModality()
{
    CReceiverData data;
    data.SetMessage0(osModality_);
    ++osModality_;
    Send(kRcvOsModality, data, 0);
    PointerHeart(false);
}

void CAppl::EndOsModality()
{
    CReceiverData data;
    data.SetMessage0(osModality_);
    if (osModality_ > 0)
        --osModality_;
    SendBackwards(kRcvOsModality, data, 0);
    PointerHeart(false);
}

CModality::CModality(bool showPointer, bool readyPointer, bool systemPointer, bool osModality)
    : showPointer_(showPointer), readyPointer_(readyPointer), systemPointer_(systemPointer), osModality_(osModality)
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return;
    appl->BeginModality();
    if (osModality_)
        appl->BeginOsModality();
    // Noted before the changes below, so that the destructor undoes only what this object altered.
    // A pointer both hidden and busy is shown and made ready by RunModal(true, false), then hidden
    // and busy again afterwards.
    wasHidden_ = appl->PointerHidden();
    wasBusy_ = appl->PointerBusy();
    systemWasOn_ = appl->PointerSystem();
    if (showPointer_ && wasHidden_)
        appl->ShowPointer();
    if (readyPointer_ && wasBusy_)
        appl->SetPointerReady();
    if (systemPointer_ && !systemWasOn_)
        appl->BeginPointerSys();
    appl->PointerHeart(false);
}

CModality::~CModality()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return;
    // The same conditions as in the constructor, so a pointer that was visible and ready
    // beforehand is not touched. The levels come down afterwards, OS modality first, in reverse of
    // the constructor.
    if (showPointer_ && wasHidden_)
        appl->HidePointer();
    if (readyPointer_ && wasBusy_)
        appl->SetPointerBusy();
    if (systemPointer_ && !systemWasOn_)
        appl->EndPointerSys();
    if (osModality_)
        appl->EndOsModality();
    appl->EndModality();
    appl->PointerHeart(false);
}

// ---- Menu bar and windows ---------------------------------------------------------------------------

bool CAppl::HideMenuBar(bool)
{
    // Only the flag changes; PointerFulcrum and the key handling read it. The parameter has no
    // effect.
    menuBarHidden_ = 1;
    return true;
}

bool CAppl::ShowMenuBar()
{
    menuBarHidden_ = 0;
    return true;
}

void CAppl::PushActiveWindow(CUIHostCanvas* window)
{
    // A stack of pointers that are not owned; GetActiveWindow answers the last one pushed, or null
    // when it is empty.
    activeWindows_.push_back(window);
}

void CAppl::PopActiveWindow()
{
    if (!activeWindows_.empty())
        activeWindows_.pop_back();
}

CUIHostCanvas* CAppl::GetActiveWindow() const
{
    return activeWindows_.empty() ? nullptr : activeWindows_.back();
}

bool CAppl::Covered() const
{
    return cover_ && cover_->Visible();
}

bool CAppl::HideCover()
{
    if (!cover_)
        return false;
    // eraseOpt_ is 0 only while the cover goes away; the saved value is put back, whatever it was.
    const uint8_t eraseOpt = eraseOpt_;
    eraseOpt_ = 0;
    cover_->Hide();
    cover_->ToBack();
    cover_->Repaint(nullptr);
    eraseOpt_ = eraseOpt;
    return true;
}

bool CAppl::ShowCover()
{
    if (!cover_)
        return false;
    // The rectangle is empty because the flags take width and height from the reference and centre
    // the cover on it.
    cover_->SetLocation(CiRect(), CCanvas::kWidthFromRef | CCanvas::kHeightFromRef | CCanvas::kCenterH |
                                       CCanvas::kCenterV,
                        nullptr, C2Vector(0, 0), C2Vector(1, 1));
    cover_->ToBack();
    cover_->Show(false);
    cover_->Repaint(nullptr);
    return true;
}

CXTCanvas* CAppl::SetCapture(CXTCanvas* canvas)
{
    // Returned so that the caller can restore it later; passing null ends the capture.
    CXTCanvas* previous = capture_;
    capture_ = canvas;
    return previous;
}

void CAppl::SetCanvasMouseIn(CXTCanvas* canvas, const C2iVector& desktopPoint)
{
    // Movement within the same canvas sends nothing, so enter and exit messages come once per
    // crossing.
    if (canvas == canvasMouseIn_)
        return;
    if (CXTCanvas* previous = canvasMouseIn_) {
        const C2iVector p = previous->FulcrumDesktopToLocal(desktopPoint);
        CXTMouseExitMsg exit(p.x, p.y);
        // Sent while canvasMouseIn_ still names the canvas being left; the enter message goes out
        // after the change. Each gets the point in its own local coordinates.
        XTSendMsg(previous, exit);
    }
    canvasMouseIn_ = canvas;
    if (canvas) {
        const C2iVector p = canvas->FulcrumDesktopToLocal(desktopPoint);
        CXTMouseEnterMsg enter(p.x, p.y);
        XTSendMsg(canvas, enter);
    }
}

uint32_t CAppl::VirtualKeyToAscii(uint32_t virtualKey)
{
    const uint32_t c = platform::KeyToCharacter(virtualKey, platform::IsKeyDown(VK_SHIFT),
                                                platform::IsKeyDown(VK_CONTROL), platform::IsKeyToggled(VK_CAPITAL));
    // A key without a character gives its own key code, so the result alone does not tell which it
    // is: F1 gives 112, which is also the code of 'p'.
    return c ? c : virtualKey;
}

void CAppl::GlobalRepaint(const CiRect& desktopRect)
{
    if (desktopRect.Empty())
        return;
    CReceiverData data;
    // Receivers get the address of the caller's rectangle, valid only until Send returns.
    data.SetMessage0(reinterpret_cast<uintptr_t>(&desktopRect));
    Send(kRcvGlobalRepaint, data, 0);
}

// ---- Notifications ----------------------------------------------------------------------------------

void CAppl::Tell(int32_t code)
{
    Tell("errors_", code, 0);
}

void CAppl::Tell(const char* textList, int32_t index, int32_t value)
{
    // Without a notification chain, before Create or after its release, the text is handled
    // directly. With one it comes back to HandleNotification through NotificationProc_.
    if (notification_)
        notification_->Tell(textList, index, value);
    else
        HandleNotification(textList, index);
}

void CAppl::Tell(const CNotificationParms& parms)
{
    if (notification_)
        notification_->Tell(parms);
    else
        HandleNotification(parms.Selector(), parms.Value());
}

void CAppl::TellFatal(int32_t code)
{
    // The report goes first, as Fatality_ is the last step.
    Tell(code);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

void CAppl::TellFatal(const char* textList, int32_t index, int32_t value)
{
    Tell(textList, index, value);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

void CAppl::TellFatal(const CNotificationParms& parms)
{
    Tell(parms);
    Fatality_(__FILE__, __LINE__, "Fatal error reported.");
}

// The identity is the object's address given to SubscribeTo in Create. The downcast relies on this
// chain being executed with CNotificationParms.
int32_t CAppl::NotificationProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    const auto* notice = static_cast<const CNotificationParms*>(parms);
    return reinterpret_cast<CAppl*>(identity)->HandleNotification(notice->Selector(), notice->Value());
}

int32_t CAppl::HandleNotification(const char* textList, int32_t code)
{
    // Answers 0 for a null list or one other than "errors_", leaving it to other subscribers.
    if (!textList || std::strcmp(textList, "errors_") != 0)
        return 0;
    if (FulcrumReportError_(code)) {
        char text[kErrorTextSize];
        if (IsValid())
            NotifyError(FulcrumErrorDesc_(code, text, sizeof text));
        else // the texts need a created application
            NotifyError((std::snprintf(text, sizeof text, "An unexpected error (code %d) has occurred.", code), text));
    }
    // Also the answer when FulcrumReportError_ decides against showing the code: the notice still
    // counts as dealt with.
    return 1;
}

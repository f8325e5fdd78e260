#include "quarn/shell/MakeMovie.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <sys/stat.h>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/files/PluginAbi.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/images/MoviePlugIns.h"
#include "quarn/netrender/NarDispatcher.h"
#include "quarn/shell/NetworkMovieHooks.h"

namespace {

constexpr const char* kMakeMovieMissingFolder = "The file location you selected does not exist.";
constexpr const char* kMakeMovieNoOptions = "The movie format %s has no options to set.";
constexpr int32_t kMakeMovieSelectAll = 32000;
// The movie's name when the document has none yet.
constexpr const char* kMakeMovieUnnamed = "Movie";

int32_t MakeMovieHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    return CHoCanvas::Heartbeat(identity, parms, data);
}

// The folder of a path: up to its last separator.
std::string MakeMovieFolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, size_t(slash - path)) : std::string();
}

bool MakeMovieFolderExists(const std::string& folder)
{
    struct stat info {};
    return !folder.empty() && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void MakeMovieCopy(char* out, size_t size, const char* text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// The framework's character set of a type name (as the menu and the format text show it).
std::string MakeMovieMenuText(const std::string& typeName)
{
    char converted[CMenu::kNameSize] = {};
    CIntlSupport::CharWinToMac(converted, sizeof converted, typeName.c_str());
    return converted;
}

} // namespace

CMakeMovie* CMakeMovie::sMakeMovie = nullptr;
std::function<int32_t(const char*)> CMakeMovie::sOpenWithShell;
std::function<void()> CMakeMovie::sRefreshAfterMovie;

int32_t OpenWithShell(const CFileSp& file)
{
    const bool opened = CMakeMovie::sOpenWithShell && file.Path()[0] && CMakeMovie::sOpenWithShell(file.Path()) == kNoErr;
    (void)std::fesetenv(FE_DFL_ENV);
    return opened ? int32_t(kNoErr) : 6;
}

namespace {

// Network jobs open their finished movies with the same opener.
[[maybe_unused]] const bool gNetworkMovieOpenerInstalled = (CNarDispatcher::sOpenMovie = &OpenWithShell, true);

} // namespace

CMakeMovie::CMakeMovie(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
    sMakeMovie = this;
}

CMakeMovie::~CMakeMovie()
{
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    if (record.settings) {
        if (CMoviePlugIns* plugins = MoviePlugIns())
            plugins->HostDispose(record.settings);
        record.settings = nullptr;
    }
    formatMenu.reset();
    fields_.DeleteFields();
    if (sMakeMovie == this)
        sMakeMovie = nullptr;
}

w3dCAnimManager* CMakeMovie::Clock_() const
{
    return CDocWindow::sDocWindow ? &CDocWindow::sDocWindow->Document().Clock() : nullptr;
}

void CMakeMovie::Beep_()
{
    ++beeps;
    FulcrumBeep_();
}

int32_t CMakeMovie::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    CElement* found = nullptr;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindSetElementProcs("set compression", &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) ||
        (err = FindSetElementProcs("set loc", &CUIHostCanvas::DefIxImButton, nullptr, nullptr)) ||
        (err = FindGetElementProcs("netrender settings", netrenderSettings_, &CUIHostCanvas::DefIxImButton, nullptr,
                                   nullptr)))
        return err;
    netrenderSettings_->Hide(false);
    CImElement** buttons[] = {&durationButton_, &workingButton_, &networkButton_};
    const char* buttonNames[] = {"button duration", "button working", "button use network"};
    for (int i = 0; i < 3; ++i) {
        if ((err = FindGetElementProcs(buttonNames[i], found, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr)))
            return err;
        *buttons[i] = dynamic_cast<CImElement*>(found);
    }
    // The format text is also the format popup: a click on it opens the format menu.
    CTxElement** texts[] = {&formatText_, &compressionText_, &fileNameText_, &destinationText_};
    const char* textNames[] = {"format", "compression info", "fname", "dest loc"};
    const CElement::TButtonProc textButtons[] = {&CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr, nullptr};
    for (int i = 0; i < 4; ++i) {
        if ((err = FindGetElementProcs(textNames[i], found, textButtons[i], nullptr, nullptr)))
            return err;
        *texts[i] = dynamic_cast<CTxElement*>(found);
    }
    if (fields_.Used() == 0) {
        for (const char* name : kFieldNames) {
            if ((err = FindGetElementProcs(name, found, &TextFieldClick, &TextFieldHover, nullptr)))
                return err;
            if ((err = AttachNumericTextField(*this, found, fields_)))
                return err;
        }
    }
    if ((err = FindGetElementProcs(kFieldNames[0], focusField_, &TextFieldClick, &TextFieldHover, nullptr)))
        return err;
    currentTextElement = focusField_;

    auto menu = std::make_unique<CMenu>(CMenuCreation(HostScratchSpool()));
    if (!menu || !menu->IsValid())
        return kErrOutOfMemory;
    // A pop-up menu: listed in its scrolling menu, which is what pops up.
    menu->SetFlags(CMenu::kScrolling);
    if ((err = menu->PlatformSetup_()))
        return err;
    menu->SetIdentity(kFormatMenuNumber);
    formatMenu = std::move(menu);
    if ((err = BuildFormatMenu()))
        return err;
    if (!SubscribeEditDialogHeartbeat(this, &MakeMovieHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;
    SetRange(kRangeWhole);
    return kNoErr;
}

int32_t CMakeMovie::BuildFormatMenu()
{
    if (!formatMenu)
        return kErrOutOfMemory;
    formatMenu->RemoveAll();
    CMoviePlugIns* plugins = MoviePlugIns();
    if (!plugins)
        return kNoErr;
    std::string filter;
    if (plugins->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension) == kNoErr &&
        plugins->SortFormatsAndBuildFilter(filter) == kNoErr && plugins->FormatCount() > 0) {
        movieFormats = filter;
        const int32_t count = plugins->FormatCount();
        int32_t chosen = -1, fallback = 0;
        for (int32_t i = 0; i < count; ++i) {
            const CMoviePlugIns::SFormat* format = plugins->Format(i);
            const std::string text = MakeMovieMenuText(format ? format->typeName : std::string());
            if (!formatMenu->AppendItem(CMenuItem(text.c_str(), i + 1, CMenuItem::kCheckable, 0)))
                break;
            if (formatName[0] && text == formatName)
                chosen = i;
            if (text.compare(0, 3, "AVI") == 0)
                fallback = i;
        }
        if (!formatName[0]) {
            chosen = fallback;
            MakeMovieCopy(formatName, sizeof formatName,
                          MakeMovieMenuText(plugins->Format(fallback)->typeName).c_str());
        }
        formatIndex = uint32_t(chosen >= 0 ? chosen : fallback);
    }
    plugins->UnloadAllPlugIns();
    return kNoErr;
}

int32_t CMakeMovie::UpdateFormat(bool skipOptions)
{
    if (!formatMenu || formatMenu->Used() == 0)
        return kErrNotFound;
    CMoviePlugIns* plugins = MoviePlugIns();
    if (!plugins)
        return kErrNotFound;
    {
        CPointerBusy busy;
        if (const int32_t err = plugins->LoadPlugIns(kMoviePlugInFolder, kMoviePlugInExtension))
            return err;
    }
    w3dCAnimManager* clock = Clock_();
    if (plugins->FormatCount() > 0) {
        if (clock) {
            record.framesPerSecond = float(clock->FrameRate());
            // The range's first frame as the clock counts it, the clock's own range kept.
            const double playStart = clock->PlayRangeStart(), playEnd = clock->PlayRangeEnd();
            clock->SetPlayStartTime(StartTime());
            clock->SetPlayEndTime(EndTime());
            record.frameNumber = int32_t(clock->RangeFirst());
            record.animationFrames = int32_t(clock->DurationFrames());
            clock->SetPlayStartTime(playStart);
            clock->SetPlayEndTime(playEnd);
        }
        record.frameIndex = 0;
        int32_t index = int32_t(formatIndex);
        for (int32_t i = 0; i < plugins->FormatCount(); ++i)
            if (const CMoviePlugIns::SFormat* format = plugins->Format(i); format && MakeMovieMenuText(format->typeName) == formatName)
                index = i;
        formatIndex = uint32_t(index);
        if (!skipOptions) {
            if (UICmF())
                UICmF()->IncreaseModality();
            const int32_t options =
                plugins->CallFormatPlugIn(index, uint32_t(EMovieSelector::kPlugMovieOptions), &record, false);
            if (UICmF())
                UICmF()->DecreaseModality();
            (void)std::fesetenv(FE_DFL_ENV);
            // A format without options of its own says so, rather than the button doing nothing.
            if (options == kPlugNotHandled) {
                char text[256];
                std::snprintf(text, sizeof text, kMakeMovieNoOptions, formatName);
                HostNotifyError(text);
            }
        }
        record.extension[0] = '\0';
        plugins->CallFormatPlugIn(index, uint32_t(EMovieSelector::kPlugMovieSettings), &record, false);
        record.extension[sizeof record.extension - 1] = '\0';
        record.compressionText[sizeof record.compressionText - 1] = '\0';
        frameNameTemplate = record.extension;
    }
    ShowFormat();
    ShowCompression();
    ShowDestination();
    ShowFileName();
    if (clock && std::isfinite(record.framesPerSecond) && record.framesPerSecond > 0.0f &&
        record.framesPerSecond != float(clock->FrameRate()))
        clock->SetFrameRate(double(record.framesPerSecond));
    plugins->UnloadAllPlugIns();
    return kNoErr;
}

int32_t CMakeMovie::ChooseFormat(const C2iVector& point)
{
    if (!formatMenu || formatMenu->Used() == 0)
        return kErrNotFound;
    formatMenu->CheckName(formatName);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    // The dialog owns the popup: a menu without an owner window does not open.
    if (!formatMenu->TrackPopup(point, DestWindow(), &chosen, &item, &inSub, true) || item < 1 ||
        item > formatMenu->Used())
        return kStatusHandled;
    MakeMovieCopy(record.movieFileName, sizeof record.movieFileName, movieName.c_str());
    MakeMovieCopy(formatName, sizeof formatName, (*formatMenu)[item - 1]->Name());
    formatIndex = item - 1;
    UpdateFormat(true);
    return kStatusHandled;
}

void CMakeMovie::SplitTime(double t, double fps, int32_t out[4])
{
    const int64_t perSecond = int64_t(fps);
    const int64_t frames = int64_t(fps * t + 0.0005);
    out[kFrames] = perSecond > 0 ? int32_t(uint32_t(frames) % uint32_t(perSecond)) : 0;
    out[kHours] = int32_t(t / 3600.0);
    out[kMinutes] = int32_t((t - out[kHours] * 3600.0) / 60.0);
    out[kSeconds] = int32_t(t - out[kHours] * 3600.0 - out[kMinutes] * 60.0);
}

double CMakeMovie::JoinTime(const int32_t p[4], double fps)
{
    return p[kHours] * 3600.0 + p[kMinutes] * 60.0 + p[kSeconds] + (fps > 0.0 ? p[kFrames] / fps : 0.0);
}

void CMakeMovie::SetRange(int32_t type)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return;
    framesPerSecond = clock->FrameRate();
    switch (type) {
    case kRangeFromCurrent:
        SplitTime(clock->CurrentTime(), framesPerSecond, start);
        SplitTime(clock->Duration(), framesPerSecond, end);
        break;
    case kRangeWhole:
        std::fill(start, start + 4, 0);
        SplitTime(clock->Duration(), framesPerSecond, end);
        break;
    case kRangeWorking:
        SplitTime(clock->PlayRangeStart(), framesPerSecond, start);
        SplitTime(clock->PlayRangeEnd(), framesPerSecond, end);
        break;
    default:
        return;
    }
    rangeType = type;
}

void CMakeMovie::ShowFields_(const int32_t parts[4], int32_t first)
{
    for (int32_t i = 0; i < 4; ++i) {
        CTextEdit* field = Field(first + i);
        SetFieldNumber(field, float(parts[i]));
        MirrorFieldText(field);
    }
}

void CMakeMovie::ShowStartFields() { ShowFields_(start, 0); }
void CMakeMovie::ShowEndFields() { ShowFields_(end, 4); }

void CMakeMovie::ShowTimeFields()
{
    ShowStartFields();
    ShowEndFields();
}

bool CMakeMovie::LimitFieldValue(int32_t field, double fps, double& value)
{
    double high = 59.0;
    switch (field % 4) {
    case kHours: high = 99.0; break;
    case kFrames: high = std::max(0.0, std::trunc(fps) - 1.0); break;
    default: break;
    }
    if (!std::isfinite(value) || value < 0.0) {
        value = 0.0;
        return true;
    }
    if (value > high) {
        value = high;
        return true;
    }
    return false;
}

int32_t CMakeMovie::TimeFieldEdited(int32_t field, double value)
{
    if (field < 0 || field > 7)
        return kErrInvalidParameter;
    SetElementOn(true, durationButton_, false);
    SetElementOn(true, workingButton_, false);
    const bool corrected = LimitFieldValue(field, framesPerSecond, value);
    lastTypedNumber = float(value);
    int32_t* parts = field < 4 ? start : end;
    parts[field % 4] = int32_t(value);
    const bool changed = CheckRange(field < 4);
    if (corrected && !changed) {
        SetFieldNumber(Field(field), float(value));
        MirrorFieldText(Field(field));
        if (Field(field))
            Field(field)->SelectAll(true);
        Beep_();
    }
    UpdateFormat(true);
    return kStatusHandled;
}

void CMakeMovie::FocusFirstField_()
{
    CTextEdit* first = Field(0);
    if (!first)
        return;
    first->SetFocus(true);
    first->SetSelection(0, kMakeMovieSelectAll);
    currentTextElement = focusField_;
}

bool CMakeMovie::CheckRange(bool startEdited)
{
    SplitTime(StartTime(), framesPerSecond, start);
    SplitTime(EndTime(), framesPerSecond, end);
    double s = StartTime(), e = EndTime();
    w3dCAnimManager* clock = Clock_();
    const double duration = clock ? clock->Duration() : 0.0;
    bool startMoved = false, endMoved = false;
    if (startEdited) {
        if (s < 0.0) {
            s = 0.0;
            startMoved = true;
        } else if (s > duration) {
            s = e = duration;
            startMoved = endMoved = true;
        } else if (e < s) {
            e = s;
            endMoved = true;
        } else {
            return false;
        }
    } else {
        const double entered = e;
        const bool clamped = e > duration;
        if (clamped)
            e = duration;
        if (entered < 0.0) {
            s = e = 0.0;
            startMoved = endMoved = true;
        } else if (entered < s) {
            s = entered;
            startMoved = true;
        } else if (clamped) {
            endMoved = true;
        } else {
            return false;
        }
    }
    SplitTime(s, framesPerSecond, start);
    SplitTime(e, framesPerSecond, end);
    if (startMoved)
        ShowStartFields();
    else
        ShowEndFields();
    Beep_();
    CTextEdit* first = Field(0);
    if (startEdited || !first || !first->WindowHasFocus()) {
        if (!startEdited)
            ClearFieldFocus(*this);
        FocusFirstField_();
    }
    return true;
}

std::string CMakeMovie::ShortenFolderText(std::string text, int32_t width,
                                          const std::function<int32_t(const std::string&)>& measure)
{
    while (measure(text) > width) {
        const size_t at = text.size() / 3;
        if (at + 8 > text.size())
            break; // too short to lose five more characters
        text.erase(at, 5);
        text.replace(at, 3, "...");
    }
    return text;
}

void CMakeMovie::ShowDestination()
{
    if (!record.destination.path[0]) {
        // The movie goes beside the scene; a scene never saved has no folder, and its movie
        // goes to the program's.
        const std::string scene = CDocWindow::sDocWindow
                                      ? MakeMovieFolderOf(CDocWindow::sDocWindow->Document().GetFileSpec().Path())
                                      : std::string();
        CFileSp resolved;
        if (MakeMovieFolderExists(scene)) {
            const std::string path = scene + "/" + record.movieFileName;
            MakeMovieCopy(record.destination.path, sizeof record.destination.path, path.c_str());
        } else if (HostResolve(EHostFolder::kProgram, record.movieFileName, resolved) == kNoErr) {
            MakeMovieCopy(record.destination.path, sizeof record.destination.path, resolved.Path());
        }
    }
    ApplyMovieExtension(record.movieFileName, sizeof record.movieFileName, record.extension);
    if (!destinationText_)
        return;
    char folder[260] = {};
    CIntlSupport::CharWinToMac(folder, sizeof folder, MakeMovieFolderOf(record.destination.path).c_str());
    CiRect box = destinationText_->Location();
    const int32_t width = box.right - box.left;
    const std::string shown = ShortenFolderText(folder, width, [this](const std::string& text) {
        SetTxLocalString(destinationText_, text.c_str(), false, -1);
        CiRect covered;
        return destinationText_->TxBounds(covered) == kNoErr ? covered.right - covered.left : 0;
    });
    SetTxLocalString(destinationText_, shown.empty() ? " " : shown.c_str(), true, -1);
}

void CMakeMovie::ShowFileName()
{
    if (fileNameText_)
        SetTxLocalString(fileNameText_, record.movieFileName[0] ? record.movieFileName : " ", true, -1);
}

void CMakeMovie::ShowCompression()
{
    if (compressionText_)
        SetTxLocalString(compressionText_, record.compressionText[0] ? record.compressionText : " ", true, -1);
}

void CMakeMovie::ShowFormat()
{
    if (!formatText_)
        return;
    const char* label = nullptr;
    if (CIxText* list = formatText_->TxText(); list && list->IsValid() && list->Entries() > 0)
        label = list->Text(0);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s", label ? label : "", formatName);
    SetTxLocalString(formatText_, text, true, -1);
}

void CMakeMovie::RefreshMovieOutput()
{
    TakeOutput_();
    ShowDestination();
    ShowFileName();
}

void CMakeMovie::TakeOutput_()
{
    MakeMovieCopy(record.destination.path, sizeof record.destination.path, outputSpec.Path());
    MakeMovieCopy(record.movieFileName, sizeof record.movieFileName, outputName.c_str());
    record.replaced = 0;
}

void CMakeMovie::DropNetworkJob()
{
    if (NetworkMovieHooks().dropPrepared)
        NetworkMovieHooks().dropPrepared();
    if (CDocWindow::sDocWindow)
        CDocWindow::sDocWindow->useNetworkMovie = 0;
}

void CMakeMovie::ForgetMovieName()
{
    if (sMakeMovie)
        sMakeMovie->record.movieFileName[0] = '\0';
}

int32_t CMakeMovie::RunDialog()
{
    CDocWindow* doc = CDocWindow::sDocWindow;
    w3dCAnimManager* clock = Clock_();
    if (!doc || !clock)
        return kErrUnexpectedStatus;
    if (!record.movieFileName[0]) {
        char name[260] = {};
        doc->DocumentName(name, sizeof name);
        if (!name[0])
            MakeMovieCopy(name, sizeof name, kMakeMovieUnnamed);
        MakeMovieCopy(record.movieFileName, sizeof record.movieFileName, name);
        movieName = record.movieFileName;
        outputName = movieName;
        record.destination.path[0] = '\0';
    } else {
        MakeMovieCopy(record.movieFileName, sizeof record.movieFileName, movieName.c_str());
    }
    const bool whole = clock->CurrentTime() == 0.0 || clock->CurrentTime() == clock->Duration();
    SetElementOn(false, durationButton_, whole);
    SetElementOn(false, workingButton_, false);
    SetElementOn(false, networkButton_, false);
    if (netrenderSettings_)
        netrenderSettings_->Hide(false);
    doc->useNetworkMovie = 0;
    if (NetworkMovieHooks().releasePending)
        NetworkMovieHooks().releasePending();
    SetRange(whole ? kRangeWhole : kRangeFromCurrent);
    ShowTimeFields();
    UpdateFormat(true);
    BeginModal(false);
    FocusFirstField_();
    return kStatusHandled;
}

int32_t CMakeMovie::Ok_(CUIMessage*)
{
    EndModal();
    Hide();
    wireFlag = HostKeyHeld(EHostKey::kShift) ? 1 : 0;
    CUIMessage message(CUIMessage::kUIMsgNotify, "render movie", wireFlag ? "wire" : "", "doc window",
                       CUIMessage::kMsgGlobal);
    // The destination: its folder and the movie file name.
    char path[sizeof record.destination.path];
    std::snprintf(path, sizeof path, "%s/%s", MakeMovieFolderOf(record.destination.path).c_str(),
                  record.movieFileName);
    MakeMovieCopy(record.destination.path, sizeof record.destination.path, path);
    if (std::strcmp(outputSpec.Path(), path) != 0) {
        // Another file than the one chosen: no file is waiting to be replaced.
        (void)outputSpec.Set(path);
        replacePending = false;
    }
    // A network movie: the prepared job takes the settings; a job that cannot take them is
    // withdrawn, and the movie command then reports that nothing started.
    if (CDocWindow::sDocWindow && CDocWindow::sDocWindow->useNetworkMovie && NetworkMovieHooks().takeSettings) {
        try {
            NetworkMovieHooks().takeSettings(*this, *CDocWindow::sDocWindow);
        } catch (const std::exception&) {
            if (NetworkMovieHooks().dropPrepared)
                NetworkMovieHooks().dropPrepared();
        }
    }
    if (CFile(CFileSp(path)).Exists() == kNoErr)
        message.SetIDName("replace movie");
    return UICmF() ? UICmF()->PostMessageA(message) == kNoErr ? int32_t(kStatusHandled) : int32_t(kErrOutOfMemory)
                   : int32_t(kStatusHandled);
}

int32_t CMakeMovie::HandleOwn_(CUIMessage* message)
{
    if (!message->GroupEqual(kLayout))
        return 0;
    if (message->NameEqual("make movie")) {
        if (const int32_t err = Setup())
            return err;
        return RunDialog();
    }
    for (int32_t i = 0; i < 8; ++i)
        if (message->NameEqual(kFieldNames[i]))
            return TimeFieldEdited(i, double(lastTypedNumber));
    if (message->NameEqual("cancel")) {
        EndModal();
        Hide();
        DropNetworkJob();
        return kStatusHandled;
    }
    if (message->NameEqual("ok"))
        return Ok_(message);
    if (message->NameEqual("format")) {
        const C2iVector at = message->XY0().x || message->XY0().y ? message->XY0() : EditDialogPointer();
        return ChooseFormat(at);
    }
    if (message->NameEqual("set compression")) {
        const int32_t err = UpdateFormat(false);
        return err ? err : int32_t(kStatusHandled);
    }
    if (message->NameEqual("set loc")) {
        const int32_t err = ChooseMovieOutputFile();
        return err ? err : int32_t(kStatusHandled);
    }
    if (message->NameEqual("button use network")) {
        bool on = !IsElementOn(networkButton_);
        SNetworkMovieHooks& network = NetworkMovieHooks();
        if (on) {
            // The job is prepared now, with the scene as it is; without a server or a job the
            // button stays off.
            try {
                if (!network.prepare || !CDocWindow::sDocWindow)
                    throw std::runtime_error("no network render server");
                network.prepare(*CDocWindow::sDocWindow);
            } catch (const std::exception&) {
                on = false;
                Beep_();
            }
        } else if (network.releasePending) {
            network.releasePending();
        }
        SetElementOn(true, networkButton_, on);
        if (netrenderSettings_)
            netrenderSettings_->SetShown(on, true);
        if (CDocWindow::sDocWindow)
            CDocWindow::sDocWindow->useNetworkMovie = on ? 1 : 0;
        return 0;
    }
    int32_t type = -1;
    if (message->NameEqual("button duration")) {
        const bool wasOn = IsElementOn(durationButton_);
        SetElementOn(true, durationButton_, !wasOn);
        SetElementOn(true, workingButton_, false);
        type = wasOn ? kRangeFromCurrent : kRangeWhole;
    } else if (message->NameEqual("button working")) {
        const bool wasOn = IsElementOn(workingButton_);
        SetElementOn(true, workingButton_, !wasOn);
        SetElementOn(true, durationButton_, false);
        type = wasOn ? kRangeFromCurrent : kRangeWorking;
    }
    if (type < 0)
        return 0;
    SetRange(type);
    ShowTimeFields();
    UpdateFormat(true);
    return kStatusHandled;
}

int32_t CMakeMovie::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return Visible() ? CUIHostCanvas::DispatchUIMessage(message) : 0;
    if (Visible()) {
        if (message->NameEqual("ok") && message->GroupEqual(kLayout)) {
            // The folder must exist before anything is rendered into it.
            if (!MakeMovieFolderExists(MakeMovieFolderOf(record.destination.path))) {
                HostNotifyError(kMakeMovieMissingFolder);
                return kErrInvalidPath;
            }
        }
        if (const int32_t handled = HandleOwn_(message))
            return handled;
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    CReplaceMovie* replace = CReplaceMovie::sReplaceMovie;
    if (message->NameEqual("rm replace") || message->NameEqual("rm cancel")) {
        if (replace) {
            replace->EndModal();
            replace->Hide();
        }
        if (message->NameEqual("rm cancel"))
            return RunDialog();
        const CUIMessage render(CUIMessage::kUIMsgNotify, "render movie", wireFlag ? "wire" : "", "doc window",
                                CUIMessage::kMsgGlobal);
        if (UICmF())
            UICmF()->PostMessageA(render);
        return kStatusHandled;
    }
    if (message->NameEqual("open movie"))
        return OpenWithShell(CFileSp(record.destination.path)) == kNoErr ? int32_t(kNoErr) : int32_t(kErrNotFound);
    if (message->NameEqual("replace movie")) {
        if (!replace)
            return kErrNotFound;
        if (const int32_t err = replace->Setup())
            return err;
        replace->BeginModal(false);
        return kStatusHandled;
    }
    if (message->NameEqual("make movie") && message->GroupEqual(kLayout)) {
        if (const int32_t err = Setup())
            return err;
        return RunDialog();
    }
    return 0;
}

bool CMakeMovie::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    fields_.RedrawInRect(rect);
    return done;
}

// ---- The replace question ---------------------------------------------------------------------

CReplaceMovie* CReplaceMovie::sReplaceMovie = nullptr;

CReplaceMovie::CReplaceMovie(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
    sReplaceMovie = this;
}

CReplaceMovie::~CReplaceMovie()
{
    if (sReplaceMovie == this)
        sReplaceMovie = nullptr;
}

int32_t CReplaceMovie::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    if (int32_t err = FindSetElementProcs("rm replace", &CUIHostCanvas::DefIxImButton, nullptr,
                                          &CUIHostCanvas::DefIxImOKKey))
        return err;
    return FindSetElementProcs("rm cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
}

int32_t CReplaceMovie::DispatchUIMessage(CUIMessage* message)
{
    if (message && Visible() && message->MsgType() == CUIMessage::kUIMsgNotify &&
        message->NameEqual("replace movie") && !message->GroupEqual(kLayout)) {
        if (const int32_t err = Setup())
            return err;
        BeginModal(false);
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

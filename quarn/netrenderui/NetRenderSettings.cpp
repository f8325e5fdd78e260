/*
 * Runs the modal panel that edits the current network job. Buttons and keys meet in
 * DispatchUIMessage, since the key handler turns keys into the same local messages, and a table
 * leads from there to the private methods. The three switches and the name are working copies,
 * filled by Open and written back by Confirm_, whereas adding, enabling and disconnecting clients
 * change the job at once. The job is looked up afresh by each method through Job_, may be null,
 * and calls into it are mostly wrapped because they can throw. After a change of clients
 * RefreshList_ sets the scroll range and the rows again.
 */
#include "quarn/netrenderui/NetRenderSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/netrender/NarServer.h"
#include "quarn/netrenderui/NetRenderHost.h"

namespace {

// The order must match the array of switch pointers in SetupDialog, which pairs the two by index.
constexpr const char* kNetRenderSettingsSwitches[3] = {"save client list", "use host to render", "use tile"};

}  // namespace

// ---- CNetClientList ----------------------------------------------------------------------------

std::string CNetClientList::CellText(uint32_t column, uint32_t row) const
{
    CNetJobDispatcher* job = Job();
    if (!job)
        return {};
    try {
        const CClient client = job->GetClientInfo(row, false);
        // The client's step is looked up only while it works; in any other state columns 3 and 4
        // show "-".
        const bool working = client.m_nState == kClientWorking;
        switch (column) {
        case 0: return client.m_nState == kClientDisabled ? "Off" : "On";
        case 1: return client.m_szName;
        case 2:
            switch (client.m_nAvailability) {
            case kNodeBusy: return "Busy";
            case kNodeIdle: return "Idle";
            case kNodeNoWorker: return "No renderer";
            case kNodeDisabled: return "Disabled";
            case kNodeUnknown: return "Not asked";
            default: return "?";
            }
        case 3:
        case 4: {
            SNetStep step;
            if (!working || !job->GetStepCopy(client.m_itStep, step))
                return "-";
            if (column == 4) {
                char text[16];
                // The cast drops any fraction, so a progress of 42.7 would show as "42%".
                std::snprintf(text, sizeof text, "%d%%", int(step.progress));
                return text;
            }
            // The parameters are raw bytes of varying length: fewer than one whole record would
            // make the copy below read past their end, and bytes beyond the record are ignored.
            if (step.parameters.size() < sizeof(SNarStepData))
                return "-";
            SNarStepData data{};
            // Copied rather than cast in place, because the byte buffer promises nothing about
            // holding an object of this type.
            std::memcpy(&data, step.parameters.data(), sizeof data);
            char text[128] = {};
            CalcStepString(text, sizeof text, &data);
            return text;
        }
        default: return {};
        }
    } catch (...) {
        // A client that cannot be asked shows nothing.
        return {};
    }
}

// ---- CNetRender --------------------------------------------------------------------------------

CNetRender::CNetRender(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), list_([this] { return static_cast<CNetJobDispatcher*>(Job_()); })
{
}

// The heartbeat holds this panel's address, so the subscription has to end before the panel does.
CNetRender::~CNetRender() { UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_); }

int32_t CNetRender::Heartbeat_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    return CHoCanvas::Heartbeat(identity, parms, data);
}

// A server given by SetServer wins. Otherwise the host's job server is used if it is a CNarServer;
// the cast gives null for any other kind, as for a missing host.
CNarServer* CNetRender::Server_() const
{
    if (server_)
        return server_;
    CNetRenderHost* manager = GetNetRenderHost();
    return manager ? dynamic_cast<CNarServer*>(manager->NetworkJobs()) : nullptr;
}

// The answer is not kept, because the server's current job can change while the panel exists.
// Callers must test for null each time.
CNarDispatcher* CNetRender::Job_() const
{
    CNarServer* server = Server_();
    return server ? server->CurrentJob() : nullptr;
}

int32_t CNetRender::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // From here on "updateui" refreshes the list; before it, such a message is answered without
    // touching the rows.
    listReady_ = true;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err = FindSetElementProcs("ok", &DefIxImButton, nullptr, &DefIxImOKKey))
        return err;
    if (const int32_t err = FindSetElementProcs("cancel", &DefIxImButton, nullptr, &DefIxImCancelKey))
        return err;
    // The text fields are made once; a later setup finds the table filled and keeps them.
    if (fields_.Used() == 0) {
        for (const char* name : {"job name field", "text field"}) {
            CElement* found = nullptr;
            if (const int32_t err = FindGetElementProcs(name, found, &TextFieldClick, &TextFieldHover, nullptr))
                return err;
            CTextEdit* field = nullptr;
            if (const int32_t err = AddNumericField(field, *this, fields_, found))
                return err;
            // Names and addresses, not numbers.
            field->SetFlags(field->Flags() & ~CTextEdit::kNumeric);
            field->SetMaxLength(kFieldLength - 1);
            (std::strcmp(name, "text field") == 0 ? addressField_ : nameField_) = field;
        }
    }
    if (!SubscribeEditDialogHeartbeat(this, &CNetRender::Heartbeat_, heartbeatSubscribed_))
        return kErrFailedCreation;
    // Same order as the names above: index 0 saves the list, 1 uses the host, 2 cuts tiles.
    CImElement** switches[3] = {&saveListSwitch_, &useHostSwitch_, &useTilesSwitch_};
    for (int i = 0; i < 3; ++i) {
        CElement* found = nullptr;
        if (const int32_t err =
                FindGetElementProcs(kNetRenderSettingsSwitches[i], found, &DefLocalNotifyButton, nullptr, nullptr))
            return err;
        *switches[i] = dynamic_cast<CImElement*>(found);
    }
    if (CNarServer* server = Server_())
        server->SetSettingsPanel(this);
    for (const char* name : {"add", "search", "update", "select all", "disconnect"})
        if (const int32_t err = FindSetElementProcs(name, &DefIxImButton, nullptr, nullptr))
            return err;
    if (const int32_t err = AttachListArea(list_, *this, HoElement(), *env, "list area", style_, colours_, scroll_,
                                           "scrollbar", &CNetRender::Scrolled_))
        return err;
    currentTextElement = nullptr;
    return kNoErr;
}

// The scroll bar's callback is static and gets only the control, so the panel is found as the
// control's parent canvas. A parent of another class is ignored.
int32_t CNetRender::Scrolled_(CUIControl::_CtrlMessage* message)
{
    if (message && message->control)
        if (auto* panel = dynamic_cast<CNetRender*>(message->control->ParentCanvas()))
            panel->RefreshList_();
    return 0;
}

// The lock is shared by all panels of this class and is not recursive: nothing called while it is
// held may come back here on the same thread. The text fields are drawn last so that the canvas
// does not paint over them. A hidden panel counts as drawn.
bool CNetRender::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    // One repaint at a time: a job's update can ask for one while a client connects.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const bool drawn = CUIHostCanvas::Repaint(rect);
    fields_.RedrawInRect(rect);
    return drawn;
}

// The flags are the truth and the elements only show them, so this has to follow each change of a
// flag.
void CNetRender::ShowSwitches_()
{
    SetElementOn(true, saveListSwitch_, saveList_);
    SetElementOn(true, useHostSwitch_, useHost_);
    SetElementOn(true, useTilesSwitch_, useTiles_);
}

void CNetRender::RefreshList_()
{
    uint32_t clients = 0;
    if (CNarDispatcher* job = Job_()) {
        try {
            // A negative count becomes 0 before the conversion; as an unsigned number, -1 would
            // give 4294967295 rows to scroll through.
            clients = uint32_t(std::max(job->GetClientCount(), 0));
        } catch (...) {
            clients = 0;
        }
    }
    scroll_.SetScrollMax(float(clients));
    list_.Refresh();
}

// Loads the working copies before the modal run begins, so changes left over from a cancelled
// opening are not seen again. Without a job it returns 1 and nothing is shown.
int32_t CNetRender::Open(bool properties)
{
    CNarDispatcher* job = Job_();
    if (!job)
        return 1;
    properties_ = properties;
    saveList_ = sSaveClientList;
    useHost_ = false;
    // The job's own setting is shown, not the default for new jobs, which may have changed since
    // the job was made.
    useTiles_ = job->UseTiles();
    if (addressField_) {
        addressField_->SetText(kDefaultAddress);
        MirrorFieldText(addressField_);
    }
    if (nameField_) {
        nameField_->SetText(job->Name());
        MirrorFieldText(nameField_);
    }
    try {
        // Without clients, or when the count cannot be asked, selection bytes left from an earlier
        // job are emptied.
        if (job->GetClientCount() <= 0)
            list_.Clear();
    } catch (...) {
        list_.Clear();
    }
    ShowSwitches_();
    BeginModal(false);
    RefreshList_();
    ClearFieldFocus(*this);
    if (nameField_) {
        nameField_->SetFocus(true);
        // With the whole name selected, the first typed character replaces it.
        nameField_->SelectAll(true);
        currentTextElement = static_cast<CElement*>(nameField_->UserData());
    }
    return kStatusHandled;
}

// Writes the working copies back. The steps share one try block, so the first that throws skips
// the rest: if setting the name fails, neither the tiles nor the client list are saved. The
// defaults below are still updated and the panel still closes.
void CNetRender::Confirm_()
{
    try {
        if (CNarDispatcher* job = Job_()) {
            if (nameField_)
                job->SetName(nameField_->GetText());
            // The state is asked again here because the job may have started since the switch was
            // flipped; then the job keeps its tiles setting.
            if (job->GetInfo().state == kJobNew && useTiles_ != job->UseTiles())
                job->SetUseTiles(useTiles_);
        }
        if (saveList_)
            if (CNarServer* server = Server_())
                server->SaveClientList();
    } catch (...) {
        // The panel closes whatever failed.
    }
    sSaveClientList = saveList_;
    // The settings opening also sets the default that NetworkMovieSettings reads for the next
    // movie job; the properties opening leaves it alone.
    if (!properties_)
        CNarServer::sUseTilesDefault = useTiles_;
    EndModal();
    Hide(true);
}

// The name is null for a general search from the button, or the text of the address field when
// Add_ finds that it is no address. The list is refreshed even after a failure, since some nodes
// may have been added by then.
void CNetRender::Search_(const char* name)
{
    CNarServer* server = Server_();
    CNarDispatcher* job = Job_();
    if (!server || !job)
        return;
    busy_ = true;
    CPointerBusy pointer;
    try {
        server->AutoDetectClients(job, name);
    } catch (...) {
        // Searching only shows what it found.
    }
    busy_ = false;
    RefreshList_();
}

void CNetRender::Add_()
{
    CNarDispatcher* job = Job_();
    if (!job || !addressField_)
        return;
    const std::string text = addressField_->GetText() ? addressField_->GetText() : "";
    if (!IsDottedIPv4(text.c_str())) {
        Search_(text.c_str());
        return;
    }
    try {
        // The new client has not been asked for its state yet, so its availability column starts
        // as "Not asked".
        job->AddClient(inet_addr(text.c_str()), kNodeUnknown, nullptr);
    } catch (...) {
        // A client that cannot be added leaves the list as it was.
    }
    RefreshList_();
}

void CNetRender::Disconnect_() { list_.DisconnectSelected(); }

// Moves from the topmost selected row and stops at both ends. With 4 rows and row 2 selected, down
// gives 3, and down again gives min(4, 3) = 3; up from row 0 stays at 0. With nothing selected,
// either direction picks row 0.
void CNetRender::MoveSelection_(bool down, bool extend)
{
    const uint32_t rows = list_.Rows();
    if (rows == 0)
        return;
    // The row selection lives in columns 1-4 (column 0 is the enabled check).
    uint32_t row = 0;
    while (row < rows && list_.CellState(1, row) != CListContainer::kCellSelected)
        ++row;
    if (row == rows)
        row = 0;
    else
        row = down ? std::min(row + 1, rows - 1) : (row > 0 ? row - 1 : 0);
    if (extend)
        list_.SelectRange(1, row);
    else
        list_.SelectCell(1, row);
}

// Sends a key's command as if its button had been pressed. The group must be the layout's name, or
// DispatchUIMessage would not take it to the button table.
int32_t CNetRender::Command_(const char* name)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, kLayout, CUIMessage::kMsgLocal);
    return DispatchUIMessage(&message);
}

int32_t CNetRender::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify || !message->IDName())
        return CUIHostCanvas::DispatchUIMessage(message);
    const bool settings = message->NameEqual("netrender settings");
    // "netrender settings" is both a message name and this window's group; only from another group
    // does it ask for opening.
    if ((settings || message->NameEqual("netrender properties")) && !message->GroupEqual(kLayout)) {
        if (!Job_())
            return kStatusHandled;
        CPointerBusy pointer;
        // The layout is set up at the first opening. If that fails the message still counts as
        // handled and nothing opens.
        if (!IsSetup() && Setup() != kNoErr)
            return kStatusHandled;
        return Open(!settings);
    }
    if (!message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    // The window's buttons, each bound once to what it does; every one is answered.
    using TButton = void (*)(CNetRender& window);
    // The functions capture nothing and get the window as an argument, so one table, built at the
    // first use, serves every window.
    static const TUINameTable<TButton> kButtons{
        {"ok", [](CNetRender& w) { w.Confirm_(); }},
        {"cancel",
         [](CNetRender& w) {
             // Only the working copies are given up: clients already added, enabled or
             // disconnected stay as they are in the job.
             w.EndModal();
             w.Hide(true);
         }},
        {"add", [](CNetRender& w) { w.Add_(); }},
        {"search", [](CNetRender& w) { w.Search_(nullptr); }},
        {"update",
         [](CNetRender& w) {
             CPointerBusy pointer;
             w.busy_ = true;
             w.RefreshList_();
             w.busy_ = false;
         }},
        {"updateui",
         [](CNetRender& w) {
             if (w.listReady_)
                 w.RefreshList_();
         }},
        {"select all", [](CNetRender& w) { w.list_.SetAllStates(false); }},
        {"disconnect", [](CNetRender& w) { w.Disconnect_(); }},
        {"save client list",
         [](CNetRender& w) {
             // Flips the working copy; the value kept between openings changes only in Confirm_.
             w.saveList_ = !w.saveList_;
             w.ShowSwitches_();
         }},
        {"use host to render",
         [](CNetRender& w) {
             w.useHost_ = !w.useHost_;
             w.ShowSwitches_();
         }},
        {"use tile",
         [](CNetRender& w) {
             // Only a job that has not run can change how it is cut.
             if (CNarDispatcher* job = w.Job_(); job && job->GetInfo().state == kJobNew)
                 w.useTiles_ = !w.useTiles_;
             // Also runs when the change was refused, so that the switch shows the unchanged flag.
             w.ShowSwitches_();
         }},
    };
    if (const TButton* button = kButtons.Find(message->IDName()))
        (*button)(*this);
    return kStatusHandled;
}

int32_t CNetRender::HandleKeyDown(CPlatformData& data)
{
    // A key is left to others, with the answer 0, while the panel is hidden or the application is
    // at another modality than this panel.
    if (!Visible() || (UICmF() && UICmF()->Modality() != Modality()))
        return 0;
    if (!data.IsKeyMsg())
        return CUIHostCanvas::HandleKeyDown(data);
    const uint32_t key = data.CharCode();
    const bool nameFocused = nameField_ && nameField_->IsFocused();
    const bool addressFocused = addressField_ && addressField_->IsFocused();
    // A command key not listed here falls through to the plain keys below, so Return with the
    // command key acts like Return alone.
    if (data.CommandWasDown()) {
        switch (key) {
        case '1': return Command_("save client list");
        case '3': return Command_("use tile");
        // In this list it enables every disabled client, because SetAllStates(false) works on the
        // check column.
        case 'A': return Command_("select all");
        case 'D': return Command_("disconnect");
        case 'S': return Command_("search");
        case 'U': return Command_("update");
        default: break;
        }
    }
    switch (key) {
    case VK_TAB: {
        ClearFieldFocus(*this);
        // The focus was read before it was cleared above, so the choice still holds: from the name
        // to the address, and from the address or no field to the name.
        CTextEdit* next = nameFocused ? addressField_ : nameField_;
        if (next) {
            next->SetFocus(true);
            next->SelectAll(true);
            currentTextElement = static_cast<CElement*>(next->UserData());
        }
        return kStatusHandled;
    }
    case VK_RETURN:
        // Return adds the entry while the address is edited, is swallowed in the name field so
        // that it does not close the panel, and confirms when no field has the focus.
        if (addressFocused)
            return Command_("add");
        return nameFocused ? kStatusHandled : Command_("ok");
    case VK_ADD:
    case VK_OEM_PLUS:
        if (!nameFocused)
            return Command_("add");
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        if (!nameFocused)
            return Command_("disconnect");
        break;
    case VK_BACK:
    case VK_DELETE:
        // In either text field these keys must delete characters, so they remove clients only when
        // no field has the focus.
        if (!nameFocused && !addressFocused)
            return Command_("disconnect");
        break;
    case VK_UP:
    case VK_DOWN:
        if (!nameFocused && !addressFocused) {
            MoveSelection_(key == VK_DOWN, data.ShiftWasDown());
            return kStatusHandled;
        }
        break;
    default: break;
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

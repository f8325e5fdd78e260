/*
 * Connects plug-ins to the command function of the current host's window, in both directions.
 * Outgoing records become notify messages that are sent at once or queued. For incoming ones, a
 * plug-in's first registration makes it a member of the command function, which then calls
 * PlugInMemberProc; that walks the plug-in's registrations, most specific first, until a handler
 * gives a non-zero answer. The CVLPlugin holds the shared state: the bound command function, the
 * member flag and the sorted registrations. The host services reach plug-ins through the table
 * that FillCommandServices fills.
 */
#include "quarn/pluginhost/PlugInCommandMessages.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInServiceTables.h"
#include "quarn/pluginhost/PlugInTriangleLookUps.h"
#include "quarn/pluginhost/VLPlugin.h"

namespace {

constexpr const char* kPlugInMessageText = "Plugin Message";

CUICmFunction* PlugInCommandFunction()
{
    CPlugInDocHost* host = PlugInDocHost();
    return host ? host->Commands() : nullptr;
}

const char* PlugInCommandText(const char* text) { return text ? text : ""; }

// Stored texts are cut to 127 characters, so the comparison stops there too: a command with a
// 200-character text still finds its own registration. A null text equals an empty one.
bool PlugInRegistrationEqual(const CVLPlugin::CCBReg& reg, const PluginCommandRecord& command)
{
    return reg.kind == command.kind && reg.handler == command.handler &&
           std::strncmp(reg.text, PlugInCommandText(command.text), sizeof reg.text - 1) == 0 &&
           std::strncmp(reg.senderClass, PlugInCommandText(command.senderClass), sizeof reg.senderClass - 1) == 0 &&
           std::strncmp(reg.target, PlugInCommandText(command.target), sizeof reg.target - 1) == 0;
}

int32_t PlugInMemberProc(intptr_t identity, const CUIMessage* message, CCFEntryData*)
{
    auto* plugin = reinterpret_cast<CVLPlugin*>(identity);
    // The identity is the plug-in's address as given to AddMember. It is looked up in the set
    // before anything is read through it, since the plug-in may have gone.
    if (!IsPlugInOfSet(plugin))
        return kNoErr;
    return DispatchPlugInMessage(plugin, message);
}

// The binding every command service makes first: 10005 for a plug-in outside the set; the
// window's command function taken; 10021 when the plug-in's is not the window's any more.
int32_t PlugInBind(CVLPlugin* plugin)
{
    if (!IsPlugInOfSet(plugin))
        return kPlugErrNotLoaded;
    CUICmFunction* window = PlugInCommandFunction();
    if (!plugin->commands)
        plugin->commands = window;
    // This call fails but clears the stale binding, so the next one takes the current window's
    // function. The registrations are left alone here; HostRemoveCommand clears them itself on
    // this error.
    if (plugin->commands != window) {
        plugin->commands = nullptr;
        plugin->member = false;
        return kPlugErrWrongType;
    }
    return plugin->commands ? kPlugOk : kPlugErrWrongType;
}

void PlugInMessageFromRecord(CUIMessage& message, const PluginMessageRecord& record)
{
    message.SetAllFlags(uint32_t(record.flags));
    message.SetPar2(record.words[0]);
    message.SetPar3(record.words[1]);
    message.SetPar4(record.words[2]);
    message.SetXY0(record.points[0], record.points[1]);
    message.SetXY1(record.points[2], record.points[3]);
}

int32_t PlugInDeliver(CVLPlugin* plugin, const PluginMessageRecord* record, bool queue)
{
    if (!IsPlugInOfSet(plugin))
        return kPlugErrNotLoaded;
    if (!record)
        return kPlugErrFailed;
    CUICmFunction* commands = PlugInCommandFunction();
    if (!commands)
        return kPlugErrWrongType;
    auto text = [](const char* t) { return t ? t : kPlugInMessageText; };
    // The record's kind is not read: whatever it holds, the message goes out as kUIMsgNotify.
    CUIMessage message(CUIMessage::kUIMsgNotify, text(record->text), text(record->senderClass), text(record->target),
                       CUIMessage::kMsgLocal);
    PlugInMessageFromRecord(message, *record);
    // Whoever handles the message may read the meshes the plug-in is filling: the look-ups
    // handed over or kept are written into their faces first.
    SettleTriangleLookUps();
    SettleWaitingFlatNormals();
    const int32_t result = queue ? commands->PostMessageA(message) : commands->SendUIMessage(&message);
    // A message that some member handled is as much a success to the plug-in as one nobody took.
    return result == kNoErr || result == kStatusHandled ? kPlugOk : FrameworkErrorToPlugin(result);
}

int32_t HostSendCommandMessage(CVLPlugin* plugin, const PluginMessageRecord* message)
{
    return PlugInDeliver(plugin, message, false);
}

int32_t HostPostCommandMessage(CVLPlugin* plugin, const PluginMessageRecord* message)
{
    return PlugInDeliver(plugin, message, true);
}

void PlugInCopyField(char (&out)[128], const char* text)
{
    std::strncpy(out, PlugInCommandText(text), sizeof out - 1);
    out[sizeof out - 1] = 0;
}

int32_t HostAddCommand(CVLPlugin* plugin, const PluginCommandRecord* command)
{
    if (!command || !command->handler)
        return kPlugErrWrongType;
    if (const int32_t err = PlugInBind(plugin))
        return err;
    // Joining comes before the search for duplicates, so a plug-in that repeats an old
    // registration after a change of window becomes a member again, though its list does not
    // change.
    if (!plugin->member) {
        if (!plugin->commands->AddMember(reinterpret_cast<intptr_t>(plugin), PlugInMemberProc))
            return kPlugErrMemory;
        plugin->member = true;
    }
    // Registering the same command twice succeeds without a second entry, so its handler runs once
    // for a message.
    for (const CVLPlugin::CCBReg& reg : plugin->registrations)
        if (PlugInRegistrationEqual(reg, *command))
            return kPlugOk;
    CVLPlugin::CCBReg reg;
    reg.kind = command->kind;
    PlugInCopyField(reg.text, command->text);
    PlugInCopyField(reg.senderClass, command->senderClass);
    PlugInCopyField(reg.target, command->target);
    reg.handler = command->handler;
    // The weights rank text above target above sender class, whatever the combination: text alone
    // gives 100 and beats target with sender class, 11, while text with sender class gives 101.
    reg.specificity = (reg.text[0] ? 100 : 0) + (reg.target[0] ? 10 : 0) + (reg.senderClass[0] ? 1 : 0);
    try {
        plugin->registrations.push_back(reg);
    } catch (const std::bad_alloc&) {
        return kPlugErrMemory;
    }
    // The sort is stable, so registrations of equal specificity are called in the order they were
    // added.
    std::stable_sort(plugin->registrations.begin(), plugin->registrations.end(),
                     [](const CVLPlugin::CCBReg& a, const CVLPlugin::CCBReg& b) { return a.specificity > b.specificity; });
    return kPlugOk;
}

// The flag is cleared in either case, so a second call does nothing. PlugInBind must have
// confirmed the binding, or the caller must know that the command function still exists.
void PlugInLeaveCommands(CVLPlugin* plugin)
{
    if (plugin->member && plugin->commands)
        plugin->commands->RemoveMember(reinterpret_cast<intptr_t>(plugin));
    plugin->member = false;
}

int32_t HostRemoveCommand(CVLPlugin* plugin, const PluginCommandRecord* command)
{
    if (!IsPlugInOfSet(plugin))
        return kPlugErrNotLoaded;
    // Without a binding there is no membership to give up, but registrations can remain from a
    // window that was replaced.
    if (!plugin->commands) {
        plugin->registrations.clear();
        return kPlugOk;
    }
    if (const int32_t err = PlugInBind(plugin)) {
        plugin->registrations.clear();
        return err;
    }
    // A null command stands for all of the plug-in's registrations.
    if (!command) {
        plugin->registrations.clear();
        PlugInLeaveCommands(plugin);
        return kPlugOk;
    }
    auto& regs = plugin->registrations;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [command](const CVLPlugin::CCBReg& reg) { return PlugInRegistrationEqual(reg, *command); }),
               regs.end());
    // The plug-in stays a member while registrations remain, so that they keep receiving.
    if (regs.empty())
        PlugInLeaveCommands(plugin);
    return kPlugOk;
}

// Only the sign of the step counts, and a decrease at zero is skipped. The queued messages are
// sent after either step and their result is the answer, so an error does not mean that the
// modality stayed unchanged.
int32_t HostChangeModality(int32_t step)
{
    CUICmFunction* commands = PlugInCommandFunction();
    if (!commands)
        return kPlugErrWrongType;
    if (step > 0)
        commands->IncreaseModality();
    else if (commands->Modality() > 0)
        commands->DecreaseModality();
    return FrameworkErrorToPlugin(commands->SendQueueMsgs());
}

int32_t HostIncreaseModality() { return HostChangeModality(1); }
int32_t HostDecreaseModality() { return HostChangeModality(-1); }

// With no window to ask, the count is 0 and the call still succeeds.
int32_t HostGetModality(int32_t* count)
{
    if (!count)
        return kPlugErrNullArg;
    CUICmFunction* commands = PlugInCommandFunction();
    *count = commands ? int32_t(commands->Modality()) : 0;
    return kPlugOk;
}

// An empty field in a registration matches any value; otherwise the match is exact, case included,
// with a null value taken as empty.
bool PlugInFieldMatches(const char* field, const char* value)
{
    return !field[0] || std::strcmp(field, value ? value : "") == 0;
}

} // namespace

// The set is not consulted here, so the pointer must still be valid: call it before the plug-in
// object is deleted.
int32_t RemovePlugInCommands(CVLPlugin* plugin)
{
    if (!plugin)
        return kNoErr;
    plugin->registrations.clear();
    PlugInLeaveCommands(plugin);
    return kNoErr;
}

int32_t DispatchPlugInMessage(CVLPlugin* plugin, const CUIMessage* message)
{
    if (!plugin || !plugin->member || !message)
        return kNoErr;
    // A handler may add or remove registrations: the walk goes over a copy.
    const std::vector<CVLPlugin::CCBReg> regs = plugin->registrations;
    for (const CVLPlugin::CCBReg& reg : regs) {
        // Kind 0 accepts every message type.
        if (reg.kind != 0 && reg.kind != message->MsgType())
            continue;
        if (!PlugInFieldMatches(reg.text, message->IDName()) || !PlugInFieldMatches(reg.senderClass, message->IDClass()) ||
            !PlugInFieldMatches(reg.target, message->IDGroup()))
            continue;
        // Each handler gets a fresh record, so changes it makes reach neither the message nor the
        // next handler. The three texts are the message's own pointers, not copies.
        PluginMessageRecord record = {};
        record.kind = message->MsgType();
        record.flags = message->Flags();
        record.text = message->IDName();
        record.senderClass = message->IDClass();
        record.target = message->IDGroup();
        record.words[0] = message->Par2();
        record.words[1] = message->Par3();
        record.words[2] = message->Par4();
        record.points[0] = message->XY0().x;
        record.points[1] = message->XY0().y;
        record.points[2] = message->XY1().x;
        record.points[3] = message->XY1().y;
        const int32_t result = PluginErrorToFramework(reg.handler(&record));
        // A command that imported meshes without ending its import leaves none without tables.
        CloseMeshImport();
        // The first non-zero answer, an error or "handled", keeps the message from the less
        // specific handlers.
        if (result != kNoErr)
            return result;
        // The handler may have unloaded the plug-in, so the set is checked before the member flag
        // is read. Because the walk uses a copy, a single registration removed by a handler is
        // still called this time if the plug-in remains a member.
        if (!IsPlugInOfSet(plugin) || !plugin->member)
            return kNoErr;
    }
    return kNoErr;
}

// Sets the command entries alone and leaves the rest of the table as it was.
void FillCommandServices(PluginHostTable& t)
{
    t.HostSendCommandMessage = HostSendCommandMessage;
    t.HostPostCommandMessage = HostPostCommandMessage;
    t.HostAddCommand = HostAddCommand;
    t.HostRemoveCommand = HostRemoveCommand;
    t.HostIncreaseModality = HostIncreaseModality;
    t.HostDecreaseModality = HostDecreaseModality;
    t.HostGetModality = HostGetModality;
}

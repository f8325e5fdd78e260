#pragma once
// Plug-ins in the program's user-interface message flow: a plug-in registers handlers for
// messages that reach the document window's command function, sends and queues messages itself
// and raises the command function's modality around its own dialogs. Registrations live while
// the plug-in is loaded.

#include <cstdint>

class CVLPlugin;
class CUIMessage;

// Drops every registration of the plug-in and its membership of the command function; 0.
int32_t RemovePlugInCommands(CVLPlugin* plugin);
// The plug-in's handlers for one message, in order of specificity: the first non-zero mapped
// answer (10027 gives 26, handled), or 0.
int32_t DispatchPlugInMessage(CVLPlugin* plugin, const CUIMessage* message);

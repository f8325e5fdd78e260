#pragma once
// The system colour chooser of the running program: the program's own colour picker, run
// modally until OK or Cancel. Plug-ins and other callers of platform::ChooseColor reach it once
// the start-up has installed it.

#include "platform/ColorDialogs.h"

// Opens the program's picker on the request's colour (0x00BBGGRR), the keys in its first field,
// and waits in a nested loop of the application until it closes: Chosen with the picked colour
// after OK, Cancelled (the colour as it was) after Cancel, without a picker, or while the picker
// is already shown. The picker has no custom colours of its own; the request's stay as they
// are, and its full-open wish is moot (the picker always shows its bars).
platform::ColorDialogAnswer ChooseThroughColorPicker(platform::ColorDialogRequest& request);
// Makes ChooseThroughColorPicker the platform's colour chooser.
void InstallColorPickerChooser();

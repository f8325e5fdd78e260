#pragma once
// The put-file dialog for a Photoshop file of the program's own Photoshop access.

#include <cstdint>

#include "fulcrum/core/FileSp.h"

// Asks for a path with the put-file dialog ("Photoshop (*.psd)"), starting in and remembering
// the last Photoshop folder: 0, 24 when cancelled, or the dialog's code.
[[nodiscard]] int32_t AskPsdFileName(CFileSp& out);

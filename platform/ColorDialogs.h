#pragma once
// The system's colour chooser. The framework draws no chooser of its own; a display layer or a
// test installs the provider that answers it. Without one the chooser is cancelled at once.

#include <cstdint>

namespace platform {

enum class ColorDialogAnswer { Chosen, Cancelled };

struct ColorDialogRequest {
    uint32_t color = 0;             // in: the colour to start from; out: the chosen one (0x00BBGGRR)
    uint32_t* customColors = nullptr; // 16 colours the chooser offers and may change; may be null
    bool fullOpen = false;          // the chooser opens with its mixing part shown
};

using ColorDialogProvider = ColorDialogAnswer (*)(ColorDialogRequest& request);

// Installs the provider; null restores the headless behaviour.
void SetColorDialogProvider(ColorDialogProvider provider);
// Runs the chooser through the provider; Cancelled without one, and the colour as it was.
ColorDialogAnswer ChooseColor(ColorDialogRequest& request);

} // namespace platform

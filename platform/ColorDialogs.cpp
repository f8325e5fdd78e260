/*
 * Passes a colour request to the installed provider and puts the starting colour back unless one
 * was chosen.
 */
#include "platform/ColorDialogs.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<ColorDialogProvider> gColorDialogProvider{nullptr};

} // namespace

void SetColorDialogProvider(ColorDialogProvider provider)
{
    gColorDialogProvider.store(provider);
}

ColorDialogAnswer ChooseColor(ColorDialogRequest& request)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
    const ColorDialogProvider provider = gColorDialogProvider.load();
    if (!provider)
        return ColorDialogAnswer::Cancelled;
    const uint32_t before = request.color;
    const ColorDialogAnswer answer = provider(request);
    if (answer != ColorDialogAnswer::Chosen)
        request.color = before;
    return answer;
}

} // namespace platform

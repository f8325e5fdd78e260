/*
 * Passes the screen saver setting on to SDL, but only while SDL's video subsystem is initialised.
 */
#include "platform/ScreenSaver.h"

#include <SDL.h>

namespace platform {

bool ScreenSaverEnabled()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

void SetScreenSaverEnabled(bool on)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    if (on)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

} // namespace platform

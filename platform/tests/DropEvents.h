#pragma once
// What the display reports for files dropped on one of its windows: the drop's start, its files
// in order, its end. Tests push these as the display would deliver them.

#include <SDL.h>

#include <string>
#include <vector>

namespace droptest {

// False when the display's queue refused an event.
inline bool PushDrop(SDL_Window* on, const std::vector<std::string>& files)
{
    SDL_Event e{};
    e.drop.windowID = SDL_GetWindowID(on);
    e.type = SDL_DROPBEGIN;
    if (SDL_PushEvent(&e) != 1)
        return false;
    for (const std::string& file : files) {
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(file.c_str());
        if (SDL_PushEvent(&e) != 1)
            return false;
    }
    e.type = SDL_DROPCOMPLETE;
    e.drop.file = nullptr;
    return SDL_PushEvent(&e) == 1;
}

} // namespace droptest

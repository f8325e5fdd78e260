/*
 * Tracks the current pointer shape and, while SDL's video is up, shows it as an SDL cursor. Both
 * setters update one shared state, which is kept without a display too, so CurrentCursorShape and
 * CursorShapeChanges answer the same either way. SDL cursors are made on demand: standard ones are
 * cached, and one custom cursor is held until the next replaces it.
 */
#include "platform/CursorShapes.h"

#include <SDL.h>

#include <vector>

namespace platform {

namespace {

struct CursorShapesSState {
    SCursorShape shape;
    uint32_t changes = 0;
    SDL_Cursor* standard[3] = {};
    SDL_Cursor* custom = nullptr;
};

CursorShapesSState& CursorShapesState()
{
    static CursorShapesSState state;
    return state;
}

bool DisplayUp()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

uint32_t Read16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t Read32(const uint8_t* p)
{
    return Read16(p) << 16 | Read16(p + 2);
}

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kMaxSide = 256;

} // namespace

void SetStandardCursor(StandardCursor shape)
{
    CursorShapesSState& s = CursorShapesState();
    s.shape = SCursorShape{shape, nullptr};
    ++s.changes;
    if (!DisplayUp())
        return;
    // In the order of StandardCursor, whose value is the index.
    static const SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT, SDL_SYSTEM_CURSOR_IBEAM};
    SDL_Cursor*& c = s.standard[int(shape)];
    if (!c)
        c = SDL_CreateSystemCursor(kSystem[int(shape)]);
    if (c)
        SDL_SetCursor(c);
}

bool SetResourceCursor(const SResource& resource)
{
    const auto* bytes = static_cast<const uint8_t*>(resource.data);
    if (!bytes || resource.size < kHeaderBytes)
        return false;
    const uint32_t width = Read16(bytes), height = Read16(bytes + 2);
    const uint32_t hotX = Read16(bytes + 4), hotY = Read16(bytes + 6);
    // The side limits come before the multiplication, which thus stays at or below 262144; a 32 x
    // 32 cursor needs 8 + 4096 bytes.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || hotX >= width || hotY >= height ||
        resource.size - kHeaderBytes < width * height * 4)
        return false;
    CursorShapesSState& s = CursorShapesState();
    if (DisplayUp()) {
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = Read32(bytes + kHeaderBytes + 4 * i);
        // The surface borrows the pixels, so the vector must live until the surface is freed.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), int(width), int(height), 32,
                                                                  int(width * 4), SDL_PIXELFORMAT_ARGB8888);
        // Drivers without a visible pointer (dummy, offscreen) make no cursor: the shape is
        // still the current one as far as the program is concerned.
        SDL_Cursor* made = surface ? SDL_CreateColorCursor(surface, int(hotX), int(hotY)) : nullptr;
        SDL_FreeSurface(surface);
        if (made) {
            // The new cursor is set before the old one is freed, so the one in use is not freed.
            SDL_SetCursor(made);
            if (s.custom)
                SDL_FreeCursor(s.custom);
            s.custom = made;
        }
    }
    // Only the address is kept, so the resource must outlive its use as the current shape;
    // standard keeps its earlier value.
    s.shape.resource = &resource;
    ++s.changes;
    return true;
}

SCursorShape CurrentCursorShape()
{
    return CursorShapesState().shape;
}

uint32_t CursorShapeChanges()
{
    return CursorShapesState().changes;
}

} // namespace platform

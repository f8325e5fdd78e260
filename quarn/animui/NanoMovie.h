#pragma once
// CNanoMovie: the small preview movie of an animation: an ordered table of frames, all of one
// size, a display image that shows one of them and the place on a window it is blitted to. The
// time-controls strip records its frames from the lab's preview; the document window's movie
// renders its own (Render is then its subclass's).

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "platform/Gdi.h"

class CImage;

class CNanoMovie {
public:
    CNanoMovie();
    virtual ~CNanoMovie();
    CNanoMovie(const CNanoMovie&) = delete;
    CNanoMovie& operator=(const CNanoMovie&) = delete;

    // Renders the frames (resume: only what an earlier render left undone, nothing when the
    // movie is whole): 0, 27 when cancelled, or an error. A recorded movie has nothing to render.
    virtual int32_t Render(bool resume);
    // Copies frame into the display image: 0, 15 without a display image, 16 for a frame
    // outside the movie.
    virtual int32_t LoadFrame(int32_t frame);
    // Shows the display image.
    virtual void ShowDisplayImage() {}
    virtual uint32_t FrameCount() const { return uint32_t(frames_.size()); }

    // Appends a copy of image: 0, 16 without an image, 9 when memory runs out.
    int32_t AddFrame(const CImage* image);
    // Blits the whole of frame into the movie's rectangle of its device context: 0, 15 without
    // a device context, 16 for a frame outside the movie.
    int32_t ShowFrame(int32_t frame);
    // The frames go.
    void Empty();
    // The frame (null outside the movie).
    CImage* Frame(int32_t frame) const;

    CImage* DisplayImage() const { return display_; }
    void SetDisplayImage(CImage* image) { display_ = image; }
    HDC DeviceContext() const { return dc_; }
    const CiRect& Destination() const { return destination_; }
    void SetDestination(HDC dc, const CiRect& destination)
    {
        dc_ = dc;
        destination_ = destination;
    }

    bool Rendered() const { return rendered_; }
    void SetRendered(bool on) { rendered_ = on; }
    // +1 forwards, -1 backwards (a pendulum on its way back).
    int32_t Step() const { return step_; }
    void SetStep(int32_t step) { step_ = step; }

private:
    std::vector<std::unique_ptr<CImage>> frames_;
    CImage* display_ = nullptr;  // not owned
    HDC dc_ = nullptr;
    CiRect destination_;
    bool rendered_ = false;
    int32_t step_ = 1;
};

#pragma once
// CDocWindowLink: what the editors, dialogs and handles below the shell ask of the program's
// document window: announce changed objects and added keys, redraw it, refresh its time palette,
// reach its document and its command chain. The shell's CDocWindow implements it and installs
// itself in sDocWindowLink while it is the program's window, so that these callers need not
// know the shell.

#include <cstdint>

class C3dDocument;
class C3dDraw;
class CElement;
class CUICmFunction;
class CUIHostCanvas;

class CDocWindowLink {
public:
    // The program's document window, or null.
    static CDocWindowLink* sDocWindowLink;
    // That window's document, or null without a window.
    static C3dDocument* Document();

    // Reasons of an object-information change.
    enum EObjectInfo : int32_t {
        kInfoCamera = 1,
        kInfoAttributes = 2,
        kInfoTransform = 4,
        kInfoSelection = 5,
        kInfoEverything = 0xFFFF,
    };

    // Announces changed objects to the control palette and asks for a new render.
    virtual int32_t NotifyObjectInfoChanged(int32_t reason, bool clearProgress) = 0;
    // Tells the time palette that a key was added.
    virtual int32_t NotifyKeyAdded() = 0;
    // Marks the scene changed, so that the views draw it again.
    virtual void SceneChanged() = 0;
    // Repaints the whole window.
    virtual void RepaintLinkedWindow() = 0;
    // Refreshes the time palette of the window.
    virtual int32_t RefreshLinkedTimePalette() = 0;
    // The window's document and its command chain.
    virtual C3dDocument& LinkedDocument() = 0;
    virtual CUICmFunction* LinkedCommands() const = 0;

    // What the time windows ask of the window after a time change (a window without views does
    // nothing): marks its views for drawing (setupView: from the camera again), brings its view
    // record to its camera and does the marked drawing at once (0 or the drawing's error).
    virtual void InvalidateViews([[maybe_unused]] bool setupView, [[maybe_unused]] bool redrawScene) { }
    virtual void SyncViewToCamera() {}
    // The window's view-drawing object, for windows that draw the scene into pictures of their
    // own (the time room's preview); null when the window has none.
    virtual C3dDraw* ViewDrawing() { return nullptr; }
    virtual int32_t UpdateViews() { return 0; }
    // Whether the object information display follows every time change.
    virtual bool ShouldUpdateObjectInfo() { return false; }
    // Whether the window shows its preview movie instead of the scene.
    virtual bool InPreviewMovieState() { return false; }
    // While the preview movie is shown: plays it from a frame until its end or an interruption
    // (its result).
    virtual int32_t PlayPreviewMovie([[maybe_unused]] int32_t frame) { return 0; }
    // Takes the shown preview movie off the screen, the scene evaluated at the current time in
    // its place (0 or the evaluation's error; 0 and nothing done without a shown movie).
    virtual int32_t ClosePreviewMovie() { return 0; }
    // Whether "play" runs the make-movie dialog instead (the window's movie option), and that
    // run: the dialog set up and opened (the set-up's error).
    virtual bool PlayOpensMakeMovie() { return false; }
    virtual int32_t RunMakeMovieForPlay() { return 0; }
    // The render no longer shows the document's time.
    virtual void ClearRenderIsCurrent() {}
    // The recorded preview movie no longer shows the animation: the next play records anew.
    virtual void MarkPreviewMovieStale() {}
    // Whether the OpenGL preview window is shown, and its reduced drawing during time changes
    // (9 without the window).
    virtual bool IsPreviewScreenVisible() { return false; }
    virtual int32_t SetFastPreview([[maybe_unused]] bool on) { return 9; }
    // A press on a palette's preview button at a desktop point (x, y): held, the preview's
    // options menu; let go at once, the preview movie made and played. 1 without a window.
    virtual int32_t PreviewButtonPressed([[maybe_unused]] CElement* button, [[maybe_unused]] int32_t x,
                                         [[maybe_unused]] int32_t y)
    {
        return 1;
    }

    // The time palette's selection page. Solo on hides the objects that are not selected, off
    // shows them again; the palette's solo button and state follow. 1 without a window.
    virtual int32_t SoloModeCommand([[maybe_unused]] bool on)
    {
        return 1;
    }
    // The families in use as a menu at a desktop point over the palette; the chosen family is
    // selected (with Shift added to the selection). 1 without a window, else 0.
    virtual int32_t FamiliesMenuCommand([[maybe_unused]] CUIHostCanvas& palette, [[maybe_unused]] int32_t x,
                                        [[maybe_unused]] int32_t y)
    {
        return 1;
    }
    // The selection options menu (1350 of the palette's file) at a desktop point: the meshes,
    // groups and paths of the scene in its submenus, the all-visible item checked by the flag
    // (a choice of it flips the flag), and the selection commands. 1 without a window, else the
    // selection's answer.
    virtual int32_t ShowSelectionPopupMenu([[maybe_unused]] CUIHostCanvas& palette, [[maybe_unused]] int32_t x,
                                           [[maybe_unused]] int32_t y, [[maybe_unused]] bool& allVisible)
    {
        return 1;
    }

    // A press on a palette's select-by-type button (the element at elementName under the
    // palette's window element) for the objects of a kind, at a desktop point (x, y): held, a
    // pop-up of those objects by name; let go at once, every object of the kind selected. 1
    // without a window, and the caller selects them itself.
    virtual int32_t SelectByTypeButtonPressed([[maybe_unused]] CUIHostCanvas* palette,
                                              [[maybe_unused]] const char* elementName,
                                              [[maybe_unused]] uint32_t family, [[maybe_unused]] uint32_t type,
                                              [[maybe_unused]] uint32_t subType, [[maybe_unused]] int32_t x,
                                              [[maybe_unused]] int32_t y)
    {
        return 1;
    }

protected:
    CDocWindowLink() = default;
    ~CDocWindowLink() = default;
};

// The document window (when there is one) hears that objects changed (reason 4; with keyAdded
// also that a key was added) and redraws.
void TellEditDialogObjectsChanged(bool keyAdded);

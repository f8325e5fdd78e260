#pragma once
// CControlPalette: the small window beside the document window that steers the view. It holds
// the view selector with its eight views, the eight view memory dots, the camera controls (the
// trackball, three sliding pads, banking and the field of view), the render buttons, five option
// menus, the textures and preview-mode toggles, the nano preview and a two-line text display
// (help texts and progress). Nearly everything it does ends in a message to the document window
// (group "doc window"), whose dispatcher changes the views and cameras.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/KeyCommands.h"

class CAppl;
class C3dBaseSpoolTable;
class C3dCamera;
class C3dObject;
class C3dRasterParm;
class C3dRaytraceParm;
class C3dRaytracePreview;
class C3dSky;
struct C3dEnvParm;
struct C3dViewgrid;
struct SRenderSettings;
class CDocWindow;
class CElement;
class CImElement;
class CImage;
class CMenu;
class CTxElement;

class CControlPalette : public CUIHostCanvas {
public:
    // A copy of the nano preview's rectangle in the palette window (zero before the set-up).
    static CiRect NanoPreviewRect(const CControlPalette& palette) { return palette.nanoPreviewRect_; }
    static constexpr const char* kLayoutName = "control palette";
    static constexpr const char* kGroup = "control palette";
    // The answer of a handled message or procedure.
    static constexpr int32_t kHandled = 26;
    // The number of views of the selector and of view dots.
    static constexpr int32_t kViews = 8;
    // The system's double-click time, in milliseconds.
    static constexpr uint32_t kDoubleClickTime = 500;

    CControlPalette(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CControlPalette() override;
    CControlPalette(const CControlPalette&) = delete;
    CControlPalette& operator=(const CControlPalette&) = delete;

    // The program's control palette, or null.
    static CControlPalette* Get() { return sPalette_; }

    // The layout, the element procedures, the heartbeat, the render options brought in line
    // with the document window, the saved settings and the key commands: 0, the layout's error,
    // 13 when the heartbeat refuses the palette, or the key commands' error.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Showing subscribes the progress listener, hiding removes it.
    bool Show(bool toFront, bool push = false) override;
    bool Hide(bool pop = false) override;
    // Entry 0 of the key commands and '1'..'4' choose views, '5'..'9' press view dots 1..5;
    // nothing with Control or Option held (0).
    int32_t HandleKeyDown(CPlatformData& data) override;
    // A press hides the tool tip first.
    int32_t HandleButtonDown(CPlatformData& data) override;

    // ---- State ---------------------------------------------------------------------------------
    uint32_t nanoMode = 0;          // 'full', 'skyo', 'wire'
    uint32_t nanoSource = 0;        // 'curv', 'camv', 'dire', 'top ', 'frnt', 'left', 'rght', 'back', 'bttm'
    uint32_t nanoQuality = 0;       // 'prvq', 'nrmq', 'accr'
    int32_t viewIndex = 0;          // 0..7, the selector's image
    uint32_t trackballMode = 0;     // 'trak', 'cnts', 'free', 'trpd'
    uint32_t projection = 0;        // 'pers', '360p'
    uint8_t modeBytes[3] = {};      // mask, distance, altitude
    uint32_t antialias = 0;         // 'defq', 'regq', 'supq', 'preq'
    uint32_t objectList = 0;        // 'nool', 'miol', 'agol'
    uint32_t optimizer = 0;         // 'grio', 'bspo'
    uint32_t threads = 0;           // 'Lowp', 'norp', 'high'
    uint8_t nanoAuto = 1;
    uint8_t report = 1;
    // Mirrors of the document window's option bits 18, 19, 6, 23, 24, 25 and 26.
    uint8_t optionBytes[7] = {1, 1, 0, 0, 0, 0, 0};

    // The view code a selector index stands for: index i gives i - 1, index 0 the director (7).
    static int32_t ViewCodeOfIndex(int32_t index) { return index == 0 ? 7 : index - 1; }

    // ---- Operations ------------------------------------------------------------------------------
    // The selector shows the index; with select the view is chosen as well: the camera controls
    // follow, the selected dot is cancelled and "view control" with the view code goes to the
    // document window.
    void SelectView(int32_t index, bool select);
    // The camera controls for a view index: the orthographic views (2..7) have neither the
    // perspective toggle nor the camera controls.
    void EnableCameraControls(int32_t index);
    // The selected view dot back to "holds a view" and forgotten.
    void CancelSelectedViewDot();
    // The palette's state read back from the document window (with the view dots when asked).
    void UpdateFromDocument(bool withDots);
    // Back to the start state: the director's view, the document's default render parameters,
    // the full nano preview of the current view at preview quality, updating itself; the
    // window's bit 0x200 cleared and the nano preview started again.
    void ResetToDefaults();
    // The render options pop-up at the desktop point: menu 213 with its four submenus (two or
    // more processors). 0, 26 for "render setup", or the loader's error.
    int32_t RenderOptionsMenu(const C2iVector& at) { return RenderOptionsMenu_(at, false); }
    // The same for one processor: menu 210, without the threads submenu.
    int32_t RenderOptionsMenuSingleCPU(const C2iVector& at) { return RenderOptionsMenu_(at, true); }
    // Clears the report mirror and switches the window's report off.
    void TurnOffRenderReport();
    // The nano preview's quality ('prvq', 'nrmq', 'accr'); another code is only remembered.
    void SetPreviewQuality(uint32_t code);
    // Shows a kind-5 message's two texts (each: a two-digit point size, then the text).
    // A line's text wider than its line is drawn smaller until it fits, down to
    // kMultiplexSmallest points.
    void ShowMultiplexText(const char* top, const char* bottom);
    static constexpr float kMultiplexSmallest = 7.0f;
    // The top (0) or bottom (1) line, and the point size it draws its text at now.
    CTxElement* Line(int line) const { return line == 0 ? topText_ : bottomText_; }
    float LineSize(int line) const;
    // The two lines as shown, and the bottom line's visibility.
    std::string TopText() const;
    std::string BottomText() const;
    bool BottomLineShown() const;
    int32_t TopTextSize() const { return topSize_; }
    // The last percentage the progress display showed in the bottom line ("12%d%%").
    const std::string& LastProgressText() const { return lastProgressText_; }
    int32_t BottomTextSize() const { return bottomSize_; }
    // The nano preview made afresh: "nano preview" (kind 3) sent to the palette itself.
    void RefreshNanoPreview();
    // The same, only while the nano preview updates itself (after a movie run changed the
    // scene's time, or the palettes came back).
    void UpdateNanoPreview();
    // The nano preview drawn whole now at the scene's current time (the preview movie's frames):
    // 0 or the drawing's error. The picture is started afresh, since a render readied at another
    // time would only be finished as it was. Its picture (null before the set-up), and the
    // picture shown again.
    int32_t DrawPreview()
    {
        RestartNano_();
        return NanoWhole_();
    }
    CImage* NanoImage() const { return nanoImage_; }
    void ShowNanoImage();
    // Whether the nano preview has work pending, and how often it was restarted or sliced.
    bool NanoPending() const { return nanoPending_ != 0; }
    uint32_t NanoRestarts() const { return nanoRestarts_; }
    uint32_t NanoSlices() const { return nanoSlices_; }
    // The palette's own sky for the nano preview through this camera: made once with its two
    // cloud textures, then given every setting of the document's sky, its orthographic bit
    // (0x400, no fog or haze) from the preview's mode and view, and prepared with the document's
    // objects and the camera. 0, 9 when it cannot be made, or the copy's error.
    int32_t PrepareNanoSky(C3dObject* camera);
    C3dSky* NanoSky() const { return nanoSky_; }
    // A piece of the nano preview's work from the heartbeat: 26 (the work left pending) while
    // the document window still has views to redraw, else the piece's result.
    int32_t RenderNanoPreviewIdle();
    // The settings exchanged with the preferences record (at set-up and at destruction).
    void RestoreSettings(const uint8_t* record);
    void SaveSettings(uint8_t* record) const;

    // ---- The glow of the element under the pointer (process-wide) -------------------------------
    // One glow step: the amount moves by the step and turns at 0 and 256.
    static void StepGlow(int32_t& amount, int32_t& step);
    // The region code of a camera pad's hit map at an element-local point (0 outside).
    static int32_t PadRegion(CElement* element, const C2iVector& local);

    // The element procedures.
    static int32_t DefaultButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t MenuButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ToggleButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t CameraControl(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FlyThrough(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ViewSelector(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t ViewDot(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t NanoButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t DefaultPointer(CElement* element, const C2iVector& point);
    static int32_t CursorPointer(CElement* element, const C2iVector& point);
    static int32_t PadPointer(CElement* element, const C2iVector& point);

    CElement* ViewControl() const { return viewControl_; }
    CElement* ViewDotElement(int32_t n) const { return n >= 0 && n < kViews ? dots_[n] : nullptr; }
    CElement* SelectedDot() const { return selectedDot_; }
    CElement* Hovered() const { return sHovered_; }
    int32_t GlowAmount() const;

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    int32_t Heartbeat_();
    static int32_t HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    static int32_t ProgressProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data);
    void Progress_(int32_t event);
    void ApplyPendingProgress_();
    void ShowHelpTexts_(CElement* element);
    void ForgetHovered_();
    int32_t NanoUpdate_(const char* name, int32_t reason);
    // "perspective toggle": the view switches between the director and the perspective camera.
    int32_t TogglePerspective_();
    // A drag on "view control": the view of the index, told to the document window.
    int32_t TrackViewControl_(const CUIMessage& message);
    void RestartNano_() { nanoPending_ = 1; ++nanoRestarts_; }
    void StopNano_() { nanoPending_ = 0; }
    // One piece of the nano preview's work through the source view's camera: the whole
    // wireframe ('wire'), or the ray-traced picture for at most kNanoSliceTicks, resumed where
    // the last slice stopped until it is whole (the work then stops); what is done so far is
    // shown opaque. The render's error, else 0.
    int32_t NanoSlice_();
    // Slices until the picture is whole (or an error).
    int32_t NanoWhole_();
    // Readies the ray-traced picture for the latest restart: the scene's tables, its sky and
    // environment, the camera, the quality's settings; the work picture emptied. 9 out of memory.
    int32_t NanoBeginRender_(C3dObject* camera);
    // The preview's view from its camera: the camera's projection for the nano image's size,
    // into the palette's own view grid, which the render parameters then point at (the
    // document's grid, made from the current camera at the render size, without a camera).
    void PrepareNanoPreviewView(C3dObject* camera);
    // The quality's settings on the render under way ('prvq', 'nrmq', 'accr').
    void ApplyNanoQuality_();
    // The camera of the source view: a standard view by its code, else the current camera. In
    // 'skyo' mode the scene camera ('camv'), the director ('dire'), the current camera when it
    // is one of those two ('curv'), else the palette's own camera.
    C3dObject* NanoCamera_() const;
    // The palette's own camera (made at the first need): 60 degrees, turned 45 degrees to the
    // left, at (0, 3, -14.1421); null without memory.
    C3dCamera* OwnNanoCamera_() const;
    int32_t NanoOptionsMenu_(const C2iVector& at);
    int32_t ViewOptionsMenu_(const C2iVector& at);
    int32_t CameraOptionsMenu_(const C2iVector& at);
    int32_t TrackballOptionsMenu_(const C2iVector& at);
    int32_t RenderOptionsMenu_(const C2iVector& at, bool singleProcessor);
    bool TrackMenu_(CMenu& menu, const C2iVector& at, uint32_t& code);
    int32_t SendToDoc_(int32_t kind, const char* name, int32_t par2, int32_t par3 = 0, int32_t par4 = 0);
    int32_t SendToSelf_(int32_t kind, const char* name, int32_t par2 = 0);
    void SetIndexImage_(int32_t index);
    int32_t RecallView_(int32_t dot, int32_t oldIndex, int32_t newIndex);
    void PressViewDot_(CElement* dot, bool option);
    static CControlPalette* Of_(CElement* element);
    // The application of the element's palette (null without one).
    static CAppl* ApplOf_(CElement* element);
    CDocWindow* Doc_() const;

    static CControlPalette* sPalette_;
    static CElement* sHovered_;

    CElement* viewControl_ = nullptr;
    CElement* flyThrough_ = nullptr;
    CElement* perspectiveToggle_ = nullptr;
    CElement* dots_[kViews] = {};
    CElement* selectedDot_ = nullptr;
    CElement* trackball_ = nullptr;
    CElement* pads_[3] = {};
    CElement* banking_ = nullptr;
    CElement* fieldOfView_ = nullptr;
    CElement* renderButtons_[3] = {};
    CElement* texturesToggle_ = nullptr;
    CElement* previewToggle_ = nullptr;
    CElement* nano_ = nullptr;
    // The nano preview's rectangle in the palette window; zero until the set-up.
    CiRect nanoPreviewRect_{0, 0, 0, 0};
    CTxElement* topText_ = nullptr;
    CTxElement* bottomText_ = nullptr;
    CElement* smpte_ = nullptr;
    // The two lines' places in the layout.
    CiRect topPlace_;
    CiRect bottomPlace_;
    CKeyCommands keyCommands_;

    // The heartbeat's timing (ticks).
    uint32_t lastBeat_ = 0;
    uint32_t quietUntil_ = 0;
    CElement* lastHovered_ = nullptr;
    intptr_t lastHoveredValue_ = 0;
    // Who put the two lines' text there: a withdrawal takes back only its own kind of text.
    enum ELinesOwner : uint8_t { kLinesOther, kLinesHelp, kLinesAnnounced, kLinesProgress };
    ELinesOwner linesOwner_ = kLinesOther;
    uint8_t nanoPending_ = 0;
    uint32_t nanoRestarts_ = 0;
    uint32_t nanoSlices_ = 0;
    // The picture the nano preview element shows (the element's to release).
    CImage* nanoImage_ = nullptr;
    // The ray-traced nano picture under way: its parameters, raster, progressive state and the
    // picture it renders into (with its sample marks), and the restart it was readied for.
    static constexpr uint32_t kNanoSliceTicks = 2;
    std::unique_ptr<C3dRaytraceParm> nanoParms_;
    std::unique_ptr<C3dRasterParm> nanoRaster_;
    std::unique_ptr<C3dRaytracePreview> nanoRender_;
    std::unique_ptr<CImage> nanoWork_;
    std::unique_ptr<C3dViewgrid> nanoView_;
    // The nano preview's own sky, and the environment and render settings that show it.
    C3dSky* nanoSky_ = nullptr;
    std::unique_ptr<C3dEnvParm> nanoEnv_;
    std::unique_ptr<SRenderSettings> nanoSettings_;
    uint32_t nanoPreparedFor_ = 0;
    const void* nanoPreparedDocument_ = nullptr;  // the document it was readied on (compared only)
    // The sky-only scene: the camera alone among the objects and the sun among the lights.
    std::unique_ptr<C3dBaseSpoolTable> skyObjects_, skyLights_, skyFlaggedLights_;
    mutable C3dCamera* ownCamera_ = nullptr;
    int32_t topSize_ = 0;
    int32_t bottomSize_ = 0;
    // The two lines' sizes as their style gives them.
    float lineSizes_[2] = {10.0f, 10.0f};
    uint8_t progressSubscribed_ = 0;

    // The progress listener may run on another thread: what it shows waits here for the
    // heartbeat of the user-interface thread.
    std::mutex progressMutex_;
    std::thread::id uiThread_;
    struct SPendingDisplay {
        uint8_t clear = 0;
        uint8_t bottomOnly = 0;
        std::string top, bottom;
        int8_t pointer = 0;  // 1 busy, -1 ready
    };
    void ApplyDisplay_(const SPendingDisplay& display);
    std::vector<SPendingDisplay> pendingDisplays_;
    std::string lastProgressText_;
    uint32_t progressTime_ = 0;
    int32_t progressPercent_ = 0;
};

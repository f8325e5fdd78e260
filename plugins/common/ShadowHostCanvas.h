#pragma once
// The option dialogs of the plug-ins: host canvases laid out from the plug-in's own resource
// file. Shown, a canvas grows by a right and a bottom margin and paints a drop shadow there over
// what lies behind it; hidden, it puts back the screen it covered. The modal canvas adds the hook
// through which the standard OK and Cancel procedures hand their commands to the dialog.
//
// The framework's symbols are left undefined in a plug-in that carries this code: they resolve
// to the loading program's framework when the plug-in is opened.

#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoCanvas.h"

#include <cstdint>
#include <memory>

class CImage;
class CImElement;
class CResourceEnv;
struct PluginHostTable;

class CShadowHostCanvas : public CHoCanvas {
public:
    // The names of the five shadow pictures in the application's resources, in loading order.
    static constexpr const char* kShadowNames[5] = {"left shadow", "top shadow", "corner shadow", "right shadow",
                                                    "bottom shadow"};
    enum { kLeftShadow, kTopShadow, kCornerShadow, kRightShadow, kBottomShadow };

    explicit CShadowHostCanvas(EStyle style);
    ~CShadowHostCanvas() override;

    // Shows the canvas with its shadow (the argument is not used): the answer of CCanvas::Show.
    virtual bool ShowWithShadow(bool unused);
    // Hides the canvas and puts the screen behind it back: the answer of CCanvas::Hide.
    virtual bool HideWithShadow();
    // Lays the dialog out from its resource and binds its element procedures: 0 or an error.
    virtual int32_t BuildFromRes(CResourceEnv* env) = 0;

    bool ShadowsEnabled() const { return shadowsEnabled_; }
    bool Enlarged() const { return enlarged_; }
    CImElement* RightStrip() const { return rightStrip_; }
    CImElement* BottomStrip() const { return bottomStrip_; }
    bool HasSavedScreen() const { return savedScreen_ != nullptr; }
    // The module's shadow picture at an index of kShadowNames, null when it is not loaded.
    static CImage* ShadowPicture(int index);
    // Loads the five pictures as masks (black, alpha = 255 - red): 0 or the first failure's code;
    // the pictures loaded before a failure stay loaded.
    static int32_t LoadShadowPictures();
    static void ReleaseShadowPictures();

protected:
    // The modal run the dialogs share. Centred on its monitor, the host's modality raised, shown
    // with its shadow, in front, the arrow pointer set; erase clears the canvas first.
    void ShowCentredFor(const PluginHostTable* host, bool erase);
    // Shows the canvas centred, runs the framework's nested loop until EndModalFor, and hides it.
    void RunModalFor(const PluginHostTable* host);
    // Lowers the host's modality, hides the canvas and stops the nested loop.
    void EndModalFor(const PluginHostTable* host);

    bool shadowsEnabled_ = false;

private:
    CImElement* NewStrip_(const CiRect& location);
    void PaintStrips_();

    bool picturesLoaded_ = false;
    bool enlarged_ = false;
    CImage* savedScreen_ = nullptr;
    CImElement* rightStrip_ = nullptr;
    CImElement* bottomStrip_ = nullptr;
};

class CModalHostCanvas : public CShadowHostCanvas {
public:
    // Becomes the plug-in's current dialog for its lifetime.
    explicit CModalHostCanvas(EStyle style);
    ~CModalHostCanvas() override;

    // A command from the element of that name, class and group: 26 when handled, 0 when not.
    virtual int32_t ElementCommand(const char* name, const char* className, const char* group);

    // The plug-in's current dialog, null when there is none.
    static CModalHostCanvas* Current();

    // The standard procedures of the OK and Cancel buttons: the button shows its pressed picture
    // while the pointer stays inside and delivers the command on release wherever that happens;
    // the keys (Return; Escape, or 'n' with the command key) show it for a moment and deliver.
    static int32_t DialogButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t DialogOKKey(CElement* element, CElement*& hit, CPlatformData& event);
    static int32_t DialogCancelKey(CElement* element, CElement*& hit, CPlatformData& event);
    // The element's command delivered to the current dialog: its answer, 0 without a dialog.
    static int32_t DeliverCommand(CElement* element);

protected:
    // An element of the laid-out dialog by name, among all the root's descendants.
    int32_t FindInLayout(const char* name, CElement*& found);
    // Lays the dialog out from the resource of that name and gives "ok" and "cancel" the
    // standard button and key procedures and no pointer procedure: 0 or the first error.
    int32_t SetupWithOkAndCancel(CResourceEnv* env, const char* layout);
};

// The plug-in's resource file of that name in the host's plug-in data folder, opened for
// reading; null when the folder is not known or the file cannot be opened.
std::unique_ptr<CResourceEnv> OpenPlugInDataResources(const PluginHostTable* host, const char* fileName);

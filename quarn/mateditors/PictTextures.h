#pragma once
// CPictTextures: the picture-texture library window (layout "picttextures"). Here: its
// construction and teardown, the visibility of its picture buttons, its empty grid slots, the
// hover procedures of its elements and image buttons, the image utilities the library uses
// (frames, checkers, alpha shown as grey), and (PictTexturesGrid.cpp) the scrolling grid of 30
// thumbnails, the selected picture's colour, alpha and combined previews, loading, pasting,
// copying, filling, inverting, renaming and deleting pictures, picture list files and filter
// plug-ins with one step of undo. On OK the window that opened it takes the selected picture.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/mateditors/PictureFit.h"

class CAppl;
class CTextEdit;
class CTextEditTable;
class C3dCImage;
class C3dMaterial;
class CElement;
class CFileSp;
class CImage;
class CResourceEnv;
class CImElement;
class CPictTexture;
class CSpoolSys;
class CTxElement;

// The picture the library has selected (none: null) and the selected grid cell.
extern C3dCImage* gPictLibraryCurrent;
extern int32_t gPictLibrarySelectedCell;

class CPictTextDlg;

class CPictTextures : public CUIHostCanvas {
public:
    static constexpr int32_t kSlots = 30;
    static constexpr int32_t kPictureButtons = 11;
    // The buttons shown and hidden together.
    static const char* const kPictureButtonNames[kPictureButtons];
    static constexpr int32_t kGridCells = kSlots;
    static constexpr int32_t kGridColumns = 10;
    static constexpr uint32_t kFrameSelected = 0xFFFF0000u;
    static constexpr uint32_t kFrameNormal = 0xFF000000u;
    // The file-dialog texts: entries 7-13 of the window's text list.
    static constexpr int32_t kFirstFileText = 7;
    static constexpr int32_t kFileTexts = 7;
    enum EPictPart : int32_t { kPartColour, kPartAlpha, kPartWhole };


    // Builds the canvas, remembers the owner, becomes the current library and makes the checker
    // and the three 10 x 10 working images.
    // appl: the application the window is made in (its pointer, keys and scratch spool).
    CPictTextures(CUICmFunction* function, CResourceEnv* env, CAppl* appl, CUIHostCanvas* owner = nullptr);
    ~CPictTextures() override;
    CPictTextures(const CPictTextures&) = delete;
    CPictTextures& operator=(const CPictTextures&) = delete;

    static CPictTextures* Current();

    // Lays out "picttextures", binds the buttons, the previews and the 30 cells and subscribes
    // the heartbeat: 0, the layout's error, 14 for a missing element, 13 when the heartbeat
    // cannot be subscribed.
    int32_t SetupDialog(CResourceEnv* env) override;

    // While the window shows and is the current library, Command with 'z' or 'Z' sends it the
    // message "undo" (group "picttextures"); other keys go to the host window.
    int32_t HandleKeyDown(CPlatformData& data) override;

    // True hides the eleven picture buttons, false shows them (both redrawn).
    void SetPictureButtonsHidden(bool hidden);
    // Every slot "grid 0".."grid 29" without a picture (user datum 0 clear) is hidden.
    void ClearSlots();

    // Hover of the library's elements: a point inside makes the element the hovered one (26);
    // outside, the hovered one is let go (0).
    static int32_t HoverProc(CElement* element, const C2iVector& point);
    // Hover of image buttons: look 0 outside; inside look 1, or look 2 when the application's
    // highlight setting is off, drawn with the opacities of shadow and glow swapped.
    static int32_t ImageButtonHover(CElement* element, const C2iVector& point, bool highlightSetting);
    static CElement* HoveredElement();

    // ---- The library's name dialog (the window that asks for a picture's name) ----
    // Opens the dialog modally with text in its field; the field takes the focus with its whole
    // text selected.
    static void OpenNameDialog(CUIHostCanvas& dialog, CTextEdit& field, const char* text);
    // The text typed into the field.
    static std::string NameDialogText(CTextEdit& field);
    // The first field of the dialog's text index takes the focus with its whole text selected;
    // false without fields.
    static bool SelectFirstNameField(CTextEditTable& fields);

    // The grey of an unavailable picture: g = (2 R + B + A) >> 3, g + g / 2 + 32; alpha kept.
    static uint32_t GreyPixel(uint32_t packed);

    CUIHostCanvas* Owner() const { return owner_; }
    CImage* Checker() const { return checker_; }
    CImage* WorkImage(int32_t i) const { return i >= 0 && i < 3 ? work_[i] : nullptr; }
    int32_t pictureCounter = 0;  // numbers the names of new pictures

    // ==== Grid and operations (PictTexturesGrid.cpp) ===========================================
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // Tracks the element under the pointer for the status text.
    int32_t Heartbeat();

    // The grid from the start of the picture list; with a texture its picture's cell is selected.
    int32_t FillGrid(const CPictTexture* select);
    // After a picture was added: scrolls the newest one into view and selects it; its cell.
    int32_t UpdateGrid();
    // Scrolls by delta pictures (a row is 10); false when the move is not allowed.
    bool ScrollGrid(int32_t delta, bool fromKnob);
    // A click on cell: its picture becomes current.
    int32_t ClickCell(int32_t cell);
    // Deletes the current picture, or every picture; beeps without a current picture.
    int32_t DeletePictures(bool all);
    // Runs a filter plug-in over the part of the current picture, keeping one step of undo.
    int32_t RunFilter(EPictPart part);
    // Swaps the filtered picture and its backup.
    int32_t UndoFilter();
    // Copies the picture into the colour preview and its alpha into the alpha preview, makes it
    // the current picture (its selected mark set) and refreshes the previews: 0; 1 for a missing
    // or invalid picture; 9 when a preview cannot take it (nothing else changes then).
    int32_t PictureLibrarySetImage(C3dCImage* picture);
    int32_t RefreshPreviews();
    // On OK and after deletions: the opener, or the selection's and edited material, take the
    // current picture.
    int32_t NotifyOpener();
    // The current picture as a new picture texture in the DiffuseC, AmbientC and Trans channels.
    static int32_t ApplyPictureToMaterial(C3dMaterial* material);
    // Fills the part of the current picture (colour or alpha) with white or black, or inverts
    // the alpha (invert set).
    int32_t FillPart(EPictPart part, bool white, bool invert);
    // The new-picture dialog's OK: a picture of width x height in the list filled with the
    // colour (opaque when the colour is fully transparent), named, current and shown in its
    // cell. 0, or the creation's error.
    int32_t PictureLibraryNewPicture(const char* name, int32_t width, int32_t height, CImVector colour);
    // Copies (type 0 the whole picture, 1 its colour, 2 its alpha as grey) the current picture
    // to the clipboard, or pastes the clipboard's bitmap as a new picture (0), into the current
    // picture's colour (1) or its alpha (2): 0 when done, 26 with nothing to do, 9 without
    // memory or clipboard, or another error.
    int32_t PictureLibraryCopyOrPaste(bool copy, int32_t type);

    int32_t FirstIndex() const { return firstIndex_; }
    bool ScrollBarShown() const { return scrollBarShown_; }
    C3dCImage* CellPicture(int32_t cell) const { return cell >= 0 && cell < kGridCells ? cells_[cell].picture : nullptr; }
    bool CellSelected(int32_t cell) const { return cell >= 0 && cell < kGridCells && cells_[cell].selected; }
    const std::string& FileText(int32_t entry) const { return fileTexts_[entry - kFirstFileText]; }
    const std::string& NamePattern() const { return namePattern_; }
    const std::string& StatusText() const { return statusText_; }
    CImage* PreviewImage(EPictPart part) const { return previews_[part]; }

    // Hooks of the window's surroundings.
    virtual void Beep();
    // The confirmation window for a command (the preset libraries' deletion question); true when
    // the user confirmed.
    virtual bool Confirm(const char* command);
    // The filter plug-in from source into result: 0 when done, else the cancel or error code.
    virtual int32_t RunFilterPlugin(CImage& source, CImage& result);
    virtual bool OptionHeld() const;
    // The pointer on the desktop now, and while the button is held (false at release); Space.
    virtual C2iVector PointerNow() const;
    virtual bool TrackPointer(C2iVector& at);
    virtual bool SpaceHeld() const;
    virtual bool ShiftHeld() const;
    // Shows an error text (the filter's "Please import Picture to apply filter to").
    virtual void ShowError(const char* text);
    // Loads a picture file as a new picture (whole), or into the current picture's colour or
    // alpha (ImportPicture); otherForm with the colour: the picture keeps its size.
    virtual int32_t LoadPicture(EPictPart part, bool otherForm);
    // The open dialog (list and all-files filters, the open title) and the chosen picture list
    // file's pictures added to the document's list in file order, named as stored: 0 also after
    // a cancel and for a file that is no composite file; 1 when the folder cannot be
    // remembered, 9 for a damaged file, else the read's code.
    int32_t OpenPictureList();
    // The save dialog and every picture of the document's list written, in list order, into a
    // new list file of the chosen name with the extension ".lst"; the old file is replaced only
    // once the new one is whole. 0 also after a cancel, 1 when the folder cannot be remembered,
    // else the write's code.
    int32_t SavePictureList();
    // Kind 0: a picture file read through the image library's dialog becomes a new picture
    // named after its file, shown as the current one; kind 1 replaces the current picture's
    // colour (the picture takes the file's size), kind 2 its alpha (the file's grey, resampled
    // to the picture's size). A picture without any alpha becomes opaque; a video file gives its
    // first frame. 0; 26 without a current picture (kinds 1 and 2); 1 when the folder cannot be
    // remembered; else the dialog's code (24 after a cancel), with nothing changed. keepSize
    // (kind 1): the file's colour is resampled to the picture's size instead.
    int32_t ImportPicture(int32_t kind, bool keepSize = false);
    // Frame 0 of the video file (null: asked for with "Load Video") into the current picture's
    // colour, through image (taken over; null: a new one); the picture is named after the file.
    // The dialog's or the stream's code.
    int32_t LoadVideoPicture(const CFileSp* file, CImage* image);
    // The information text shows text or, for null, entry 0 (one picture) or 1 (any other count)
    // of the window's "none" list with the count; 1 without the text element.
    int32_t ShowPictureCount(const char* text);
    // The naming dialog with text; false when cancelled.
    virtual bool AskName(std::string& text);
    // Opens or saves a picture list file.
    virtual int32_t PictureListFile(bool save);
    // The material being edited (the composer's), or null.
    virtual C3dMaterial* EditedMaterial() const { return nullptr; }
    // Every selected object's material takes the picture under one material undo action.
    virtual int32_t ApplyToSelection() { return 0; }
    // The message to the root element naming the opener.
    virtual void SendOpenerMessage(const char* opener, int32_t width, int32_t height);

    // The grid cell of an element, or -1.
    int32_t CellOf(const CElement* element) const;

    std::string lastError;
    std::string opener;  // the window that opened the library ("doc window"); cleared when told
    // The library's delete command: with a picture selected (gPictLibraryCurrent), the picture
    // dialog (when there is one) is opened modally with messageName as the message it answers
    // with; otherwise, with ask, the window is sent "delete preset" (group "picttextures");
    // otherwise a beep. 26.
    int32_t DeletePresetCommand(const char* messageName, bool ask);
    CPictTextDlg* pictureDialog = nullptr;     // not owned

private:
    CAppl* appl_ = nullptr;
    struct SGridCell {
        C3dCImage* picture = nullptr;
        bool selected = false;
    };

    void DrawCell_(int32_t cell);
    // A new picture in the list, after UpdateGrid: when the current cell is marked selected the
    // picture is too; the cell takes the picture and shows it.
    void ShowNewPictureInCell_(C3dCImage* picture);
    // The current cell shows its picture again, framed by its state.
    void ShowCurrentCell_();
    void DrawAllCells_();
    void ClearGrid_();
    void PlaceKnob_();
    void ShowScrollBar_(bool on);
    void ShowPreviews_(bool on);
    int32_t PictureCount_() const;
    C3dCImage* ListPicture_(int32_t index) const;
    void NameUnnamed_(C3dCImage* picture);
    void LoadTexts_(CResourceEnv* env);
    // Follows the pointer from the press on the knob or the bar until the button is released.
    void DragKnob_();
    void Deselect_();
    int32_t RegisterMovieName_();

    SGridCell cells_[kGridCells];
    CImElement* cellElements_[kGridCells] = {};
    CImElement* previewElements_[3] = {};
    CImage* previews_[3] = {};  // colour, alpha as grey, combined
    CElement* scrollBar_ = nullptr;
    CElement* knob_ = nullptr;
    CElement* gridElement_ = nullptr;  // "pict grid"
    CTxElement* status_ = nullptr;
    CElement* lastHover_ = nullptr;
    std::vector<CElement*> hoverables_;
    uint32_t lastHeartbeat_ = 0;
    int32_t firstIndex_ = 0;
    bool scrollBarShown_ = false;
    bool heartbeatSubscribed_ = false;
    CImage* filterSource_ = nullptr;
    CImage* filterResult_ = nullptr;
    CImage* undoBackup_ = nullptr;
    C3dCImage* undoPicture_ = nullptr;
    std::string fileTexts_[kFileTexts];
    std::string namePattern_ = "Image%ld";
    std::string statusText_;

    CUIHostCanvas* owner_ = nullptr;
    CImage* checker_ = nullptr;
    CImage* work_[3] = {};
};

// Makes the library window: 9 when memory runs out, 13 when the window is not valid or its
// working images cannot be made (it is deleted), else 0.
// A picture of the document's list written into env as a "C3dCImage" resource under its own
// identity and the name the list holds it under (WritePictureResource).
int32_t SavePictureResource(C3dCImage* picture, CResourceEnv* env);
// Every picture of the document's list, in list order; 9 for an entry without a picture.
int32_t WritePictureList(CResourceEnv* env);
// Every "C3dCImage" resource of env, in table order, added to the document's list under its
// resource's name; the window's grid shows them. The first read's code.
int32_t ReadPictureList(CPictTextures& window, CResourceEnv* env);
// The target's alpha takes the source's red, pixel for pixel; 9 when either cannot be read.
int32_t AlphaFromRed(CImage& target, CImage& source);
// The current picture takes the image's size and colour, keeping its own alpha resampled; the
// window's previews follow. 26 (with a beep) without a current picture, 9 when memory fails.
int32_t PictureLibraryPasteColour(CImage& image, CPictTextures& window);
// The current picture's alpha becomes the image's grey, resampled to the picture's size.
int32_t PictureLibraryPasteAlpha(CPictTextures& window, CImage& image);

int32_t CreatePictTextures(CPictTextures*& out, CUICmFunction* function, CResourceEnv* env, CAppl* appl,
                           CUIHostCanvas* owner);

// ---- Image utilities ----------------------------------------------------------------------------

// The first and last row and column of the image's active area take the value. 0 or 9.
int32_t FrameImage(CImage& image, uint32_t packed);
// Alpha 0 over the active area, then 255 inside rect. 0 or 9.
int32_t KeepRectOpaque(CImage& image, const CiRect& rect);
// Each target pixel becomes the grey of the source pixel's alpha, with alpha 0. 0 or 9.
int32_t AlphaToGrey(CImage& target, CImage& source);
// A new 16 x 16 checker: light grey (192) with the squares (rows 8-16, columns 0-8) and (rows
// 0-8, columns 8-16) opaque white. 0, or 9 when it cannot be made.
int32_t MakeChecker(CImage*& out, CSpoolSys* spool);
// Covers the image's active area with copies of the checker (a new one when null). 0 or 9.
int32_t TileImage(CImage* checker, CImage& image);
// Every alpha becomes 255 - alpha; false when the image cannot be held.
bool InvertAlpha(CImage& image);
// Clears the element's image and draws its picture (the C3dCImage of its user datum 0) fitted
// into it, framed with frame (0: no frame; the library's cells pass their frame colour); with
// redraw the element is invalidated. An element without a valid picture is left cleared.
void ShowImageInElement(CImElement* element, bool redraw, uint32_t frame = 0);
// 10,000 pixels drawn at random (the shared generator, x and y modulo the size) decide: at the
// first with a non-zero alpha, 1 and no change; when all are 0, every alpha becomes 255 (0).
int32_t MakeOpaqueIfTransparent(CImage* image);

// The tree lab as the library's opener: the current picture as a picture texture (mapping mode 2
// for the lab's first picture slot, 0 for its second) becomes component A of material with the
// mode word 0x10000000; kept takes a counted reference to it (the one it held is released).
// 26; 1 without a current picture; 9 when the texture cannot be made.
int32_t TreeLabApplyPicture(C3dMaterial& material, bool firstSlot, CPictTexture*& kept);

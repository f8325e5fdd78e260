// The deep texture editor's noise editor: a panel of the window that edits one noise of the
// working texture (a component's noise or phase, or the output phase) in detail: its word
// (dimension, type, mode, octaves), its two angles and three frequencies, with a preview of the
// noise on the corner of a cube. It is modal within the window; OK keeps, Cancel restores.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/material/NoiseSelection.h"

namespace {

constexpr int32_t kDTE2NoiseHandled = 26;
// The octave count shares the upper part of the noise word with the mode, which is stored in steps
// of ten. A limit of 8 keeps the count below ten, so it can't spill into the mode.
constexpr int32_t kDTE2NoiseMaxOctaves = 8;
constexpr double kDTE2NoisePreviewScale = 0.00625;
// The order is the axis numbering used throughout: 0 to 2 index neditFrequency_, and 3 and 4 index
// neditAngles_ after subtracting 3. Reordering the names would make a step change one value and
// show it in another field.
const char* const kDTE2NoiseAxisFields[5] = {"nedit X value", "nedit Y value", "nedit Z value", "nedit XY value",
                                             "nedit YZ value"};
const char* const kDTE2NoiseDimensions[3] = {"1D noise", "2D noise", "3D noise"};

// Bits 2 to 7 hold the type, so it ranges from 0 to 63. Bits 0 and 1 below it hold the dimension.
int32_t DTE2NoiseType(int32_t code) { return (code >> 2) & 63; }
// From bit 8 up the word holds octaves + 10 * mode, so the division drops the octaves: 43 there is
// mode 4 with 3 octaves.
int32_t DTE2NoiseMode(int32_t code) { return (code >> 8) / 10; }

// The point the noise previews sample at row k and column m, on the corner of a cube: the front
// face (0), the side face (1) or the top face (2), which the answer tells.
int32_t DTE2NoisePreviewPoint(int32_t k, int32_t m, int64_t p[3])
{
    // Row 26, column 34 is the corner where the three faces meet. Below and left of it is the
    // front face. Otherwise the diagonal i = j parts the side from the top. Row 40, column 44
    // gives i = -14, j = 10, hence the side point (0, -24, 10). Row 10, column 30 gives i = 16, j
    // = -4, hence the top point (-20, 0, 16).
    const int64_t i = 26 - k, j = m - 34;
    if (j < 0 && i < 0) {
        p[0] = j, p[1] = i, p[2] = 0;
        return 0;
    }
    if (i < j) {
        p[0] = 0, p[1] = i - j, p[2] = j;
        return 1;
    }
    p[0] = k + m - 60, p[1] = 0, p[2] = i;
    return 2;
}

} // namespace

// Menu items are 1-based and follow the mode numbers, except that modes 9 and 10 stand in swapped
// order: mode 8 is item 9, mode 9 is item 11 and mode 10 is item 10. NoiseItemMode is the inverse,
// so the two must change together.
int32_t CDTE2::NoiseModeItem(int32_t mode)
{
    if (mode == 9)
        return 11;
    if (mode == 10)
        return 10;
    return mode + 1;
}

int32_t CDTE2::NoiseItemMode(int32_t item)
{
    if (item == 10)
        return 10;
    if (item == 11)
        return 9;
    return item - 1;
}

// The four pointers lead into the working texture, so edits take effect there at once, and the
// copies taken here are what Reset and Cancel put back. The pointed-to fields must therefore
// outlive the editing. Without the panel nothing is stored.
void CDTE2::OpenNoiseEditor_(int32_t* code, float* angles, float* frequency, SNoiseTransform* setup, bool noise)
{
    CElement* panel = panels_[3];
    if (!panel)
        return;
    // The panel remembers which tab it was opened from and whether it edits a noise or a phase.
    // NoiseEdited_ reads the first to restart the right preview, the OK branch the second to
    // choose the panel to refresh.
    panel->SetUserData0(SelectedTab_());
    panel->SetUserData1(noise ? 1 : 0);
    neditCode_ = code;
    neditAngles_ = angles;
    neditFrequency_ = frequency;
    neditSetup_ = setup;
    neditCopyCode_ = *code;
    std::copy(angles, angles + 2, neditCopyAngles_);
    std::copy(frequency, frequency + 3, neditCopyFrequency_);
    neditCopySetup_ = *setup;
    // The picture is made at the first opening, in the size of the preview element, and reused
    // afterwards.
    if (CElement* preview = Named_("nedit preview"); preview && !neditPreviewImage_) {
        auto* image = dynamic_cast<CImElement*>(preview);
        const CiRect& r = preview->Location();
        neditPreviewImage_ = NewEditDialogPicture(r.Width(), r.Height());
        if (image && neditPreviewImage_) {
            neditPreviewImage_->SetIVs(0xFF000000u);
            image->SetImage(neditPreviewImage_, true, true, false, false, false);
            image->SetImUseAlpha(false, false);  // the preview's alpha is 0
        }
    }
    ShowNoiseEditor();
    panel->Show(true);
}

void CDTE2::EditNoise()
{
    const int32_t tab = SelectedTab_();
    // The output tab has no component, so this test has to come before the tab is used as an
    // index.
    if (tab == kOutputIndex)
        return;
    STextureComponent& c = texture->data.components[tab];
    OpenNoiseEditor_(&c.noise.code, &c.noise.angle1, c.noise.frequency, &c.noiseTransform, true);
}

void CDTE2::EditPhase()
{
    const int32_t tab = SelectedTab_();
    // On the output tab the phase is the distortion of the whole texture. It goes through the same
    // editor, because its code, angles, frequencies and transform are passed as separate pointers.
    if (tab == kOutputIndex) {
        STextureDisplaceFields& phase = texture->data.distortion;
        OpenNoiseEditor_(&phase.code, &phase.angle1, phase.frequency, &texture->data.distortionTransform, false);
        return;
    }
    STextureComponent& c = texture->data.components[tab];
    OpenNoiseEditor_(&c.phase.code, &c.phase.angle1, c.phase.frequency, &c.phaseTransform, false);
}

// Refills the titles, switches and fields from the values being edited, then redraws the preview.
// Call it after a change made directly to those values; StepNoiseAxis updates its own field
// instead.
void CDTE2::ShowNoiseEditor()
{
    if (!neditCode_)
        return;
    const int32_t code = *neditCode_;
    SetDTE2Text(Named_("nedit noise mode title"), DTE2MenuItemName(Menu(2), NoiseModeItem(DTE2NoiseMode(code))));
    SetDTE2Text(Named_("nedit noise type title"), DTE2MenuItemName(Menu(3), DTE2NoiseType(code) + 1));
    // The dimension comes from the setup's variant, not from the low bits of the word, and is
    // clamped because it indexes the three switches and enters the word.
    neditDimension_ = std::clamp(neditSetup_->variant, 0, 2);
    for (int32_t d = 0; d < 3; ++d)
        SetDTE2Opacity(Named_(kDTE2NoiseDimensions[d]), d == neditDimension_ ? 1.0f : 0.0f);
    char text[24];
    std::snprintf(text, sizeof text, "%ld", long(neditSetup_->octaves));
    SetDTE2Text(Named_("nedit octaves title"), text);
    for (int32_t axis = 0; axis < 5; ++axis) {
        // Fields show whole numbers cut toward zero, so 2.9 reads "2" and -0.5 reads "0". The
        // finite test comes before the conversion to long, which is undefined for NaN or infinity.
        const float value = axis < 3 ? neditFrequency_[axis] : neditAngles_[axis - 3];
        std::snprintf(text, sizeof text, "%ld", std::isfinite(value) ? long(std::trunc(value)) : 0L);
        SetDTE2Text(Named_(kDTE2NoiseAxisFields[axis]), text);
    }
    DrawNoisePreview();
    if (panels_[3])
        panels_[3]->Invalidated(true);
}

// Packs the whole word anew, so callers pass the current value of the parts they don't change.
// Dimension 2, type 5, octaves 3 and mode 4 give 2 + 20 + 768 + 10240 = 11030; DTE2NoiseType and
// DTE2NoiseMode read 5 and 4 back. Nothing is limited here: the arguments must already be in
// range.
void CDTE2::ComposeNoiseWord(int32_t dimension, int32_t type, int32_t octaves, int32_t mode)
{
    if (!neditCode_)
        return;
    *neditCode_ = dimension + 4 * type + 256 * octaves + 2560 * mode;
}

// Follows a change to the edited values. The texture is prepared before the previews restart, so
// that they run on the new values. The output preview restarts along with that of the tab the
// editor was opened from.
void CDTE2::NoiseEdited_()
{
    texture->PrepareEvaluation(true);
    const int32_t tab = panels_[3] ? int32_t(panels_[3]->UserData0()) : 0;
    RestartPreview(tab);
    RestartPreview(kOutputIndex);
}

// Frequencies take the step as it is and keep their fraction: 2.5 plus 1 is stored as 3.5 and
// shown as 3. Angles are cut to whole degrees and held within -360 to 360, so 355.7 plus 10
// becomes 360. An axis outside 0 to 4 is ignored, which the element procedures rely on when they
// pass a user datum.
void CDTE2::StepNoiseAxis(int32_t axis, int32_t delta, bool fullPreview)
{
    if (!neditCode_ || axis < 0 || axis > 4)
        return;
    char text[24];
    float& value = axis < 3 ? neditFrequency_[axis] : neditAngles_[axis - 3];
    if (axis < 3)
        value += float(delta);
    else
        value = float(std::clamp(std::trunc(double(value) + double(delta)), -360.0, 360.0));
    std::snprintf(text, sizeof text, "%ld", std::isfinite(value) ? long(std::trunc(value)) : 0L);
    SetDTE2Text(Named_(kDTE2NoiseAxisFields[axis]), text);
    NoiseEdited_();
    if (fullPreview)
        DrawNoisePreview();
    else
        DrawDirectionPreview();
}

// Draws the noise itself, evaluating it at each pixel, which costs far more than the stripes of
// DrawDirectionPreview. It works from whole-number copies, so the preview matches what the fields
// show while the stored values keep their fractions.
void CDTE2::DrawNoisePreview()
{
    CImage* image = neditPreviewImage_;
    if (!image || !neditCode_)
        return;
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    // The transform of the whole-number angles and frequencies, scaled down; the word composed
    // from the current values with the octaves limited.
    const float angles[2] = {std::trunc(neditAngles_[0]), std::trunc(neditAngles_[1])};
    float frequency[3];
    for (int32_t k = 0; k < 3; ++k)
        frequency[k] = std::isfinite(neditFrequency_[k]) ? std::trunc(neditFrequency_[k]) : 0.0f;
    const int32_t code = *neditCode_;
    const int32_t octaves = std::clamp(neditSetup_->octaves, 0, kDTE2NoiseMaxOctaves);
    // The word is local to the preview: dimension and octaves come from the editor's state, and
    // type and mode from the stored word, which isn't changed.
    const int32_t word = neditDimension_ + 4 * DTE2NoiseType(code) + 256 * octaves + 2560 * DTE2NoiseMode(code);
    SNoiseTransform t{};
    BuildNoiseTransform(word, std::isfinite(angles[0]) ? angles[0] : 0.0f, std::isfinite(angles[1]) ? angles[1] : 0.0f,
                        frequency, t);
    const double (&m)[3][3] = t.matrix;
    const int32_t width = pixels.TotalX(), height = pixels.TotalRows();
    for (int32_t k = 0; k < height; ++k) {
        CImVector* row = pixels.AtAbs(0, k);
        for (int32_t col = 0; col < width; ++col) {
            // Different brightness per face makes the cube readable. The same noise value 0.5
            // gives 80 on the front, 50 on the side and 127 on the top.
            constexpr double kFaceBrightness[3] = {160, 100, 255};
            int64_t at[3];
            const double factor = kFaceBrightness[DTE2NoisePreviewPoint(k, col, at)];
            const double x = double(at[0]), y = double(at[1]), z = double(at[2]);
            const double p[3] = {(m[0][0] * x + m[0][1] * y + m[0][2] * z) * kDTE2NoisePreviewScale,
                                 (m[1][0] * x + m[1][1] * y + m[1][2] * z) * kDTE2NoisePreviewScale,
                                 (m[2][1] * y + m[2][2] * z) * kDTE2NoisePreviewScale};
            const double v = EvaluateNoiseCode(word, p);
            // A non-finite result becomes black, and the clamp keeps the value within a byte
            // before the conversion: a noise of 1.2 on the top face gives 306 and is held at 255.
            const double level = std::isfinite(v) ? std::clamp(std::trunc(factor * v), 0.0, 255.0) : 0.0;
            const uint8_t g = uint8_t(level);
            row[col] = CImVector(uint8_t(0), g, g, g);
        }
    }
    if (auto* element = dynamic_cast<CImElement*>(Named_("nedit preview")))
        element->ImChanged(false, false, true);
}

void CDTE2::DrawDirectionPreview()
{
    CImage* image = neditPreviewImage_;
    if (!image || !neditCode_)
        return;
    CImNavigator pixels(image, nullptr, true, true);
    if (!pixels.IsValid())
        return;
    // Whole-number angles and frequencies; the transform's entries times 11 as whole numbers,
    // held far inside the range where the products below stay exact.
    const auto whole = [](float v) { return std::isfinite(v) ? std::trunc(v) : 0.0f; };
    const float frequency[3] = {whole(neditFrequency_[0]), whole(neditFrequency_[1]), whole(neditFrequency_[2])};
    SNoiseTransform t{};
    BuildNoiseTransform(0, whole(neditAngles_[0]), whole(neditAngles_[1]), frequency, t);
    int64_t m[3][3];
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            const double v = 11.0 * t.matrix[r][c];
            m[r][c] = std::isfinite(v) ? int64_t(std::clamp(std::trunc(v), -1.0e12, 1.0e12)) : 0;
        }
    const auto level = [this](int64_t dot) {
        // One band is 4096 units wide and the pattern repeats after eight. The added 131072 is a
        // multiple of 8 and leaves the phase alone, and the double remainder keeps the index in 0
        // to 7 for negative sums too. A dot of 20480 is stripe 5, and a dot of -1 is stripe 7.
        const int64_t band = (dot >> 12) + 131072;
        return Stripe(int32_t(((band % 8) + 8) % 8));
    };
    // A 1D noise shows stripes along the first direction, 2D along two and 3D along all three.
    // Where they cross, the largest stripe value wins.
    const int32_t rows = std::clamp(neditDimension_, 0, 2) + 1;
    const int32_t width = pixels.TotalX(), height = pixels.TotalRows();
    for (int32_t k = 0; k < height; ++k) {
        CImVector* row = pixels.AtAbs(0, k);
        for (int32_t col = 0; col < width; ++col) {
            constexpr int64_t kFaceBrightness[3] = {16, 10, 25};
            int64_t at[3];
            const int64_t factor = kFaceBrightness[DTE2NoisePreviewPoint(k, col, at)];
            const int64_t x = at[0], y = at[1], z = at[2];
            const int64_t dots[3] = {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
                                     m[2][1] * y + m[2][2] * z};
            int32_t stripe = 0;
            for (int32_t r = 0; r < rows; ++r)
                stripe = std::max(stripe, level(dots[r]));
            // The face factors are about a tenth of those in DrawNoisePreview: a stripe value of 8
            // becomes 128 on the front, 80 on the side and 200 on the top.
            const auto g = uint8_t(std::clamp<int64_t>(stripe * factor, 0, 255));
            row[col] = CImVector(uint8_t(0), g, g, g);
        }
    }
    if (auto* element = dynamic_cast<CImElement*>(Named_("nedit preview")))
        element->ImChanged(false, false, true);
}

// The count is kept twice, in the setup and in the word, and both are written here from the same
// clamped value. Stepping below 0 or above 8 therefore leaves the count at its limit.
void CDTE2::SetNoiseOctaves(int32_t octaves)
{
    if (!neditCode_)
        return;
    const int32_t code = *neditCode_;
    neditSetup_->octaves = std::clamp(octaves, 0, kDTE2NoiseMaxOctaves);
    ComposeNoiseWord(neditDimension_, DTE2NoiseType(code), neditSetup_->octaves, DTE2NoiseMode(code));
    NoiseEdited_();
    ShowNoiseEditor();
}

// Acts on messages by element name and answers 0 for names that aren't the noise editor's. Each
// branch that edits records the undo step before it touches a value, since the pointers write
// straight into the texture.
int32_t CDTE2::NoiseEditorMessage_(CUIMessage& message)
{
    if (!neditCode_)
        return 0;
    const auto is = [&message](const char* name) { return message.NameEqual(name); };
    const int32_t code = *neditCode_;
    const int32_t type = DTE2NoiseType(code), mode = DTE2NoiseMode(code);
    for (int32_t d = 0; d < 3; ++d)
        if (is(kDTE2NoiseDimensions[d])) {
            RecordUndo();
            for (int32_t e = 0; e < 3; ++e)
                SetDTE2Opacity(Named_(kDTE2NoiseDimensions[e]), e == d ? 1.0f : 0.0f);
            neditDimension_ = d;
            neditSetup_->variant = d;
            ComposeNoiseWord(d, type, neditSetup_->octaves, mode);
            NoiseEdited_();
            DrawNoisePreview();
            return kDTE2NoiseHandled;
        }
    if (is("nedit noise type") || is("nedit noise mode")) {
        const bool typeMenu = is("nedit noise type");
        CMenu* menu = Menu(typeMenu ? 3 : 2);
        if (!menu)
            return kErrNotFound;
        const int32_t items = int32_t(menu->Used());
        const int32_t current = typeMenu ? type + 1 : NoiseModeItem(mode);
        // The entry in use is checked before the menu opens. It is a 1-based item, which for modes
        // has to pass through NoiseModeItem.
        menu->CheckItem(uint32_t(current), true, nullptr, true);
        int32_t item = 0;
        // Shift steps modes by number, not by place in the menu. With 11 items, mode 8 goes to
        // item 11 (mode 9), mode 9 to item 10 (mode 10), and mode 10 wraps to item 1 because 12
        // exceeds 11.
        if (ShiftHeld()) {
            // The next one without a menu, back to the first after the last.
            if (typeMenu)
                item = type + 2 > items ? 1 : type + 2;
            else
                item = mode + 2 > items ? NoiseModeItem(0) : NoiseModeItem(mode + 1);
        } else {
            item = TrackDTE2Menu(*menu, message.XY0());
        }
        // Item 0 means the menu was closed without a choice, so no undo step is recorded and
        // nothing changes.
        if (item > 0) {
            RecordUndo();
            if (typeMenu)
                ComposeNoiseWord(neditDimension_, item - 1, neditSetup_->octaves, mode);
            else
                ComposeNoiseWord(neditDimension_, type, neditSetup_->octaves, NoiseItemMode(item));
            NoiseEdited_();
            ShowNoiseEditor();
        }
        ToFront();
        return kDTE2NoiseHandled;
    }
    if (is("nedit octaves")) {
        RecordUndo();
        SetNoiseOctaves(neditSetup_->octaves + (ShiftHeld() ? -1 : 1));
        return kDTE2NoiseHandled;
    }
    // Reset puts back the values from the opening but leaves the panel open and the copies intact,
    // so it can be used again after further edits.
    if (is("nedit reset")) {
        RecordUndo();
        *neditCode_ = neditCopyCode_;
        std::copy(neditCopyAngles_, neditCopyAngles_ + 2, neditAngles_);
        std::copy(neditCopyFrequency_, neditCopyFrequency_ + 3, neditFrequency_);
        *neditSetup_ = neditCopySetup_;
        ShowNoiseEditor();
        NoiseEdited_();
        return kDTE2NoiseHandled;
    }
    if (is("nedit ok") || is("nedit cancel")) {
        const bool noise = panels_[3] && panels_[3]->UserData1() == 1;
        if (panels_[3])
            panels_[3]->Hide(true);
        // Cancel has to write the copies back, because the edits already stand in the texture. OK
        // keeps them and refreshes the panel the editor was opened for. Both end in NoiseEdited_,
        // so the previews follow either outcome.
        if (is("nedit cancel")) {
            *neditCode_ = neditCopyCode_;
            std::copy(neditCopyAngles_, neditCopyAngles_ + 2, neditAngles_);
            std::copy(neditCopyFrequency_, neditCopyFrequency_ + 3, neditFrequency_);
            *neditSetup_ = neditCopySetup_;
        } else if (noise) {
            ShowNoisePanel();
        } else {
            ShowPhasePanel();
        }
        NoiseEdited_();
        return kDTE2NoiseHandled;
    }
    return 0;
}

// ---- Element procedures ------------------------------------------------------------------------

int32_t CDTE2::AxisStepUp(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return AxisStep_(element, hit, false);
}

int32_t CDTE2::AxisStepDown(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    return AxisStep_(element, hit, true);
}

// One press is one undo step, however often it repeats. The step is 1, 10 with Shift and 100 with
// Shift and Alt; Alt alone changes nothing. The element's user datum 0 names the axis. The first
// step happens at once, before the wait that decides about repeating.
int32_t CDTE2::AxisStep_(CElement* element, CElement*& hit, bool down)
{
    CDTE2* editor = Current();
    if (!editor || !element)
        return kNoErr;
    hit = element;
    const int32_t axis = int32_t(element->UserData0());
    int32_t step = editor->ShiftHeld() ? (editor->AltHeld() ? 100 : 10) : 1;
    if (down)
        step = -step;
    const bool passes = editor->ControlHeld();
    editor->RecordUndo();
    auto* image = dynamic_cast<CImElement*>(element);
    // The opacity is remembered and put back after the release, because the lit look is meant for
    // the duration of the press.
    const float opacity = image ? image->ImOpacity() : 0.0f;
    SetDTE2Opacity(element, 1.0f);
    editor->StepNoiseAxis(axis, step);
    // Held beyond 10 ticks, the step repeats while the button stays down.
    CTimer held;
    held.RememberTicks();
    C2iVector at;
    bool pressed = editor->TrackPointer(at);
    while (pressed && held.DeltaTicks() < 10)
        pressed = editor->TrackPointer(at);
    while (pressed) {
        editor->StepNoiseAxis(axis, step);
        // With Control held at the press, the other previews get a pass between repeated steps.
        // Without it the repeats run without that pause.
        if (passes)
            editor->PreviewPass();
        pressed = editor->TrackPointer(at);
    }
    SetDTE2Opacity(element, opacity);
    return kDTE2NoiseHandled;
}

// A horizontal drag adds one unit per pixel, measured from the previous pointer position: moving
// from x = 100 to 103 adds 3. All moves of one drag share a single undo step.
int32_t CDTE2::AxisValueDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !editor->neditCode_)
        return kNoErr;
    hit = element;
    const int32_t axis = int32_t(element->UserData0());
    if (axis < 0 || axis > 4)
        return kDTE2NoiseHandled;
    if (editor->AltHeld()) {
        // Alt copies the value to its companions, without an undo step.
        float* f = editor->neditFrequency_;
        float* a = editor->neditAngles_;
        if (axis < 3) {
            for (int32_t k = 0; k < 3; ++k)
                f[k] = f[axis];
        } else {
            // The two angles copy to each other: axis 3 writes a[0] into a[1], and axis 4 writes
            // a[1] into a[0]. For a frequency, the loop above sets all three to the pressed one.
            a[axis == 3 ? 1 : 0] = a[axis - 3];
        }
        editor->ShowNoiseEditor();
        editor->NoiseEdited_();
        return kDTE2NoiseHandled;
    }
    editor->RecordUndo();
    C2iVector last = EditDialogPointer(), at;
    while (editor->TrackPointer(at)) {
        const int32_t dx = at.x - last.x;
        last = at;
        if (dx != 0) {
            editor->StepNoiseAxis(axis, dx);
            editor->PreviewPass();
        }
    }
    return kDTE2NoiseHandled;
}

// Moves both angles at once, across for axis 3 and down for axis 4.
int32_t CDTE2::DirectionDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !editor->neditCode_)
        return kNoErr;
    hit = element;
    editor->RecordUndo();
    C2iVector last = EditDialogPointer(), at;
    while (editor->TrackPointer(at)) {
        int32_t dx = at.x - last.x, dy = at.y - last.y;
        last = at;
        if (dx == 0 && dy == 0)
            continue;
        // Shift ties the angles together by giving both the smaller signed movement: dx = 4 and dy
        // = -2 turn both by -2, while dx = 3 and dy = 0 turn neither.
        if (editor->ShiftHeld())
            dx = dy = std::min(dx, dy);
        // With Alt the noise itself, else the faster stripes of its direction.
        const bool full = editor->AltHeld();
        editor->StepNoiseAxis(3, dx, full);
        editor->StepNoiseAxis(4, dy, full);
        editor->PreviewPass();
    }
    // Without Alt the drag leaves stripes in the preview, so the noise is drawn once more at the
    // end.
    editor->DrawNoisePreview();
    return kDTE2NoiseHandled;
}

int32_t CDTE2::FrequencyDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !editor->neditCode_)
        return kNoErr;
    hit = element;
    editor->RecordUndo();
    auto* image = dynamic_cast<CImElement*>(element);
    const float opacity = image ? image->ImOpacity() : 0.0f;
    SetDTE2Opacity(element, 1.0f);
    C2iVector last = EditDialogPointer(), at;
    while (editor->TrackPointer(at)) {
        const int32_t dx = at.x - last.x;
        last = at;
        if (dx == 0)
            continue;
        const bool full = editor->AltHeld();
        // The same step goes to all three frequencies, which keeps the differences between them.
        for (int32_t axis = 0; axis < 3; ++axis)
            editor->StepNoiseAxis(axis, dx, full);
        editor->PreviewPass();
    }
    SetDTE2Opacity(element, opacity);
    editor->DrawNoisePreview();
    return kDTE2NoiseHandled;
}

int32_t CDTE2::OctavesDrag(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CDTE2* editor = Current();
    if (!editor || !element || !editor->neditCode_)
        return kNoErr;
    hit = element;
    editor->RecordUndo();
    const C2iVector start = EditDialogPointer();
    const int32_t from = editor->neditSetup_->octaves;
    // A release within 10 ticks steps once (down with Shift); a longer hold drags the count, one
    // octave for every 5 pixels across.
    CTimer held;
    held.RememberTicks();
    C2iVector at = start;
    bool down = editor->TrackPointer(at);
    while (down && held.DeltaTicks() < 10)
        down = editor->TrackPointer(at);
    if (!down) {
        editor->SetNoiseOctaves(from + (editor->ShiftHeld() ? -1 : 1));
        return kDTE2NoiseHandled;
    }
    int32_t shown = from;
    for (; down; down = editor->TrackPointer(at)) {
        // The count is worked out from the start of the drag, not step by step, so returning to
        // the start restores it. Division cuts toward zero: from 3 octaves, 12 pixels right give
        // 5, 12 left give 1, and 4 either way change nothing.
        const int32_t octaves = std::clamp(from + (at.x - start.x) / 5, 0, kDTE2NoiseMaxOctaves);
        // SetNoiseOctaves restarts the previews, so it runs when the count changes and not on
        // every pointer movement.
        if (octaves != shown) {
            shown = octaves;
            editor->SetNoiseOctaves(octaves);
        }
        editor->PreviewPass();
    }
    return kDTE2NoiseHandled;
}

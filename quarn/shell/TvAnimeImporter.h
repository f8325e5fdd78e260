#pragma once
// CTvAnimeImporter: the start time of an animation brought in from the figure-posing program,
// as hours, minutes, seconds and frames in four typed fields, turned into a start frame. Laid
// out from "import posewright animation"; a message of that name opens it modally.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/TextEdit.h"

class CElement;
class CPlatformData;

class CTvAnimeImporter : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "import posewright animation";
    enum EField : int32_t { kHour, kMinute, kSecond, kFrame, kFields };

    CTvAnimeImporter(CUICmFunction* function, CResourceEnv* env);
    ~CTvAnimeImporter() override;
    CTvAnimeImporter(const CTvAnimeImporter&) = delete;
    CTvAnimeImporter& operator=(const CTvAnimeImporter&) = delete;
    // The program's dialog, or null.
    static CTvAnimeImporter* Current();

    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;

    // (second + minute x 60 + hour x 3600) x frames per second + frame.
    int32_t StartFrame() const;
    int32_t Value(EField field) const { return values_[field]; }
    int32_t FramesPerSecond() const { return framesPerSecond_; }
    void SetFramesPerSecond(int32_t fps) { framesPerSecond_ = fps; }
    bool IsOpen() const { return open_; }
    CTextEdit* Field(EField field) const { return fields_[field]; }
    // The field's number kept within its range (hour 0-999, minute and second 0-59, frame below
    // the frames per second): a number outside is rewritten as the nearest bound, its text
    // selected and a beep given. The value is stored either way.
    void TakeField(EField field);
    // The number last typed into a field, truncated.
    int32_t TypedValue() const { return typed_; }
    // The field last reached by Tab.
    CElement* CurrentFieldElement() const { return currentElement_; }

    // The fields' key procedure (their elements' and, through FieldKeyProc, their fields'): Tab
    // moves to the next field (Shift: the previous), the arrows step by 1, other keys go to the
    // field unless refused; the number truncated becomes the typed value and the element is told.
    static int32_t FieldKey(CElement* element, CElement*& target, CPlatformData& key);

private:
    static int32_t FieldHoverProc(CElement* element, const C2iVector& point);
    static int32_t FieldClickProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    static int32_t FieldKeyProc(void* userData, LPARAM* keyData, CPlatformData& event);
    EField FieldOf(const CElement* element) const;
    static CTextEdit* FieldOfElement_(const CElement* element, void* dialog);
    void Close_();

    CTextEditTable textEdits_;
    CTextEdit* fields_[kFields] = {};
    CElement* elements_[kFields] = {};
    int32_t values_[kFields] = {};
    int32_t framesPerSecond_ = 0;
    bool open_ = false;
    CTextEdit* cursorField_ = nullptr;
    CElement* currentElement_ = nullptr;
    int32_t typed_ = 0;
};

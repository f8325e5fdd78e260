#pragma once
// Dialogs in tests: a shown dialog window that records every user-interface message it is
// given, image elements with image lists from a resource file, a clock that moves one
// millisecond at every reading, and a script run at every poll of a tracking loop, where
// the test moves the pointer and releases the button.

#include "fulcrum/core/ResRef.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImRecord.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIControl.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "platform/Clock.h"
#include "platform/WinShim.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dialogtest {

inline uint32_t gNow = 0;
inline uint32_t MovingClock()
{
    return gNow++;
}
inline std::function<void(int poll)> gScript;
inline int gPolls = 0;
// Releases the button after too many polls, so that a broken loop ends the test instead of
// hanging it.
inline void Poll()
{
    ++gPolls;
    if (gScript)
        gScript(gPolls);
    if (gPolls > 20000) {
        ADD_FAILURE() << "a tracking loop had to be stopped";
        platform::InjectButton(0, 0, false, POINT{0, 0});
    }
}

// The codes controls report through their callback.
inline std::vector<uint32_t> gControlCodes;
inline int32_t RecordControl(CUIControl::_CtrlMessage* message)
{
    gControlCodes.push_back(message->code);
    return 0;
}

// One message as the dialog saw it.
struct SSeenMessage {
    int32_t kind;
    std::string name;
    bool global;
    C2iVector xy0, xy1;
};

class CRecordingDialog : public CUIHostCanvas {
public:
    explicit CRecordingDialog(CUICmFunction* function) : CUIHostCanvas(function, nullptr, WS_POPUP)
    {
        (void)Resize(C2iVector(120, 100), false);
    }
    int32_t SetupDialog(CResourceEnv*) override { return 0; }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        seen.push_back({message->MsgType(), message->IDName(), message->HasFlag(CUIMessage::kMsgGlobal),
                        message->XY0(), message->XY1()});
        if (onMessage)
            return onMessage(message);
        return answer;
    }
    std::vector<SSeenMessage> seen;
    int32_t answer = 0;
    std::function<int32_t(CUIMessage*)> onMessage;
};

class DialogTest : public HostTest {
protected:
    static inline const C2iVector kDialogAt{200, 300};

    void SetUp() override
    {
        HostTest::SetUp();
        gNow = 1000000;
        gPolls = 0;
        gScript = nullptr;
        gControlCodes.clear();
        platform::SetMilliSecondClockSource(&MovingClock);
        platform::SetInputPollHook(&Poll);
        function_ = std::make_unique<CUICmFunction>();
        dialog_ = std::make_unique<CRecordingDialog>(function_.get());
        ASSERT_TRUE(dialog_->IsValid());
        ASSERT_TRUE(dialog_->MoveTo(kDialogAt));
        (void)dialog_->Show(false);
        env_ = Open("dialog.res");
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        gScript = nullptr;
        env_.reset();
        dialog_.reset();
        function_.reset();
        platform::SetInputPollHook(nullptr);
        platform::SetMilliSecondClockSource(nullptr);
        HostTest::TearDown();
    }

    CElement* Root() const { return dialog_->HoElement(); }
    // A child of parent (the root when null) at the rectangle (parent coordinates).
    template <class E = CImElement>
    E* Child(const char* name, const CiRect& location, CElement* parent = nullptr)
    {
        auto* element = new E(CElemCreate(location, true, true, false, name));
        EXPECT_EQ((parent ? parent : Root())->AddDescendent(element, 20), kNoErr);
        return element;
    }
    // The desktop point of a local point of the element.
    static POINT Desktop(const CElement* element, int32_t x, int32_t y)
    {
        const C2iVector p = element->LocalToFulcrumDesktop(C2iVector(x, y));
        return POINT{p.x, p.y};
    }
    // A press at the element's local point: the button goes down there and the event says so.
    CPlatformData Press(const CElement* element, int32_t x, int32_t y)
    {
        const POINT at = Desktop(element, x, y);
        const RECT window = platform::GetWindowRect(dialog_->DestWindow());
        platform::InjectButton(dialog_->DestWindow(), 0, true, POINT{at.x - window.left, at.y - window.top});
        CPlatformData data(dialog_->DestWindow(), WM_LBUTTONDOWN, 0, 0);
        data.SetPointerLoc(C2iVector(at.x, at.y));
        return data;
    }
    static void Release() { platform::InjectButton(0, 0, false, POINT{0, 0}); }
    // Moves the pointer to a local point of the element (a poll script's step).
    static void MoveTo(const CElement* element, int32_t x, int32_t y) { platform::SetCursorPos(Desktop(element, x, y)); }

    // Image resources of one colour each, and a list naming them in order.
    void StoreImage(int32_t identity, uint32_t pixel, uint32_t width = 4, uint32_t height = 4)
    {
        CImParms own;
        CImage image(CImCreation(Scratch(), width, height), own);
        ASSERT_TRUE(image.SetIVs(pixel));
        const CImParms parms(false, CImResRef(identity, false), CSmRef(), &CImage::StorageP, nullptr,
                             CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &image, parms, true), kNoErr);
    }
    void StoreImageList(int32_t identity, const std::vector<int32_t>& images)
    {
        std::string bytes = std::string("ixim0100") + std::string(16, '\0');
        for (int32_t image : images) {
            SIxImRecord record;
            record.identity = image;
            record.flags = SIxImRecord::kNamesImage;
            uint8_t raw[SIxImRecord::kSize];
            record.Write(raw);
            bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
        }
        AddBytes(*env_, CResRef("ixim", identity), bytes);
    }
    // Gives the element a list of n images (colours 0xFF000001 + i), showing entry index.
    void GiveImageList(CImElement* element, int n, uint32_t index = 0)
    {
        static int32_t next = 500;
        std::vector<int32_t> images;
        for (int i = 0; i < n; ++i) {
            StoreImage(next, kEntryColour + uint32_t(i));
            images.push_back(next++);
        }
        const int32_t list = next++;
        StoreImageList(list, images);
        ASSERT_EQ(element->SetIxImage(*env_, list, index, true), kNoErr);
        ASSERT_EQ(element->SetImage(index, false, false, false, false), kNoErr);
    }
    // Which list entry the element shows: -1 for none of them.
    static int ShownEntry(const CImElement* element)
    {
        CIxImage* list = element->IxImage();
        for (uint32_t i = 0; list && i < list->Entries(); ++i)
            if (list->Image(i) == element->Image())
                return int(i);
        return -1;
    }

    static constexpr uint32_t kEntryColour = 0xFF000001u;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CRecordingDialog> dialog_;
    std::unique_ptr<CTestResEnv> env_;
};

} // namespace dialogtest

// The render dialogs built from their compiled resource files: the render setup dialog's
// quality groups, menus, clamps and the codes its OK sends; the element behaviours its controls
// use (radio groups, toggles, covers, numeric fields and Tab); the render report, the
// cancel-render question and the export dialog's size arithmetic. Under a virtual X server the
// four dialogs are shown and photographed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/editui/EditTori.h"
#include "quarn/render/CancelRender.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/renderui/ExportRender.h"
#include "quarn/renderui/tests/ExportNoWindow.h"
#include "quarn/renderui/PreviewHeartbeats.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/renderui/RenderButtons.h"
#include "quarn/renderui/RenderSetup.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "ui/tests/HeadlessMonitor.h"
#include "quarn/edit/tests/DialogTestSupport.h"
#include "ui/tests/ScreenGrab.h"

namespace {

std::string RenderDialogDataPath(const char* name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// The document side of the render setup dialog: records every option code it is sent and
// keeps the quality choice the way the real command does.
class CRecordingRenderHost : public CRenderOptionHost {
public:
    CRecordingRenderHost() : parm(0, 5, 0) {}
    int32_t ApplyRenderOption(uint32_t code, int32_t value) override
    {
        // Codes are kept as their four letters so that a failed comparison is readable. A quality
        // code also moves choices.quality to its place in the table: "supq" gives 2 and "preq"
        // gives 4, as 3 has no code of its own.
        sent.emplace_back(FourCCText(code), value);
        const char* qualities[5] = {"defq", "regq", "supq", "", "preq"};
        for (int32_t q = 0; q < 5; ++q)
            if (FourCCText(code) == qualities[q])
                choices.quality = q;
        return kStatusHandled;
    }
    C3dRaytraceParm* RaytraceParm() override { return &parm; }
    uint32_t& RenderFlags() override { return flags; }
    SRenderChoices Choices() override { return choices; }
    // Roots are stored, not ray counts: a root of 12 stands for 144 rays.
    void SetRaysRoot(bool premium, int32_t root) override { (premium ? choices.premiumRoot : choices.superiorRoot) = root; }
    int32_t SetSubdivisionRender(bool on) override
    {
        flags = on ? flags | 0x4000 : flags & ~0x4000u;
        return kStatusHandled;
    }
    int32_t SetTexturesOff(bool on) override
    {
        texturesOff.push_back(on);
        return kStatusHandled;
    }
    void DocumentChanged() override { ++changes; }
    void UpdateFromDocument() override { ++updates; }

    std::vector<std::pair<std::string, int32_t>> sent;
    std::vector<bool> texturesOff;
    C3dRaytraceParm parm;
    // Here 0x10, 0x40, 0x2000000 and 0x4000000 are clear and the low three bits are set. Tests
    // switch on the bits they need before opening the dialog, because loading is when the controls
    // take them over.
    uint32_t flags = 0x180C23AF;
    SRenderChoices choices;
    int changes = 0, updates = 0;
};

// Answers the popup menu and the Shift and Control keys from plain fields, so a test can pick a
// menu entry or hold a key without real input.
class CScriptedRenderSetup : public CRenderSetup {
public:
    using CRenderSetup::CRenderSetup;
    int32_t TrackMenu(CMenu& menu, const C2iVector&) override
    {
        ++menus;
        // Menu identities are counted from 0 and end at an identity of 0, while the check marks
        // are asked for from 1, hence i + 1. If nothing is checked, the text from the previous
        // menu stays in checked.
        for (uint32_t i = 0; menu.Identity(i) != 0; ++i)
            if (menu.ItemChecked(i + 1))
                checked = FourCCText(uint32_t(menu.Identity(i)));
        // Returning 0 means the menu was left without a choice. Otherwise the four characters
        // become the item's code, so choiceCode has to hold exactly four and the terminator.
        return choice ? int32_t(FourCC(choiceCode)) : 0;
    }
    bool ShiftHeld() const override { return shift; }
    bool ControlHeld() const override { return control; }
    bool choice = false;
    char choiceCode[5] = "0004";
    std::string checked;
    int menus = 0;
    bool shift = false, control = false;
};


// The press script of the tracking loops: at every poll the test moves the pointer or lets go.
std::function<void(int)> gRenderDialogScript;
int gRenderDialogPolls = 0;
void RenderDialogPoll()
{
    ++gRenderDialogPolls;
    if (gRenderDialogScript)
        gRenderDialogScript(gRenderDialogPolls);
    // A tracking loop ends when the button goes up. If a script never lets go, or there is none,
    // the release after 5000 polls ends the loop so that the run does not hang.
    if (gRenderDialogPolls > 5000)
        platform::InjectButton(0, 0, false, POINT{0, 0});
}

// Holds the four dialogs together with the command function and the resource files they are built
// on. A test fills just the dialog pointers it needs; resetting the others in TearDown does
// nothing.
class RenderDialogWindowTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system(RenderDialogDataPath("system").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        platform::SetInputPollHook(&RenderDialogPoll);
        gRenderDialogPolls = 0;
        gRenderDialogScript = nullptr;
    }
    void TearDown() override
    {
        // The script may hold pointers to elements or to locals of the finished test, so it and
        // the poll hook go before the dialogs are destroyed. The dialogs then go before function_
        // and envs_, whose raw pointers they were given.
        gRenderDialogScript = nullptr;
        platform::SetInputPollHook(nullptr);
        setup_.reset();
        report_.reset();
        export_.reset();
        cancel_.reset();
        function_.reset();
        envs_.clear();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }
    CResourceEnv* OpenEnv(const char* name)
    {
        // The vector holds owning pointers, so opening a second file may move the pointers but not
        // the environments, and addresses given out earlier stay valid until TearDown. An invalid
        // file is reported here and still returned.
        envs_.push_back(std::make_unique<CResourceEnv>(CFileSp(RenderDialogDataPath(name).c_str()), CFile::kPermRead,
                                                       CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr,
                                                       nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                                       CResourceEnv::kTablePriority, true));
        EXPECT_TRUE(envs_.back()->IsValid()) << name;
        return envs_.back().get();
    }
    // The render setup dialog set up, loaded from the host and made modal.
    void OpenSetup()
    {
        // A second call in the same test reuses the dialog and loads it again from the host, which
        // lets a test check that nothing is left over from the first opening. Changes to host_
        // must come before this call to reach the controls.
        if (!setup_) {
            setup_ = std::make_unique<CScriptedRenderSetup>(function_.get(), OpenEnv("rendersetup"));
            ASSERT_TRUE(setup_->IsValid());
        }
        ASSERT_EQ(OpenRenderSetup(*setup_, host_), kNoErr);
    }
    int32_t Send(CUIHostCanvas& dialog, const char* name, const char* group, uint32_t flags = 1)
    {
        // The message goes straight to the dialog, without the queue, and the dialog's own result
        // comes back. The flags carry a toggle's new state: 0 switches "premium dof" off.
        CUIMessage message(CUIMessage::kUIMsgNotify, name, "", group, CUIMessage::kMsgLocal);
        message.SetAllFlags(flags);
        return dialog.DispatchUIMessage(&message);
    }
    int32_t SendSetup(const char* name, uint32_t flags = 1) { return Send(*setup_, name, CRenderSetup::kLayout, flags); }
    // A press at the element's centre (the button goes down there), for a button procedure.
    CPlatformData Press(CUIHostCanvas& dialog, CElement* element)
    {
        // The element's centre is turned into a desktop point for the cursor and the returned
        // data, and the window's corner is taken off for the button event. With a window at 100,
        // 100 a centre at 110, 115 on the desktop becomes 10, 15. The button stays down, so the
        // caller has to script a release or call Release.
        const CiRect r = element->Location();
        const C2iVector at = element->LocalToFulcrumDesktop(C2iVector(r.Width() / 2, r.Height() / 2));
        const RECT window = platform::GetWindowRect(dialog.DestWindow());
        platform::SetCursorPos(POINT{at.x, at.y});
        platform::InjectButton(dialog.DestWindow(), 0, true, POINT{at.x - window.left, at.y - window.top});
        CPlatformData data(dialog.DestWindow(), WM_LBUTTONDOWN, 0, 0);
        data.SetPointerLoc(at);
        return data;
    }
    static void MoveInto(CElement* element, bool inside)
    {
        const CiRect r = element->Location();
        const C2iVector at = element->LocalToFulcrumDesktop(inside ? C2iVector(r.Width() / 2, r.Height() / 2)
                                                                   : C2iVector(r.Width() + 40, r.Height() / 2));
        platform::SetCursorPos(POINT{at.x, at.y});
    }
    static void Release() { platform::InjectButton(0, 0, false, POINT{0, 0}); }
    // Scripts a press: the pointer visits the positions (inside or outside), then the button goes up.
    void Script(CElement* element, std::vector<bool> path)
    {
        // Poll n moves the pointer to path[n - 1], and the first poll after the path lets go. For
        // {true, false} that is inside at poll 1, outside at poll 2 and the release at poll 3, so
        // the last entry decides where the button goes up. The path is copied into the script,
        // which outlives this call.
        gRenderDialogPolls = 0;
        gRenderDialogScript = [element, path](int poll) {
            if (poll <= int(path.size()))
                MoveInto(element, path[size_t(poll - 1)]);
            else
                Release();
        };
    }

    CRecordingRenderHost host_;
    std::unique_ptr<CUICmFunction> function_;
    std::vector<std::unique_ptr<CResourceEnv>> envs_;
    std::unique_ptr<CScriptedRenderSetup> setup_;
    std::unique_ptr<CReportRender> report_;
    std::unique_ptr<CExportRender> export_;
    std::unique_ptr<CCancelRender> cancel_;
    bool stubMonitor_ = true;
};

} // namespace

// ---- Render setup ------------------------------------------------------------------------------

TEST_F(RenderDialogWindowTest, RenderSetupFindsEveryElementItsCodeLooksUp)
{
    OpenSetup();
    for (const char* name : {"ok", "cancel", "rays menu", "rays text", "aarays menu", "aa rays text",
                             "premium sel button"})
        EXPECT_NE(setup_->Element(name), nullptr) << name;
    for (const auto& group : CRenderSetup::kRadioNames)
        for (const char* name : group) {
            if (name) {
                EXPECT_NE(dynamic_cast<CImElement*>(setup_->Element(name)), nullptr) << name;
            }
        }
    for (const char* name : CRenderSetup::kToggleNames)
        EXPECT_NE(dynamic_cast<CImElement*>(setup_->Element(name)), nullptr) << name;
    for (const char* name : CRenderSetup::kCoverNames)
        EXPECT_NE(setup_->Element(name), nullptr) << name;
    for (int32_t i = 0; i < CRenderSetup::kFields; ++i) {
        ASSERT_NE(setup_->Field(i), nullptr) << i;
        // The way back from an element to its edit field must give the same object, since key
        // handling starts from the element.
        EXPECT_EQ(FieldOfElement(setup_->Element(CRenderSetup::kFieldNames[i])), setup_->Field(i));
    }
    EXPECT_EQ(setup_->currentTextElement, setup_->Element("premium lr text"));
    EXPECT_TRUE(setup_->Field(CRenderSetup::kAperture)->IsFocused());
}

TEST_F(RenderDialogWindowTest, QualityButtonsSwitchTheirGroupsAndShowTheirRays)
{
    host_.choices.quality = 2;
    host_.choices.superiorRoot = 2;
    host_.choices.premiumRoot = 20;  // beyond the menu: shown as its largest count
    host_.flags |= 0x2000000;        // depth of field on
    OpenSetup();
    EXPECT_EQ(setup_->CountShown("rays text"), 4);
    EXPECT_EQ(setup_->snapshot.premiumRays, 256.0f);
    struct SCase {
        const char* button;
        int32_t rays;
        // Groups 6, 7, 11, 16, 18, 19, 20, 21 on (cover hidden)?
        bool on[8];
    } cases[] = {
        {"quality 3", 256, {true, true, true, true, false, false, true, true}},
        {"quality 0", 1, {false, false, false, true, false, false, false, false}},
        {"quality 1", 1, {false, false, false, true, false, true, true, true}},
        {"quality 2", 4, {true, false, false, true, false, false, true, true}},
    };
    const int32_t groups[8] = {6, 7, 11, 16, 18, 19, 20, 21};
    // The dialog opens on quality 2 and the rows go 3, 0, 1 and back to 2, so every press is a
    // change. on[g] belongs to groups[g]: in the "quality 3" row the fifth and sixth values are
    // false, which means groups 18 and 19 are covered. "quality 3" is the premium button, though
    // the host's number for premium is 4.
    for (const SCase& c : cases) {
        ASSERT_EQ(SendSetup(c.button), kStatusHandled) << c.button;
        EXPECT_EQ(setup_->CountShown("rays text"), c.rays) << c.button;
        EXPECT_STREQ(dynamic_cast<CTxElement*>(setup_->Element("rays text"))->TxString(),
                     std::to_string(c.rays).c_str());
        for (int32_t g = 0; g < 8; ++g)
            EXPECT_EQ(setup_->GroupOn(groups[g]), c.on[g]) << c.button << " group " << groups[g];
    }
    // The depth-of-field fields follow their group.
    ASSERT_EQ(SendSetup("quality 3"), kStatusHandled);
    EXPECT_TRUE(setup_->Field(CRenderSetup::kFocal)->IsEnabled());
    // Flag 0 is the toggle's off state: group 11 is covered and its focal field can no longer be
    // edited.
    ASSERT_EQ(SendSetup("premium dof", 0), kStatusHandled);
    EXPECT_FALSE(setup_->GroupOn(11));
    EXPECT_FALSE(setup_->Field(CRenderSetup::kFocal)->IsEnabled());
}

TEST_F(RenderDialogWindowTest, OkSendsOnlyChangesButRewritesTheValuesWithoutCodes)
{
    host_.choices.quality = 2;
    host_.parm.filterType = 3;
    OpenSetup();
    // The document moved on behind the dialog: OK writes these back from the controls.
    host_.flags &= ~0x7u;
    // The dialog was loaded with the low three bits set and 0x10 clear. The document now has the
    // opposite, so the 0x7 expected under the mask 0x17 can come only from the controls. Likewise
    // radius 1.0, 7 samples and a clear noClamp are the values loaded on opening, not the 1.7, 24
    // and 1 set here.
    host_.flags |= 0x10;
    host_.parm.radius = 1.7f;
    host_.parm.extraAASamples = 24;
    host_.parm.noClamp = 1;
    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    EXPECT_FALSE(setup_->Visible());
    // The text after << is built only when the check fails, and then sent has at least one entry,
    // so sent[0] can be read.
    EXPECT_TRUE(host_.sent.empty()) << host_.sent.size() << " codes, the first " << host_.sent[0].first;
    EXPECT_EQ(host_.flags & 0x17u, 0x7u);
    EXPECT_EQ(host_.parm.radius, 1.0f);
    EXPECT_EQ(host_.parm.extraAASamples, 7);
    EXPECT_EQ(host_.parm.filterType, 3);
    EXPECT_EQ(host_.parm.noClamp, 0);
    // One change notice and one update cover the whole OK, however many values were rewritten. The
    // textures choice is passed on even though it was not touched.
    EXPECT_EQ(host_.changes, 1);
    EXPECT_EQ(host_.updates, 1);
    EXPECT_EQ(host_.texturesOff, std::vector<bool>{false});
}

// Loaded again on a document whose filter has no button (type 4), in default quality with the
// 'tram' flag: no filter stays lit from the last opening, the boost is covered, the 'tram'
// controls follow the flag, and the antialiasing fields keep the document's radius and
// tolerance under their covers, so that OK writes them back unchanged.
TEST_F(RenderDialogWindowTest, LoadingLightsOnlyTheDocumentsChoicesAndCoveredFieldsKeepTheirValues)
{
    host_.parm.filterType = 0;
    OpenSetup();
    ASSERT_TRUE(setup_->On("box filter"));
    // Filter 0 lights the box filter button. Cancel keeps the dialog object, so the second
    // OpenSetup loads a document with filter 4 over that earlier choice.
    ASSERT_EQ(SendSetup("cancel"), kStatusHandled);

    host_.parm.filterType = 4;
    host_.parm.radius = 1.5f;
    host_.parm.tolerance = 20.0f;
    host_.flags |= 0x4000000;
    OpenSetup();
    for (const char* filter : CRenderSetup::kRadioNames[CRenderSetup::kFilterGroup])
        EXPECT_FALSE(setup_->On(filter)) << filter;
    EXPECT_FALSE(setup_->GroupOn(17)) << "the boost is covered";
    EXPECT_TRUE(setup_->GroupOn(18)) << "the 'tram' controls follow the flag";
    EXPECT_TRUE(setup_->GroupOn(16));
    for (int32_t group : {19, 20, 21})
        EXPECT_FALSE(setup_->GroupOn(group)) << "default quality covers " << group;
    // 1.5 lies within the radius range of 1 to 2 and 20 within the tolerance range of 0 to 255, so
    // clamping cannot alter them. Being disabled must not empty the fields, because OK takes its
    // values from them.
    EXPECT_EQ(setup_->Field(CRenderSetup::kAARadius)->GetNumber(), 1.5f);
    EXPECT_EQ(setup_->Field(CRenderSetup::kAATolerance)->GetNumber(), 20.0f);
    EXPECT_FALSE(setup_->Field(CRenderSetup::kAATolerance)->IsEnabled());
    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    EXPECT_EQ(host_.parm.radius, 1.5f);
    EXPECT_EQ(host_.parm.tolerance, 20.0f);
    EXPECT_EQ(host_.parm.filterType, 4);
}

TEST_F(RenderDialogWindowTest, OkSendsTheCodesOfChangedControls)
{
    host_.flags |= 0x40;  // soft shadows on in the document, quality 0: the toggle counts as off
    OpenSetup();
    setup_->ChooseRadio("masking 2");
    setup_->ChooseRadio("opt type 0");
    setup_->ChooseRadio("mitchell netravali filter");
    SetElementOn(false, setup_->Element("post dither"), false);
    setup_->shift = true;
    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    // Three of the codes come from the changes above and "sosh" from the soft shadows flag, which
    // is on in the document while the toggle counts as off. They follow OK's own order, not the
    // order of the changes. The filter has no code: it is stored directly as type 6.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"sosh", 0}, {"bspo", 0}, {"dith", 0}, {"dist", 1}};
    EXPECT_EQ(host_.sent, expected);
    EXPECT_EQ(host_.parm.filterType, 6);
    EXPECT_NE(host_.flags & 0x10000000u, 0u) << "Shift sets the bit";

    OpenSetup();
    // The same dialog object is opened again and its fields keep their values, so shift has to be
    // cleared by hand before control is set.
    setup_->shift = false;
    setup_->control = true;
    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    EXPECT_EQ(host_.flags & 0x10000000u, 0u) << "Control clears it";
}

TEST_F(RenderDialogWindowTest, TheRaysMenuChecksTheShownCountAndOkStoresItsRoot)
{
    host_.choices.quality = 2;
    // Root 3 gives 9 rays, so the menu opens with "0009" checked. Choosing "0144" shows 144, and
    // OK stores the square root, 12. The extra antialiasing count works without a root: "0007" is
    // checked at first, and 24 is stored as 24.
    host_.choices.superiorRoot = 3;
    OpenSetup();
    setup_->choice = true;
    std::strcpy(setup_->choiceCode, "0144");
    ASSERT_EQ(SendSetup("rays menu"), kStatusHandled);
    EXPECT_EQ(setup_->checked, "0009");
    EXPECT_EQ(setup_->CountShown("rays text"), 144);
    setup_->choice = false;
    ASSERT_EQ(SendSetup("rays menu"), kStatusHandled);
    EXPECT_EQ(setup_->CountShown("rays text"), 144) << "no choice changes nothing";

    std::strcpy(setup_->choiceCode, "0024");
    setup_->choice = true;
    ASSERT_EQ(SendSetup("aarays menu"), kStatusHandled);
    EXPECT_EQ(setup_->checked, "0007");
    EXPECT_EQ(setup_->CountShown("aa rays text"), 24);

    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    EXPECT_EQ(host_.choices.superiorRoot, 12);
    EXPECT_EQ(host_.parm.extraAASamples, 24);
}

TEST_F(RenderDialogWindowTest, TypedAntialiasingValuesArePulledIntoTheirRanges)
{
    host_.choices.quality = 1;
    OpenSetup();
    // Radius is held to 1 to 2 and tolerance to 0 to 255. In the first row 5 becomes 2 and 300
    // becomes 255; in the second 0.5 becomes 1 and -4 becomes 0; the third is within both ranges
    // and stays.
    struct SCase {
        float radius, tolerance, shownRadius, shownTolerance;
    } cases[] = {{5, 300, 2, 255}, {0.5f, -4, 1, 0}, {1.5f, 40, 1.5f, 40}};
    for (const SCase& c : cases) {
        (void)SetFieldNumber(setup_->Field(CRenderSetup::kAARadius), c.radius);
        (void)SetFieldNumber(setup_->Field(CRenderSetup::kAATolerance), c.tolerance);
        // The field being typed in keeps its text until another message arrives.
        (void)SendSetup("aa radius text");
        // The message names the radius field as the one being typed in, so the 5 stays for the
        // moment while the tolerance beside it is already pulled to 255. The next message names
        // another control, and then the radius is pulled to 2 as well. Clamping at once would
        // rewrite a number while it is still being typed.
        EXPECT_EQ(setup_->Field(CRenderSetup::kAARadius)->GetNumber(), c.radius);
        EXPECT_EQ(setup_->Field(CRenderSetup::kAATolerance)->GetNumber(), c.shownTolerance);
        (void)SendSetup("post gamma");
        EXPECT_EQ(setup_->Field(CRenderSetup::kAARadius)->GetNumber(), c.shownRadius);
    }
    (void)SetFieldNumber(setup_->Field(CRenderSetup::kAARadius), 9);
    // No other message comes between the typed 9 and OK, so OK has to do the clamping itself.
    ASSERT_EQ(SendSetup("ok"), kStatusHandled);
    EXPECT_EQ(host_.parm.radius, 2.0f) << "OK never stores a value outside the range";
}

TEST_F(RenderDialogWindowTest, CancelRestoresTheFocalDistanceThatFocusingChanged)
{
    OpenSetup();
    // Focusing writes the new distance into the document at once, before any OK, so Cancel has to
    // put the old 15 back. The field does not show the raw distance: 5 appears as 51.2.
    ASSERT_EQ(host_.parm.focalDistance, 15.0);
    // Without an object list the distance is 5.
    ASSERT_EQ(SendSetup("premium sel button"), kStatusHandled);
    EXPECT_EQ(host_.parm.focalDistance, 5.0);
    EXPECT_NEAR(setup_->Field(CRenderSetup::kFocal)->GetNumber(), 51.2f, 1e-4f);
    ASSERT_EQ(SendSetup("cancel"), kStatusHandled);
    EXPECT_FALSE(setup_->Visible());
    EXPECT_NEAR(host_.parm.focalDistance, 15.0, 1e-5);
    EXPECT_TRUE(host_.sent.empty());
}

TEST_F(RenderDialogWindowTest, FocusingMeasuresAlongTheViewToTheSelectedVisibleObjects)
{
    // Objects that reach from z = 4 to z = 6 whatever their matrix.
    class CBoxObject : public CTestObject {
    public:
        void ExtendBounds(SBoundingBox& box, const C34Matrix&) const override
        {
            ExtendBoundsByTwoPoints(C3dVector(-1, -1, 4), box, C3dVector(1, 1, 6));
        }
    };
    CBoxObject selected, hidden, other;
    CTestObject empty;  // selected, but with no extent: left out
    C3dObject::SetObjectFlags(C3dObject::kSelected, &empty, true);
    C3dObject::SetObjectFlags(C3dObject::kSelected, &selected, true);
    C3dObject::SetObjectFlags(C3dObject::kSelected | 0x4u, &hidden, true);
    C3dBaseSpoolTable table;
    {
        CHolder hold(&table, true, true);
        for (C3dObject* o : std::initializer_list<C3dObject*>{&selected, &hidden, &other, &empty})
            ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
    }
    C3dViewgrid view;
    view.frame.m[2][2] = 1.0;   // looking along +z
    // The box runs from z = 4 to 6, so its middle is at 5. Seen from -10 along +z that is 5 -
    // (-10) = 15.
    view.frame.m[3][2] = -10.0; // from z = -10
    C3dRaytraceParm parms;
    C3dEnvParm env;
    parms.SetEnvironment(&env, &view);
    parms.SetTables(&table, nullptr, nullptr);
    EXPECT_TRUE(FocusDistanceOfSelection(parms));
    EXPECT_NEAR(parms.focalDistance, 15.0, 1e-9);

    // Nothing selected and visible: no sound distance, the old one stays.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &selected, false);
    // With selected switched off, hidden, other and empty are what is left, so a false result
    // shows that none of them counts. The 42 is there to show that a failed search leaves the
    // distance untouched.
    parms.focalDistance = 42.0;
    EXPECT_FALSE(FocusDistanceOfSelection(parms));
    EXPECT_EQ(parms.focalDistance, 42.0);
}

TEST_F(RenderDialogWindowTest, TheOpeningMessageSetsTheDialogUpAndOpensIt)
{
    // Made by hand rather than through OpenSetup, because the dialog has to be still hidden and
    // not yet set up. The message that opens it carries the layout's name as its own name.
    setup_ = std::make_unique<CScriptedRenderSetup>(function_.get(), OpenEnv("rendersetup"));
    EXPECT_EQ(SendSetup("ok"), 0) << "hidden, the dialog takes no other message";
    EXPECT_EQ(SendSetup(CRenderSetup::kLayout), kStatusHandled);
    EXPECT_TRUE(setup_->IsSetup());
    EXPECT_TRUE(setup_->Visible());

    // Without its resource file the set-up's error comes back and the dialog stays closed.
    CScriptedRenderSetup orphan(function_.get(), nullptr);
    // With a null resource environment both ways of opening fail: OpenRenderSetup returns an
    // error, and the opening message does not report kStatusHandled. In neither case may a
    // half-built dialog become visible.
    EXPECT_NE(OpenRenderSetup(orphan, host_), kNoErr);
    EXPECT_FALSE(orphan.Visible());
    CUIMessage open(CUIMessage::kUIMsgNotify, CRenderSetup::kLayout, "", CRenderSetup::kLayout, CUIMessage::kMsgLocal);
    EXPECT_NE(orphan.DispatchUIMessage(&open), kStatusHandled);
    EXPECT_FALSE(orphan.Visible());
}

// ---- Element behaviours ------------------------------------------------------------------------

TEST_F(RenderDialogWindowTest, RadioPressesChooseOnlyWhenReleasedInside)
{
    OpenSetup();
    CElement* grid = setup_->Element("opt type 1");
    CElement* bsp = setup_->Element("opt type 0");
    // sRadioCurrent is static and holds the lit element of a group. The drawn state and this
    // pointer have to change together, so both are checked after a press.
    ASSERT_EQ(CRenderSetup::sRadioCurrent[CRenderSetup::kOptTypeGroup], grid);
    struct SCase {
        const char* what;
        std::vector<bool> path;
        bool chosen;
    } cases[] = {{"slid off", {true, false}, false}, {"slid off and back", {false, true}, true}};
    for (const SCase& c : cases) {
        setup_->ChooseRadio("opt type 1");
        CElement* hit = nullptr;
        CPlatformData press = Press(*setup_, bsp);
        Script(bsp, c.path);
        const int32_t before = int32_t(host_.sent.size());
        (void)bsp->TButton()(bsp, hit, C2iVector(5, 5), press);
        EXPECT_EQ(IsElementOn(bsp), c.chosen) << c.what;
        EXPECT_EQ(IsElementOn(grid), !c.chosen) << c.what;
        EXPECT_EQ(CRenderSetup::sRadioCurrent[CRenderSetup::kOptTypeGroup], c.chosen ? bsp : grid) << c.what;
        EXPECT_EQ(int32_t(host_.sent.size()), before) << "radio buttons themselves send no option";
    }
    // Pressing the current choice does nothing at all.
    CElement* hit = nullptr;
    CPlatformData press = Press(*setup_, grid);
    setup_->ChooseRadio("opt type 1");
    // Script sets the poll counter back to 0, so the 0 checked below means that the press did not
    // enter a tracking loop. As no loop runs the script, the button is still down and is released
    // by hand.
    Script(grid, {false});
    EXPECT_EQ(grid->TButton()(grid, hit, C2iVector(5, 5), press), 0);
    EXPECT_EQ(gRenderDialogPolls, 0) << "no tracking for the current element";
    Release();
}

TEST_F(RenderDialogWindowTest, ATogglePressedSlidOffAndBackFlipsOnceAndSendsItsState)
{
    OpenSetup();
    CElement* gamma = setup_->Element("post gamma");
    ASSERT_TRUE(IsElementOn(gamma));
    std::vector<float> looks;
    // Each poll notes the opacity before it moves the pointer, so a look belongs to the position
    // chosen one poll earlier: looks[0] is the press itself, looks[1] follows the move outside and
    // looks[2] the move back. The toggle starts lit, so its new state is an opacity of 0.
    gRenderDialogScript = [&](int poll) {
        looks.push_back(dynamic_cast<CImElement*>(gamma)->ImOpacity());
        if (poll == 1)
            MoveInto(gamma, false);
        else if (poll == 2)
            MoveInto(gamma, true);
        else
            Release();
    };
    CElement* hit = nullptr;
    CPlatformData press = Press(*setup_, gamma);
    (void)TrackToggleButton(gamma, hit, C2iVector(5, 5), press);
    EXPECT_EQ(hit, gamma);
    EXPECT_FALSE(IsElementOn(gamma));
    ASSERT_GE(looks.size(), 3u);
    EXPECT_EQ(looks[0], 0.0f) << "the new state at once";
    EXPECT_EQ(looks[1], 1.0f) << "the old state outside";
    EXPECT_EQ(looks[2], 0.0f) << "the new state back inside";

    // Released outside, the toggle keeps its state.
    Press(*setup_, gamma);
    Script(gamma, {false});
    (void)TrackToggleButton(gamma, hit, C2iVector(5, 5), press);
    EXPECT_FALSE(IsElementOn(gamma));
}

TEST_F(RenderDialogWindowTest, AShownCoverTakesTheClick)
{
    OpenSetup();  // quality 0: the premium toggles lie under their cover
    CElement* cover = setup_->Element("hider premium");
    ASSERT_TRUE(cover->Visible());
    CElement* hit = nullptr;
    CPlatformData press = Press(*setup_, cover);
    // The cover names itself as the hit element, so the click does not fall through to a toggle
    // beneath it. No loop waits for the button, hence the Release.
    EXPECT_EQ(cover->TButton()(cover, hit, C2iVector(5, 5), press), 0);
    EXPECT_EQ(hit, cover);
    Release();
}

TEST_F(RenderDialogWindowTest, TabWrapsOverTheEnabledFieldsBothWays)
{
    host_.choices.quality = 4;
    OpenSetup();  // premium without depth of field: the aperture and focal fields are disabled
    CTextEdit* depth = setup_->Field(CRenderSetup::kMaxDepth);
    CTextEdit* tolerance = setup_->Field(CRenderSetup::kAATolerance);
    CTextEdit* radius = setup_->Field(CRenderSetup::kAARadius);
    // With the aperture and the tolerance disabled, Tab has to pass over them. The radius is the
    // last enabled field and the depth the first, so one Tab forward and one back both cross the
    // ends of the list.
    ASSERT_FALSE(setup_->Field(CRenderSetup::kAperture)->IsEnabled());
    ASSERT_FALSE(tolerance->IsEnabled());  // premium keeps its tolerance under the cover
    ClearFieldFocus(*setup_);
    (void)radius->SetFocus(true);
    TabToNextField(*setup_, false);
    EXPECT_TRUE(depth->IsFocused()) << "from the last enabled field to the first";
    EXPECT_FALSE(radius->IsFocused());
    EXPECT_EQ(setup_->currentTextElement, setup_->Element("optics shadows text"));
    TabToNextField(*setup_, true);
    EXPECT_TRUE(radius->IsFocused()) << "Shift+Tab goes back over the start";
}

TEST(FieldNumbers, WholeNumbersWithinAThousandthShowWithoutDecimals)
{
    CTextEdit field;
    ASSERT_TRUE(field.CreateEdit(CTextEditCreation(CiRect(0, 0, 20, 80), 0, 32000, 1, false), false));
    // 2.0004 is less than a thousandth above 2 and shows as "2". The rule does not look up to the
    // next whole number: 1.9996 is as close to 2 but keeps its decimals and shows "2.00". 2.002
    // gets three decimals, where two would hide the fraction.
    const std::pair<float, const char*> cases[] = {
        {2.0f, "2"}, {2.0004f, "2"}, {2.5f, "2.50"}, {2.002f, "2.002"}, {-1.5f, "-1.50"}, {1.9996f, "2.00"}};
    for (const auto& [value, shown] : cases) {
        EXPECT_EQ(SetFieldNumber(&field, value), 0);
        EXPECT_STREQ(field.GetText(), shown) << value;
    }
    EXPECT_EQ(SetFieldNumber(nullptr, 1.0f), 1);
    // The torus dialog's twin follows the same rule and redraws.
    EXPECT_EQ(SetTextFieldNumber(&field, 3.0004f), 0);
    EXPECT_STREQ(field.GetText(), "3");
    EXPECT_EQ(SetTextFieldNumber(nullptr, 1.0f), 1);
}

// ---- Report ------------------------------------------------------------------------------------

TEST(RenderTimes, ElapsedTimeTexts)
{
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. 90061 is 86400 + 3661, so a fourth part
    // for the day appears in front. Hours are left out below one hour, but once there are days
    // they are written even when zero, as in "1:00:00:05".
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {3725, "1:02:05"}, {90061, "1:01:01:01"}, {86405, "1:00:00:05"}};
    for (const auto& [seconds, text] : cases) {
        char out[32] = "stale";
        FormatElapsedTime(seconds, out, sizeof out);
        EXPECT_STREQ(out, text) << seconds;
    }
}

TEST_F(RenderDialogWindowTest, TheReportShowsTotalsAndPerPixelValuesAndClosesAtItsOwnLevel)
{
    CReportRender* made = nullptr;
    ASSERT_EQ(CreateReportRender(made, function_.get(), OpenEnv("reportrender")), kNoErr);
    // The maker hands back a plain pointer, and report_ takes ownership at once so that a later
    // failed ASSERT does not leak the dialog.
    report_.reset(made);
    SRenderStatistics s;
    s.primaryRays = 2500000;
    s.shadowRays = 1000;
    s.SetElapsed(86405);
    ASSERT_EQ(FillRenderReport(s, *report_, "Valley"), kNoErr);
    for (uint32_t i = 0; i < CReportRender::kTexts; ++i)
        ASSERT_NE(report_->Text(i), nullptr) << CReportRender::kTextNames[i];
    EXPECT_TRUE(report_->Visible());
    EXPECT_STREQ(report_->Text(0)->TxString(), "Valley");
    EXPECT_STREQ(report_->Text(1)->TxString(), "1:00:00:05");
    EXPECT_STREQ(report_->Text(5)->TxString(), "N/A") << "no pixels rendered";
    EXPECT_STREQ(report_->Text(6)->TxString(), "1000");
    EXPECT_STREQ(report_->Text(4)->TxString(), "2.50 mil");

    // With 1000 samples the per-pixel values can be worked out: 2500000 / 1000 = 2500.00 for the
    // primary rays, and (2500000 + 1000) / 1000 = 2501.00 for the total. Before, with 0 samples,
    // there was nothing to divide by.
    s.samplesDone = 1000;
    ASSERT_EQ(FillRenderReport(s, *report_, "Valley"), kNoErr);
    EXPECT_STREQ(report_->Text(5)->TxString(), "2500.00");
    EXPECT_STREQ(report_->Text(9)->TxString(), "2501.00");
    // The numbers stand level with their rows' labels (the middles of their drawn texts within
    // 2 pixels).
    auto middle = [&](const std::string& name) {
        // The text's bounds are relative to its element, so the element's top is added: a top of
        // 100 with text drawn from 4 to 16 has its middle at 110. A lookup that fails is reported
        // by name and gives 0.0.
        CElement* e = nullptr;
        EXPECT_EQ(report_->HoElement()->FindByPathName(name.c_str(), e), kNoErr) << name;
        auto* t = dynamic_cast<CTxElement*>(e);
        CiRect covered;
        EXPECT_TRUE(t && t->TxBounds(covered) == kNoErr) << name;
        return t ? t->Location().top + (covered.top + covered.bottom) / 2.0 : 0.0;
    };
    const std::pair<const char*, std::vector<const char*>> rows[] = {
        {"report time label", {"report time text"}},
        {"report pixels rendered label", {"report pixels rendered", "report pixels antialiased"}},
        {"primary rays total label", {"primary rays total", "primary rays per pixel"}},
        {"shadow rays total label", {"shadow rays total", "shadow rays per pixel"}},
        {"total rays total label", {"total rays total", "total rays per pixel"}},
        {"ray hits total label", {"ray hits total", "ray hits per pixel"}},
        {"ray misses total label", {"ray misses total", "ray misses per pixel"}},
        {"intersects total label", {"intersects total", "intersects per pixel"}},
    };
    for (const auto& [label, values] : rows)
        for (const char* value : values)
            EXPECT_NEAR(middle(value), middle(label), 2.0) << value;

    // Escape does nothing while another dialog is modal above the report.
    const uint32_t level = function_->Modality();
    // The report remembers the level it raised the modality to and takes Escape only while that is
    // the current level. The extra IncreaseModality plays the part of a dialog opened above it;
    // once it is taken back, the same key closes the report and gives its own level back.
    EXPECT_EQ(level, report_->RaisedModality());
    function_->IncreaseModality();
    CPlatformData escape(report_->DestWindow(), WM_KEYDOWN, 27, 0);
    EXPECT_EQ(report_->HandleKeyDown(escape), 0);
    EXPECT_TRUE(report_->Visible());
    function_->DecreaseModality();
    EXPECT_EQ(report_->HandleKeyDown(escape), kStatusHandled);
    EXPECT_FALSE(report_->Visible());
    EXPECT_EQ(function_->Modality(), level - 1);

    // It can be shown again; "ok" closes it.
    ASSERT_EQ(FillRenderReport(s, *report_, "Valley"), kNoErr);
    EXPECT_TRUE(report_->Visible());
    EXPECT_EQ(Send(*report_, "ok", CReportRender::kLayout), kStatusHandled);
    EXPECT_FALSE(report_->Visible());
    EXPECT_EQ(function_->Modality(), level - 1);
}

// ---- Cancel render -----------------------------------------------------------------------------

TEST_F(RenderDialogWindowTest, TheCancelQuestionAnswersByItsButtonAndShowsItsKind)
{
    for (int32_t kind : {CCancelRender::kMovie, CCancelRender::kRenderToDisk}) {
        for (const char* answer : {"cancel", "resume"}) {
            cancel_ = std::make_unique<CCancelRender>(function_.get(), OpenEnv("docwindow"));
            cancel_->kind = kind;
            // The answer is a global that outlives a dialog. It is forced to true here, and making
            // the second dialog must clear it; otherwise an earlier "cancel" would be taken as the
            // answer to the next question.
            gCancelChosen = true;
            cancel_ = std::make_unique<CCancelRender>(function_.get(), envs_.back().get());
            EXPECT_FALSE(gCancelChosen) << "cleared when a dialog is made";
            // The kind has to be set before Setup, which picks the background: the image entry
            // shown has the same number as the kind.
            cancel_->kind = kind;
            ASSERT_EQ(cancel_->Setup(), kNoErr);
            CElement* found = nullptr;
            ASSERT_EQ(cancel_->HoElement()->FindByPathName("cancel render background", found),
                      kNoErr);
            auto* background = dynamic_cast<CImElement*>(found);
            ASSERT_NE(background, nullptr);
            EXPECT_EQ(int32_t(background->IxImage()->Index()), kind);
            cancel_->BeginModal(false);
            EXPECT_EQ(Send(*cancel_, answer, "another group"), 0);
            EXPECT_EQ(Send(*cancel_, answer, CCancelRender::kLayout), kStatusHandled);
            EXPECT_FALSE(cancel_->Visible());
            EXPECT_EQ(gCancelChosen, std::strcmp(answer, "cancel") == 0) << answer;
        }
    }
}

TEST_F(RenderDialogWindowTest, TheDocumentWindowsQuestionRunsUntilTheDialogAnswers)
{
    CResourceEnv* env = OpenEnv("docwindow");
    for (const char* answer : {"cancel", "resume"}) {
        int loops = 0;
        // The callback stands in for the message loop that runs while the question is open. It
        // gets the dialog, sends one answer and returns, and then the result is read:
        // kStatusHandled for cancel, kNoErr for resume.
        const int32_t result = ConfirmCancelRender(function_.get(), env, CCancelRender::kMovie, [&](CCancelRender& d) {
            ++loops;
            EXPECT_TRUE(d.Visible());
            CUIMessage message(CUIMessage::kUIMsgNotify, answer, "", CCancelRender::kLayout, CUIMessage::kMsgLocal);
            EXPECT_EQ(d.DispatchUIMessage(&message), kStatusHandled);
        });
        EXPECT_EQ(loops, 1);
        EXPECT_EQ(result, std::strcmp(answer, "cancel") == 0 ? kStatusHandled : kNoErr) << answer;
    }
    EXPECT_EQ(ConfirmCancelRender(function_.get(), nullptr, CCancelRender::kMovie, [](CCancelRender&) {}),
              kStatusHandled) << "a dialog that cannot be set up stops the render";
}

// ---- Export render -----------------------------------------------------------------------------

TEST(ExportSizes, ProportionsOfCommonSizes)
{
    // 640 x 480 divides by 160 to 4:3 and 1920 x 1080 by 120 to 16:9. 1000 and 997 have no common
    // divisor, so the proportions are given as the quotient to 1 instead.
    struct SCase {
        int32_t w, h;
        float x, y;
    } cases[] = {{640, 480, 4, 3}, {1920, 1080, 16, 9}, {100, 100, 1, 1}, {1000, 997, 1000.0f / 997.0f, 1}};
    for (const SCase& c : cases) {
        float x = 0, y = 0;
        AspectOf(c.w, c.h, x, y);
        EXPECT_FLOAT_EQ(x, c.x) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(y, c.y) << c.w << " x " << c.h;
    }
    EXPECT_EQ(SmallestMultiplier(4, 3), 3);
    EXPECT_EQ(SmallestMultiplier(1, 0), 0);
}

TEST(ExportSizes, EditsKeepTheProportionsAndTheRanges)
{
    SExportSettings s;
    s.width = 640, s.height = 480;
    AspectOf(640, 480, s.aspectX, s.aspectY);
    bool pushed = false;
    // The edited side leads and the other follows the 4:3 proportions: 800 x 3 / 4 = 600. The
    // printed size is pixels divided by the resolution, 72 at first, and the memory is 4 bytes for
    // each pixel, 1920000 here.
    EXPECT_FALSE(ApplyExportEdit(s, kExportSizeX, 800, pushed));
    EXPECT_EQ(s.height, 600);
    EXPECT_FLOAT_EQ(s.printedWidth, 800.0f / 72);
    EXPECT_FLOAT_EQ(s.printedHeight, 600.0f / 72);
    EXPECT_EQ(s.imageBytes, 800u * 600u * 4u);

    EXPECT_TRUE(ApplyExportEdit(s, kExportSizeX, 0, pushed)) << "clamped";
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);  // 0.75 pulled to the smallest height, the width follows

    EXPECT_FALSE(ApplyExportEdit(s, kExportSizeX, 800, pushed));
    // A new resolution keeps the pixels and changes the printed size. A new printed width does the
    // reverse: 2 inches at 300 dots per inch give 600 pixels, and the height follows as 1.5 inches
    // or 450 pixels.
    EXPECT_FALSE(ApplyExportEdit(s, kExportDpi, 300, pushed));
    EXPECT_EQ(s.width, 800);
    EXPECT_FLOAT_EQ(s.printedWidth, 800.0f / 300);
    EXPECT_FALSE(ApplyExportEdit(s, kExportOutsizeX, 2, pushed));
    EXPECT_FLOAT_EQ(s.printedHeight, 1.5f);
    EXPECT_EQ(s.width, 600);
    EXPECT_EQ(s.height, 450);

    EXPECT_TRUE(ApplyExportEdit(s, kExportDpi, 20000, pushed));
    EXPECT_EQ(s.resolution, 9999);
    // Upright 3:4: the height would pass 65535, so it stays at its largest and the width follows.
    AspectOf(480, 640, s.aspectX, s.aspectY);
    // 65535 is allowed as a width, so the result is false. The height would be 65535 x 4 / 3 =
    // 87380, though, so it is held at 65535 and the width becomes 65535 x 3 / 4 = 49151, cut from
    // 49151.25. pushed tells the caller about this second kind of correction.
    EXPECT_FALSE(ApplyExportEdit(s, kExportSizeX, 65535, pushed));
    EXPECT_TRUE(pushed);
    EXPECT_EQ(s.height, 65535);
    EXPECT_EQ(s.width, 49151);
    // Both sides are set directly, past the proportions, and the edit of the resolution
    // recalculates the memory from them: 17179344900 bytes, more than 32 bits can hold.
    s.width = 65535;
    s.height = 65535;
    EXPECT_FALSE(ApplyExportEdit(s, kExportDpi, 72, pushed));
    EXPECT_EQ(s.imageBytes, uint64_t(65535) * 65535 * 4) << "kept in 64 bits";
}

TEST(ExportSizes, OneProcessorRendersIntoATwoRowStrip)
{
    SExportSettings s;
    s.width = 800, s.height = 600;
    const struct {
        uint32_t processors;
        uint8_t rotate;
        uint32_t width, height;
    } cases[] = {{1, 0, 800, 2}, {1, 1, 600, 2}, {2, 0, 800, 600}, {8, 1, 800, 600}};
    // With one processor the work image has two rows, as long as a row of the written image: 800,
    // or 600 when the image is turned. With 2 or 8 processors it has the full size, and turning
    // does not swap its sides.
    for (const auto& c : cases) {
        s.rotate = c.rotate;
        uint32_t w = 0, h = 0;
        ExportWorkImageSize(s, c.processors, w, h);
        EXPECT_EQ(w, c.width) << c.processors << " processors, rotate " << int(c.rotate);
        EXPECT_EQ(h, c.height) << c.processors << " processors, rotate " << int(c.rotate);
    }
}

TEST(ExportSizes, ImageBytesTextsTakeTheirUnitEntry)
{
    // The text ends in a space because a unit word is set after it; the returned entry says which.
    // Units go in steps of 1000, so 40000 is "40 " with entry 3. 10000 still counts as plain bytes
    // with entry 4, so the change of unit comes somewhere above it.
    const struct {
        uint64_t bytes;
        const char* text;
        int32_t entry;
    } cases[] = {{400, "400 ", 4},          {40000, "40 ", 3},       {10000, "10000 ", 4},
                 {5000000, "5.00 ", 2},     {17179344900ull, "17.18 ", 1}};
    for (const auto& c : cases) {
        char text[32];
        EXPECT_EQ(FormatImageBytes(c.bytes, text, sizeof text), c.entry) << c.bytes;
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(RenderDialogWindowTest, TheExportDialogShowsTheProportionsAndFollowsTypedSizes)
{
    CExportRender* made = nullptr;
    ASSERT_EQ(CreateExportRender(made, function_.get(), OpenEnv("exportrender")), kNoErr);
    export_.reset(made);
    ASSERT_EQ(export_->Setup(), kNoErr);
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_NE(export_->Field(i), nullptr) << i;
    CExportNoWindow window;
    // The sizes come in as arguments, as the window itself reports 0 by 0. 100 x 100 x 4 bytes are
    // 40000, shown as 40 KB.
    export_->LoadExportRender(window, 100, 100, "Valley");
    CElement* found = nullptr;
    ASSERT_EQ(export_->HoElement()->FindByPathName("info text 1", found), kNoErr);
    EXPECT_STREQ(dynamic_cast<CTxElement*>(found)->TxString(), "Proportions 1:1");
    ASSERT_EQ(export_->HoElement()->FindByPathName("info text 2", found), kNoErr);
    auto* bytes = dynamic_cast<CTxElement*>(found);
    EXPECT_STREQ(bytes->TxString(), "Memory 40 KB");
    EXPECT_STREQ(export_->Field(kExportSizeX)->GetText(), "100");

    CUIMessage open(CUIMessage::kUIMsgNotify, CExportRender::kLayout, "", "doc window", CUIMessage::kMsgLocal);
    ASSERT_EQ(export_->DispatchUIMessage(&open), kStatusHandled);
    // A key typed in a field: its number reaches the dialog with the field's message.
    CTextEdit* width = export_->Field(kExportSizeX);
    (void)SetFieldNumber(width, 250);
    (void)width->SetFocus(true);
    CElement* widthElement = static_cast<CElement*>(width->UserData());
    CPlatformData escape(export_->DestWindow(), WM_KEYDOWN, 27, 0);
    EXPECT_EQ(TextFieldKey(widthElement, nullptr, escape), 0);
    EXPECT_EQ(export_->settings.height, 100) << "Escape belongs to the dialog";
    // The character is just the trigger: the number passed on is the one already in the field,
    // 250, and the height follows through the 1:1 proportions.
    CPlatformData typed(export_->DestWindow(), WM_CHAR, '0', 0);
    (void)TextFieldKey(widthElement, nullptr, typed);
    EXPECT_EQ(export_->lastTypedNumber, 250.0f);
    EXPECT_EQ(export_->settings.height, 250);
    (void)width->Enable(false);
    (void)SetFieldNumber(width, 300);
    (void)TextFieldKey(widthElement, nullptr, typed);
    EXPECT_EQ(export_->settings.height, 250) << "a disabled field takes no keys";
    (void)width->Enable(true);
    // The dialog reads lastTypedNumber, not the field's text, when "size x" arrives, so the number
    // is set here first. 10 x 10 x 4 gives the 400 bytes, and a value within range makes no beep.
    export_->lastTypedNumber = 10;
    EXPECT_EQ(Send(*export_, "size x", CExportRender::kLayout), 0);
    EXPECT_STREQ(export_->Field(kExportSizeY)->GetText(), "10");
    EXPECT_STREQ(bytes->TxString(), "Memory 400 bytes");
    EXPECT_EQ(export_->beeps, 0);
    export_->lastTypedNumber = 0;
    (void)Send(*export_, "size x", CExportRender::kLayout);
    EXPECT_EQ(export_->settings.width, 1);
    EXPECT_STREQ(export_->Field(kExportSizeX)->GetText(), "1") << "a clamped field is rewritten";
    EXPECT_GE(export_->beeps, 1);
    (void)Send(*export_, "auto rotate check", CExportRender::kLayout);
    EXPECT_EQ(export_->settings.rotate, 1);
    EXPECT_EQ(Send(*export_, "cancel", CExportRender::kLayout), kStatusHandled);
    EXPECT_FALSE(export_->Visible());
}

TEST_F(RenderDialogWindowTest, ThePostingButtonPostsAndTheHoverButtonLightsUp)
{
    CExportRender* made = nullptr;
    ASSERT_EQ(CreateExportRender(made, function_.get(), OpenEnv("exportrender")), kNoErr);
    export_.reset(made);
    ASSERT_EQ(export_->Setup(), kNoErr);
    CUIMessage open(CUIMessage::kUIMsgNotify, CExportRender::kLayout, "", "doc window", CUIMessage::kMsgLocal);
    ASSERT_EQ(export_->DispatchUIMessage(&open), kStatusHandled);
    CElement* found = nullptr;
    ASSERT_EQ(export_->HoElement()->FindByPathName("ok", found), kNoErr);
    auto* ok = dynamic_cast<CImElement*>(found);
    ASSERT_NE(ok, nullptr);

    // Released outside: nothing is posted.
    CElement* hit = nullptr;
    CPlatformData press = Press(*export_, ok);
    // The button goes down inside, and the pointer moves out before the release. The queue is then
    // worked off on purpose: had the button posted its message, the dialog would close at that
    // point.
    Script(ok, {false});
    EXPECT_EQ(ok->TButton()(ok, hit, C2iVector(5, 5), press), 0);
    EXPECT_EQ(function_->SendQueueMsgs(), kNoErr);
    EXPECT_TRUE(export_->Visible());
    // Released inside: posted, not sent; the dialog closes when the queue is worked off.
    press = Press(*export_, ok);
    Script(ok, {true});
    EXPECT_EQ(ok->TButton()(ok, hit, C2iVector(5, 5), press), kStatusHandled);
    // The message waits in the queue while the button procedure finishes, so the button can put
    // its normal look back while the dialog is still open.
    EXPECT_EQ(ok->IxImage()->Index(), 0u) << "the normal look after the press";
    EXPECT_TRUE(export_->Visible());
    (void)function_->SendQueueMsgs();
    EXPECT_FALSE(export_->Visible());

    // Hover lighting on the same kind of button.
    EXPECT_EQ(HoverImageButton(ok, C2iVector(5, 5)), 0);
    // Entry 1 at half opacity is the lit look. An x of -1 lies just left of the button, which
    // brings back entry 0 at full opacity.
    EXPECT_EQ(ok->IxImage()->Index(), 1u);
    EXPECT_FLOAT_EQ(ok->ImOpacity(), 0.5f);
    EXPECT_EQ(HoverImageButton(ok, C2iVector(-1, 5)), 0);
    EXPECT_EQ(ok->IxImage()->Index(), 0u);
    EXPECT_FLOAT_EQ(ok->ImOpacity(), 1.0f);
}

namespace {

std::vector<std::string> gRenderButtonHeard;

// Notes a message as name|group in a global list, since a plain function cannot reach the fixture,
// and returns 0, which leaves the message unhandled.
int32_t RecordRenderButtonMessage(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gRenderButtonHeard.push_back(std::string(message->IDName()) + "|" + message->IDGroup());
    return 0;
}

} // namespace

// The export dialog's "ok" image button stands in for a render button of the control palette.
TEST_F(RenderDialogWindowTest, ARenderButtonKeepsItsPressedLookUntilTheRenderResetsIt)
{
    CExportRender* made = nullptr;
    ASSERT_EQ(CreateExportRender(made, function_.get(), OpenEnv("exportrender")), kNoErr);
    export_.reset(made);
    ASSERT_EQ(export_->Setup(), kNoErr);
    CElement* found = nullptr;
    ASSERT_EQ(export_->HoElement()->FindByPathName("ok", found), kNoErr);
    auto* button = dynamic_cast<CImElement*>(found);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->IxImage(), nullptr);
    ASSERT_TRUE(function_->AddMember(7, &RecordRenderButtonMessage));
    gRenderButtonHeard.clear();
    // The state starts with leftover values so that the press can be seen to reset them: the glow
    // goes from 160 to 0 and its step from -20 to 20.
    gRenderButtonState = SRenderButtonState{0, 160, -20};

    CElement* hit = nullptr;
    CPlatformData click(export_->DestWindow(), WM_LBUTTONDOWN, 0, 0);
    (void)RenderButtonProc(button, hit, C2iVector(5, 5), click);
    EXPECT_EQ(hit, button);
    // The pressed look is entry 2 where the button has one; an image with just two entries falls
    // back on entry 1.
    EXPECT_EQ(button->IxImage()->Index(), button->IxImage()->Entries() > 2 ? 2u : 1u) << "the pressed look";
    EXPECT_EQ(gRenderButtonState.pressed, 1);
    EXPECT_EQ(gRenderButtonState.glowAmount, 0);
    EXPECT_EQ(gRenderButtonState.glowStep, 20);
    // A second click at once is a double click: the document's setup instead.
    (void)RenderButtonProc(button, hit, C2iVector(5, 5), click);
    // Two clicks give two messages, so the double click sends the setup message in place of a
    // second "ok". Both clicks use the same event data and follow without a wait.
    ASSERT_EQ(gRenderButtonHeard.size(), 2u);
    EXPECT_EQ(gRenderButtonHeard[0].substr(0, 3), "ok|") << "the click passed on under the button's name";
    EXPECT_EQ(gRenderButtonHeard[1], "doc setup|menu bar");

    // The end of the render: the buttons' normal look and the flag cleared; once cleared, a
    // second reset leaves the buttons alone.
    CElement* const buttons[3] = {nullptr, button, nullptr};
    // The button list may have empty places. The first reset runs because pressed is 1, and clears
    // it. Entry 1 is then set by hand, and the second reset must leave it, as pressed is 0 by
    // then.
    ResetRenderButtons(buttons);
    EXPECT_EQ(button->IxImage()->Index(), 0u);
    EXPECT_EQ(gRenderButtonState.pressed, 0);
    ShowImageEntry(button, 1);
    ResetRenderButtons(buttons);
    EXPECT_EQ(button->IxImage()->Index(), 1u);
    (void)function_->RemoveMember(7);
}

namespace {

// A preset window's scroll parts, made in code.
class CPresetWindowStandIn : public CUIHostCanvas {
public:
    explicit CPresetWindowStandIn(CUICmFunction* function) : CUIHostCanvas(function, nullptr, WS_POPUP)
    {
        (void)Resize(C2iVector(200, 200), false);
    }
    // There is no resource environment to load from; the test adds the elements itself.
    int32_t SetupDialog(CResourceEnv*) override { return 0; }
};

} // namespace

TEST_F(RenderDialogWindowTest, PresetHeartbeatsLightTheScrollButtonUnderThePointer)
{
    CPresetWindowStandIn window(function_.get());
    ASSERT_TRUE(window.IsValid());
    ASSERT_TRUE(window.MoveTo(C2iVector(100, 100)));
    CElement* root = window.HoElement();
    (void)root->SetWanted(CElement::kWantsHeartbeat, true);
    auto* up = new CImElement(CElemCreate(CiRect(0, 0, 20, 20), true, true, false, "scrollUp"));
    auto* down = new CImElement(CElemCreate(CiRect(40, 0, 60, 20), true, true, false, "scrollDown"));
    ASSERT_EQ(root->AddDescendent(up, 20), kNoErr);
    ASSERT_EQ(root->AddDescendent(down, 21), kNoErr);
    (void)window.Show(false);
    Release();
    const C2iVector over = up->LocalToFulcrumDesktop(C2iVector(5, 5));
    // The heartbeats are given no position and have to read it from the platform layer, so the
    // pointer is moved and polled before they are called.
    platform::SetCursorPos(POINT{over.x, over.y});
    platform::PollInput();
    EXPECT_EQ(SkyPresetsHeartbeat(window, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(up->ImOpacity(), 0.5f) << "hovered";
    EXPECT_FLOAT_EQ(down->ImOpacity(), 1.0f);
    const C2iVector away = down->LocalToFulcrumDesktop(C2iVector(5, 5));
    platform::SetCursorPos(POINT{away.x, away.y});
    platform::PollInput();
    // ObjMatPresetsHeartbeat follows the same rule as SkyPresetsHeartbeat: the button the pointer
    // has left goes back to 1.0 and the one it is over goes to 0.5.
    EXPECT_EQ(ObjMatPresetsHeartbeat(window, nullptr, nullptr, false, nullptr, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(up->ImOpacity(), 1.0f) << "left";
    EXPECT_FLOAT_EQ(down->ImOpacity(), 0.5f);
    (void)window.Hide();
    (void)up->SetImOpacity(1.0f, false);
    EXPECT_EQ(SkyPresetsHeartbeat(window, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(down->ImOpacity(), 0.5f) << "a hidden window skips its heartbeat";
}

// Run by CTest under xvfb-run with SDL's X11 driver: the four dialogs, photographed into
// QUARN_SHOT_DIR.
TEST_F(RenderDialogWindowTest, ScreenshotsOfTheRenderDialogs)
{
    const char* dir = std::getenv("QUARN_SHOT_DIR");
    // The display is opened only when QUARN_SHOT_DIR is set, so an ordinary run is skipped rather
    // than failed.
    Display* display = dir ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        GTEST_SKIP() << "needs an X display and QUARN_SHOT_DIR";
    host_.choices.quality = 4;
    host_.flags |= 0x2000000 | 0x40;
    // Done step by step instead of through OpenSetup so that the dialog can be moved before it is
    // set up. host has to be set before LoadFromDocument, which reads the choices and flags from
    // it.
    setup_ = std::make_unique<CScriptedRenderSetup>(function_.get(), OpenEnv("rendersetup"));
    ASSERT_TRUE(setup_->MoveTo(C2iVector(20, 20)));
    ASSERT_EQ(setup_->Setup(), kNoErr);
    setup_->host = &host_;
    ASSERT_EQ(setup_->LoadFromDocument(), kNoErr);
    CReportRender* report = nullptr;
    ASSERT_EQ(CreateReportRender(report, function_.get(), OpenEnv("reportrender")), kNoErr);
    report_.reset(report);
    ASSERT_TRUE(report_->MoveTo(C2iVector(20, 20)));
    SRenderStatistics s;
    // The figures agree with one another: 4374000 primary rays over 218700 samples are 20.00 per
    // pixel, and 3100000 hits and 1274000 misses add up to the primary rays.
    s.samplesDone = 218700;
    s.pixelsAntialiased = 20412;
    s.primaryRays = 4374000;
    s.shadowRays = 9120000;
    s.hits = 3100000;
    s.misses = 1274000;
    s.SetElapsed(3725);
    ASSERT_EQ(FillRenderReport(s, *report_, "Valley at dusk"), kNoErr);
    CExportRender* exporter = nullptr;
    ASSERT_EQ(CreateExportRender(exporter, function_.get(), OpenEnv("exportrender")), kNoErr);
    export_.reset(exporter);
    ASSERT_TRUE(export_->MoveTo(C2iVector(20, 20)));
    ASSERT_EQ(export_->Setup(), kNoErr);
    CExportNoWindow window;
    export_->LoadExportRender(window, 1920, 1080, "Valley at dusk");
    cancel_ = std::make_unique<CCancelRender>(function_.get(), OpenEnv("docwindow"));
    ASSERT_TRUE(cancel_->MoveTo(C2iVector(20, 20)));
    ASSERT_EQ(cancel_->Setup(), kNoErr);
    CUIHostCanvas* dialogs[] = {setup_.get(), report_.get(), export_.get(), cancel_.get()};
    const char* names[] = {"render-setup", "render-report", "export-render", "cancel-render"};
    for (int i = 0; i < 4; ++i)
        PhotographDialog(display, *dialogs[i], std::string(dir) + "/" + names[i] + ".png");
    XCloseDisplay(display);
}

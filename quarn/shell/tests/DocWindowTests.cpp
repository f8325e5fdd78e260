#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/Quarn3dCamera.h"
#include "quarn/shell/Quarn3dDocument.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/sky/3dSky.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/sky/SkyImages.h"
#include "platform/WinShim.h"
#include "quarn/sky/SkySettings.h"

namespace {

// What the palettes were told: kind, name, group and the first parameter.
struct SHeard {
    int32_t kind;
    std::string name;
    std::string group;
    int32_t reason;
    bool operator==(const SHeard&) const = default;
};

std::vector<SHeard>* gHeard = nullptr;

int32_t Listen(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    gHeard->push_back({message->MsgType(), message->IDName(), message->IDGroup(), int32_t(message->Par0())});
    return kNoErr;
}

class DocWindowTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        gHeard = &heard_;
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_TRUE(commands_->AddMember(1, &Listen));
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        gHeard = nullptr;
        HostTest::TearDown();
    }

    std::vector<SHeard> heard_;
    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
};

const SHeard kAttributes = {3, "objinfochanged", "control palette", CDocWindow::kInfoAttributes};

} // namespace

TEST_F(DocWindowTest, TheSetUpWindowHoldsTheCurrentDocumentWithTheApplicationsDatabase)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(CDocWindow::sDocWindow, window_);
    CQuarn3dDocument& doc = window_->Document();
    EXPECT_EQ(C3dDocument::sCurrentDocument, &doc);
    EXPECT_EQ(C3dCompanionHost::sCurrent, &doc);
    EXPECT_NE(dynamic_cast<CQuarn3dBaseSys*>(doc.Database()), nullptr);
    ASSERT_NE(doc.RenderImage(), nullptr);

    uint8_t changed = 0;
    EXPECT_EQ(CDocWindow::EvaluateScene(window_, &changed), kNoErr);
    delete window_;
    window_ = nullptr;
    EXPECT_EQ(CDocWindow::sDocWindow, nullptr);
    EXPECT_EQ(C3dDocument::sCurrentDocument, nullptr);
}

// The document makes the program's cameras, the standard ones and those its creator table
// makes for a read scene. A change to the window's current camera sets the window's flag and
// asks for the view to be set up again; a change to another camera does not.
TEST_F(DocWindowTest, CamerasAreTheProgramsAndAChangedCurrentCameraSetsTheViewUpAgain)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    // As start-up and every open prepare the window's document.
    ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_NE(dynamic_cast<CQuarn3dCamera*>(doc.StandardCamera(i)), nullptr) << i;
    const C3dBaseSys::CCreator make = doc.Database()->CreatorForType(FourCC("camr"), FourCC("base"));
    ASSERT_NE(make, nullptr);
    C3dBase* made = make();
    EXPECT_NE(dynamic_cast<CQuarn3dCamera*>(made), nullptr);
    DisposeObject(made);

    auto* current = dynamic_cast<C3dCamera*>(doc.CurrentCamera());
    ASSERT_NE(current, nullptr);
    auto* other = dynamic_cast<C3dCamera*>(doc.StandardCamera(current == doc.StandardCamera(1) ? 2 : 1));
    ASSERT_NE(other, nullptr);
    window_->SetRedrawFlags(0);
    EXPECT_FALSE(window_->CurrentCameraChanged());
    ASSERT_EQ(other->AimAt(C3dVector(1, 2, 3), false), kNoErr);
    EXPECT_FALSE(window_->CurrentCameraChanged());
    EXPECT_EQ(window_->RedrawFlags(), 0u);
    ASSERT_EQ(current->AimAt(C3dVector(5, 1, 7), false), kNoErr);
    EXPECT_TRUE(window_->CurrentCameraChanged());
    EXPECT_EQ(window_->RedrawFlags() & CDocWindow::kRedrawSetupView, CDocWindow::kRedrawSetupView);
}

TEST_F(DocWindowTest, AnObjectInfoChangeRestartsTheRenderAndTellsTheControlPalette)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    C3dRaytraceParm& parms = *window_->Document().GetRaytraceParm();
    // A change of the selection alone (also during a drag) leaves the document unchanged.
    const struct {
        int32_t reason;
        uint32_t changed;
    } cases[] = {{CDocWindow::kInfoSelection, 0},
                 {int32_t(0x80000000u | CDocWindow::kInfoSelection), 0},
                 {CDocWindow::kInfoAttributes, CDocWindow::kDocumentChanged},
                 {CDocWindow::kInfoCamera, CDocWindow::kDocumentChanged}};
    for (const auto& c : cases)
        for (bool clear : {false, true}) {
            heard_.clear();
            parms.progress[0] = 3;
            window_->SetRenderProgressMark(true);
            window_->SetRenderRequest(1);
            window_->SetDocumentFlags(0x40);
            EXPECT_EQ(window_->NotifyObjectInfoChanged(c.reason, clear), kNoErr);
            EXPECT_EQ(window_->RenderProgressMark(), !clear);
            EXPECT_EQ(parms.progress[0], 16);
            EXPECT_EQ(window_->RenderRequest(), 1u | CDocWindow::kObjectInfoChanged);
            EXPECT_EQ(window_->DocumentFlags(), 0x40u | c.changed) << c.reason;
            EXPECT_EQ(heard_, (std::vector<SHeard>{{3, "objinfochanged", "control palette", c.reason}}));
        }
}

TEST_F(DocWindowTest, DocumentCommandsTellTheWindowAfterTheirWork)
{
    window_ = new CDocWindow(commands_.get(), nullptr);
    ASSERT_TRUE(window_->IsValid());
    CDocWindow::sDocWindow = window_;
    CDocWindowLink::sDocWindowLink = CDocWindow::sDocWindow;
    CQuarn3dDocument& doc = window_->Document();

    // Before the engine runs there is no database to rebuild from.
    EXPECT_EQ(doc.ModifiedResult(), kErrOutOfMemory);
    EXPECT_TRUE(heard_.empty()) << "a failed rebuild is not announced";
    window_->SetRenderProgressMark(true);
    EXPECT_EQ(doc.Modified(), kErrOutOfMemory);
    EXPECT_EQ(heard_, std::vector<SHeard>{kAttributes}) << "a change is announced whatever the rebuild answered";
    EXPECT_FALSE(window_->RenderProgressMark());

    ASSERT_EQ(window_->Setup(), kNoErr);
    heard_.clear();
    window_->SetRenderProgressMark(true);
    EXPECT_EQ(doc.ModifiedResult(), kNoErr);
    EXPECT_EQ(doc.Paste(), kNoErr);
    EXPECT_EQ(heard_, (std::vector<SHeard>{kAttributes, kAttributes}));
    EXPECT_TRUE(window_->RenderProgressMark()) << "only a plain change clears the mark";

    heard_.clear();
    EXPECT_EQ(doc.KeyAdded(), kNoErr);
    EXPECT_EQ(heard_, (std::vector<SHeard>{{CUIMessage::kUIMsgNotify, "added key", "time palette", 0}}));
}

TEST_F(DocWindowTest, ADocumentWithoutAWindowTellsNobody)
{
    CQuarn3dDocument doc;
    ASSERT_TRUE(doc.EngineInit());
    EXPECT_EQ(doc.Modified(), kNoErr);
    EXPECT_EQ(doc.KeyAdded(), kNoErr);
    EXPECT_TRUE(heard_.empty());
}

TEST_F(DocWindowTest, RenderPreparationNeedsTheWindowAndForgetsNumberedObjectsOfAChangedScene)
{
    {
        CQuarn3dDocument alone;
        EXPECT_EQ(alone.PrepareRender(), 1) << "no document window";
    }
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    C3dObjectTable& numbered = doc.GetRaytraceParm()->IndexedObjects();
    C3dObject* camera = doc.StandardCamera(7);

    struct Case {
        bool sceneChanged;
        C3dObject* current;
        int32_t result;
        uint32_t numberedLeft;
    } cases[] = {
        {false, camera, kNoErr, 1},
        {true, camera, kNoErr, 0},
        {true, nullptr, 1, 1},  // the base failed: the list stays
    };
    for (const Case& c : cases) {
        numbered.RemoveAll();
        ASSERT_TRUE(numbered.Grow(camera, 1));
        window_->SetSceneChangedMark(c.sceneChanged);
        doc.SetCurrentCamera(c.current);
        CAppl::appl_->SetPointerBusy();
        EXPECT_EQ(doc.PrepareRender(), c.result) << c.sceneChanged;
        EXPECT_EQ(numbered.Used(), c.numberedLeft) << c.sceneChanged;
        EXPECT_FALSE(CAppl::appl_->PointerBusy()) << "the pointer is ready again";
        EXPECT_EQ(doc.EndRender(), kNoErr);
    }
    numbered.RemoveAll();
    doc.SetCurrentCamera(camera);
}

// A change of the document's sky made through the window: the views are marked for drawing
// again, the control palette hears of the change, the window redraws with the sky's bit, and
// the sky keeps the changed value.
namespace {

// The document's sky services and light makers installed for a test, and put back after it.
struct SDocWindowSkyServices {
    SDocWindowSkyServices()
    {
        InstallDocumentSkyServices();
        InstallDocumentLightMakers();
    }
    ~SDocWindowSkyServices()
    {
        C3dDocument::sSkyServices = sky;
        C3dDocument::sLightMakers = lights;
    }
    const SDocumentSkyServices sky = C3dDocument::sSkyServices;
    const SDocumentLightMakers lights = C3dDocument::sLightMakers;
};

} // namespace

TEST_F(DocWindowTest, ASkyChangeThroughTheWindowRedrawsAndTellsThePalettes)
{
    const SDocWindowSkyServices services;
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    if (!doc.Sky() || !doc.SunLight()) {
        ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    }
    ASSERT_NE(doc.Sky(), nullptr);
    ASSERT_NE(doc.SunLight(), nullptr);
    EXPECT_EQ(window_->SkyChangeHost().Document(), &doc);

    CSkyFogPalette palette(&window_->SkyChangeHost());
    SkyChanged(&palette, true, false, false, false, false);
    heard_.clear();
    window_->SetDocumentFlags(0);
    CurrentSkySettings().hazeDensity = 0.75f;
    SkyChanged(&palette, false, false, false, false, false);
    EXPECT_EQ(heard_, (std::vector<SHeard>{{3, "objinfochanged", "control palette", CDocWindow::kInfoSelection}}));
    EXPECT_TRUE(window_->SceneChangedMark());
    // The view is set up again and the scene drawn and shown again.
    EXPECT_EQ(window_->RedrawFlags(), CDocWindow::kRedrawSetupView | CDocWindow::kRedrawScene | CDocWindow::kRedrawBlit);

    heard_.clear();
    window_->SkyChangeHost().DispatchUIMessage(1, "update palettes", "sky palette");
    EXPECT_EQ(heard_, (std::vector<SHeard>{{1, "update palettes", "sky palette", 0}}));
}

namespace {

// The OpenGL preview's sky dome: counts the textures it is given.
class CDocWindowSkyDome : public CSkyTextureView {
public:
    void CopySkyTexture(const CGarnetTexture&) override { ++copies; }
    int copies = 0;
};

} // namespace

TEST_F(DocWindowTest, ASkyChangeStopsTheDocumentsRenderAndRendersTheShownPreviewsSky)
{
    const SDocWindowSkyServices services;
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    if (!doc.Sky() || !doc.SunLight()) {
        ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    }
    CSkyChangeHost& host = window_->SkyChangeHost();

    // A render under way starts again from the beginning after the change.
    window_->SetRenderProgressMark(true);
    host.StopRender();
    EXPECT_FALSE(window_->RenderProgressMark());

    // Without a preview window, or with it hidden, the preview's sky is not rendered.
    CDocWindowSkyDome dome;
    window_->previewSkyView = &dome;
    EXPECT_FALSE(host.PreviewVisible());
    CCanvas preview(CiRect(0, 0, 32, 32), false, WS_POPUP, nullptr, 100);
    window_->previewWindow = &preview;
    EXPECT_FALSE(host.PreviewVisible());
    ASSERT_TRUE(preview.Show(false));
    EXPECT_TRUE(host.PreviewVisible());

    // The first change after a commit makes the palette's pending action and renders the dome.
    CSkyFogPalette palette(&host);
    SkyChanged(&palette, false, false, false, false, false);
    EXPECT_EQ(dome.copies, 1);
    SkyChanged(&palette, true, false, false, false, false);
    EXPECT_EQ(dome.copies, 1) << "a re-read keeps the pending action: nothing to render";
    window_->previewWindow = nullptr;
    window_->previewSkyView = nullptr;
}

TEST_F(DocWindowTest, TheEditCommandOpensTheEditorThatFitsTheFirstSelectedObject)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    EXPECT_EQ(window_->EditSelection(), kErrGeneric) << "nothing selected";

    auto* light = new C3dDistantLight;
    auto* sphere = new CTestObject("sphr");
    auto* terrain = new CTestObject("hfld");
    for (C3dObject* object : std::vector<C3dObject*>{light, sphere, terrain})
        ASSERT_EQ(doc.Database()->Add(object), kNoErr);
    const auto docTag = int32_t(reinterpret_cast<intptr_t>(static_cast<C3dDocument*>(&doc)));
    struct Case {
        C3dObject* first;
        int32_t result;
        std::vector<SHeard> heard;
    } cases[] = {
        // The light editor's request names the window's document.
        {light, kStatusHandled, {{CUIMessage::kUIMsgNotify, "edit light", "doc window", docTag}}},
        {sphere, kNoErr, {}},
        {terrain, kNoErr, {}}, // no terrain editor in this program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first->TypeCode());
        ASSERT_TRUE(doc.SelectionTable().RemoveAll());
        ASSERT_TRUE(doc.SelectionTable().Grow(c.first, 1));
        heard_.clear();
        EXPECT_EQ(window_->EditSelection(), c.result);
        EXPECT_EQ(heard_, c.heard);
    }
}

namespace {

// The document's objects of a class, in table order.
template <class T>
std::vector<T*> DocWindowObjectsOf(CQuarn3dDocument& doc)
{
    std::vector<T*> out;
    for (uint32_t i = 0; i < doc.ObjectTable().Used(); ++i)
        if (auto* object = dynamic_cast<T*>(*doc.ObjectTable()[i]))
            out.push_back(object);
    return out;
}

uint32_t DocWindowSelectedCount(CQuarn3dDocument& doc)
{
    uint32_t n = 0;
    for (C3dObject* o : DocWindowObjectsOf<C3dObject>(doc))
        n += (o->Flags() & C3dObject::kSelected) != 0;
    return n;
}

} // namespace

// The create names: each makes its object, selects it alone and records exactly it as one undo
// action; a variant's own name makes the same object as its base name with the key.
TEST_F(DocWindowTest, ACreateNameMakesItsObjectSelectedAloneAndUndoableAsOneAction)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    CQuarn3dDocument& doc = window_->Document();
    ASSERT_EQ(doc.PrepareDocument(false, false), kNoErr);
    struct Case {
        const char* name;
        const char* group;
        const char* objectName;  // the new object's name, from its template
        double height;           // its box's height (not checked when negative)
        intptr_t variant = 0;    // the plane's variant
        double y = -1000;        // its place's height, within the planes' random 0.001
    } cases[] = {
        {"sphere", "create palette", "Sphere 1", 2.0, 0, 1.0},
        {"stretched pyramid", "create palette", "Pyramid 1", 4.0, 0, 2.0},  // as "pyramid" with Shift
        {"ellipsoid", "", "Sphere 2", 4.0},                                 // any group
        {"torus", "create palette", "Torus 1", -1},
        {"radial light", "create palette", "Radial Light 1", -1},
        {"water plane", "create palette", "Plane 1", -1, 0, 1.0},
        {"cloud plane", "create palette", "Slab 1", 2.0, 1, 5.0},
        {"ground plane", "create palette", "Slab 2", 2.0, 1, 0.9977},
    };
    for (const Case& c : cases) {
        const uint32_t before = doc.Database()->Count();
        CUIMessage message(CUIMessage::kUIMsgNotify, c.name, nullptr, c.group, CUIMessage::kMsgGlobal);
        message.SetPar0(c.variant);
        ASSERT_EQ(window_->DispatchUIMessage(&message), kStatusHandled) << c.name;
        ASSERT_GT(doc.Database()->Count(), before) << c.name;
        EXPECT_EQ(DocWindowSelectedCount(doc), 1u) << c.name << ": the earlier objects are let go";
        C3dObject* made = nullptr;
        for (C3dObject* o : DocWindowObjectsOf<C3dObject>(doc))
            if (o->Flags() & C3dObject::kSelected)
                made = o;
        ASSERT_NE(made, nullptr);
        if (window_->ResEnv()) {
            EXPECT_STREQ(made->Name(), c.objectName);
        }
        const SBoundingBox box = made->WorldBounds();
        if (c.height > 0) {
            EXPECT_NEAR(box.max.y - box.min.y, c.height, 1e-3) << c.name;
        }
        if (c.y > -100) {
            C3dVector at;
            made->GetWorldPosition(at);
            EXPECT_GE(at.y, c.y - 1e-9) << c.name;
            EXPECT_LE(at.y, c.y + 0.001 + 1e-9) << c.name;
        }
        EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, CDocWindow::kDocumentChanged);
        // Undone, exactly the new object leaves the scene.
        ASSERT_TRUE(doc.UndoManager().CanUndo());
        const uint32_t with = doc.Database()->Count();
        ASSERT_EQ(doc.UndoManager().Undo(), kNoErr);
        EXPECT_EQ(doc.Database()->Count(), with - 1) << c.name;
        ASSERT_EQ(doc.UndoManager().Redo(), kNoErr);
        EXPECT_EQ(doc.Database()->Count(), with) << c.name;
    }

    // Names that are not the window's, and chiclets this window does not show, are not handled:
    // nothing is made. The edit chiclet sent by the window itself acts even so.
    const uint32_t count = doc.Database()->Count();
    struct Other {
        const char* name;
        const char* cls;
        const char* group;
        int32_t result;
    } others[] = {
        {"no such thing", nullptr, "create palette", kNoErr},
        {"group chiclet", nullptr, "doc image", kNoErr},
        {"edit chiclet", nullptr, "doc image", kNoErr},
        {"edit chiclet", "CDocWindow", "doc image", kStatusHandled},
        {"ModalityChanged", "CUIHostCanvas", "", kStatusHandled},
    };
    for (const Other& o : others) {
        CUIMessage message(CUIMessage::kUIMsgNotify, o.name, o.cls, o.group, CUIMessage::kMsgGlobal);
        EXPECT_EQ(window_->DispatchCommand(&message), o.result) << o.name;
    }
    EXPECT_EQ(doc.Database()->Count(), count);
}

// New objects' names from the resource list: the one number conversion takes the counter; any
// other conversion is never handed to the formatting.
TEST(DocWindowObjectNames, TheListsTextTakesTheNumberThroughItsOneIntegerConversionOnly)
{
    struct Case {
        const char* format;
        uint32_t number;
        const char* name;
    } cases[] = {
        {"Sphere %ld", 3, "Sphere 3"},
        {"%d. Cube", 12, "12. Cube"},
        {"Light %03u", 7, "Light 007"},
        {"100%% Cone %ld", 2, "100% Cone 2"},
        {"Ball", 1, "Ball 1"},                       // no conversion: the number after it
        {"Bad %s", 4, "Bad %s 4"},                   // a text pointer would be read
        {"Two %ld %ld", 5, "Two %ld %ld 5"},         // a second number would be read
        {"Wide %999999d", 6, "Wide %999999d 6"},     // widths of more than two digits
        {"Cut %", 8, "Cut % 8"},
        {"", 9, " 9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatObjectName(c.format, c.number), c.name) << c.format;
    EXPECT_EQ(FormatObjectName(nullptr, 1), " 1");
    const std::string longText(400, 'x');
    EXPECT_EQ(FormatObjectName((longText + "%ld").c_str(), 1).size(), kObjectNameLimit);
}

// ---- The new document and its sizes -----------------------------------------------------------

namespace {

struct SDocWindowSizes {
    int32_t documentWidth, documentHeight, renderWidth, renderHeight;
    int32_t top, left, bottom, right;
    int32_t progress0, progress5;
};

SDocWindowSizes DocWindowStoredSizes(CDocWindow& window)
{
    CDocSettings* settings = window.Document().GetDocSettings();
    CHolder holder(settings);
    const SDocSettings& r = *settings->Record();
    return {r.documentWidth, r.documentHeight, r.renderWidth, r.renderHeight, r.renderTop,
            r.renderLeft,    r.renderBottom,   r.renderRight, r.progress[0], r.progress[5]};
}

uint32_t DocWindowFirstPixel(CImage* image)
{
    return reinterpret_cast<const uint32_t*>(image->Get())[0];
}

} // namespace

// A new document takes the sizes asked for, or the desktop less 160 by 158 for one that is
// below 1 in either direction; its render image is white with alpha 0 and its settings say so.
TEST_F(DocWindowTest, ANewDocumentTakesItsSizesTheDefaultSceneAndTheDirectorAsViewCamera)
{
    const CiRect desktop = CAppl::Appl()->FulcrumDesktop();
    const C2iVector fallback(desktop.Width() - 160, desktop.Height() - 158);
    struct SCase {
        C2iVector render, image, wantRender, wantImage;
    };
    const SCase cases[] = {
        {{0, 480}, {0, 0}, fallback, fallback},
        {{320, 240}, {200, -1}, {320, 240}, fallback},
        {{320, 240}, {200, 100}, {320, 240}, {200, 100}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.render.x * 1000 + c.image.x);
        delete window_;
        window_ = nullptr;
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->InitDocument(c.render, c.image, true), kNoErr);
        int32_t w = 0, h = 0;
        window_->ImageSize(w, h);
        EXPECT_EQ(C2iVector(w, h), c.wantRender) << "the render size the render commands read";
        const SDocWindowSizes s = DocWindowStoredSizes(*window_);
        EXPECT_EQ(C2iVector(s.documentWidth, s.documentHeight), c.wantImage);
        EXPECT_EQ(CiRect(s.top, s.left, s.bottom, s.right), CiRect(0, 0, c.wantRender.y, c.wantRender.x));
        CImage* render = window_->Document().RenderImage();
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(C2iVector(int32_t(render->UnitsPerRow()), int32_t(render->TotalRows())), c.wantRender);
        EXPECT_EQ(DocWindowFirstPixel(render), 0x00FFFFFFu);
        ASSERT_NE(window_->Document().RenderBuffer(), nullptr);
        EXPECT_EQ(window_->Document().RenderBuffer()->width, c.wantRender.x);
        EXPECT_EQ(window_->Document().RenderBuffer()->height, c.wantRender.y);
        ASSERT_NE(window_->ViewImage(), nullptr);
        EXPECT_EQ(int32_t(window_->ViewImage()->UnitsPerRow()), c.wantImage.x);
        EXPECT_EQ(window_->ViewSize(), c.wantRender);
        EXPECT_EQ(window_->ImagePlacement(), CiRect(0, 0, c.wantRender.y, c.wantRender.x));
        EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
        EXPECT_EQ(window_->RedrawFlags() & CDocWindow::kRedrawAll, CDocWindow::kRedrawAll);
        EXPECT_EQ(window_->DocumentFlags() & CDocWindow::kDocumentChanged, 0u);
    }
    // The sixteen cameras by name, the director looking.
    C3dDocument& doc = window_->Document();
    const char* const names[] = {"perspective", "top",  "right", "front", "left", "back", "bottom", "director",
                                 "dot0",        "dot1", "dot2",  "dot3",  "dot4", "dot5", "dot6",   "dot7"};
    for (uint32_t i = 0; i < 16; ++i) {
        C3dObject* camera = i < 8 ? doc.StandardCamera(i) : doc.DotCamera(i - 8);
        ASSERT_NE(camera, nullptr) << i;
        EXPECT_STREQ(camera->Name(), names[i]);
    }
    EXPECT_EQ(doc.CurrentCamera(), doc.StandardCamera(7));
    EXPECT_NE(doc.SunLight(), nullptr);
}

// A resize to the sizes held keeps both images and only drops the render; a render-only resize
// keeps the view image; every resize of the render clears the stored render state.
TEST_F(DocWindowTest, ADocumentResizeReplacesOnlyTheImagesOfAnotherSize)
{
    ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
    ASSERT_EQ(window_->InitDocument({320, 240}, {200, 100}, false), kNoErr);
    auto markProgress = [&] {
        CDocSettings* settings = window_->Document().GetDocSettings();
        CHolder holder(settings, true);
        settings->Record()->progress[0] = 7;
        settings->Record()->progress[5] = 9;
        window_->SetRenderProgressMark(true);
    };
    CImage* view = window_->ViewImage();
    CImage* render = window_->Document().RenderImage();
    markProgress();
    window_->SetDisplayFlags(CDocWindow::kDocStateRenderInView | CDocWindow::kDocStateWorking);
    heard_.clear();
    ASSERT_EQ(window_->SetDocumentSize({200, 100}, {320, 240}), kNoErr);
    EXPECT_EQ(window_->ViewImage(), view);
    EXPECT_EQ(window_->Document().RenderImage(), render);
    EXPECT_FALSE(window_->RenderProgressMark());
    EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking) << "the render is no longer in the view";
    EXPECT_EQ(DocWindowStoredSizes(*window_).progress0, 0) << "the same sizes keep the images, not the progress";
    EXPECT_EQ(window_->Document().GetRaytraceParm()->progress[0], 16);
    const std::vector<SHeard> palettes = {{1, "reset palettes", "docwindow", 0},
                                          {1, "update time palette", "docwindow", 0}};
    EXPECT_EQ(heard_, palettes);

    // The region the render command renders was taken at the old size.
    EXPECT_EQ(window_->SprayHost().RenderRect(), CiRect(0, 0, 240, 320));
    ASSERT_EQ(window_->SetDocumentSize({200, 100}, {400, 300}), kNoErr);
    EXPECT_EQ(window_->SprayHost().RenderRect(), CiRect(0, 0, 300, 400)) << "the render covers the larger image";
    EXPECT_EQ(window_->ViewImage(), view) << "the view image has its size already";
    CImage* larger = window_->Document().RenderImage();
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(larger->UnitsPerRow(), 400u);
    EXPECT_EQ(larger->TotalRows(), 300u);
    EXPECT_EQ(DocWindowFirstPixel(larger), 0x00FFFFFFu);
    EXPECT_EQ(window_->Document().RenderBuffer()->width, 400);
    SDocWindowSizes s = DocWindowStoredSizes(*window_);
    EXPECT_EQ(C2iVector(s.renderWidth, s.renderHeight), C2iVector(400, 300));
    EXPECT_EQ(CiRect(s.top, s.left, s.bottom, s.right), CiRect(0, 0, 300, 400));
    EXPECT_EQ(s.progress0, 0);
    EXPECT_EQ(s.progress5, 0);
    EXPECT_EQ(window_->ViewSize(), C2iVector(400, 300));
    EXPECT_EQ(window_->ImagePlacement(), CiRect(0, 0, 300, 400));

    ASSERT_EQ(window_->SetDocumentSize({150, 90}, {400, 300}), kNoErr);
    ASSERT_NE(window_->ViewImage(), nullptr);
    EXPECT_EQ(window_->ViewImage()->UnitsPerRow(), 150u);
    EXPECT_EQ(window_->Document().RenderImage(), larger) << "the render image has its size already";
    s = DocWindowStoredSizes(*window_);
    EXPECT_EQ(C2iVector(s.documentWidth, s.documentHeight), C2iVector(150, 90));

    // A size no image can take leaves everything as it was.
    EXPECT_EQ(window_->SetDocumentSize({150, 90}, {1 << 20, 1 << 20}), kErrOutOfMemory);
    EXPECT_EQ(window_->Document().RenderImage(), larger);
    s = DocWindowStoredSizes(*window_);
    EXPECT_EQ(C2iVector(s.renderWidth, s.renderHeight), C2iVector(400, 300));
}

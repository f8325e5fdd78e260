// The document window's boolean-mode keys, sent as key events through the platform, and its
// edit menu's undo and redo over the document's ring.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"

namespace {

// An action whose undo and redo run out of memory.
class CDocWindowUndoFailingAction : public CUndoableAction {
public:
    int32_t Undo() override { return kErrOutOfMemory; }
    int32_t Redo() override { return kErrOutOfMemory; }
};

class DocWindowUndoTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        commands_ = std::make_unique<CUICmFunction>();
        ASSERT_EQ(CreateDocWindow(window_, commands_.get(), nullptr), kNoErr);
        ASSERT_EQ(window_->Document().PrepareDocument(false, false), kNoErr);
        ASSERT_TRUE(window_->Show(true));
        platform::InjectActivation(true);
    }
    void TearDown() override
    {
        delete window_;
        window_ = nullptr;
        (void)CUIHostCanvas::Terminate();
        commands_.reset();
        ApplSpoolTest::TearDown();
    }

    // A sphere made by the create palette's command.
    C3dObject* CreateSphere()
    {
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        EXPECT_NE(entry, nullptr);
        const uint32_t before = window_->Document().SelectionTable().Used();
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        C3dObjectTable& selection = window_->Document().SelectionTable();
        EXPECT_GT(selection.Used(), 0u) << before;
        return selection.Used() ? *selection[selection.Used() - 1] : nullptr;
    }
    void Select(std::vector<C3dObject*> objects)
    {
        SSelectionRecord& selection = window_->Document().Selection();
        ClearSelection(selection);
        for (C3dObject* o : objects)
            (void)SelectObject(selection, o, false);
        ASSERT_EQ(window_->Document().SelectionTable().Used(), objects.size());
    }
    // A key pressed and released on the window, with the modifiers held around it.
    void Press(UINT key, std::vector<UINT> modifiers = {})
    {
        const HWND w = window_->DestWindow();
        for (UINT m : modifiers)
            platform::InjectKey(w, m, true);
        platform::InjectKey(w, key, true);
        CAppl::Appl()->Dispatch();
        platform::InjectKey(w, key, false);
        for (UINT m : modifiers)
            platform::InjectKey(w, m, false);
        CAppl::Appl()->Dispatch();
    }
    int32_t Menu(uint32_t code)
    {
        int32_t result = -1;
        EXPECT_TRUE(window_->HandleMenuCommand(code, result));
        return result;
    }
    static uint32_t Mode(const C3dObject* o) { return o->AttributeFlags() & C3dObject::kBooleanRoles; }

    std::unique_ptr<CUICmFunction> commands_;
    CDocWindow* window_ = nullptr;
};

} // namespace

TEST_F(DocWindowUndoTest, BooleanModeKeysSetTheSelectionsModeAndUndoPutsItBack)
{
    C3dObject* a = CreateSphere();
    C3dObject* b = CreateSphere();
    ASSERT_TRUE(a && b && a != b);
    C3dObject::SetAttributeFlag(0x1000, a, true);  // a bit the keys leave alone
    Select({a});
    const uint32_t aStart = Mode(a), bStart = Mode(b);

    struct SCase {
        UINT key;
        std::vector<UINT> modifiers;
        uint32_t mode;  // 0: the key does nothing here
    };
    const SCase cases[] = {
        {'N', {}, C3dObject::kNegativeRole},
        {'I', {}, C3dObject::kIntersectingRole},
        {'P', {}, C3dObject::kPositiveRole},
        {'N', {VK_CONTROL}, 0},
        {'N', {VK_MENU}, 0},
        {'X', {}, 0},
    };
    for (const SCase& c : cases) {
        const uint32_t before = Mode(a);
        const int32_t next = window_->Document().UndoManager().NextIndex();
        Press(c.key, c.modifiers);
        EXPECT_EQ(Mode(a), c.mode ? c.mode : before) << char(c.key);
        EXPECT_EQ(Mode(b), bStart) << "not selected";
        EXPECT_TRUE(a->AttributeFlags() & 0x1000);
        EXPECT_EQ(window_->Document().UndoManager().NextIndex() != next, c.mode != 0) << char(c.key);
    }

    // Undo takes the keys back one by one, redo makes them again.
    EXPECT_TRUE(window_->CanUndo());
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Mode(a), C3dObject::kIntersectingRole);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Mode(a), C3dObject::kNegativeRole);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Mode(a), aStart);
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(Mode(a), C3dObject::kNegativeRole);
    EXPECT_TRUE(a->AttributeFlags() & 0x1000);
}

TEST_F(DocWindowUndoTest, ShiftSetsTheModeOfWholeSubtrees)
{
    C3dObject* parent = CreateSphere();
    C3dObject* child = CreateSphere();
    ASSERT_TRUE(parent && child);
    ASSERT_EQ(child->LinkToParent(parent, false, false), kNoErr);
    Select({parent});
    const uint32_t childStart = Mode(child);
    Press('N');
    EXPECT_EQ(Mode(parent), C3dObject::kNegativeRole);
    EXPECT_EQ(Mode(child), childStart) << "without Shift only the selected object";
    Press('I', {VK_SHIFT});
    EXPECT_EQ(Mode(parent), C3dObject::kIntersectingRole);
    EXPECT_EQ(Mode(child), C3dObject::kIntersectingRole);

    // Undo takes the subtree's change back too; with the child selected as well it is
    // recorded once, so the undo does not swap it back and forth.
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Mode(parent), C3dObject::kNegativeRole);
    EXPECT_EQ(Mode(child), childStart);
    Select({parent, child});
    Press('P', {VK_SHIFT});
    ASSERT_EQ(Mode(child), C3dObject::kPositiveRole);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Mode(parent), C3dObject::kNegativeRole);
    EXPECT_EQ(Mode(child), childStart);
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(Mode(child), C3dObject::kPositiveRole);
}

TEST_F(DocWindowUndoTest, TheMenuStepsOnlyWhenItOffersUndoOrRedoAndANoOpActionTakesAStep)
{
    CUndoManager& ring = window_->Document().UndoManager();
    const uint32_t beeps = platform::BeepCount();
    EXPECT_FALSE(window_->CanUndo());
    EXPECT_FALSE(window_->CanRedo());
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(platform::BeepCount(), beeps) << "the menu tests first and never beeps";

    C3dObject* a = CreateSphere();
    ASSERT_NE(a, nullptr);
    Select({a});
    Press('N');
    const int32_t keyed = ring.LastIndex();
    ASSERT_EQ(window_->PostNOPAction(), kNoErr);
    EXPECT_EQ(ring.LastIndex(), (keyed + 1) % CUndoManager::kRingSize);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);  // the no-op
    EXPECT_EQ(ring.LastIndex(), keyed);
    EXPECT_EQ(Mode(a), C3dObject::kNegativeRole);
    EXPECT_TRUE(window_->CanRedo());
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);  // the key
    EXPECT_NE(Mode(a), C3dObject::kNegativeRole);
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(Mode(a), C3dObject::kNegativeRole);
    EXPECT_EQ(platform::BeepCount(), beeps);
    // An action that fails is marked as the ring says, and its failure is the command's answer.
    ASSERT_EQ(ring.PostAction(new CDocWindowUndoFailingAction), kNoErr);
    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kErrOutOfMemory);
    EXPECT_TRUE(window_->CanRedo());
    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kErrOutOfMemory);
    EXPECT_TRUE(window_->CanUndo());
    int32_t untouched = 5;
    EXPECT_FALSE(window_->HandleMenuCommand(0x636F7079 /* 'copy' */, untouched));
    EXPECT_EQ(untouched, 5);
}

TEST_F(DocWindowUndoTest, TheDeleteKeyDeletesTheSelectionAndTheMenuBringsItBackAsItWas)
{
    C3dObject* a = CreateSphere();
    C3dObject* child = CreateSphere();
    C3dObject* tracker = CreateSphere();
    ASSERT_TRUE(a && child && tracker);
    ASSERT_EQ(child->LinkToParent(a, false, false), kNoErr);
    ASSERT_EQ(tracker->SetTrackTarget(a), kNoErr);
    C3dBaseSys* database = window_->Document().Database();
    const uint32_t count = database->Count();
    Select({a});

    window_->SetRedrawFlags(0);
    Press(VK_DELETE);
    EXPECT_EQ(database->Count(), count - 2) << "the object and its child";
    EXPECT_TRUE(window_->RedrawFlags() & CDocWindow::kRedrawScene) << "the views show it gone";
    EXPECT_NE(a->Owner(), database);
    EXPECT_EQ(tracker->TrackTarget(), nullptr);
    EXPECT_EQ(window_->Document().SelectionTable().Used(), 0u);

    EXPECT_EQ(Menu(CDocWindow::kMenuUndo), kNoErr);
    EXPECT_EQ(database->Count(), count);
    EXPECT_EQ(child->Parent(), a);
    EXPECT_EQ(tracker->TrackTarget(), a) << "its tracker aims at it again";
    ASSERT_EQ(window_->Document().SelectionTable().Used(), 1u);
    EXPECT_EQ(*window_->Document().SelectionTable()[0], a);

    EXPECT_EQ(Menu(CDocWindow::kMenuRedo), kNoErr);
    EXPECT_EQ(database->Count(), count - 2);
    EXPECT_EQ(window_->Document().SelectionTable().Used(), 0u);
}

TEST_F(DocWindowUndoTest, ThePointerInTheWindowAndTheElementRectangleWithItsEdges)
{
    // The window here has no working view laid out: the pointer is read from its top-left.
    ASSERT_EQ(window_->ViewElement(), nullptr);
    CElement element(CElemCreate(CiRect(10, 20, 40, 60)));
    const C2iVector size(element.Location().Width(), element.Location().Height());
    ASSERT_GT(size.x, 0);
    ASSERT_GT(size.y, 0);
    const C2iVector corner(3, 5);
    struct SCase {
        C2iVector fromCorner;
        bool inside;
    };
    const SCase cases[] = {{{0, 0}, true},           {{size.x, size.y}, true}, {{size.x + 1, 0}, false},
                           {{0, size.y + 1}, false}, {{-1, 3}, false},         {{3, 2}, true}};
    for (const SCase& c : cases) {
        C2iVector point = corner;
        point += c.fromCorner;
        const C2iVector desktop = window_->LocalToFulcrumDesktop(point);
        platform::InjectPointerMove(POINT{desktop.x, desktop.y});
        CAppl::Appl()->Dispatch();
        const C2iVector seen = window_->PointerInView();
        EXPECT_EQ(seen, point);
        EXPECT_EQ(PointInElementRect(corner, seen, element), c.inside) << seen.x << "," << seen.y;
    }
}

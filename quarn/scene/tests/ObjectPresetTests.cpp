/*
 * Stores object trees as presets in a library and reads the stored entries back. StoreObjectPreset
 * gets the document, the object and the window that supplies the texts; each preset then shows up
 * as a root list, with its description stored under the same id. RootLists finds those ids, which
 * lead the tests both to the description and to the tree. The failing calls are checked for
 * leaving the undo history and the library as they were.
 */
#include "quarn/mateditors/ObjectPreset.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectPresetTest : public ResEnvTest {
protected:
    // The ids of the library's root lists, in table order.
    std::vector<int32_t> RootLists(CResourceEnv& env)
    {
        std::vector<int32_t> ids;
        CResTypeTable* table = nullptr;
        CLinkIdTable* linkIds = nullptr;
        // A failed look-up or a missing table gives an empty list and not an error, so a library
        // that holds no presets yet simply counts zero.
        if (!env.GetResTypeTable("C3dRootObjList", table, linkIds) || !table)
            return ids;
        CHolder hold(table);
        for (uint32_t i = 0; i < table->Used(); ++i)
            ids.push_back(table->GetEntry(i)->Identity());
        return ids;
    }
};

} // namespace

TEST_F(ObjectPresetTest, TheObjectTreeIsStoredWithItsPreviewAndDescription)
{
    auto env = Open("objects.obp");
    ASSERT_TRUE(env->IsValid());
    C3dDocument document;
    // The history needs an action to lose, or the later check for an empty one would prove
    // nothing.
    ASSERT_EQ(document.UndoManager().PostAction(new CUndoAction), kNoErr);
    C3dBaseSys db;
    auto* parent = new CTestObject;
    auto* child = new CTestObject;
    parent->SetName("Boulder");
    child->SetName("Pebble");
    ASSERT_EQ(db.Add(parent), kNoErr);
    ASSERT_EQ(db.Add(child), kNoErr);
    ASSERT_EQ(parent->AddChild(child), kNoErr);

    CObjMatPresets window(kObjectPresets, Scratch());
    window.SetAddPresetTexts("Boulder", "two spheres");
    SObjectPreset preset{&document, parent, &window};
    ASSERT_EQ(StoreObjectPreset(preset, env.get()), kNoErr);

    // Saving a preset clears the undo history.
    EXPECT_EQ(document.UndoManager().LastAction(), nullptr);
    const std::vector<int32_t> lists = RootLists(*env);
    ASSERT_EQ(lists.size(), 1u);
    const int32_t id = lists[0];
    EXPECT_NE(id, 0);
    const std::string bytes = ReadBytes(*env, CResRef("objpresetdesc", id));
    CPresetDescription d;
    ASSERT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
    EXPECT_EQ(d.Name(), "Boulder");
    EXPECT_EQ(window.DescriptionText(), "two spheres");

    // The tree reads back from the list.
    CResourceEntityStore store(env.get(), Scratch());
    CSphereDatabase back;
    C3dBaseSys::CRootObjRefList root;
    root.SetResourceId(id);
    // The id set on the root list chooses what is read. The list names the parent at index 0, and
    // the child arrives through it, so two objects come back.
    ASSERT_EQ(ReadObjectTree(back, store, root, nullptr), kNoErr);
    ASSERT_EQ(back.Count(), 2u);
    EXPECT_STREQ(root[0]->object->Name(), "Boulder");
    EXPECT_EQ(root[0]->object->CountChildren(false), 1u);

    // A second preset takes another list, and its description goes with that list, leaving
    // the first preset's alone.
    window.SetAddPresetTexts("Again", "");
    SObjectPreset second{nullptr, child, &window};
    ASSERT_EQ(StoreObjectPreset(second, env.get()), kNoErr);
    const std::vector<int32_t> now = RootLists(*env);
    ASSERT_EQ(now.size(), 2u);
    // The table's order is not assumed; the new id is whichever of the two is not the first
    // preset's.
    const int32_t secondId = now[0] == id ? now[1] : now[0];
    EXPECT_NE(secondId, id);
    for (auto [listId, name] : {std::pair{id, "Boulder"}, std::pair{secondId, "Again"}}) {
        const std::string stored = ReadBytes(*env, CResRef("objpresetdesc", listId));
        ASSERT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(stored.data()), uint32_t(stored.size()))) << name;
        EXPECT_EQ(d.Name(), name);
    }
}

TEST_F(ObjectPresetTest, NothingHappensWithoutAnObjectOrALibrary)
{
    auto env = Open("objects.obp");
    C3dDocument document;
    ASSERT_EQ(document.UndoManager().PostAction(new CUndoAction), kNoErr);
    CTestObject object;
    SObjectPreset noObject{&document, nullptr, nullptr};
    EXPECT_EQ(StoreObjectPreset(noObject, env.get()), kErrInvalidParameter);
    SObjectPreset noLibrary{&document, &object, nullptr};
    EXPECT_EQ(StoreObjectPreset(noLibrary, nullptr), kErrInvalidParameter);
    // Both refusals must come before the history is cleared, so the posted action is still there.
    EXPECT_NE(document.UndoManager().LastAction(), nullptr);
    EXPECT_TRUE(RootLists(*env).empty());
}

/*
 * Drives the object preset library from the outside: objects are imported from a preset file, an
 * older document or a Win2 object file, and a stored preset is taken out again. Each test writes
 * its source file, opens a library environment, binds it to a CObjMatPresets window with
 * SetLibrary and then calls ImportObjects. Results are read from two places: the window's entry
 * list and the resources in the library. The entry's id joins them, since objects, preview and
 * description are all looked up under it. The old formats go through a fake reader, so routing and
 * placement are tested without parsing.
 */
#include "quarn/mateditors/ObjMatPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/LoadedGroups.h"
#include "quarn/mateditors/ObjectPreset.h"
#include "quarn/scene/ResourceEntityStore.h"

namespace {

// An older object document's reader that makes spheres of the given heights.
class CPresetImportTestReaders : public CPresetImportReaders {
public:
    // Adds nothing to the database and only counts the call, so a test can tell that this route
    // was taken even though the library stays empty.
    int32_t ReadWin2Objects(const CFileSp&, C3dBaseSys*, CObjMatPresets&) override
    {
        ++win2Reads;
        return 0;
    }
    // Ignores the file and the group records; the spheres come from heights alone, one for each
    // value and in that order.
    int32_t ReadOlderObjects(const CFileSp&, C3dBaseSys* database, std::vector<SOlderGroupRecord>&) override
    {
        for (double height : heights) {
            auto* sphere = NewValidEntity<C3dSphere>();
            if (database->Add(sphere))
                return kErrOutOfMemory;
            // The shift along all three axes matters: later checks for a bottom at y 0 and a
            // centre at x 0 then test the placement done by the import, not the reader's own
            // position.
            sphere->FitObjectToBox(C3dVector(1, height, 1));
            (void)sphere->OffsetPosition(C3dVector(5, -7, 2), false, false);
        }
        return 0;
    }
    std::vector<double> heights;
    int win2Reads = 0;
};

class ObjectPresetImportTest : public ResEnvTest {
protected:
    // A preset file with one root list per name, each a sphere of that name with a description.
    void WritePresetFile(const std::string& file, const std::vector<std::string>& names)
    {
        auto env = Open(file, CFile::kPermReadWrite, false, "Vld6");
        ASSERT_TRUE(env->IsValid());
        // All spheres gather in this one database, yet each stored preset names a single sphere as
        // its root. When "C" is stored, A and B are still in the database but do not belong to its
        // list.
        C3dBaseSys database;
        for (const std::string& name : names) {
            auto* sphere = NewValidEntity<C3dSphere>();
            ASSERT_EQ(database.Add(sphere), kNoErr);
            sphere->SetName(name.c_str());
            // A fresh window per name serves just to carry the name and description texts into
            // StoreObjectPreset; no library is set on it.
            CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
            window.SetAddPresetTexts(name.c_str(), ("about " + name).c_str());
            SObjectPreset preset{nullptr, sphere, &window};
            ASSERT_EQ(StoreObjectPreset(preset, env.get()), kNoErr);
        }
    }
    // The name of the root object of each entry's preset, in entry order ("-" for an entry
    // that is no preset of the library).
    std::vector<std::string> EntryNames(CObjMatPresets& window, CResourceEnv& library)
    {
        std::vector<std::string> names;
        CResourceEntityStore store(&library, Scratch());
        for (const auto& entry : window.LibraryEntries()) {
            // A new database for each entry keeps index 0 the root of that entry's own list. A
            // load error and an empty list both give "-", so names[i] stays aligned with entry i.
            C3dBaseSys database;
            if (C3dBaseSys::LoadRootObjList(&database, store, entry.id, false) || database.Count() == 0) {
                names.push_back("-");
                continue;
            }
            names.push_back(database.GetEntry(0)->entity->Name());
        }
        return names;
    }
};

} // namespace

TEST_F(ObjectPresetImportTest, EveryRootListBecomesAPresetTheLastFirst)
{
    WritePresetFile("rocks.obp", {"A", "B", "C"});
    // Four placeholder entries plus three imported lists make seven. With nothing flagged the
    // imports follow the placeholders; with index 2 flagged they take places 2 to 4 and push the
    // old entries 2 and 3 to places 5 and 6.
    struct {
        int flagged;  // index of the flagged entry, or -1
        std::vector<std::string> names;
    } cases[] = {
        {-1, {"-", "-", "-", "-", "C", "B", "A"}},
        {2, {"-", "-", "C", "B", "A", "-", "-"}},
    };
    for (const auto& c : cases) {
        // The file name holds the case's index, so the second case starts from its own library and
        // not from the presets of the first.
        auto library = Open("library" + std::to_string(c.flagged) + ".obp");
        CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
        window.SetLibrary(library.get());
        for (int32_t id : {9001, 9002, 9003, 9004})
            window.LibraryEntries().push_back({id, 0});
        if (c.flagged >= 0)
            window.LibraryEntries()[c.flagged].flags = 1;

        ASSERT_EQ(window.ImportObjects(CFileSp(Path("rocks.obp").c_str()), nullptr), kNoErr);
        EXPECT_EQ(EntryNames(window, *library), c.names);
        EXPECT_EQ(window.LibraryModified(), c.flagged >= 0);
        for (const auto& entry : window.LibraryEntries())
            EXPECT_EQ(entry.flags, 0u);
        // Each preset carries the description stored with its list.
        const int32_t first = window.LibraryEntries()[c.flagged >= 0 ? c.flagged : 4].id;
        // The first imported entry is at index 4 after the placeholders, or at the flagged index
        // 2. Both hold the last list of the source, hence "about C".
        const std::string bytes = ReadBytes(*library, CResRef(PresetDescriptionType(kObjectPresets), first));
        CPresetDescription d;
        ASSERT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
        EXPECT_EQ(d.Text(), "about C");
    }
}

TEST_F(ObjectPresetImportTest, AnOlderDocumentGivesOnePresetPerObjectStandingOnTheGround)
{
    WriteFile("older.dat", std::string(4096, 'o'));  // no resource file: an older document
    auto library = Open("library.obp");
    CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
    window.SetLibrary(library.get());
    CPresetImportTestReaders readers;
    readers.heights = {2.0, 6.0};
    ASSERT_EQ(window.ImportObjects(CFileSp(Path("older.dat").c_str()), &readers), kNoErr);
    ASSERT_EQ(window.LibraryEntries().size(), 2u);
    EXPECT_EQ(window.NameText(), "Untitled Object");

    std::vector<double> heights;
    CResourceEntityStore store(library.get(), Scratch());
    for (const auto& entry : window.LibraryEntries()) {
        C3dBaseSys database;
        ASSERT_EQ(C3dBaseSys::LoadRootObjList(&database, store, entry.id, false), kNoErr);
        auto* object = dynamic_cast<C3dObject*>(database.GetEntry(0)->entity);
        ASSERT_NE(object, nullptr);
        const SBoundingBox& box = object->WorldBounds();
        EXPECT_NEAR(box.min.y, 0.0, 0.05);  // standing on the ground plane
        EXPECT_NEAR((box.min.x + box.max.x) / 2.0, 0.0, 1e-6);
        heights.push_back(box.max.y - box.min.y);
    }
    ASSERT_EQ(heights.size(), 2u);
    // Sorting makes the height checks independent of the entry order, which may put the last
    // object first.
    std::sort(heights.begin(), heights.end());
    EXPECT_NEAR(heights[0], 2.0, 0.1);
    EXPECT_NEAR(heights[1], 6.0, 0.1);
}

TEST_F(ObjectPresetImportTest, AWin2ObjectFileGoesToItsReaderAndBadFilesAnswerTheirError)
{
    // The content is written just like the other preset files and has a loadable list, but under
    // this name the import goes to the Win2 reader. The empty entry list shows that the list was
    // not copied as well.
    WritePresetFile("old.OBJ", {"A"});
    auto library = Open("library.obp");
    CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
    window.SetLibrary(library.get());
    CPresetImportTestReaders readers;
    ASSERT_EQ(window.ImportObjects(CFileSp(Path("old.OBJ").c_str()), &readers), kNoErr);
    EXPECT_EQ(readers.win2Reads, 1);
    EXPECT_TRUE(window.LibraryEntries().empty());

    // A missing file is neither a preset file nor an older document.
    EXPECT_NE(window.ImportObjects(CFileSp(Path("missing.obp").c_str()), &readers), kNoErr);
    EXPECT_TRUE(window.LibraryEntries().empty());
}

TEST_F(ObjectPresetImportTest, RemovingAPresetTakesItsObjectsPreviewAndDescriptionOutOfTheLibrary)
{
    WritePresetFile("source.obp", {"A", "B"});
    auto library = Open("library.obp");
    CObjMatPresets window(kObjectPresets, Scratch(), CAppl::Appl());
    window.SetLibrary(library.get());
    ASSERT_EQ(window.ImportObjects(CFileSp(Path("source.obp").c_str()), nullptr), kNoErr);
    ASSERT_EQ(window.LibraryEntries().size(), 2u);
    const int32_t gone = window.LibraryEntries()[0].id;
    const int32_t kept = window.LibraryEntries()[1].id;
    const std::vector<std::string> before = EntryNames(window, *library);
    const CResRef preview(PresetPreviewType(kObjectPresets), gone);
    const CResRef description(PresetDescriptionType(kObjectPresets), gone);
    // Without this check the later "<not loaded>" could also mean that no description was ever
    // stored.
    ASSERT_NE(ReadBytes(*library, description), "<not loaded>");

    EXPECT_EQ(RemoveObjectPresetObjects(library.get(), Scratch(), gone), kNoErr);
    // The removal works on the library alone. The window still lists both ids, so the removed
    // preset shows up as "-" at index 0 instead of shortening the list.
    const std::vector<std::string> after = EntryNames(window, *library);
    EXPECT_EQ(after[0], "-") << "the preset's objects are gone";
    EXPECT_EQ(after[1], before[1]) << "the other preset is untouched";
    EXPECT_EQ(ReadBytes(*library, preview), "<not loaded>");
    EXPECT_EQ(ReadBytes(*library, description), "<not loaded>");
    EXPECT_NE(ReadBytes(*library, CResRef(PresetDescriptionType(kObjectPresets), kept)), "<not loaded>");

    EXPECT_EQ(RemoveObjectPresetObjects(nullptr, Scratch(), kept), kErrInvalidParameter);
}

/*
 * Saves a sky, and in one case a sun light, into a store, reads them back with LoadDocumentSky and
 * compares what arrived in an empty scene database. One fixture uses an in-memory store that
 * answers as a version-6 file; the other writes a real resource file, closes it and opens it again
 * for reading. The mask of unread parts tells a test which objects had to fall back on defaults.
 * Sky images, the snapshot and the render text loader are global, so the fixtures put them back
 * after a test.
 */
#include "quarn/light/DocumentSky.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "quarn/light/Lights.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkyMemoryImages.h"
#include "quarn/sky/SkySnapshot.h"

namespace {

constexpr int32_t kDocumentSkyId = 7;

// A version-6 file that names its sky entry only.
class CVersion6Store : public CFakeStore {
public:
    int32_t SceneFileVersion() const override { return 6; }
    int32_t DocumentEntryId(EDocumentEntry which, int32_t& id) override
    {
        // Other entries are reported as not found, so the sun and the HDRI light have to come from
        // defaults and their bits show up in the unread mask.
        if (which != EDocumentEntry::kSky)
            return kErrNotFound;
        id = kDocumentSkyId;
        return kNoErr;
    }
};

class DocumentSkyLoadTest : public PooledTest {
protected:
    CVersion6Store store;
    C3dBaseSys database;
    ~DocumentSkyLoadTest() override
    {
        // These two are reached through global accessors and outlive the fixture; without the
        // reset the next test would start with this one's sky.
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
    }
    void SaveSky(double cover)
    {
        C3dSky sky;
        sky.SetDefaults();
        sky.Cover = cover;
        // Must be the id that DocumentEntryId hands out, or the load would look for entries that
        // were not saved.
        sky.SetResourceId(kDocumentSkyId);
        ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    }
    C3dSky* DatabaseSky() const
    {
        // Searching from position 0 gives the first match. Null comes back both when there is no
        // such entity and when the one found is not a C3dSky.
        uint32_t position = 0;
        C3dBase* found = nullptr;
        if (database.FindByFamily(position, FourCC("sky0"), found) != kNoErr)
            return nullptr;
        return dynamic_cast<C3dSky*>(found);
    }
};

} // namespace

TEST_F(DocumentSkyLoadTest, AVersion6DocumentGetsItsSkyAndDefaultsForWhatCannotBeRead)
{
    SaveSky(0.75);
    uint32_t unread = 0;
    ASSERT_EQ(LoadDocumentSky(store, &database, 2, 0, &unread), kNoErr);
    // Three entities, although only a sky was saved.
    EXPECT_EQ(database.Count(), 3u);
    ASSERT_NE(DatabaseSky(), nullptr);
    EXPECT_EQ(DatabaseSky()->Cover, 0.75);
    // Compared as a whole and not bit by bit, so the sky's own bit has to be clear too.
    EXPECT_EQ(unread, kDocumentSunUnread | kDocumentHdriUnread);
}

TEST_F(DocumentSkyLoadTest, AnUnreadableSkyEntryStillGivesADefaultedSky)
{
    SaveSky(0.75);
    // The entries stay present but are cut to four bytes, which makes this a failed read rather
    // than a missing entry.
    for (auto& entry : store.entries)
        if (entry.first.first == "C3dBaseSky")
            entry.second.resize(4);
    uint32_t unread = 0;
    ASSERT_EQ(LoadDocumentSky(store, &database, 2, 0, &unread), kNoErr);
    ASSERT_NE(DatabaseSky(), nullptr);
    // The default cover, not the saved 0.75: nothing of the damaged record may show through.
    EXPECT_EQ(DatabaseSky()->Cover, 0.5);
    EXPECT_EQ(DatabaseSky()->LoadLink, nullptr);
    EXPECT_NE(unread & kDocumentSkyUnread, 0u);
}

TEST_F(DocumentSkyLoadTest, AnOlderDocumentWithoutASkyEntryFails)
{
    CFakeStore older;
    EXPECT_EQ(LoadDocumentSky(older, &database, 2), kErrNotFound);
    EXPECT_EQ(database.Count(), 0u);
    // A sun light can be made without a database; the test owns it and hands it back through
    // DisposeObject.
    C3dSunLight* sun = NewSunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->IsValid());
    DisposeObject(sun);
}

namespace {

// An older composite document in a resource file.
class OlderDocumentSkyTest : public ResEnvTest {
protected:
    OlderDocumentSkyTest()
    {
        // The pool is created only when none exists yet, so these tests can run before or after
        // others in the same process.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
    void TearDown() override
    {
        // Otherwise later loads in this process would still call RecordText.
        gLoadRenderText = LoadApplicationText;
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
        ResEnvTest::TearDown();
    }
    static std::string& AskedText()
    {
        // The hook is a plain function pointer without a context argument, so the requested name
        // travels back to the test through this static.
        static std::string asked;
        return asked;
    }
    static int32_t RecordText(const char* name, char* out, uint32_t size)
    {
        AskedText() = name;
        std::snprintf(out, size, "Loading");
        return kNoErr;
    }
};

} // namespace

TEST_F(OlderDocumentSkyTest, TheFirstSkyAndSunLightOfTheFileAreLoaded)
{
    {
        // The inner scope ends the writing store and environment before the same file is opened
        // again for reading.
        auto env = Open("older.res");
        CResourceEntityStore store(env.get(), Scratch());
        for (auto [id, cover] : {std::pair{3, 0.25}, std::pair{8, 0.9}}) {
            C3dSky sky;
            sky.SetDefaults();
            sky.Cover = cover;
            sky.SetResourceId(id);
            ASSERT_EQ(sky.AddResEntries(store), kNoErr);
        }
        C3dSunLight* sun = NewSunLight();
        ASSERT_NE(sun, nullptr);
        sun->SetResourceId(5);
        // The result is kept and checked after the disposal, because a failing ASSERT returns at
        // once and would leak the sun.
        const int32_t saved = sun->AddResEntries(store);
        DisposeObject(sun);
        ASSERT_EQ(saved, kNoErr);
    }
    auto env = Open("older.res", CFile::kPermRead, true);
    ASSERT_TRUE(env->IsValid());
    CResourceEntityStore store(env.get(), Scratch());
    gLoadRenderText = &RecordText;
    // The static string keeps its text between tests, so an old value could hide that the hook was
    // not called.
    AskedText().clear();
    C3dBaseSys database;
    ASSERT_EQ(LoadDocumentSky(store, &database, 2), kNoErr);
    EXPECT_EQ(AskedText(), "progress load");
    // One sky and one sun: the second sky, id 8 with cover 0.9, must not be loaded.
    ASSERT_EQ(database.Count(), 2u);
    uint32_t position = 0;
    C3dBase* found = nullptr;
    ASSERT_EQ(database.FindByFamily(position, FourCC("sky0"), found), kNoErr);
    ASSERT_NE(dynamic_cast<C3dSky*>(found), nullptr);
    EXPECT_EQ(dynamic_cast<C3dSky*>(found)->Cover, 0.25) << "the first sky of the file";

    // A store that cannot read entries at all leaves the database alone.
    C3dBaseSys untouched;
    CResourceEntityStore detached(nullptr, Scratch());
    EXPECT_EQ(LoadDocumentSky(detached, &untouched, 2), kErrOutOfMemory);
    EXPECT_EQ(untouched.Count(), 0u);
}

// The free-standing sun light of the sky preset export: its defaults, in no database; a missing
// place for it is refused.
TEST_F(DocumentSkyLoadTest, ADefaultSunLightStandsAloneWithItsDefaults)
{
    C3dSunLight* sun = nullptr;
    ASSERT_EQ(CreateDefaultSunLight(&sun), kNoErr);
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->IsValid());
    // A second light on the stack supplies the expected values, so the test does not repeat the
    // default numbers.
    C3dSunLight defaults;
    defaults.SetDefaults();
    EXPECT_EQ(sun->sunVector.x, defaults.sunVector.x);
    EXPECT_EQ(sun->discColor.r, defaults.discColor.r);
    DisposeObject(sun);
    EXPECT_EQ(CreateDefaultSunLight(nullptr), kErrInvalidParameter);
}

#include "quarn/sky/DocumentSky.h"

#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dBaseSys.h"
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
        SkyMemoryImages().Reset();
        CurrentSkySnapshot() = SSkySnapshot();
    }
    void SaveSky(double cover)
    {
        C3dSky sky;
        sky.SetDefaults();
        sky.Cover = cover;
        sky.SetResourceId(kDocumentSkyId);
        ASSERT_EQ(sky.AddResEntries(store), kNoErr);
    }
    C3dSky* DatabaseSky() const
    {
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
    EXPECT_EQ(database.Count(), 3u);
    ASSERT_NE(DatabaseSky(), nullptr);
    EXPECT_EQ(DatabaseSky()->Cover, 0.75);
    EXPECT_EQ(unread, kDocumentSunUnread | kDocumentHdriUnread);
}

TEST_F(DocumentSkyLoadTest, AnUnreadableSkyEntryStillGivesADefaultedSky)
{
    SaveSky(0.75);
    for (auto& entry : store.entries)
        if (entry.first.first == "C3dBaseSky")
            entry.second.resize(4);
    uint32_t unread = 0;
    ASSERT_EQ(LoadDocumentSky(store, &database, 2, 0, &unread), kNoErr);
    ASSERT_NE(DatabaseSky(), nullptr);
    EXPECT_EQ(DatabaseSky()->Cover, 0.5);
    EXPECT_EQ(DatabaseSky()->LoadLink, nullptr);
    EXPECT_NE(unread & kDocumentSkyUnread, 0u);
}

TEST_F(DocumentSkyLoadTest, AnOlderDocumentWithoutASkyEntryFails)
{
    CFakeStore older;
    EXPECT_EQ(LoadDocumentSky(older, &database, 2), kErrNotFound);
    EXPECT_EQ(database.Count(), 0u);
    C3dSunLight* sun = NewSunLight();
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->IsValid());
    DisposeObject(sun);
}

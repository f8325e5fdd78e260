#include "fulcrum/ui/Menu.h"

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/tests/ResEnvFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class MenuTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("menus.res");
        ASSERT_TRUE(env_->IsValid());
        CMenu menu(CMenuCreation(Scratch()), CMenuParms(false, CMenuResRef(true)));
        ASSERT_TRUE(menu.IsValid());
        menu.SetName("File");
        menu.SetIdentity(128);
        menu.SetFlags(CMenu::kScrolling);
        menu.SetTextColor(0x00112233);
        ASSERT_TRUE(menu.AppendItem(CMenuItem("Open", 0x6F70656E, CMenuItem::kShortcut | CMenuItem::kCtrl, 'o')));
        ASSERT_TRUE(menu.AppendItem(CMenuItem(nullptr, 0, CMenuItem::kSeparator)));
        ASSERT_TRUE(menu.AppendItem(CMenuItem("Quit", -2, CMenuItem::kDisabled)));
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &menu,
                                            CMenuParms(false, CMenuResRef(128, false), CSmRef(), &CMenu::StorageP),
                                            false),
                  kNoErr);
    }
    void TearDown() override
    {
        env_.reset();
        ResEnvTest::TearDown();
    }

    // The stored slots of menu 128.
    std::vector<uint8_t> Slot(bool persistent)
    {
        CResEntry entry;
        EXPECT_TRUE(env_->GetResEntry(CMenuResRef(128, false), entry));
        const uint32_t slot = persistent ? entry.Reference().PersR() : entry.Reference().DataR();
        CQuarnDataFile* file = env_->GetQuarnDataFile();
        std::vector<uint8_t> bytes(file->EntrySize(slot));
        if (!bytes.empty()) {
            EXPECT_EQ(file->ReadEntry(slot, reinterpret_cast<char*>(bytes.data())), kNoErr);
        }
        return bytes;
    }
    void Rewrite(bool persistent, std::vector<uint8_t> bytes)
    {
        CResEntry entry;
        ASSERT_TRUE(env_->GetResEntry(CMenuResRef(128, false), entry));
        const uint32_t slot = persistent ? entry.Reference().PersR() : entry.Reference().DataR();
        CQuarnDataFile* file = env_->GetQuarnDataFile();
        ASSERT_EQ(file->AllocateEntry(slot, uint32_t(bytes.size())), kNoErr);
        ASSERT_EQ(file->WriteEntry(slot, reinterpret_cast<char*>(bytes.data())), kNoErr);
    }

    std::unique_ptr<CTestResEnv> env_;
};

} // namespace

TEST_F(MenuTest, AMenuResourceIsAHeaderAndBigEndianItems)
{
    const std::vector<uint8_t> header = Slot(true);
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(Get32(header, 0), 40u);
    EXPECT_EQ(Get32(header, 12), 3u) << "used entries";
    EXPECT_STREQ(reinterpret_cast<const char*>(header.data() + 32), "File");
    EXPECT_EQ(Get32(header, 64), 128u);
    EXPECT_EQ(Get32(header, 68), uint32_t(CMenu::kScrolling));
    EXPECT_EQ(Get32(header, 72), 0x00112233u);
    EXPECT_EQ(Get32(header, 76), 0xFFFFFFFFu);
    const std::vector<uint8_t> items = Slot(false);
    ASSERT_GE(items.size(), 120u);
    EXPECT_STREQ(reinterpret_cast<const char*>(items.data()), "Open");
    EXPECT_EQ(items[33], 'o');
    EXPECT_EQ(items[34], 0x00);
    EXPECT_EQ(items[35], 0x30) << "flags, big-endian";
    EXPECT_EQ(Get32(items, 36), 0x6F70656Eu);
    EXPECT_EQ(Get32(items, 80 + 36), 0xFFFFFFFEu);
}

TEST_F(MenuTest, GetResMenuLoadsAPrivateMenu)
{
    CMenu* menu = nullptr;
    ASSERT_EQ(CMenu::GetResMenu(env_.get(), 128, menu, 0), kNoErr);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->Name(), "File");
    EXPECT_EQ(menu->Identity(), 128);
    EXPECT_TRUE(menu->HasFlag(CMenu::kScrolling));
    EXPECT_EQ(menu->BkColor(), -1);
    EXPECT_TRUE(menu->InMenuBar());
    EXPECT_EQ(menu->SystemPhy(), Scratch());
    EXPECT_EQ(menu->Used(), 3u);
    EXPECT_EQ(menu->Index(-2), 3u);
    {
        CHolder holder(menu, true);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_STREQ(menu->GetEntry(0)->Name(), "Open");
        EXPECT_EQ(menu->GetEntry(0)->Key(), 'o');
        EXPECT_TRUE(menu->GetEntry(0)->HasFlag(CMenuItem::kCtrl));
        EXPECT_TRUE(menu->GetEntry(1)->HasFlag(CMenuItem::kSeparator));
        menu->GetEntry(0)->SetName("Changed");
    }
    ASSERT_TRUE(menu->Write());
    delete menu;

    ASSERT_EQ(CMenu::GetResMenu(env_.get(), 128, menu, 0), kNoErr);
    {
        CHolder holder(menu);
        EXPECT_STREQ(menu->GetEntry(0)->Name(), "Open") << "the resource keeps its items";
    }
    delete menu;
    menu = reinterpret_cast<CMenu*>(1);
    EXPECT_EQ(CMenu::GetResMenu(env_.get(), 129, menu, 0), kErrNotFound);
    EXPECT_EQ(menu, nullptr);
}

TEST_F(MenuTest, DamagedMenuResourcesAreRefused)
{
    const std::vector<uint8_t> header = Slot(true), items = Slot(false);
    struct Case {
        const char* what;
        uint32_t offset, value;
        bool persistent;
        int32_t error;
    } cases[] = {{"entry size", 0, 39, true, kErrInvalidParameter},
                 {"used above allocated", 12, 1000, true, kErrInvalidParameter},
                 {"more items than stored", 4, 100, true, kErrDamagedData}};
    for (const Case& c : cases) {
        std::vector<uint8_t> patched = header;
        Put32(patched, c.offset, c.value);
        if (c.offset == 4)
            Put32(patched, 12, 100);
        Rewrite(true, patched);
        CMenu* menu = nullptr;
        EXPECT_EQ(CMenu::GetResMenu(env_.get(), 128, menu, 0), c.error) << c.what;
        EXPECT_EQ(menu, nullptr);
    }
    // An item name that fills its field is read terminated.
    Rewrite(true, header);
    std::vector<uint8_t> patched = items;
    std::memset(patched.data(), 'm', 32);
    Rewrite(false, patched);
    CMenu* menu = nullptr;
    ASSERT_EQ(CMenu::GetResMenu(env_.get(), 128, menu, 0), kNoErr);
    {
        CHolder holder(menu);
        EXPECT_EQ(std::strlen(menu->GetEntry(0)->Name()), 31u);
    }
    delete menu;
}

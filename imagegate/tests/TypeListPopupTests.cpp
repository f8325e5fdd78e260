// The file-type pop-up for saves: the caller's entries above one entry per writable format,
// formats with save options in a submenu; the menu is driven by the keys and pointer moves a
// person gives it, and the choice read back as the popup's item, text, type and compression.

#include "imagegate/api/TypeListPopup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/TypeLists.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/ModalDialog.h"
#include "platform/tests/PopupMenuKeys.h"
#include "platform/WinShim.h"

namespace {

// Points at cell `cell` of `cells` of the frontmost menu window, waits for its submenu, then
// clicks cell `subCell` of `subCells` in the window that opened over it.
struct STypeListPointer {
    static inline HWND owner = 0;
    static inline int cell = 0, cells = 1, subCell = 0, subCells = 1;
    static inline int stage = 0, passes = 0;
    static inline HWND mainMenu = 0;
    static inline std::chrono::steady_clock::time_point since;

    static HWND Front()
    {
        for (HWND w = platform::NextInZOrder(0); w; w = platform::NextInZOrder(w))
            if (w != owner && platform::IsWindowVisible(w))
                return w;
        return 0;
    }
    static POINT CellPoint(HWND w, int k, int n)
    {
        const RECT r = platform::GetWindowRect(w);
        return POINT{r.left + (r.right - r.left) / 3, r.top + int32_t((r.bottom - r.top) * (2 * k + 1) / (2 * n))};
    }
    static void Pass(HWND dialog)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (++passes > 6000) {
            ADD_FAILURE() << "the pop-up menu stayed open at stage " << stage;
            (void)platform::EndDialog(dialog, 0);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        switch (stage) {
        case 0:
            mainMenu = Front();
            if (!mainMenu)
                return;
            platform::InjectPointerMove(CellPoint(mainMenu, cell, cells));
            since = now;
            stage = 1;
            return;
        case 1: {
            const HWND front = Front();
            if (front && front != mainMenu && now - since > std::chrono::milliseconds(100)) {
                platform::InjectPointerMove(CellPoint(front, subCell, subCells));
                since = now;
                stage = 2;
            }
            return;
        }
        case 2:
            if (now - since > std::chrono::milliseconds(150)) {
                const HWND front = Front();
                const POINT p = platform::ScreenToClient(front, CellPoint(front, subCell, subCells));
                platform::InjectButton(front, 0, true, p);
                platform::InjectButton(front, 0, false, p);
                stage = 3;
            }
            return;
        default:
            return;
        }
    }
};

class TypeListPopupTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        platform::RegisterClass("TypeListPopupTest", &platform::DefWindowProc);
        window = platform::CreateWindow(0, "TypeListPopupTest", "owner", 0, 100, 100, 300, 200, 0, 0, nullptr);
        ASSERT_TRUE(window);
        (void)platform::ShowWindow(window, true);
        (void)platform::SetActiveWindow(window);
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        (void)platform::DestroyWindow(window);
        InitializeFormatRegistry();
        ApplSpoolTest::TearDown();
    }
    // The pairs of the writer list, from 1.
    static int32_t PairOf(const char* extension)
    {
        char list[CImLink_TypeListPopup::kListSize] = {};
        BuildWriterTypeList(list, sizeof list);
        return TypeListFindExtension(extension, list, sizeof list) + 1;
    }
    static int32_t Pairs()
    {
        char list[CImLink_TypeListPopup::kListSize] = {};
        BuildWriterTypeList(list, sizeof list);
        return TypeListCount(list, sizeof list);
    }

    HWND window = 0;
};

} // namespace

TEST_F(TypeListPopupTest, APopupNeverShownAnswersTheBitmapPair)
{
    CImLink_TypeListPopup popup(0);
    ASSERT_TRUE(popup.IsValid());
    const int32_t bmp = PairOf(".bmp");
    ASSERT_GT(bmp, 0);
    EXPECT_EQ(popup.SelectedItemInsertedByApp_ID(), bmp);
    ASSERT_TRUE(popup.Descriptor());
    EXPECT_STREQ(popup.Descriptor(), CImLink_TypeListPopup::GetFileTypeDescriptor(bmp));
    char extension[8] = {};
    EXPECT_TRUE(popup.Extension(extension));
    EXPECT_STREQ(extension, ".bmp");
    EXPECT_EQ(popup.Compression(), 0u);
    EXPECT_FALSE(CImLink_TypeListPopup::GetFileTypeDescriptor(0));
    EXPECT_FALSE(CImLink_TypeListPopup::GetFileTypeDescriptor(Pairs() + 1)) << "past the last pair";

    // Saving without a choice writes the bitmap type.
    static CImParms parms;
    CImage image(CImCreation(Spool(), 4, 3), parms);
    ASSERT_TRUE(image.IsValid());
    const CFileSp file(Path("saved.bmp").c_str());
    ASSERT_EQ(popup.SaveImage(&file, nullptr, &image), kNoErr);
    EXPECT_EQ(ReadFile("saved.bmp").substr(0, 2), "BM");
}

TEST_F(TypeListPopupTest, TheCallersEntryAndAPlainFormatAreChosenWithTheKeys)
{
    CImLink_TypeListPopup popup(0);
    static const char kExtras[] = "T\0-\0";
    {
        const CPopupMenuChoice first(0);
        EXPECT_EQ(popup.DoTypeListPopup(kExtras), kNoErr);
        ASSERT_TRUE(CPopupMenuChoice::Shown());
    }
    EXPECT_EQ(popup.SelectedItemInsertedByApp_ID(), -1);
    EXPECT_TRUE(popup.SelectedItemWasInsertedByApp());
    EXPECT_STREQ(popup.GetSelectedMenuItemStringPtr(), "T");
    EXPECT_FALSE(popup.Descriptor());
    char extension[8] = {};
    EXPECT_FALSE(popup.Extension(extension));

    // JPEG, with options, comes as a submenu; the chosen option stays as the compression.
    const int32_t jpeg = PairOf(".jpg"), bmp = PairOf(".bmp");
    ASSERT_GT(jpeg, 0);
    ASSERT_GT(bmp, 0);
    {
        STypeListPointer::owner = window;
        STypeListPointer::stage = STypeListPointer::passes = 0;
        STypeListPointer::cells = 2 + Pairs();
        STypeListPointer::cell = 1 + jpeg;
        STypeListPointer::subCells = 4;
        STypeListPointer::subCell = 1;
        platform::SetModalLoopHook(&STypeListPointer::Pass);
        EXPECT_EQ(popup.DoTypeListPopup(kExtras), kNoErr);
        platform::SetModalLoopHook(nullptr);
    }
    EXPECT_EQ(popup.SelectedItemInsertedByApp_ID(), jpeg);
    EXPECT_EQ(popup.Compression(), 2u);
    EXPECT_STREQ(popup.GetSelectedMenuItemStringPtr(), CImLink_TypeListPopup::GetFileTypeDescriptor(jpeg))
        << "the format's text, not the option's";

    // BMP has no options: a plain entry, which keeps the earlier compression. Keys count the
    // items that can be chosen: T, then the formats.
    {
        const CPopupMenuChoice pick(bmp);
        EXPECT_EQ(popup.DoTypeListPopup(kExtras), kNoErr);
    }
    EXPECT_EQ(popup.SelectedItemInsertedByApp_ID(), bmp);
    EXPECT_EQ(popup.FileType(), CImLink_TypeListPopup::GetFileType(bmp));
    EXPECT_EQ(popup.Compression(), 2u);
    {
        const CPopupMenuChoice none(-1);
        EXPECT_EQ(popup.DoTypeListPopup(kExtras), 26);
    }
    EXPECT_EQ(popup.SelectedItemInsertedByApp_ID(), bmp) << "a dismissed menu changes nothing";
}

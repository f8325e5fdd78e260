#include "imagegate/api/ImLink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fulcrum/core/MemBlock.h"
#include "imagegate/ImGt.h"
#include "imagegate/api/FileDialog.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/formats/BitmapFile.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "imagegate/util/PathPrefs.h"
#include "imagegate/util/TextRoutines.h"
#include "platform/tests/PopupMenuKeys.h"

namespace {

class ImLinkTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        ApplSpoolTest::SetUp();
        CImageGate_Strings::Set_ImageGate_dat_Pathname_String(IMAGEGATE_TEST_DATA_FILE);
        (void)CImLink::Terminate(); // started afresh with this test's data file
    }
    void TearDown() override
    {
        (void)CImLink::Terminate();
        ApplSpoolTest::TearDown();
    }
    // A 3 x 2 24-bit BMP of 300 x 150 dpi.
    std::string WriteBitmap(const char* name)
    {
        std::vector<uint8_t> b(54 + 2 * 12, 0);
        auto le32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        le32(2, uint32_t(b.size()));
        le32(10, 54);
        le32(14, 40);
        le32(18, 3);
        le32(22, 2);
        b[26] = 1;
        b[28] = 24;
        le32(38, 11811);
        le32(42, 5906);
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return Path(name);
    }
};

void ImLinkTestExpectSame(const CImLink& a, const CImLink& b)
{
    EXPECT_STREQ(a.FileSpec().Path(), b.FileSpec().Path());
    EXPECT_STREQ(a.ImageName(), b.ImageName());
    EXPECT_EQ(a.UserData2(), b.UserData2());
    EXPECT_EQ(a.AcquireType(), b.AcquireType());
    EXPECT_EQ(a.FileType(), b.FileType());
    EXPECT_EQ(a.IsLinked(), b.IsLinked());
}

} // namespace

TEST_F(ImLinkTest, AFileLinkReadsItsImageInformationOnceAsked)
{
    const std::string path = WriteBitmap("photo.bmp");
    CImLink* link = nullptr;
    ASSERT_EQ(CImLink::Acquire(link, CFileSp(path.c_str())), 0);
    std::unique_ptr<CImLink> owner(link);
    EXPECT_EQ(CImLink::Acquire(link, CFileSp(path.c_str())), 1) << "a pointer that is not null is refused";
    EXPECT_STREQ(link->ImageName(), "photo.bmp");
    EXPECT_FALSE(link->IsLinked());
    int32_t width = 0;
    int32_t height = 0;
    link->ImageSize(width, height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_TRUE(link->IsLinked());
    float h = 0;
    float v = 0;
    link->ImageDPI(h, v);
    EXPECT_NEAR(h, 300.0f, 0.1f);
    EXPECT_NEAR(v, 150.0f, 0.1f);
    EXPECT_EQ(link->GetOriginalImageBitdepth(), 24);
    EXPECT_EQ(link->FileType(), kBitmapFileType);
    EXPECT_STREQ(link->ImageType(), "Windows Bitmap") << "the reader's description";
    EXPECT_EQ(link->DetermineOnlineStatus(), eOnlineStatus_Online);

    CImLink missing;
    (void)missing.SetFileSpec(CFileSp(Path("gone.bmp").c_str()));
    missing.ImageSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(missing.DetermineOnlineStatus(), eOnlineStatus_Offline);
    EXPECT_STREQ(missing.ImageType(), "");
}

TEST_F(ImLinkTest, VideoIsKnownByTheLastExtensionOnly)
{
    const struct {
        const char* path;
        bool video;
    } cases[] = {{"/a/x.AVI", true}, {"/a/x.avi", true}, {"/a/x.avi.jpg", false}, {"/a.avi/x", false}, {"", false}};
    for (const auto& c : cases) {
        CImLink link;
        (void)link.SetFileSpec(CFileSp(c.path));
        EXPECT_EQ(link.IsVideo(), c.video) << c.path;
    }
}

TEST_F(ImLinkTest, AcquiredLinksAreNotFilesAndAreNeverRead)
{
    CImLink* scanner = nullptr;
    ASSERT_EQ(CImLink::Acquire(scanner, CImLink::eAcquire_ScannerMenu, nullptr, 0), 0);
    std::unique_ptr<CImLink> scannerOwner(scanner);
    char newName[64];
    (void)ReadLibraryText(newName, 152, 3, sizeof newName, nullptr);
    EXPECT_STREQ(scanner->ImageName(), newName);
    int32_t width = 7;
    int32_t height = 7;
    scanner->ImageSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(scanner->Flatten(), nullptr);
    EXPECT_EQ(scanner->DetermineOnlineStatus(), eOnlineStatus_NotAFile);
    CStack stack;
    EXPECT_EQ(CImLink2::ShowFlatten(scanner, stack), 0);
    EXPECT_EQ(stack.Size(), 0) << "only file links have a portable record";

    CMemBlock block(16, nullptr, true);
    CImLink* memory = nullptr;
    const uint32_t jpeg = FourCharCode('J', 'P', 'E', 'G');
    ASSERT_EQ(CImLink::Acquire(memory, CImLink::eAcquire_MemoryBlock, &block, jpeg), 0);
    std::unique_ptr<CImLink> memoryOwner(memory);
    char expected[6];
    std::memcpy(expected, &jpeg, 4);
    expected[4] = ' ';
    expected[5] = 0;
    EXPECT_STREQ(memory->ImageName(), expected);
    EXPECT_EQ(memory->AcquireType(), CImLink::eAcquire_MemoryBlock);
    EXPECT_NE(std::string(memory->FileSpec().Path()).find(" " + std::to_string(jpeg)), std::string::npos);

    CImLink* other = nullptr;
    EXPECT_EQ(CImLink::Acquire(other, CImLink::EAcquireType(3), nullptr, 0), 15);
    EXPECT_EQ(other, nullptr);
}

TEST_F(ImLinkTest, AFlattenedFileLinkExpandsWithoutItsDescription)
{
    const std::string path = WriteBitmap("flat.bmp");
    CImLink link;
    (void)link.SetFileSpec(CFileSp(path.c_str()));
    (void)link.SetImageName(link.FileSpec());
    link.SetUserData2(77);
    link.SetImageDescription("host text");
    int32_t width = 0;
    int32_t height = 0;
    link.ImageSize(width, height);
    std::unique_ptr<CMemBlock> block(link.Flatten());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->Size(), uint32_t(CImLink::kFlattenedSize));
    CImLink back;
    back.SetImageDescription("old");
    ASSERT_EQ(back.Expand(*block), 0);
    ImLinkTestExpectSame(link, back);
    EXPECT_EQ(back.ImageDescription(), nullptr);
    back.ImageSize(width, height);
    EXPECT_EQ(width, 3);

    CImLink copy(link);
    EXPECT_STREQ(copy.ImageDescription(), "host text") << "a copy keeps the description pointer";
    CMemBlock shortBlock(100, nullptr, false);
    EXPECT_EQ(back.Expand(shortBlock), 2);
}

TEST_F(ImLinkTest, ThePortableRecordIsBigEndianAndAShortOneChangesNothing)
{
    CImLink link;
    (void)link.SetFileSpec(CFileSp("/pictures/sky.bmp"));
    (void)link.SetImageName("sky");
    link.SetUserData0(0x01020304);
    link.SetHorizontalDPI(72.0f);
    link.SetVerticalDPI(150.0f);
    link.SetOriginalImageBitdepth(16.7f);
    link.SetFileType(kBitmapFileType);
    link.SetLinked(1);
    CStack stack;
    ASSERT_EQ(CImLink2::ShowFlatten(&link, stack), 0);
    ASSERT_EQ(stack.Size(), 4 * 8 + 32 + 4 * 8 + 512);
    const uint8_t* bytes = stack.Data();
    EXPECT_EQ(std::memcmp(bytes + 8, "\x01\x02\x03\x04", 4), 0) << "user data 0, big-endian";
    EXPECT_EQ(std::memcmp(bytes + 28, "BMP ", 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 96, "/pictures/sky.bmp", 18), 0);
    const std::vector<uint8_t> record(bytes, bytes + stack.Size());

    CImLink back;
    ASSERT_EQ(CImLink2::ShowExpand(&back, stack), 0);
    EXPECT_EQ(stack.Size(), 0);
    ImLinkTestExpectSame(link, back);
    float h = 0;
    float v = 0;
    back.ImageDPI(h, v);
    EXPECT_EQ(h, 72.0f);
    EXPECT_EQ(v, 150.0f);
    EXPECT_EQ(back.GetOriginalImageBitdepth(), 16);

    for (size_t cut = 0; cut < record.size(); cut += (cut < 96 ? 1 : 37)) {
        CStack shortStack;
        ASSERT_EQ(shortStack.Push(record.data(), int32_t(cut)), 0);
        CImLink untouched;
        (void)untouched.SetImageName("kept");
        EXPECT_EQ(CImLink2::ShowExpand(&untouched, shortStack), 2) << cut;
        EXPECT_STREQ(untouched.ImageName(), "kept") << cut;
    }
}

TEST(ImLinkStack, TextsArePaddedAndTheirLengthsChecked)
{
    CStack stack;
    ASSERT_EQ(stack.PushText("abcde"), 0);
    EXPECT_EQ(stack.Size(), 8 + 4);
    char text[32];
    EXPECT_EQ(stack.PopText(text, 4), 2) << "does not fit the output";
    ASSERT_EQ(stack.PopText(text, sizeof text), 0);
    EXPECT_STREQ(text, "abcde");
    EXPECT_EQ(stack.Size(), 0);

    for (uint32_t length : {20000u, 0u, 16384u + 1u, 0xFFFFFFFFu}) {
        CStack bad;
        ASSERT_EQ(bad.PushZeros(64), 0);
        ASSERT_EQ(bad.PushLong(length), 0);
        EXPECT_EQ(bad.PopText(text, sizeof text), 2) << length;
    }
    CStack shortStack;
    ASSERT_EQ(shortStack.PushLong(8), 0);
    EXPECT_EQ(shortStack.PopText(text, sizeof text), 2) << "the stack holds no text of that length";
    EXPECT_STREQ(text, "");
    uint32_t value = 0;
    ASSERT_EQ(shortStack.Drop(4), 0);
    EXPECT_EQ(shortStack.PopLong(value), 2);
    EXPECT_EQ(shortStack.Drop(1), 2);
}

namespace {

std::vector<char> ImLinkTestBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a file into a queue that owns the image.
CImageQ* ImLinkTestLoad(const std::string& path)
{
    CFileSp spec(path.c_str());
    void* image = nullptr;
    if (CImLink2::LoadImage_IntoType_FromCFileSp(&spec, eImageIs_CImage, image) != 0 || !image)
        return nullptr;
    CImageQ* queue = nullptr;
    (void)CImageQ_External::Construct_CImageQ(queue, image, eImageIs_CImage, nullptr, nullptr);
    return queue;
}

} // namespace

TEST_F(ImLinkTest, LoadingFillsAnEmptyQueueOnly)
{
    const std::string path = WriteBitmap("load.bmp");
    CImageQ* loaded = ImLinkTestLoad(path);
    ASSERT_NE(loaded, nullptr);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_EQ(loaded->Main().GetSize(w, h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    CImLink* link = nullptr;
    ASSERT_EQ(CImLink::Acquire(link, CFileSp(path.c_str())), 0);
    std::unique_ptr<CImLink> owner(link);
    EXPECT_EQ(CImLink2::LoadImageCommon(link, loaded, nullptr, nullptr, 1), 15) << "the queue holds an image";
    void* image = loaded->Main().Image();
    EXPECT_EQ(CImLink2::LoadImage_IntoType_FromCImLink(link, eImageIs_CImage, image, nullptr), 15);
    CImageQ_External::Destruct_CImageQ(loaded);

    CImageQ empty(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(CImLink2::LoadImageCommon(link, &empty, nullptr, nullptr, 0), 0);
    EXPECT_EQ(empty.Main().Image(), nullptr) << "not kept";
    EXPECT_TRUE(link->IsLinked());
}

TEST_F(ImLinkTest, TheScannerMenuReadsOnlyThroughItsAcquireEntry)
{
    (void)CImLink::Initialize();
    platform::RegisterClass("ImLinkTest", &platform::DefWindowProc);
    const HWND window = platform::CreateWindow(0, "ImLinkTest", "owner", 0, 100, 100, 300, 200, 0, 0, nullptr);
    ASSERT_TRUE(window);
    (void)platform::ShowWindow(window, true);
    (void)platform::SetActiveWindow(window);
    CImLink* scanner = nullptr;
    ASSERT_EQ(CImLink::Acquire(scanner, CImLink::eAcquire_ScannerMenu, nullptr, 0), 0);
    std::unique_ptr<CImLink> owner(scanner);
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    {
        // Select Source..., Acquire, Store Acquired Pictures in...: the first is no acquire.
        const CPopupMenuChoice selectSource(0);
        EXPECT_EQ(CImLink2::LoadImageCommon(scanner, &queue, nullptr, nullptr, 1), 0);
        EXPECT_TRUE(CPopupMenuChoice::Shown());
        EXPECT_EQ(queue.Main().Image(), nullptr);
        EXPECT_FALSE(scanner->IsLinked());
    }
    {
        const CPopupMenuChoice escape(-1);
        EXPECT_EQ(CImLink2::LoadImageCommon(scanner, &queue, nullptr, nullptr, 1), 26) << "nothing chosen";
        EXPECT_EQ(queue.Main().Image(), nullptr);
    }
    (void)platform::DestroyWindow(window);
}

TEST_F(ImLinkTest, SavingOverAFileReplacesItOnlyOnceTheNewImageIsWritten)
{
    (void)CImLink::Initialize();
    const sSaveImageParams& request = LibrarySaveRequest();
    EXPECT_EQ(request.fileType, FourCharCode('J', 'P', 'E', 'G'));
    EXPECT_EQ(request.compression, 3);
    EXPECT_STREQ(request.extension, ".jpg");
    EXPECT_EQ(request.bitDepth, 32);
    EXPECT_EQ(request.horizontalRes, 72.0f);

    CImageQ* source = ImLinkTestLoad(WriteBitmap("source.bmp"));
    ASSERT_NE(source, nullptr);
    // An earlier file of other contents under the name to be written.
    const std::string target = Path("target.bmp");
    std::ofstream(target, std::ios::binary) << "earlier contents";
    const CFileSp targetSpec(target.c_str());
    ASSERT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&targetSpec, eImageIs_CImage,
                                                       source->Main().Image(), 24, 0, 0, nullptr, 0, nullptr, nullptr, 0,
                                                       0, nullptr, 0),
              0);
    EXPECT_EQ(ImLinkTestBytes(target).size(), 54u + 2 * 12) << "the new image under the requested name";
    EXPECT_FALSE(std::ifstream(Path("target001.bmp")).good()) << "no variant left behind";
    EXPECT_STREQ(request.extension, ".bmp");
    EXPECT_EQ(request.fileType, kBitmapFileType);

    // A save that names nothing keeps the previous type and extension.
    const std::string plain = Path("plain");
    const CFileSp plainSpec(plain.c_str());
    ASSERT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&plainSpec, eImageIs_CImage,
                                                       source->Main().Image(), 24, 0, 0, nullptr, 0, nullptr, nullptr, 0,
                                                       0, nullptr, 0),
              0);
    const std::vector<char> plainBytes = ImLinkTestBytes(plain);
    ASSERT_GE(plainBytes.size(), 2u);
    EXPECT_EQ(plainBytes[0], 'B') << "written as the previous save's type";
    EXPECT_EQ(request.fileType, kBitmapFileType);

    // No writer for the extension: 2, and the earlier file is as it was.
    const std::vector<char> before = ImLinkTestBytes(target);
    EXPECT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&targetSpec, eImageIs_CImage, source->Main().Image(), 24, 0, 0,
                                                       nullptr, 0, nullptr, nullptr, 0, 0, ".xyz", 0),
              2);
    EXPECT_EQ(ImLinkTestBytes(target), before);
    EXPECT_FALSE(std::ifstream(Path("target001.bmp")).good());
    const std::string fresh = Path("fresh.xyz");
    const CFileSp freshSpec(fresh.c_str());
    EXPECT_EQ(CImLink2::SaveImage_FromType_IntoCFileSp(&freshSpec, eImageIs_CImage,
                                                       source->Main().Image(), 24, 0, 0, nullptr, 0, nullptr, nullptr, 0,
                                                       0, nullptr, 0),
              2);
    EXPECT_FALSE(std::ifstream(fresh).good()) << "no file without a writer";
    CImageQ_External::Destruct_CImageQ(source);
}

namespace {

int gImLinkTestAsked = 0;

platform::FileDialogAnswer ImLinkTestGiveUp(SImageDialogPage&)
{
    ++gImLinkTestAsked;
    return platform::FileDialogAnswer::Cancelled;
}

} // namespace

TEST_F(ImLinkTest, AMissingFileIsAskedForOnceAndGivingUpLoadsNothing)
{
    SetImageDialogProvider(&ImLinkTestGiveUp);
    gImLinkTestAsked = 0;
    CFileSp spec(Path("gone.bmp").c_str());
    CImage* image = nullptr;
    EXPECT_EQ(imGt::LoadImageA(&spec, image), 0);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(gImLinkTestAsked, 1);
    SetImageDialogProvider(nullptr);
}

TEST_F(ImLinkTest, SavingThroughALinkNamesTheFileAfterItAndLinksTheFileWritten)
{
    (void)CImLink::Initialize();
    CImageQ* source = ImLinkTestLoad(WriteBitmap("source.bmp"));
    ASSERT_NE(source, nullptr);
    CImLink* link = nullptr;
    ASSERT_EQ(CImLink::Acquire(link, CFileSp(WriteBitmap("holiday.bmp").c_str())), 0);
    std::unique_ptr<CImLink> owner(link);
    link->SetUserData2(7);
    sSaveImageParams& request = LibrarySaveRequest();
    ASSERT_EQ(request.destination->Set(Path("saved/any.jpg").c_str()), 0);
    ::mkdir(Path("saved").c_str(), 0755);

    // The link's name without its extension, in the request's folder, as the type asked.
    ASSERT_EQ(CImLink2::SaveImage_FromType_ViaCImLink(link, eImageIs_CImage, source->Main().Image(), 24, 0, 0, 0,
                                                      nullptr, nullptr, kBitmapFileType, 0, ".bmp", 0),
              0);
    const std::vector<char> written = ImLinkTestBytes(Path("saved/holiday"));
    ASSERT_EQ(written.size(), 54u + 2 * 12);
    EXPECT_EQ(written[0], 'B');
    EXPECT_NE(source->Main().Image(), nullptr) << "the caller's image stays the caller's";
    EXPECT_STREQ(PathPreferences().entries[1].spec.Path(), (Path("saved") + "/").c_str()) << "the save folder kept";

    // With a link to the new file: the old link's data, the resolution asked, the type written.
    ASSERT_EQ(request.destination->Set(Path("saved/any.jpg").c_str()), 0);
    CImLink* made = nullptr;
    ASSERT_EQ(CImLink2::SaveImageWithLinkCommon(link, source, made, 0, 200, 0, 0, nullptr, nullptr, kBitmapFileType, 0,
                                                ".bmp", 0),
              0);
    std::unique_ptr<CImLink> madeOwner(made);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->FileSpec().Path(), Path("saved/holiday").c_str());
    EXPECT_STREQ(made->ImageName(), "holiday");
    EXPECT_TRUE(made->IsLinked());
    EXPECT_EQ(made->UserData2(), 7u);
    EXPECT_EQ(made->FileType(), kBitmapFileType);
    float h = 0, v = 0;
    made->ImageDPI(h, v);
    EXPECT_FLOAT_EQ(h, 200.0f) << "the resolution asked";
    EXPECT_NEAR(v, 150.0f, 0.1f) << "the old link's";

    // A save that fails gives no link.
    CImLink* none = nullptr;
    EXPECT_EQ(CImLink2::SaveImageWithLinkCommon(link, source, none, 0, 0, 0, 0, nullptr, nullptr, 0, 0, ".xyz", 0), 2);
    EXPECT_EQ(none, nullptr);

    sSaveImageParams filled;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(filled, 0);
    EXPECT_EQ(FillSaveRequestFromLink(filled, nullptr, nullptr, eImageIs_CImage), 1);
    EXPECT_EQ(FillSaveRequestFromLink(filled, link, nullptr, eImageIs_CImage), 0);
    EXPECT_NEAR(filled.horizontalRes, 300.0f, 0.1f);
    EXPECT_EQ(filled.bitDepth, 24);
    CImageQ_External::Destruct_CImageQ(source);
}

TEST_F(ImLinkTest, APlugInsSaveRequestWritesToATemporaryFileOrItsOwnPath)
{
    (void)CImLink::Initialize();
    CImageQ* source = ImLinkTestLoad(WriteBitmap("source.bmp"));
    ASSERT_NE(source, nullptr);
    char path[CFileSp::kMaxPath + 1] = {};
    SAppExtensionRecord record;
    record.code = kAppExtensionCode;
    record.image = source;
    record.extension = "JPEG";
    record.compression = 2;
    record.useTemporaryFile = 1;
    record.path = path;
    record.pathSize = int32_t(sizeof path);
    EXPECT_EQ(HandleAppExtensionRequest(1, &record), 0);
    EXPECT_EQ(record.result, 0);
    ASSERT_NE(path[0], 0) << "the temporary file's path comes back";
    const std::vector<char> jpeg = ImLinkTestBytes(path);
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF) << "\"JPEG\" means .jpg";
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    std::remove(path);

    // The plug-in's own path, as a bitmap.
    std::snprintf(path, sizeof path, "%s", Path("forplugin.bmp").c_str());
    record.extension = ".bmp";
    record.useTemporaryFile = 0;
    EXPECT_EQ(HandleAppExtensionRequest(1, &record), 0);
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(ImLinkTestBytes(Path("forplugin.bmp")).size(), 54u + 2 * 12);
    CImageQ_External::Destruct_CImageQ(source);
}

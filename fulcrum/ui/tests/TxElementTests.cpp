#include "fulcrum/ui/TxElement.h"

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/OutlineFont.h"
#include "fulcrum/imaging/OutlineFontData.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/imaging/tests/FontFixture.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

class TestTxElement : public CTxElement {
public:
    using CTxElement::CTxElement;
    using CTxElement::SetupTxFromRes_;
};

// The bytes of a buffer of the framework pool.
uint32_t BufferSize(const char* p)
{
    return CMemPool::BlockSizeWord(p) - 4;
}

std::string Utf16(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(char16_t));
}

class TxElementTest : public ElementDrawTest {
protected:
    TestTxElement* Add(bool visible = true)
    {
        auto* element = new TestTxElement(CElemCreate(CiRect(10, 10, 50, 50), visible, true, false, "tx"));
        EXPECT_EQ(root_->AddDescendent(element), 0);
        return element;
    }
    void AddTxel(int32_t identity, const char* name, const STxElementRecord& r)
    {
        uint8_t b[STxElementRecord::kSize];
        STxElementRecord::Write(r, b);
        AddRecord("txel", identity, name, Bytes(b));
    }
};

} // namespace

TEST(TxElementRecord, A16BitStringIsReadWithinItsFieldAndAnyOtherLengthFails)
{
    STxElementRecord r;
    r.encoding = CIntlSupport::kUTF16;
    r.string = Utf16(u"ab\u00E9").substr(0, 6);
    r.bufferSize = 40;
    r.styleName = "label";
    r.lorg[1] = 12.5f;
    r.flags = STxElementRecord::kHasString | STxElementRecord::kHasStyle;
    uint8_t b[STxElementRecord::kSize];
    STxElementRecord::Write(r, b);
    EXPECT_EQ(b[24], 0);
    EXPECT_EQ(b[25], 'a');
    EXPECT_EQ(b[28], 0x00);
    EXPECT_EQ(b[29], 0xE9);
    STxElementRecord back;
    ASSERT_EQ(STxElementRecord::Read(b, sizeof b, back), kNoErr) << back;
    EXPECT_EQ(back.string, r.string);
    EXPECT_EQ(back.bufferSize, 40u);
    EXPECT_EQ(back.styleName, "label");
    EXPECT_EQ(back.lorg[1], 12.5f);
    EXPECT_EQ(back.flags, r.flags);

    // 32 units without a zero unit: the string ends with the field, not in the buffer size.
    for (int i = 0; i < 32; ++i)
        b[24 + 2 * i] = 0x30, b[25 + 2 * i] = uint8_t('A' + i % 26);
    ASSERT_EQ(STxElementRecord::Read(b, sizeof b, back), kNoErr);
    ASSERT_EQ(back.string.size(), 64u);
    char16_t last;
    std::memcpy(&last, back.string.data() + 62, 2);
    EXPECT_EQ(last, char16_t(0x3000 + 'A' + 31 % 26));
    EXPECT_EQ(back.bufferSize, 40u);

    // A byte string that fills its 64 bytes stays inside them too.
    b[23] = 0;
    std::memset(b + 24, 'x', 64);
    ASSERT_EQ(STxElementRecord::Read(b, sizeof b, back), kNoErr);
    EXPECT_EQ(back.string, std::string(64, 'x'));
    EXPECT_EQ(STxElementRecord::Read(b, sizeof b + 0, back), kNoErr);
    EXPECT_EQ(STxElementRecord::Read(b, sizeof b - 1, back), kErrInvalidFormat);
}

TEST_F(TxElementTest, LocalStringsGetABufferOfTheAskedSizeRaisedToTheText)
{
    struct Case {
        const char* text;
        uint32_t bufferSize;
        CIntlSupport::EEncoding encoding;
        bool string;
        uint32_t bytes;
    };
    const std::string wide = Utf16(u"xyz");
    for (const Case& c : {Case{"abc", 2, CIntlSupport::kDefaultEncoding, true, 4},
                          Case{"abc", 100, CIntlSupport::kUTF8, true, 100},
                          Case{wide.c_str(), 0, CIntlSupport::kUTF16, true, 8},
                          Case{wide.c_str(), 7, CIntlSupport::kUTF16, true, 8},
                          Case{nullptr, 0, CIntlSupport::kDefaultEncoding, false, 0},
                          Case{nullptr, 16, CIntlSupport::kDefaultEncoding, true, 16}}) {
        TestTxElement* e = Add();
        ASSERT_EQ(e->SetTxLocalString(c.text, c.bufferSize, true, true, true, false, c.encoding), kNoErr);
        ASSERT_EQ(e->TxString() != nullptr, c.string) << c.bufferSize;
        EXPECT_EQ(e->TxStringEncoding(), c.encoding);
        if (!c.string)
            continue;
        EXPECT_TRUE(e->TxOwnsString());
        EXPECT_EQ(BufferSize(e->TxString()), c.bytes) << c.bufferSize;
        const std::string held(e->TxString(), c.bytes);
        std::string expected(c.bytes, '\0');
        if (c.text)
            expected.replace(0, c.encoding == CIntlSupport::kUTF16 ? 6 : 3, c.text,
                             c.encoding == CIntlSupport::kUTF16 ? 6 : 3);
        EXPECT_EQ(held, expected) << c.bufferSize;
    }
}

TEST_F(TxElementTest, OnlyTheElementsOwnCopiesAreEverFreed)
{
    TestTxElement* e = Add();
    // The same string again, with release: still shown and readable (a freed one would be seen
    // by the address sanitizer).
    ASSERT_EQ(e->SetTxLocalString("hello", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    const char* own = e->TxString();
    ASSERT_EQ(e->SetTxString(own, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    ASSERT_EQ(e->TxString(), own);
    EXPECT_TRUE(e->TxOwnsString());
    EXPECT_STREQ(e->TxString(), "hello");

    // The caller's string, kept on the stack, is never freed: not on replacement with release,
    // not on destruction with the destruct flag.
    char caller[] = "stack text";
    ASSERT_EQ(e->SetTxString(caller, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_FALSE(e->TxOwnsString());
    ASSERT_EQ(e->SetTxLocalString("copy", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    ASSERT_EQ(e->SetTxString(caller, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    e->SetTxDestructString(true);
    ASSERT_EQ(root_->DestroyDescendents(), kNoErr);
    EXPECT_STREQ(caller, "stack text");

    // A private copy goes with the element, with or without the destruct flag (a leak would be
    // seen by the leak checker).
    TestTxElement* f = Add();
    ASSERT_EQ(f->SetTxLocalString("mine", 64, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_FALSE(f->TxDestructString());
}

TEST_F(TxElementTest, TextListsGiveTheTextWhileNoStringIsSet)
{
    AddRecord("ixtx", 30, "labels", [] {
        std::string bytes = std::string("ixtx0100") + std::string(16, '\0');
        for (const char* text : {"zero", "one", "two"}) {
            const std::string t(text);
            const uint16_t length = uint16_t(t.size());
            bytes.push_back(char(length >> 8));
            bytes.push_back(char(length));
            bytes += t;
            bytes.push_back('\0');
            if (length % 2 == 0)
                bytes.push_back('\0');
        }
        return bytes;
    }());
    TestTxElement* e = Add();
    EXPECT_EQ(e->SetTxTextIndex(1, false, false, true, true, true), kNoErr);
    ASSERT_EQ(e->SetTxText(*env_, "labels", 1, true, true), kNoErr);
    ASSERT_NE(e->TxText(), nullptr);
    // The current index again: nothing happens.
    root_->areas.clear();
    EXPECT_EQ(e->SetTxTextIndex(1, true, true, true, true, true), kNoErr);
    ASSERT_EQ(e->SetTxLocalString("own", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_EQ(e->SetTxTextIndex(1, true, true, true, true, true), kNoErr);
    EXPECT_STREQ(e->TxString(), "own");
    EXPECT_TRUE(root_->areas.empty());
    // Another index with resetString drops the string, so the list's text shows.
    ASSERT_EQ(e->SetTxTextIndex(2, true, true, true, true, false), kNoErr);
    EXPECT_EQ(e->TxText()->Index(), 2u);
    EXPECT_EQ(e->TxString(), nullptr);
    // Copies of list entries: by index, the current entry, and the failure text for none.
    ASSERT_EQ(e->SetTxLocalString(uint32_t(0), 0, true, true, true, false), kNoErr);
    EXPECT_STREQ(e->TxString(), "zero");
    ASSERT_EQ(e->SetTxLocalString(uint32_t(8), true, true, true, false), kNoErr);
    EXPECT_STREQ(e->TxString(), "two");
    EXPECT_EQ(BufferSize(e->TxString()), 8u);
    ASSERT_EQ(e->SetTxLocalString(uint32_t(7), 0, true, true, true, false), kNoErr);
    EXPECT_STREQ(e->TxString(), CIxText::kInvalidText);
    // Without a list: an empty buffer of the asked size in the current encoding.
    e->TxResetText(true, true, true);
    ASSERT_EQ(e->SetTxLocalString(uint32_t(3), 12, true, true, true, false), kNoErr);
    EXPECT_STREQ(e->TxString(), "");
    EXPECT_EQ(BufferSize(e->TxString()), 12u);
    EXPECT_EQ(e->SetTxText(*env_, 31, 0, true, false), kErrNotFound);
}

TEST_F(TxElementTest, TheRecordSetsTheTextItsAppearanceAndItsList)
{
    STxElementRecord r;
    r.encoding = CIntlSupport::kUTF16;
    r.string = Utf16(u"Hi").substr(0, 4);
    r.bufferSize = 2;
    r.lorg[0] = 3.5f;
    r.lorg[1] = 9;
    r.textLayer = 2;
    r.pieces.shadowOffset[0] = 1;
    r.pieces.shadowBlur = 0x7FFFFFFF;
    r.pieces.glowColor = 0xFF00FF00;
    r.pieces.opacity = 0.5f;
    r.flags = STxElementRecord::kHasString | STxElementRecord::kDestructString | STxElementRecord::kHasShadow |
              STxElementRecord::kGlowAuto;
    AddTxel(5, "title", r);
    r.encoding = 9;
    r.string = "abc";
    AddTxel(6, "odd", r);
    r.flags = STxElementRecord::kHasText | STxElementRecord::kTextSelf;
    AddTxel(7, "nolist", r);

    TestTxElement* e = Add();
    ASSERT_EQ(e->SetupTxFromRes_(*env_, 0, "title"), kNoErr);
    EXPECT_EQ(e->TxStringEncoding(), CIntlSupport::kUTF16);
    ASSERT_NE(e->TxString(), nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(e->TxString())), u"Hi");
    EXPECT_EQ(BufferSize(e->TxString()), 6u);
    EXPECT_TRUE(e->TxDestructString());
    EXPECT_EQ(e->TxLogicalOrigin().x, 3.5f);
    EXPECT_EQ(e->TxLayer(), 2u);
    EXPECT_TRUE(e->TxHasShadow());
    EXPECT_EQ(e->TxShadowData().BlurRadius(), CCoElement::kMaxBlurRadius);
    EXPECT_TRUE(e->TxGlowAuto());
    EXPECT_EQ(e->TxGlowColor().Get(), 0xFF00FF00u);
    EXPECT_EQ(e->TxOpacity(), 0.5f);

    // An encoding the framework does not know reads as the default one.
    TestTxElement* odd = Add();
    ASSERT_EQ(odd->SetupTxFromRes_(*env_, 6, nullptr), kNoErr);
    EXPECT_EQ(odd->TxStringEncoding(), CIntlSupport::kDefaultEncoding);
    EXPECT_STREQ(odd->TxString(), "abc");
    // A list named after the record itself that does not exist ends the set-up with its error.
    TestTxElement* none = Add();
    EXPECT_EQ(none->SetupTxFromRes_(*env_, 0, "nolist"), kErrNotFound);
    EXPECT_EQ(none->SetupTxFromRes_(*env_, 99, nullptr), kNoErr);
}

TEST_F(TxElementTest, StylesComeFromFostRecordsAndAFontTheyCannotHaveFailsTheSetUp)
{
    SFoStyleRecord style;
    style.transform[0] = style.transform[3] = 16;
    style.color = 0xFF336699;
    style.justification[0] = 0.5f;
    style.leading = 1.25f;
    style.flags = SFoStyleRecord::kAlpha;
    uint8_t b[SFoStyleRecord::kSize];
    SFoStyleRecord::Write(style, b);
    AddRecord("fost", 12, "plain", Bytes(b));
    AddRecord("fost", 13, "short", Bytes(b).substr(0, SFoStyleRecord::kSize - 1));
    style.flags |= SFoStyleRecord::kHasFont | SFoStyleRecord::kFontByName;
    std::strcpy(style.fontName, "Serif");
    SFoStyleRecord::Write(style, b);
    AddRecord("fost", 14, "withfont", Bytes(b));
    AddRecord("fost", 15, "empty", std::string()); // an empty data slot

    STxElementRecord r;
    r.pieces.opacity = 1;
    r.flags = STxElementRecord::kHasStyle | STxElementRecord::kStyleByName;
    for (const char* name : {"plain", "short", "withfont", "empty"}) {
        r.styleName = name;
        AddTxel(20 + int32_t(name[0]), name, r);
    }
    TestTxElement* e = Add();
    ASSERT_EQ(e->SetupTxFromRes_(*env_, 0, "plain"), kNoErr);
    ASSERT_NE(e->TxStyle(), nullptr);
    EXPECT_EQ(e->TxStyle()->Color().Get(), 0xFF336699u);
    EXPECT_EQ(e->TxStyle()->Trans().m00, 16.0f);
    EXPECT_EQ(e->TxStyle()->Just().x, 0.5f);
    EXPECT_EQ(e->TxStyle()->Leading(), 1.25f);
    EXPECT_TRUE(e->TxStyle()->Alpha());
    // A short record fails with 2; a font that the environment lacks fails the set-up.
    TestTxElement* f = Add();
    EXPECT_EQ(f->SetupTxFromRes_(*env_, 0, "short"), kErrInvalidFormat);
    EXPECT_EQ(f->TxStyle(), nullptr);
    EXPECT_EQ(f->SetupTxFromRes_(*env_, 0, "empty"), kErrInvalidFormat);
    EXPECT_EQ(f->TxStyle(), nullptr);
    EXPECT_EQ(f->SetTxStyle(*env_, 14, true, true, true, false), kErrNotFound);
    EXPECT_EQ(f->SetTxStyle(*env_, 99, true, true, true, false), kErrNotFound);
    EXPECT_EQ(f->TxStyle(), nullptr);
}

TEST(TxElementOpacity, GivesWeightAndTextAlpha)
{
    struct Case {
        float opacity;
        uint32_t weight, alpha;
    };
    for (const Case& c : {Case{0.5f, 128, 128}, Case{1.0f, 256, 255}, Case{0.0f, 0, 0}, Case{0.001f, 0, 0}}) {
        EXPECT_EQ(CCoElement::Weight(c.opacity), c.weight) << c.opacity;
        EXPECT_EQ(CTxElement::TextAlpha(c.opacity), c.alpha) << c.opacity;
    }
}

TEST_F(TxElementTest, WithoutAStyleNothingIsDrawnMeasuredOrResized)
{
    TestTxElement* e = Add();
    ASSERT_EQ(e->SetTxLocalString("text", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_FALSE(e->TxCanRender());
    CiRect area(1, 1, 2, 2);
    ASSERT_EQ(e->TxBounds(area), kNoErr);
    EXPECT_TRUE(area.Empty());
    ASSERT_EQ(e->ResizeAroundTx(true, true, true, C2iVector(-3, -3), C2iVector(3, 3)), kNoErr);
    EXPECT_EQ(e->Location(), CiRect(10, 10, 50, 50));
    EXPECT_EQ(e->PhDeltaUpper(), C2iVector(0, 0));
    auto target = NewImage(40, 40, 0xFF0000FFu);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
    EXPECT_EQ(At(target.get(), 5, 5), 0xFF0000FFu);
    // With a style and an empty text: no mask, no cache, nothing drawn.
    ASSERT_EQ(e->SetTxStyle(new CFoStyle, true, true, true, true), kNoErr);
    ASSERT_EQ(e->TxBounds(area), kNoErr);
    EXPECT_TRUE(area.Empty()) << "a style without an outline font measures nothing";
    ASSERT_EQ(e->SetTxHasShadow(true, true), kNoErr);
    ASSERT_EQ(e->SetTxLocalString("", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_TRUE(e->TxCanRender());
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
    EXPECT_EQ(e->TxShadow(), nullptr);
    EXPECT_EQ(At(target.get(), 5, 5), 0xFF0000FFu);
}

namespace {

// A text element at (10, 10, 50, 50) showing "a" at (2, 2) in an 8-pixel style of a font of
// square glyphs: the square covers the local pixels 3 to 9 wholly, its box is (0, 0, 12, 12).
class TxDrawingTest : public TxElementTest {
protected:
    void SetUp() override
    {
        TxElementTest::SetUp();
        ASSERT_EQ(AddOutlineFont(*env_, CResRef(kCOutlineFontResType, int32_t(1)), SquareFont()), kNoErr);
    }
    TestTxElement* Square(uint32_t color, bool cache)
    {
        TestTxElement* e = Add();
        auto* style = new CFoStyle(C22Matrix(8), CImVector(color), false, false);
        EXPECT_EQ(style->SetFont(*env_, 1, true), kNoErr);
        EXPECT_EQ(e->SetTxStyle(style, true, true, true, false), kNoErr);
        EXPECT_EQ(e->SetTxCache(cache, false), kNoErr);
        EXPECT_EQ(e->SetTxLocalString("a", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
        EXPECT_EQ(e->SetTxLogicalOrigin(C2Vector(2, 2), true, true, false), kNoErr);
        return e;
    }
    // Draws e into target on layer 1 and answers the cache that drawing made (null, the failure
    // told, when it made none).
    static CImage* DrawnCache(TestTxElement* e, CImage* target)
    {
        EXPECT_EQ(e->Render(1, target), kNoErr);
        CImage* cache = e->TxCacheImage();
        EXPECT_NE(cache, nullptr);
        return cache;
    }
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
};

} // namespace

TEST_F(TxDrawingTest, UncachedTextIsDrawnWithTheTextAlphaInPlaceOfTheStyles)
{
    TestTxElement* e = Square(0x80FF0000u, false);
    auto target = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 3, 3), 0xFFFF0000u);
    EXPECT_EQ(At(target.get(), 9, 9), 0xFFFF0000u);
    EXPECT_EQ(At(target.get(), 1, 5), kWhite);
    EXPECT_EQ(At(target.get(), 5, 11), kWhite);
    EXPECT_EQ(e->TxStyle()->Color().Get(), 0x80FF0000u);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
    // Opacity 0.5: alpha 128.
    ASSERT_EQ(e->SetTxOpacity(0.5f, false), kNoErr);
    auto half = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, half.get()), kNoErr);
    // Alpha 128 over white leaves about half of green and blue (the style's own alpha would
    // have left three quarters).
    const uint32_t blended = At(half.get(), 5, 5);
    EXPECT_EQ(blended >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(double(blended >> 8 & 0xFF), 127.0, 1.0);
    EXPECT_NEAR(double(blended & 0xFF), 127.0, 1.0);
    // Another layer draws no text.
    auto other = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(2, other.get()), kNoErr);
    EXPECT_EQ(At(other.get(), 5, 5), kWhite);
}

TEST_F(TxDrawingTest, TheCacheHoldsTheGlyphsInTheStylesColourAndIsRecolouredInPlace)
{
    TestTxElement* e = Square(0xFF00FF00u, true);
    auto target = NewImage(40, 40, kWhite);
    CImage* cache = DrawnCache(e, target.get());
    ASSERT_NE(cache, nullptr);
    ExpectRect(cache->LogicalTotalArea(), 0, 0, 12, 12);
    EXPECT_EQ(At(cache, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(At(cache, 1, 5) >> 24, 0u);
    EXPECT_EQ(At(target.get(), 5, 5), 0xFF00FF00u);
    EXPECT_EQ(At(target.get(), 1, 5), kWhite);

    // A new colour recolours the cache, which the next drawing uses as it is.
    root_->areas.clear();
    ASSERT_EQ(e->SetTxColor(CImVector(0xFF0000FFu), true), kNoErr);
    ASSERT_EQ(e->TxCacheImage(), cache);
    EXPECT_EQ(At(cache, 5, 5), 0xFF0000FFu);
    ASSERT_EQ(root_->areas.size(), 1u);
    auto again = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, again.get()), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), cache);
    EXPECT_EQ(At(again.get(), 5, 5), 0xFF0000FFu);

    // At opacity 0.5 the cache is blended by its alpha scaled to 128.
    ASSERT_EQ(e->SetTxOpacity(0.5f, false), kNoErr);
    auto half = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, half.get()), kNoErr);
    auto expected = NewImage(40, 40, kWhite);
    ASSERT_TRUE(expected->BlendScaledAlphaIVs(128, cache));
    EXPECT_EQ(Row(half.get(), 5, 0, 12), Row(expected.get(), 5, 0, 12));
    EXPECT_NE(At(half.get(), 5, 5), kWhite);

    // A new origin drops the cache.
    ASSERT_EQ(e->SetTxLogicalOrigin(C2Vector(20, 2), false, false, false), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
}

// The same characters set again in a new buffer (a label set at each step) keep the drawings
// made of them and still ask for a redraw; other characters, or the same ones in another
// encoding, drop them.
TEST_F(TxDrawingTest, TheSameCharactersSetAgainKeepTheCacheAndOthersDropIt)
{
    TestTxElement* e = Square(0xFF000000u, true);
    auto first = NewImage(40, 40, kWhite);
    CImage* cache = DrawnCache(e, first.get());
    ASSERT_NE(cache, nullptr);
    root_->areas.clear();
    ASSERT_EQ(e->SetTxLocalString("a", 0, true, true, true, true, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), cache);
    EXPECT_FALSE(root_->areas.empty()) << "the label is drawn again";
    auto again = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, again.get()), kNoErr);
    for (int32_t y = 0; y < 14; ++y)
        EXPECT_EQ(Row(again.get(), y, 0, 14), Row(first.get(), y, 0, 14)) << y;

    ASSERT_EQ(e->SetTxLocalString("b", 0, true, true, true, false, CIntlSupport::kDefaultEncoding), kNoErr);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
    auto other = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, other.get()), kNoErr);
    // b is half as wide as a and reaches below the baseline.
    EXPECT_EQ(At(other.get(), 8, 5), kWhite);
    EXPECT_EQ(At(other.get(), 4, 11), 0xFF000000u);
    ASSERT_NE(e->TxCacheImage(), nullptr);

    const char16_t wide[] = u"b";
    ASSERT_EQ(e->SetTxLocalString(reinterpret_cast<const char*>(wide), 0, true, true, true, false,
                                  CIntlSupport::kUTF16),
              kNoErr);
    EXPECT_EQ(e->TxCacheImage(), nullptr) << "another encoding";
}

TEST_F(TxDrawingTest, TheStringWinsOverTheListAndTheListShowsWithoutOne)
{
    // "b" is half as wide as "a" and reaches below the baseline.
    const char* texts[] = {"b"};
    TestTxElement* e = Square(0xFF000000u, false);
    ASSERT_EQ(e->SetTxText(new CIxText(texts, 1, 0), true, false), kNoErr);
    auto target = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 8, 5), 0xFF000000u);
    EXPECT_EQ(At(target.get(), 4, 11), kWhite);
    e->TxResetString(true, true, true);
    auto list = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, list.get()), kNoErr);
    EXPECT_EQ(At(list.get(), 8, 5), kWhite);
    EXPECT_EQ(At(list.get(), 4, 5), 0xFF000000u);
    EXPECT_EQ(At(list.get(), 4, 11), 0xFF000000u);
    CiRect bounds;
    ASSERT_EQ(e->TxBounds(bounds), kNoErr);
    ExpectRect(bounds, 0, 0, 14, 8);
}

TEST_F(TxDrawingTest, ShadowsAreMasksOfTheGlyphsDrawnEvenAtOpacityZero)
{
    TestTxElement* e = Square(0xFF000000u, true);
    ASSERT_EQ(e->SetTxHasShadow(true, false), kNoErr);
    ASSERT_EQ(e->SetTxShadowData(CShadowData(C2iVector(3, 0), 1, 1, CiRect(), false,
                                             CShadowData::kShadowComposited, false), false), kNoErr);
    ASSERT_EQ(e->SetTxOpacity(0.0f, false), kNoErr);
    auto target = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    ASSERT_NE(e->TxShadow(), nullptr);
    EXPECT_EQ(e->TxShadowData().Style(), CShadowData::kShadowCompressed);
    EXPECT_TRUE(e->TxShadowData().NoAlphaOpt());
    EXPECT_EQ(At(target.get(), 12, 6) & 0xFFFFFF, 0xFFFFFFu); // weight 0 darkens nothing
    // At full opacity the shadow falls beside the square; coverage holds the widened mask.
    ASSERT_EQ(e->SetTxOpacity(1.0f, false), kNoErr);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_NE(At(target.get(), 12, 6) & 0xFFFFFF, 0xFFFFFFu);
    CiRect area;
    ASSERT_EQ(e->TxCoverage(area, true, false, CImElement::kClipNone), kNoErr);
    const CiRect m = e->TxShadow()->LogicalTotalArea();
    EXPECT_EQ(area.right, std::max(12, 4 * m.right - 3 * m.left));
    // Changing the text drops the mask and the cache.
    ASSERT_EQ(e->TxChanged(true, true, true), kNoErr);
    EXPECT_EQ(e->TxShadow(), nullptr);
    EXPECT_EQ(e->TxCacheImage(), nullptr);
}

TEST_F(TxDrawingTest, ResizingAroundTheTextFitsTheLocationToItsBox)
{
    TestTxElement* e = Square(0xFF000000u, true);
    const C2iVector before = e->LocalToParent(C2iVector(2, 2));
    ASSERT_EQ(e->ResizeAroundTx(false, false, false, C2iVector(-1, -1), C2iVector(1, 1)), kNoErr);
    EXPECT_EQ(e->LocalToParent(C2iVector(2, 2)), before);
    ExpectRect(e->LocalLocation(), -1, -1, 13, 13);
}

TEST_F(TxDrawingTest, AlignedTextsOfSeveralLinesStartAtTheElementsTopAsOneLineDoes)
{
    // Squares of 8 pixels centred vertically on the origin; a 12-pixel wrap breaks "a a" in two
    // lines, 16 pixels high together. Aligned, the text's top is the element's top: every row of
    // the squares is drawn, none cut by the element (the edges on pixel centres cover half of
    // the first and the last row).
    const struct {
        const char* text;
        int32_t rows;
    } cases[] = {{"a", 8}, {"a a", 16}, {"a\ra\ra", 24}};
    for (const auto& c : cases) {
        TestTxElement* e = Square(0xFF000000u, false);
        e->TxStyle()->SetJust(C2Vector(0, 0.5f));
        e->TxStyle()->SetWrapWidth(12);
        ASSERT_EQ(CUIHostCanvas::SetTxLocalString(e, c.text, false, 2), kNoErr);
        auto target = NewImage(40, 40, kWhite);
        ASSERT_EQ(e->Render(1, target.get()), kNoErr);
        int32_t first = -1, last = -1;
        for (int32_t y = 0; y < 40; ++y)
            if (At(target.get(), 3, y) != kWhite) {
                first = first < 0 ? y : first;
                last = y;
            }
        EXPECT_EQ(first, 0) << c.text;
        EXPECT_EQ(last, c.rows) << c.text;
        CiRect box;
        ASSERT_EQ(e->TxBounds(box), kNoErr);
        EXPECT_EQ(box.top, -2) << c.text << ": the box is measured where the text is drawn";
    }
}

TEST_F(TxDrawingTest, AFontReportingAnErrorMakesTheElementInvalidUntilItIsReadAgain)
{
    TestTxElement* e = Square(0xFF000000u, false);
    EXPECT_TRUE(e->IsValid());
    COutlineFont* font = e->TxStyle()->Font();
    ASSERT_NE(font, nullptr);
    font->SetSmResult(kErrInvalidFormat);
    EXPECT_FALSE(e->IsValid());
    // Drawing holds the font again, which clears its error.
    auto target = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 5, 5), 0xFF000000u);
    EXPECT_TRUE(e->IsValid());
    // A style without a font has no error to report.
    ASSERT_EQ(e->SetTxStyle(new CFoStyle, true, true, true, false), kNoErr);
    EXPECT_TRUE(e->IsValid());
}

TEST_F(TxDrawingTest, ARecordShowsItsTextInTheOutlineFontItsStyleNames)
{
    SFoStyleRecord style;
    style.transform[0] = style.transform[3] = 8;
    style.color = 0xFF0000FFu;
    style.fontIdentity = 1;
    style.flags = SFoStyleRecord::kHasFont;
    uint8_t b[SFoStyleRecord::kSize];
    SFoStyleRecord::Write(style, b);
    AddRecord("fost", 30, "square", Bytes(b));
    STxElementRecord r;
    r.string = "a";
    r.lorg[0] = r.lorg[1] = 2;
    r.textLayer = r.pieces.shadowLayer = r.pieces.glowLayer = 1;
    r.pieces.opacity = 1;
    r.styleIdentity = 30;
    r.flags = STxElementRecord::kHasString | STxElementRecord::kHasStyle;
    AddTxel(31, "label", r);

    TestTxElement* e = Add();
    ASSERT_EQ(e->SetupTxFromRes_(*env_, 0, "label"), kNoErr);
    ASSERT_NE(e->TxStyle(), nullptr);
    EXPECT_NE(e->TxStyle()->Font(), nullptr);
    EXPECT_TRUE(e->IsValid());
    auto target = NewImage(40, 40, kWhite);
    ASSERT_EQ(e->Render(1, target.get()), kNoErr);
    EXPECT_EQ(At(target.get(), 5, 5), 0xFF0000FFu);
    EXPECT_EQ(At(target.get(), 5, 11), kWhite);
}

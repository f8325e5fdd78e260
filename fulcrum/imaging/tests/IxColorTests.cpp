#include "fulcrum/imaging/IxColor.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/StoredBlockFixture.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace {

// A stored 'ixco' block: the header, then each colour big-endian.
std::string ColorList(uint8_t platforms, std::initializer_list<uint32_t> colors)
{
    std::string bytes = std::string("ixco0100") + std::string(16, '\0');
    bytes[23] = char(platforms);
    for (uint32_t c : colors) {
        bytes += char(c >> 24);
        bytes += char(c >> 16);
        bytes += char(c >> 8);
        bytes += char(c);
    }
    return bytes;
}

constexpr uint32_t kC0 = 0xFF102030, kC1 = 0x80A0B0C0;

class IxColorTest : public StoredBlockFixture {
protected:
    std::unique_ptr<CIxColor> Open(const std::string& bytes, uint32_t index = CIxColor::kNone)
    {
        return std::make_unique<CIxColor>(Stored(bytes, &CIxColor::StorageP), index);
    }
};

} // namespace

TEST_F(IxColorTest, ColoursAreReadBigEndianByNumber)
{
    auto list = Open(ColorList(0, {kC0, kC1}), 1);
    ASSERT_EQ(list->Result(), kNoErr);
    EXPECT_TRUE(list->IsValid());
    EXPECT_EQ(list->Entries(), 2u);
    EXPECT_EQ(list->Color().Get(), kC1);
    EXPECT_EQ(list->Color(0).Get(), kC0);
    EXPECT_EQ(list->Color(0).A_(), 0xFFu);
    EXPECT_EQ(list->Color(2).Get(), 0u);
    EXPECT_EQ(list->SetIndex(2), kErrNotFound);
    EXPECT_EQ(list->Index(), 1u) << "a failed selection keeps the current colour";
    EXPECT_EQ(list->Color().Get(), kC1);
    EXPECT_EQ(list->SetIndex(CIxColor::kNone), kNoErr);
    EXPECT_EQ(list->Color().Get(), 0u);

    auto none = Open(ColorList(0, {kC0}));
    EXPECT_EQ(none->Result(), kNoErr);
    EXPECT_EQ(none->Index(), CIxColor::kNone);
    EXPECT_EQ(none->Color().Get(), 0u);

    auto variants = Open(ColorList(1, {kC0, kC1}), 0);
    ASSERT_EQ(variants->Result(), kNoErr);
    EXPECT_EQ(variants->Entries(), 1u);
    EXPECT_EQ(variants->Color().Get(), kC1) << "this platform's colours are the second variant";
    EXPECT_EQ(variants->Color(1).Get(), 0u);
}

TEST_F(IxColorTest, MalformedListsAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
    };
    const std::string good = ColorList(0, {kC0, kC1});
    const Case cases[] = {
        {"26 bytes", good.substr(0, 26), kErrInvalidFormat},
        {"under a header", good.substr(0, 20), kErrInvalidFormat},
        {"wrong signature", "ixtx" + good.substr(4), kErrInvalidFormat},
        {"wrong version", "ixco0101" + good.substr(8), kErrInvalidFormat},
        {"three colours in two variants", ColorList(1, {kC0, kC1, kC0}), kErrNotEnoughEntries},
        {"index past the end", good, kErrNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open(c.bytes, 2)->Result(), c.result) << c.what;
    EXPECT_EQ(CIxColor(nullptr, 0).Result(), kErrUnexpectedStatus);
}

TEST_F(IxColorTest, ListsAreNeverWrittenBack)
{
    auto list = Open(ColorList(0, {kC0}), 0);
    ASSERT_EQ(list->Result(), kNoErr);
    CSubscriber* block = list->Subscriber();
    ASSERT_TRUE(block->Hold());
    block->Get()[24] = 0;
    EXPECT_FALSE(block->Release(true, true));
    EXPECT_EQ(LastStored(), ColorList(0, {kC0}));
}

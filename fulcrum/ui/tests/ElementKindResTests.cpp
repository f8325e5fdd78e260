/*
 * Builds panel, image and text elements from resource records and checks what each takes from its
 * two records: the common 'elem' record and the one of its own kind. The fixture's helpers write
 * both into the test environment under one identity and name. The tests then call CreateFromRes
 * directly, or let the registry build a whole element set under a root. An element made by
 * CreateFromRes belongs to the caller, while those built from a set become descendants of the
 * root.
 */
#include "fulcrum/ui/CoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ElRegistry.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ElemRecord.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"
#include "fulcrum/ui/tests/ExpectRect.h"
#include "fulcrum/ui/tests/ResRecordBytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class ElementKindResTest : public ElementDrawTest {
protected:
    // An 'elem' record of that identity and name: a visible element at (5, 6, 25, 46).
    void AddElem(int32_t identity, const char* name)
    {
        SElemRecord r;
        r.signature = FourCC("elem");
        r.version = FourCC("0100");
        // At most kNameSize - 1 characters are copied, so the last byte of the name keeps the
        // value the record started with.
        std::strncpy(r.name, name, SElemRecord::kNameSize - 1);
        r.location[0] = 5, r.location[1] = 6, r.location[2] = 25, r.location[3] = 46;
        r.scaling[0] = r.scaling[1] = 1;
        r.wanted = 0x10001;
        r.flags = SElemRecord::kVisible | SElemRecord::kActive;
        uint8_t b[SElemRecord::kSize];
        SElemRecord::Write(r, b);
        AddRecord("elem", identity, name, Bytes(b));
    }
    // A panel needs this record and an 'elem' record under the same identity and name; one without
    // the other is the failure case tested further down.
    void AddCoel(int32_t identity, const char* name, uint32_t fill)
    {
        SCoElementRecord r;
        r.fillColor = fill;
        r.pieces.opacity = 1;
        r.flags = SCoElementRecord::kSolidFill;
        uint8_t b[SCoElementRecord::kSize];
        SCoElementRecord::Write(r, b);
        AddRecord("coel", identity, name, Bytes(b));
    }
    // The record asks for a blank image instead of naming one, so the image's size has to come
    // from the element's location.
    void AddImel(int32_t identity, const char* name)
    {
        SImElementRecord r;
        r.pieces.opacity = 1;
        r.lorg[0] = 2;
        r.flags = SImElementRecord::kAutoDestroy | SImElementRecord::kBlankImage;
        uint8_t b[SImElementRecord::kSize];
        SImElementRecord::Write(r, b);
        AddRecord("imel", identity, name, Bytes(b));
    }
    void AddTxel(int32_t identity, const char* name, const char* text)
    {
        STxElementRecord r;
        r.string = text;
        r.pieces.opacity = 1;
        r.flags = STxElementRecord::kHasString;
        uint8_t b[STxElementRecord::kSize];
        STxElementRecord::Write(r, b);
        AddRecord("txel", identity, name, Bytes(b));
    }
};

} // namespace

TEST_F(ElementKindResTest, EachKindIsBuiltFromItsElemRecordAndItsOwnRecord)
{
    AddElem(1, "panel");
    AddCoel(1, "panel", 0xFF123456);
    AddElem(2, "picture");
    AddImel(2, "picture");
    AddElem(3, "label");
    AddTxel(3, "label", "hello");

    CCoElement* co = nullptr;
    ASSERT_EQ(CCoElement::CreateFromRes(co, *env_, "panel"), kNoErr);
    std::unique_ptr<CCoElement> coOwned(co);
    EXPECT_EQ(co->Location(), CiRect(5, 6, 25, 46));
    EXPECT_TRUE(co->Visible());
    EXPECT_TRUE(co->SolidFill());
    EXPECT_EQ(co->FillColor().Get(), 0xFF123456u);

    CImElement* im = nullptr;
    ASSERT_EQ(CImElement::CreateFromRes(im, *env_, 2), kNoErr);
    std::unique_ptr<CImElement> imOwned(im);
    ASSERT_NE(im->Image(), nullptr);
    // The blank image is as wide as the element: 46 - 6 = 40 units per row.
    EXPECT_EQ(im->Image()->UnitsPerRow(), 40u);
    EXPECT_EQ(im->ImLogicalOrigin(), C2iVector(2, 0));

    CTxElement* tx = nullptr;
    ASSERT_EQ(CTxElement::CreateFromRes(tx, *env_, "label"), kNoErr);
    std::unique_ptr<CTxElement> txOwned(tx);
    EXPECT_STREQ(tx->TxString(), "hello");
    // The identity is that of the kind built, although the name and location came from an 'elem'
    // record.
    EXPECT_EQ(tx->Identity(), FourCC("txel"));
}

TEST_F(ElementKindResTest, AFailedSetUpLeavesNoElement)
{
    AddElem(1, "bad");
    std::string shortCoel(SCoElementRecord::kSize - 1, '\0');
    // Signature and version are valid, so the one missing byte at the end is the only reason left
    // for the record to be refused.
    shortCoel.replace(0, 8, "coel0100");
    AddRecord("coel", 1, "bad", shortCoel);
    AddCoel(2, "noelem", 0xFF000000);

    // The pointer starts as a non-null dummy, so finding null afterwards proves that the failed
    // call itself cleared it.
    CCoElement* co = reinterpret_cast<CCoElement*>(1);
    EXPECT_EQ(CCoElement::CreateFromRes(co, *env_, "bad"), kErrInvalidFormat);
    EXPECT_EQ(co, nullptr);
    co = reinterpret_cast<CCoElement*>(1);
    // Record 2 exists as 'coel' but has no 'elem' partner, which is not found rather than
    // malformed.
    EXPECT_EQ(CCoElement::CreateFromRes(co, *env_, 2), kErrNotFound);
    EXPECT_EQ(co, nullptr);
    CTxElement* tx = reinterpret_cast<CTxElement*>(1);
    EXPECT_EQ(CTxElement::CreateFromRes(tx, *env_, "missing"), kErrNotFound);
    EXPECT_EQ(tx, nullptr);
    // The 'imel' record is missing: the element keeps its image defaults.
    CImElement* im = nullptr;
    AddElem(4, "plain");
    ASSERT_EQ(CImElement::CreateFromRes(im, *env_, 4), kNoErr);
    EXPECT_EQ(im->Image(), nullptr);
    delete im;
}

TEST_F(ElementKindResTest, ElementSetsBuildEachKindThroughTheRegistry)
{
    AddElem(1, "panel");
    AddCoel(1, "panel", 0xFF123456);
    AddElem(2, "picture");
    AddImel(2, "picture");
    AddElem(3, "label");
    AddTxel(3, "label", "hi");
    SElemSetRecord set;
    set.signature = FourCC("eset");
    set.version = FourCC("0100");
    // The arguments are type, identity, name, priority, user data and flags. The first member is
    // found by its name, so its identity of 0 plays no part; the other two are found by identity
    // and leave the name empty.
    set.members = {SetMember("coel", 0, "panel", 1, 0, SElemSetRecord::kByName), SetMember("imel", 2, "", 2),
                   SetMember("txel", 3, "", 3)};
    const std::vector<uint8_t> bytes = SElemSetRecord::Write(set);
    AddRecord("eset", 9, "members", std::string(bytes.begin(), bytes.end()));

    ASSERT_EQ(CElRegistry::ercf.ConstructFromRes(root_.get(), *env_, "members"), kNoErr);
    CElSystem* children = root_->Descendency();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->Used(), 3u);
    std::vector<uint32_t> kinds;
    for (uint32_t i = 0; i < children->Used(); ++i) {
        CElement* child = nullptr;
        ASSERT_EQ(children->Element(i, child), kNoErr);
        kinds.push_back(child->Identity());
    }
    // The check is about which kinds were built, not their order in the system, so both lists are
    // compared in ascending order.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<uint32_t>{FourCC("coel"), FourCC("imel"), FourCC("txel")}));
    CElement* label = nullptr;
    ASSERT_EQ(root_->FindByPathName("label", label), kNoErr);
    ASSERT_NE(dynamic_cast<CTxElement*>(label), nullptr);
    CTxElement* typed = nullptr;
    CCoElement* panel = nullptr;
    // The leading bar steps up to the root and the name steps down again, so the label finds
    // itself, this time through the typed overload.
    ASSERT_EQ(dynamic_cast<CTxElement*>(label)->FindByPathName("|label", typed), kNoErr);
    EXPECT_STREQ(typed->TxString(), "hi");
    EXPECT_EQ(typed->FindByPathName("|panel", panel), kNoErr);
    EXPECT_EQ(panel->FillColor().Get(), 0xFF123456u);
    CTxElement* notText = nullptr;
    // The path does lead to an element, but a panel does not fit a text element pointer, so the
    // code differs from that of a path leading nowhere.
    EXPECT_EQ(typed->FindByPathName("|panel", notText), kErrUnexpectedType);
}

/*
 * Checks that elkind::KindProc turns a procedure written for a derived element kind into one with
 * the plain CElement signature. The compile-time half compares types for six kinds of procedure;
 * the run-time half binds adapted render and button procedures and calls them through the
 * elements. The stubs leave the element they received in gElKindProcSeen, so a null there after a
 * reset means the adapter never called them.
 */
#include "fulcrum/ui/ElKindProc.h"

#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/tests/ElementDrawFixture.h"

#include <type_traits>

namespace {

CElement* gElKindProcSeen = nullptr;

int32_t ImageButton(CImElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    gElKindProcSeen = hit = element;
    return 0;
}
int32_t TextRender(CTxElement* element, uint32_t layer, CImage*)
{
    gElKindProcSeen = element;
    // Adding 100 keeps the answer apart from both the layer and the 0 of a skipped procedure:
    // layer 3 gives 103.
    return int32_t(layer) + 100;
}
int32_t CoKey(CCoElement*, CElement*&, CPlatformData&) { return 0; }
int32_t CoPointer(CCoElement*, CElement*&, const C2iVector&, CPlatformData&) { return 0; }
int32_t CoHeartbeat(CCoElement*, const C2iVector&) { return 0; }
int32_t CoCustom(CCoElement*, CElement*&, const C2iVector&, const CCFEntryParms&) { return 0; }

// KindProc<Proc> is a const variable, so its const is stripped before the type is compared with
// the plain procedure type.
template <auto Proc, class Plain>
constexpr bool kAdapts = std::is_same_v<std::remove_const_t<decltype(elkind::KindProc<Proc>)>, Plain>;
static_assert(kAdapts<&ImageButton, CElement::TButtonProc>);
static_assert(kAdapts<&CoKey, CElement::TKeyProc>);
static_assert(kAdapts<&CoPointer, CElement::TPointerProc>);
static_assert(kAdapts<&CoHeartbeat, CElement::THeartbeatProc>);
static_assert(kAdapts<&CoCustom, CElement::TCustomProc>);
static_assert(kAdapts<&TextRender, CElement::TRenderProc>);

class ElKindProcTest : public ElementDrawTest {
protected:
    template <class T> T* Add()
    {
        auto* element = new T(CElemCreate(CiRect(0, 0, 10, 10), true, true, false, "e"));
        EXPECT_EQ(root_->AddDescendent(element), 0);
        return element;
    }
};

} // namespace

TEST_F(ElKindProcTest, KindProceduresGetTheirKindAndAreSkippedForOtherKinds)
{
    CTxElement* text = Add<CTxElement>();
    CImElement* image = Add<CImElement>();
    text->SetRender(elkind::KindProc<&TextRender>);
    image->SetRender(elkind::KindProc<&TextRender>);
    EXPECT_EQ(text->TRender(), elkind::KindProc<&TextRender>);
    auto target = NewImage(10, 10, 0xFFFFFFFFu);

    // The text element's drawing starts with its render procedure, which answers for it.
    gElKindProcSeen = nullptr;
    EXPECT_EQ(text->Render(3, target.get()), 103);
    EXPECT_EQ(gElKindProcSeen, text);
    // An image element is not a text element: the procedure is not called and drawing goes on.
    gElKindProcSeen = nullptr;
    EXPECT_EQ(image->Render(3, target.get()), 0);
    EXPECT_EQ(gElKindProcSeen, nullptr);

    // A text element is an image element: the image procedure reaches it as one, also when
    // copied from another element.
    image->SetButton(elkind::KindProc<&ImageButton>);
    text->SetButton(image->TButton());
    CPlatformData event;
    CElement* hit = nullptr;
    EXPECT_EQ(text->TButton()(text, hit, C2iVector(1, 1), event), 0);
    EXPECT_EQ(hit, text);
    EXPECT_EQ(gElKindProcSeen, text);
    hit = nullptr;
    // With no element the adapter answers 0 and leaves hit as it was, so ImageButton never gets a
    // null element.
    EXPECT_EQ(text->TButton()(nullptr, hit, C2iVector(1, 1), event), 0);
    EXPECT_EQ(hit, nullptr);
}

#include "fulcrum/appl/XTElemHost.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/XPException.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"

#include <cmath>
#include <memory>
#include <new>

namespace {

// Every element the host makes starts unnamed, empty, visible and active, without a blitter.
CElemCreate DefaultCreation()
{
    return CElemCreate(CiRect(0, 0, 0, 0), true, true, false);
}

// Added elements sit above anything the root holds from its resource.
constexpr int32_t kAddedPriority = 0x3FFFFFFF;

// The render entries of the whole tree, and the analysed area (the root's own).
bool Analyse(CElement& root, CDynTable<CRendEntry>& table, CiRect& area)
{
    const CiRect l = root.Location();
    area = CiRect(0, 0, l.bottom - l.top, l.right - l.left);
    return root.RenderAnalysis(table, area, C2iVector(0, 0)) == kNoErr;
}

} // namespace

CXTElemHost::~CXTElemHost()
{
    Destroy();
}

int32_t CXTElemHost::Create(CResourceEnv* env, const char* name)
{
    if (!name)
        return kErrInvalidParameter;
    Destroy();
    try {
        try {
            root_ = new CElement(DefaultCreation());
        } catch (const std::bad_alloc&) {
            throw CXPRunTimeError("new failure");
        }
        root_->SetName("Root");
        root_->SetContainerMode(true);
        const int32_t r = env ? root_->SetupFromRes(*env, 0, name) : root_->ConstructDescendents(true, true);
        if (r != kNoErr)
            throw CXPRunTimeError("couldn't initialize element");
    } catch (const std::exception&) {
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CXTElemHost::Destroy()
{
    delete root_;
    root_ = nullptr;
    return kNoErr;
}

int32_t CXTElemHost::AddElement(CElement* element)
{
    if (!root_)
        return kErrGeneric;
    if (!element)
        return kErrInvalidParameter;
    try {
        CAppl* appl = CAppl::Appl();
        const CExSysCreation creation(appl ? appl->SpObjectsEnv() : nullptr, CDynParms(0, 32));
        if (root_->AddDescendent(element, kAddedPriority, 0, nullptr, creation) != kNoErr)
            throw CXPRunTimeError("unable to add element");
    } catch (const std::exception&) {
        return kErrGeneric;
    }
    const CiRect l = element->Location();
    element->SetLocation(CiRect(0, 0, l.bottom - l.top, l.right - l.left), true);
    element->SetLocation_d(4, true);
    root_->ResizeAroundDe(true, false, false, false, false, true, C2iVector(0, 0), C2iVector(0, 0));
    return kNoErr;
}

template <class E>
int32_t CXTElemHost::AddFromRes_(CResourceEnv* env, const char* name)
{
    if (!root_)
        return kErrGeneric;
    if (!env || !name)
        return kErrInvalidParameter;
    E* element = nullptr;
    try {
        try {
            element = new E(DefaultCreation());
        } catch (const std::bad_alloc&) {
            throw CXPRunTimeError("new failure");
        }
        if (element->SetupFromRes(*env, 0, name) != kNoErr)
            throw CXPRunTimeError("couldn't initialize element");
        if (AddElement(element) != kNoErr)
            throw CXPRunTimeError("unable to add element");
    } catch (const std::exception&) {
        delete element;
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CXTElemHost::AddElement(CResourceEnv* env, const char* name)
{
    return AddFromRes_<CElement>(env, name);
}

int32_t CXTElemHost::AddImElement(CResourceEnv* env, const char* name)
{
    return AddFromRes_<CImElement>(env, name);
}

int32_t CXTElemHost::AddTxElement(const char* name, const char* text, const CImVector& color, const char* fontName)
{
    if (!name)
        return kErrInvalidParameter;
    CAppl* appl = CAppl::Appl();
    CResourceEnv* env = appl ? appl->ResEnv() : nullptr;
    if (!env || !root_)
        return kErrGeneric;
    CFoStyle* style = nullptr;
    CTxElement* element = nullptr;
    try {
        try {
            style = new CFoStyle(C22Matrix(12, 0, 0, 12), CImVector(0xFF000000u), false, false);
            (void)style->SetFont(*env, fontName, true);
            element = new CTxElement(DefaultCreation());
        } catch (const std::bad_alloc&) {
            throw CXPRunTimeError("memory error");
        }
        element->SetName(name);
        // From here on the element owns the style.
        element->SetTxStyle(style, true, true, true, true);
        style = nullptr;
        element->SetTxColor(color, true);
        if (element->TxLayer() != 0) {
            element->SetTxLayer(0, false);
            element->InvalidatedTx(false, false);
        }
        element->SetTxLocalString(text, 0, true, true, true, true, CTxElement::EEncoding(0));
        element->SetTxDestructString(true);
        element->TxChanged(true, true, true);
        element->ResizeAroundTx(true, false, true, C2iVector(0, 0), C2iVector(0, 0));
        if (AddElement(element) != kNoErr)
            throw CXPRunTimeError("unable to add text element");
    } catch (const std::exception&) {
        delete style;
        delete element;
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CXTElemHost::Render(CImage* image)
{
    if (!image)
        return kErrInvalidParameter;
    if (!root_)
        return kNoErr;
    CDynTable<CRendEntry> table;
    CiRect area;
    if (!Analyse(*root_, table, area))
        return kNoErr;
    const CiRect l = root_->Location();
    for (uint32_t i = 0; i < table.Used(); ++i) {
        const CRendEntry entry = *table[i];
        if (!entry.Element())
            continue;
        const C2iVector& map = entry.MapVector();
        image->SetLogicalOrigin(C2iVector(map.x - l.left, map.y - l.top));
        image->SetLogicalActiveArea(CiRect::Intersection(entry.Area(), area));
        if (entry.Element()->Render(0, image) == kNoErr)
            entry.Element()->AfterRender_(0, image);
    }
    return kNoErr;
}

int32_t CXTElemHost::GetBBox(CiRect& box) const
{
    if (!root_)
        return kErrGeneric;
    box = root_->Location();
    return kNoErr;
}

int32_t CXTElemHost::SetOrigin(const C2iVector& origin)
{
    if (!root_)
        return kErrGeneric;
    const CiRect l = root_->Location();
    root_->SetLocation(CiRect(origin.y, origin.x, origin.y + l.Height(), origin.x + l.Width()), true);
    return kNoErr;
}

int32_t CXTElemHost::GetOrigin(C2iVector& origin) const
{
    if (!root_)
        return kErrGeneric;
    origin = root_->Location().TopLeft();
    return kNoErr;
}

int32_t CXTElemHost::SetSize(const C2iVector& size)
{
    if (!root_)
        return kErrGeneric;
    const CiRect l = root_->Location();
    root_->SetLocation(CiRect(l.top, l.left, l.top + size.y, l.left + size.x), true);
    return kNoErr;
}

int32_t CXTElemHost::GetRootElement(CElement*& root) const
{
    root = root_;
    return kNoErr;
}

int32_t CXTElemHost::GetElement(CElement*& element, std::initializer_list<const char*> path) const
{
    element = nullptr;
    if (!root_ || path.size() == 0)
        return kErrGeneric;
    try {
        CElement* at = root_;
        size_t step = 0;
        for (const char* name : path) {
            const bool last = ++step == path.size();
            CElSystem* children = at->Descendency();
            if (!children)
                throw CXPRunTimeError("element system invalid");
            if (!name)
                throw CXPRunTimeError("invalid element name");
            uint32_t position = 0;
            CElement* found = nullptr;
            if (children->FindByName(position, name, found) != kNoErr || !found)
                throw CXPRunTimeError(last ? "element invalid" : "unable to get ESet");
            at = found;
        }
        element = at;
    } catch (const std::exception&) {
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CXTElemHost::GetElementFromPt(const C2Vector& point, CElement*& element) const
{
    element = nullptr;
    if (!root_)
        return kErrGeneric;
    CDynTable<CRendEntry> table;
    CiRect area;
    if (!Analyse(*root_, table, area))
        return kErrGeneric; // RenderAnalysis failure
    const CiRect l = root_->Location();
    for (uint32_t i = 0; i < table.Used(); ++i) {
        const CRendEntry entry = *table[i];
        const C2iVector& map = entry.MapVector();
        const double x = std::trunc(double(point.x) + map.x - l.left);
        const double y = std::trunc(double(point.y) + map.y - l.top);
        const CiRect shown = CiRect::Intersection(entry.Area(), area);
        // Edges included.
        if (x >= shown.left && x <= shown.right && y >= shown.top && y <= shown.bottom)
            element = entry.Element();
    }
    return kNoErr;
}

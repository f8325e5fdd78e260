#include "fulcrum/appl/Console.h"

#include "fulcrum/core/MemPool.h"
#include "platform/GdiText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Bytes a console's pages may take in all.
constexpr uint64_t kMaxBuffer = 64u << 20;

char gFormatted[CConsole::kFormatSize];

// One value for a printf conversion.
struct SArg {
    enum EKind { kInteger, kReal, kText } kind;
    long long n = 0;
    double r = 0;
    const char* s = nullptr;
};

// Formats the values into the shared buffer, cut to its size. Every conversion is checked
// against the kind of value it is given and rebuilt with the length that value has here, so a
// format never reads a value of another kind or one that is not there; a format that does not
// match its values is copied as it stands.
const char* Format(const char* format, std::initializer_list<SArg> args)
{
    if (!format)
        return "";
    std::string out;
    const SArg* next = args.begin();
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        std::string spec = "%";
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q))
            spec += *q++;
        while (*q >= '0' && *q <= '9')
            spec += *q++;
        if (*q == '.') {
            spec += *q++;
            while (*q >= '0' && *q <= '9')
                spec += *q++;
        }
        while (*q && std::strchr("hlLqjzt", *q))
            ++q; // lengths are set below for the value's own width
        const char conversion = *q;
        SArg::EKind wanted;
        if (conversion && std::strchr("diouxXc", conversion))
            wanted = SArg::kInteger;
        else if (conversion && std::strchr("fFeEgGaA", conversion))
            wanted = SArg::kReal;
        else if (conversion == 's')
            wanted = SArg::kText;
        else
            return std::snprintf(gFormatted, sizeof gFormatted, "%s", format), gFormatted;
        if (next == args.end() || next->kind != wanted)
            return std::snprintf(gFormatted, sizeof gFormatted, "%s", format), gFormatted;
        char piece[CConsole::kFormatSize];
        if (wanted == SArg::kInteger) {
            spec += conversion == 'c' ? "" : "ll";
            spec += conversion;
            if (conversion == 'c')
                std::snprintf(piece, sizeof piece, spec.c_str(), int(next->n));
            else
                std::snprintf(piece, sizeof piece, spec.c_str(), next->n);
        } else if (wanted == SArg::kReal) {
            spec += conversion;
            std::snprintf(piece, sizeof piece, spec.c_str(), next->r);
        } else {
            spec += conversion;
            std::snprintf(piece, sizeof piece, spec.c_str(), next->s ? next->s : "(null)");
        }
        out += piece;
        ++next;
        p = q + 1;
        if (out.size() >= sizeof gFormatted)
            break;
    }
    std::snprintf(gFormatted, sizeof gFormatted, "%s", out.c_str());
    return gFormatted;
}

SArg Text(const char* s)
{
    SArg a{SArg::kText};
    a.s = s;
    return a;
}
SArg Integer(int32_t n)
{
    SArg a{SArg::kInteger};
    a.n = n;
    return a;
}
SArg Real(float r)
{
    SArg a{SArg::kReal};
    a.r = double(r);
    return a;
}

} // namespace

CConsole::CConsole(uint32_t pageSize, uint32_t pages, const CiRect& location, bool visible, EStyle style,
                   const CImVector* textColor, const CImVector* background, int32_t priority)
    : COfCanvas(location, visible, style, background, priority)
{
    if (!CCanvas::IsValid())
        return;
    const uint64_t bytes = uint64_t(pageSize) * (uint64_t(pages) + 1);
    if (pageSize == 0 || pages == 0 || bytes > kMaxBuffer)
        return;
    CMemPool* pool = CMemPool::Data();
    if (!pool || !(pages_ = pool->Allocate(uint32_t(bytes))))
        return;
    ringSize_ = pages + 1;
    pageSize_ = pageSize;
    head_ = tail_ = current_ = 0;
    txColor_ = textColor ? *textColor : CImVector(0x00FFFFFFu);
    valid_ = 1;
}

CConsole::~CConsole()
{
    if (pages_)
        CMemPool::Data()->Dispose(pages_);
    pages_ = nullptr;
    valid_ = 0;
}

bool CConsole::IsValid() const
{
    return COfCanvas::IsValid() && valid_ != 0;
}

void CConsole::AllocateNextPage()
{
    current_ = head_;
    head_ = (head_ + 1) % ringSize_;
    if (head_ == tail_)
        tail_ = (tail_ + 1) % ringSize_;
}

void CConsole::SetPage(const char* text, bool repaint)
{
    if (!valid_)
        return;
    AllocateNextPage();
    char* page = &pages_[size_t(current_) * pageSize_];
    const size_t n = text ? strnlen(text, pageSize_ - 1) : 0;
    std::memcpy(page, text ? text : "", n);
    page[n] = 0;
    if (repaint)
        Repaint(nullptr);
}

void CConsole::Set(const char* text, bool repaint)
{
    SetPage(text, repaint);
}

void CConsole::SetS(const char* format, const char* s, bool repaint)
{
    Set(Format(format, {Text(s)}), repaint);
}

void CConsole::SetSS(const char* format, const char* s1, const char* s2, bool repaint)
{
    Set(Format(format, {Text(s1), Text(s2)}), repaint);
}

void CConsole::SetN(const char* format, int32_t n, bool repaint)
{
    Set(Format(format, {Integer(n)}), repaint);
}

void CConsole::SetNN(const char* format, int32_t n1, int32_t n2, bool repaint)
{
    Set(Format(format, {Integer(n1), Integer(n2)}), repaint);
}

void CConsole::SetR(const char* format, float r, bool repaint)
{
    Set(Format(format, {Real(r)}), repaint);
}

void CConsole::SetRR(const char* format, float r1, float r2, bool repaint)
{
    Set(Format(format, {Real(r1), Real(r2)}), repaint);
}

void CConsole::Goto_(uint32_t page, bool repaint)
{
    if (page == current_)
        return;
    current_ = page;
    if (repaint)
        Repaint(nullptr);
}

void CConsole::GotoNext(bool repaint)
{
    if (valid_ && HasNext())
        Goto_((current_ + 1) % ringSize_, repaint);
}

void CConsole::GotoPrevious(bool repaint)
{
    if (valid_ && current_ != tail_)
        Goto_(current_ == 0 ? ringSize_ - 1 : current_ - 1, repaint);
}

void CConsole::GotoFirst(bool repaint)
{
    if (valid_ && head_ != tail_)
        Goto_(tail_, repaint);
}

void CConsole::GotoLast(bool repaint)
{
    if (valid_ && head_ != tail_)
        Goto_(Newest_(), repaint);
}

bool CConsole::HasNext() const
{
    return valid_ && current_ != Newest_();
}

bool CConsole::HasPrevious() const
{
    return valid_ && current_ != tail_;
}

uint32_t CConsole::UsedPages() const
{
    return valid_ ? (head_ + ringSize_ - tail_) % ringSize_ : 0;
}

uint32_t CConsole::FreePages() const
{
    return valid_ ? ringSize_ - 1 - UsedPages() : 0;
}

void CConsole::ResetPages()
{
    head_ = tail_ = 0;
}

const char* CConsole::CurrentPageText() const
{
    if (!valid_ || head_ == tail_)
        return nullptr;
    return &pages_[size_t(current_) * pageSize_];
}

void CConsole::DoPaint(bool erase, const CiRect*)
{
    // The drawing context of the paint (the offscreen one) when there is one, else the window's.
    HDC dc = WndDC();
    const bool own = dc == nullptr;
    if (own && !(dc = DrawingDest())) {
        ReleaseDrawingDest(dc);
        return;
    }
    const CiRect& local = Local();
    const COLORREF back = BkColor().To();
    platform::FillSolidRect(dc, RECT(local), back);
    const char* text = CurrentPageText();
    if (!erase && text) {
        // The layer has one fixed-pitch face, which stands in for the console's font.
        const COLORREF oldText = platform::SetTextColor(dc, txColor_.To());
        const COLORREF oldBack = platform::SetBkColor(dc, back);
        RECT r(local);
        r.left += 1, r.top += 1, r.right -= 1, r.bottom -= 1;
        platform::DrawTextA(dc, text, -1, r, platform::DT_WORDBREAK | platform::DT_NOPREFIX);
        platform::SetTextColor(dc, oldText);
        platform::SetBkColor(dc, oldBack);
    }
    if (own)
        ReleaseDrawingDest(dc);
}

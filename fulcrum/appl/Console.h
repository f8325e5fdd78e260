#pragma once
// CConsole: a small text window for diagnostic output. Its text is kept in a ring of fixed-size
// pages, one of which is shown at a time, filled by printf-style calls and browsed page by page.
// One slot of the ring always stays free, so that a full ring can be told from an empty one.
// It is an offscreen canvas: placed, shown and hidden like any other framework window.

#include "fulcrum/imaging/OfCanvas.h"

#include <cstdint>

class CConsole : public COfCanvas {
public:
    // Bytes of the formatting buffer shared by every console; longer results are cut.
    static constexpr uint32_t kFormatSize = 1024;

    // pageSize counts the terminating zero. Without a text colour the text is white.
    CConsole(uint32_t pageSize, uint32_t pages, const CiRect& location, bool visible, EStyle style,
             const CImVector* textColor, const CImVector* background, int32_t priority);
    ~CConsole() override;

    // The canvas, its offscreen path and the page buffer exist.
    bool IsValid() const;

    // Writes the next page (the oldest is dropped from a full ring) and shows it; the text is
    // cut to the page size.
    void Set(const char* text, bool repaint);
    // The same with the values formatted by a printf format. A format whose conversions do not
    // take the values given (or that asks for more) is shown as it stands.
    void SetS(const char* format, const char* s, bool repaint);
    void SetSS(const char* format, const char* s1, const char* s2, bool repaint);
    void SetN(const char* format, int32_t n, bool repaint);
    void SetNN(const char* format, int32_t n1, int32_t n2, bool repaint);
    void SetR(const char* format, float r, bool repaint);
    void SetRR(const char* format, float r1, float r2, bool repaint);

    void GotoNext(bool repaint);
    void GotoPrevious(bool repaint);
    void GotoFirst(bool repaint);
    void GotoLast(bool repaint);
    bool HasNext() const;
    bool HasPrevious() const;
    uint32_t UsedPages() const;
    uint32_t FreePages() const;
    // Empties the ring; the current page stays where it is.
    void ResetPages();
    const CImVector& TxColor() const { return txColor_; }

protected:
    void DoPaint(bool erase, const CiRect* area) override;
    void SetPage(const char* text, bool repaint);
    void AllocateNextPage();
    // The text of the page shown; null when the ring is empty or the console not valid.
    const char* CurrentPageText() const;

private:
    uint32_t Newest_() const { return head_ == 0 ? ringSize_ - 1 : head_ - 1; }
    void Goto_(uint32_t page, bool repaint);

    char* pages_ = nullptr; // pageSize_ x ringSize_ bytes from the data pool
    uint32_t ringSize_ = 0;
    uint32_t pageSize_ = 0;
    uint32_t current_ = 0;
    uint32_t head_ = 0;
    uint32_t tail_ = 0;
    CImVector txColor_{0x00FFFFFFu};
    uint8_t valid_ = 0;
};

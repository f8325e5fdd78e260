/*
 * Breaks a text into lines by counting characters, then draws them downward from the rectangle's
 * top left, one font height apart. The measuring is plain division because every character has the
 * same advance. Only the word-break and no-clip flags change the result, and the rectangle itself
 * is never modified.
 */
#include "platform/GdiText.h"


#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// The lines of the text: hard breaks at '\n' and, when asked, word breaks before a word that
// would cross the width (a word wider than a line is cut where the line ends).
std::vector<std::string> Lines(const char* text, size_t length, int32_t columns, bool wordBreak)
{
    std::vector<std::string> lines(1);
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        if (c == '\r') {
            ++i;
            continue;
        }
        std::string& line = lines.back();
        if (!wordBreak || columns <= 0) {
            line += c;
            ++i;
            continue;
        }
        if (c == ' ') {
            // With 10 columns, a space after 10 characters starts the next line and is dropped, so
            // that line does not begin with a blank.
            if (int32_t(line.size()) < columns)
                line += c;
            else
                lines.emplace_back(); // the space ends the line
            ++i;
            continue;
        }
        size_t end = i;
        while (end < length && text[end] != ' ' && text[end] != '\n' && text[end] != '\r')
            ++end;
        const size_t word = end - i;
        if (!line.empty() && int32_t(line.size() + word) > columns) {
            while (!lines.back().empty() && lines.back().back() == ' ')
                lines.back().pop_back();
            lines.emplace_back();
        }
        // Fetched again because emplace_back may have moved the strings, leaving the earlier
        // reference dangling. With 10 columns, a 25-letter word becomes pieces of 10, 10 and 5.
        std::string& target = lines.back();
        const size_t room = size_t(std::max<int32_t>(columns - int32_t(target.size()), 1));
        const size_t take = std::min(word, room);
        target.append(text + i, take);
        i += take;
        if (take < word)
            lines.emplace_back();
    }
    return lines;
}

} // namespace

int32_t DrawTextA(HDC dc, const char* text, int32_t length, RECT& rect, uint32_t format)
{
    if (!dc || !text)
        return 0;
    const size_t n = length < 0 ? std::strlen(text) : size_t(length);
    const int64_t width = int64_t(rect.right) - rect.left;
    // A rectangle narrower than one character, or reversed, gives 0 columns, which turns word
    // breaking off.
    const int32_t columns = int32_t(std::clamp<int64_t>(width / kFixedFontAdvance, 0, 1 << 20));
    const auto lines = Lines(text, n, columns, (format & DT_WORDBREAK) != 0);
    // Halved limits keep the clip's own width and height within int32_t.
    const RECT clip = (format & DT_NOCLIP) ? RECT{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2} : rect;
    int64_t y = rect.top;
    for (const std::string& line : lines) {
        if (y >= clip.bottom)
            break;
        if (!FixedTextOut(dc, rect.left, int32_t(y), line.c_str(), clip))
            return 0;
        y += kFixedFontHeight;
    }
    // Counts lines below the clip too, so the answer is the full text height.
    return int32_t(std::min<int64_t>(int64_t(lines.size()) * kFixedFontHeight, INT32_MAX));
}

} // namespace platform

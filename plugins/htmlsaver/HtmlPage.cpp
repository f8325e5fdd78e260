/*
 * Writes an HTML page with a picture and its image map by filling in numbered format strings that
 * the caller supplies. WriteHtmlPage sets the order of the pieces and hands each to
 * HtmlPageWriter, which has FormatHtmlText check the arguments against the format before a byte is
 * written. Titles, names, links and the e-mail go through EscapeHtml first. The first failure
 * stops the writing and leaves what is already in the file. The remaining functions derive
 * folders, picture names and links from plain strings and keep no state.
 */
#include "plugins/htmlsaver/HtmlPage.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "plugins/htmlsaver/ImageMapTracer.h"
#include "quarn/files/PluginAbi.h"

// Takes only %s and the long forms of d, i, u, x and X, with flags, width and precision. Since the
// formats come from outside, a specifier that does not fit its argument is refused, not passed to
// snprintf. On false the output may hold the part done so far. Surplus arguments are ignored.
bool FormatHtmlText(const char* format, const HtmlTextArg* args, size_t count, std::string& out)
{
    out.clear();
    if (!format)
        return false;
    size_t next = 0;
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
        const char* start = p++;
        // The test for the terminator is needed because strchr also finds the zero byte that ends
        // its own string.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        const bool isLong = *p == 'l';
        if (isLong)
            ++p;
        const char conversion = *p;
        const bool wantsText = !isLong && conversion == 's';
        const bool wantsNumber = isLong && conversion && std::strchr("diuxX", conversion);
        // An argument counts as text when its pointer is set and as a number when it is null. A
        // plain %d, a star as width and a lone % at the end all fail here.
        if ((!wantsText && !wantsNumber) || next >= count || wantsText != (args[next].text != nullptr))
            return false;
        const std::string spec(start, size_t(p + 1 - start));
        p += 1;
        const HtmlTextArg& arg = args[next++];
        // The first pass only measures. For 640 with %ld it gives 3: the string grows by 4 to hold
        // the terminator snprintf writes, then is cut back to 3.
        const int length = wantsText ? std::snprintf(nullptr, 0, spec.c_str(), arg.text)
                                     : std::snprintf(nullptr, 0, spec.c_str(), arg.number);
        if (length < 0)
            return false;
        const size_t at = out.size();
        out.resize(at + size_t(length) + 1);
        if (wantsText)
            std::snprintf(&out[at], size_t(length) + 1, spec.c_str(), arg.text);
        else
            std::snprintf(&out[at], size_t(length) + 1, spec.c_str(), arg.number);
        out.resize(at + size_t(length));
    }
    return true;
}

// Goes through the source once, so the ampersands it adds are not escaped again. Text that already
// contains escapes is escaped a second time, so call it once per value.
std::string EscapeHtml(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += *p;
        }
    }
    return out;
}

std::string HtmlPageFolder(const char* pagePath)
{
    const std::string path = pagePath ? pagePath : "";
    const size_t slash = path.rfind('/');
    // The slash is kept, so a file name can be appended directly: "out/map.htm" gives "out/", and
    // a bare name gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DefaultPictureName(const char* pagePath)
{
    const std::string path = pagePath ? pagePath : "";
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() < 3)
        return ForceJpegExtension(name);
    // Replaces the last three characters without looking for a dot: "out/map.htm" gives "map.jpg".
    // Names shorter than that get the extension appended above.
    name.replace(name.size() - 3, 3, "jpg");
    return name;
}

std::string ForceJpegExtension(const std::string& name)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/pic" becomes "a.b/pic.jpg", while
    // "pic.png" becomes "pic.jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ".jpg";
    return name.substr(0, dot) + ".jpg";
}

std::string ComposeObjectLink(const char* text, const char* wwwPrefix)
{
    const char* p = text ? text : "";
    // Leading spaces are dropped, so a text of spaces alone gives an empty link, and WriteHtmlPage
    // then leaves out that area.
    while (*p == ' ')
        ++p;
    if (std::strncmp(p, "www", 3) == 0)
        return std::string(wwwPrefix ? wwwPrefix : "") + p;
    return p;
}

// Unlike ComposeObjectLink, it keeps leading spaces and uses a fixed prefix.
std::string ComposeDefaultLink(const char* text)
{
    const char* p = text ? text : "";
    if (std::strncmp(p, "www", 3) == 0)
        return std::string("http://") + p;
    return p;
}

namespace {

struct HtmlPageWriter {
    std::FILE* page;
    const HtmlPageSources& sources;
    std::string line;

    // Fails when the text source or the numbered text is missing, as FormatHtmlText refuses a null
    // format. A short write counts as a failure too.
    bool Write(int n, std::initializer_list<HtmlTextArg> args = {})
    {
        const char* format = sources.text ? sources.text(n) : nullptr;
        if (!FormatHtmlText(format, args.begin(), args.size(), line))
            return false;
        return std::fwrite(line.data(), 1, line.size(), page) == line.size();
    }
    bool WriteAll(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            if (!Write(n))
                return false;
        return true;
    }
};

// Borrows the string's characters, so the string must live until Write returns. A temporary in the
// same call does.
HtmlTextArg HtmlText(const std::string& text) { return {text.c_str(), 0}; }
HtmlTextArg HtmlNumber(long number) { return {nullptr, number}; }

} // namespace

int32_t WriteHtmlPage(std::FILE* page, const HtmlPageSettings& settings, ImageMapTracer* tracer,
                      const HtmlPageSources& sources)
{
    if (!page)
        return kPlugErrFile;
    HtmlPageWriter w{page, sources, {}};
    const std::string title = EscapeHtml(settings.title.c_str());
    const std::string picture = EscapeHtml(settings.pictureName.c_str());
    if (!w.WriteAll({2, 3, 4, 5}) || !w.Write(6, {HtmlText(title)}))
        return kPlugErrFile;
    if (!settings.base.empty() && !w.Write(7, {HtmlText(EscapeHtml(settings.base.c_str()))}))
        return kPlugErrFile;
    if (!w.WriteAll({8, 9, 10, 11}) ||
        !w.Write(12, {HtmlText(picture), HtmlNumber(settings.width), HtmlNumber(settings.height)}) ||
        !w.WriteAll({13, 14}))
        return kPlugErrFile;

    bool anyArea = false;
    if (tracer) {
        const char* prefix = sources.text ? sources.text(16) : nullptr;
        std::string coordinates;
        std::string text;
        long object = 0;
        // The tracer fills in the coordinates and the object number for each area. A failing link
        // lookup ends the page with its own error code, not the file error.
        for (bool more = tracer->FirstArea(coordinates, object); more; more = tracer->NextArea(coordinates, object)) {
            text.clear();
            if (int32_t error = sources.link ? sources.link(object, text) : kPlugErrNotFound)
                return error;
            const std::string link = EscapeHtml(ComposeObjectLink(text.c_str(), prefix).c_str());
            if (link.empty())
                continue;
            if (!w.Write(17, {HtmlText(coordinates)}) || !w.Write(18, {HtmlText(link), HtmlText(link)}))
                return kPlugErrFile;
            anyArea = true;
        }
    }
    // Covers the whole picture and is written after the objects' areas: where areas overlap,
    // browsers take the first one listed, so this one catches only the clicks the others leave.
    if (!settings.defaultLink.empty()) {
        const std::string link = EscapeHtml(settings.defaultLink.c_str());
        if (!w.Write(19, {HtmlNumber(0), HtmlNumber(0), HtmlNumber(settings.width), HtmlNumber(settings.height),
                          HtmlText(link), HtmlText(link)}))
            return kPlugErrFile;
    } else if (!anyArea && sources.notify) {
        // The notice does not stop the export; the page is still finished, with an empty map.
        if (const char* message = sources.text ? sources.text(15) : nullptr)
            sources.notify(message);
    }
    if (!w.WriteAll({20, 21}))
        return kPlugErrFile;
    // The hidden picture's lines take the place of the e-mail lines, so an address is not written
    // in that case.
    if (settings.hiddenPicture) {
        if (!w.WriteAll({24, 25}))
            return kPlugErrFile;
    } else if (!settings.email.empty()) {
        const std::string email = EscapeHtml(settings.email.c_str());
        if (!w.Write(22) || !w.Write(23, {HtmlText(email), HtmlText(email)}))
            return kPlugErrFile;
    }
    if (!w.WriteAll({26, 27}))
        return kPlugErrFile;
    // Flushing brings out write errors that buffering has held back so far. The file stays open
    // for the caller to close.
    return std::fflush(page) == 0 ? 0 : kPlugErrFile;
}

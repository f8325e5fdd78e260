#pragma once
// The web page of an image-map export: the numbered texts of the resource list "htmlStrings"
// written in order, each used as a printf-style format. The texts come from a resource file, so
// each one's conversions are checked against the arguments it is given before it is used, and
// every text argument is escaped for HTML (link texts are scene data and land in attributes).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class ImageMapTracer;

// One argument of a page text: a text (%s) or a long (%ld, %li, %lu, %lx, %lX).
struct HtmlTextArg {
    const char* text; // null for a number
    long number;
};

// Formats the text with the arguments: literal characters, "%%", and conversions with flags,
// width and precision, each taking the next argument of its kind. False when a conversion is
// of another kind than its argument, asks for more arguments than given, or is not one of those.
bool FormatHtmlText(const char* format, const HtmlTextArg* args, size_t count, std::string& out);

// The text with & < > " ' replaced by character references.
std::string EscapeHtml(const char* text);

// Page file names: the folder up to and including its last '/', and the default picture name
// (the page file's name with its last three characters replaced by "jpg").
std::string HtmlPageFolder(const char* pagePath);
std::string DefaultPictureName(const char* pagePath);
// The name with the extension after its last '.' replaced by ".jpg" (appended when it has none).
std::string ForceJpegExtension(const std::string& name);
// An object's link text without its leading spaces, the prefix in front when it begins with "www".
std::string ComposeObjectLink(const char* text, const char* wwwPrefix);
// The dialog's default link, "http://" in front when it begins with "www".
std::string ComposeDefaultLink(const char* text);

struct HtmlPageSettings {
    std::string title;
    std::string base;        // empty: none
    std::string email;       // empty: none
    std::string pictureName; // with its ".jpg" extension
    std::string defaultLink; // composed; empty: none
    long width = 0;
    long height = 0;
    bool hiddenPicture = false; // the hidden picture was written beside the page
};

struct HtmlPageSources {
    std::function<const char*(int)> text;                         // page text n, null when missing
    std::function<int32_t(long object, std::string& link)> link;  // the object's link text; 0 or the host's code
    std::function<void(const char*)> notify;                      // shows a message to the user
};

// Writes the page: 0; 10003 when a text is missing, does not fit its arguments or is not
// written; the host's code when an object's link is not obtained. Text 15 is shown when no area
// is written and there is no default link.
int32_t WriteHtmlPage(std::FILE* page, const HtmlPageSettings& settings, ImageMapTracer* tracer,
                      const HtmlPageSources& sources);

// The HTML image-map export plug-in (".vli"): its entry point. The begin step asks for the page
// settings in the edit dialog, the row steps fill the picture and the area tracer, and the end
// step saves the picture and writes the page from the numbered texts of "edithtml.dat".

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/htmlsaver/EditHTML.h"
#include "plugins/htmlsaver/HtmlPage.h"
#include "plugins/htmlsaver/ImageMapExport.h"
#include "quarn/files/PluginAbi.h"

namespace {

constexpr SPlugInString kHtmlSaverStrings[] = {
    {1, "HTML (Image Map) Files (*.htm)"}, {2, ".htm"}, {3, "HTML (Image Map) Export"}, {4, "HTML File"}};
constexpr int kHtmlSaverFormats[1][3] = {{1, 4, 2}};
// The string count is computed from the table, so a string added there is counted here as well.
constexpr SImportPlugInDescription kHtmlSaverPlugIn = {kHtmlSaverFormats, 1, 3, nullptr, kHtmlSaverStrings,
                                                       sizeof kHtmlSaverStrings / sizeof kHtmlSaverStrings[0]};

// What one export keeps from its begin step to its end step.
struct SHtmlSaverState {
    // The text list is built on the resource file, so it is declared after it and destroyed before
    // it; ReleaseTexts keeps the same order.
    std::unique_ptr<CResourceEnv> resources;
    std::unique_ptr<CIxText> texts;
    // A map keeps its nodes in place when others are added, so the pointers HtmlText has handed
    // out stay usable until the map is cleared.
    std::map<int, std::string> textCopies;
    ImageMapExport exporter;

    void ReleaseTexts()
    {
        textCopies.clear();
        texts.reset();
        resources.reset();
    }
};

// The host's calls share this one state, made on first use; a second export begun before the first
// has ended would replace it.
SHtmlSaverState& HtmlSaverState()
{
    static SHtmlSaverState state;
    return state;
}

// Text n of "htmlStrings", null when the list is absent, cannot be held or lacks it.
const char* HtmlText(int n)
{
    SHtmlSaverState& state = HtmlSaverState();
    // After ReleaseTexts the list is null, so a late request gets null here. The sign is tested
    // before the cast, since -1 would turn into a huge unsigned number.
    if (!state.texts || n < 0 || uint32_t(n) >= state.texts->Entries())
        return nullptr;
    auto copied = state.textCopies.find(n);
    if (copied != state.textCopies.end())
        return copied->second.c_str();
    // The list is held only while the text is read. The caller gets the copy in textCopies, which
    // outlives the hold, and a repeated request is answered above without holding again.
    const CIxTxHolder hold(state.texts.get(), true);
    if (hold.Result() != 0)
        return nullptr;
    const char* text = state.texts->Text(uint32_t(n));
    if (!text || std::strcmp(text, CIxText::kInvalidText) == 0)
        return nullptr;
    return state.textCopies.emplace(n, text).first->second.c_str();
}

// The path field need not end in a zero byte: strnlen stops at the field's size, so a path that
// fills it is taken whole.
std::string HtmlSaverPagePath(const PluginImageExportRecord& record)
{
    return std::string(record.fileType.path, strnlen(record.fileType.path, sizeof record.fileType.path));
}

int32_t BeginImageMapExport(const PluginHostTable* host, const PluginImageExportRecord& record)
{
    SHtmlSaverState& state = HtmlSaverState();
    // An export whose end step did not come may have left a picture, a tracer or texts behind;
    // they go before new ones are made.
    state.exporter.Release(host);
    state.ReleaseTexts();
    state.resources = OpenPlugInDataResources(host, "edithtml.dat");
    if (!state.resources)
        return kErrFailedCreation;
    state.texts = std::make_unique<CIxText>(*state.resources, "htmlStrings", CIxText::kNone);
    if (!state.texts->IsValid()) {
        state.ReleaseTexts();
        return kErrOutOfMemory;
    }
    std::unique_ptr<CEditHTML> dialog(CreateEditHTML(state.resources.get()));
    if (!dialog) {
        state.ReleaseTexts();
        return kErrOutOfMemory;
    }
    const std::string page = HtmlSaverPagePath(record);
    const std::string picture = DefaultPictureName(page.c_str());
    dialog->SetHost(host);
    dialog->SetLinkTexts(nullptr, picture.c_str());
    dialog->LoadFieldTexts();
    if (const int32_t error = dialog->RunDialog()) {
        state.ReleaseTexts();
        return error;
    }
    if (dialog->Cancelled()) {
        dialog.reset();
        state.ReleaseTexts();
        return kPlugErrCancelled;
    }
    ImageMapChoices choices;
    // The dialog's texts are copied before it goes.
    const auto copy = [](const char* text) { return text ? std::make_unique<std::string>(text) : nullptr; };
    // Null is kept apart from empty: a null title makes Start use the default title, an empty one
    // gives an empty title. The choices hold plain pointers into these strings, so the strings
    // must live until Start has copied them.
    const std::unique_ptr<std::string> title = copy(dialog->EditedTitle()), base = copy(dialog->EditedBase()),
                                       email = copy(dialog->EditedEmail()), link = copy(dialog->EditedLink());
    choices.title = title ? title->c_str() : nullptr;
    choices.base = base ? base->c_str() : nullptr;
    choices.email = email ? email->c_str() : nullptr;
    choices.link = link ? link->c_str() : nullptr;
    choices.pictureName = dialog->PictureName();
    choices.accuracy = dialog->AccuracyValue();
    choices.quality = dialog->QualityValue();
    dialog.reset();
    // Text 1 is the default title. After a successful start the text list stays open, because the
    // end step reads the page texts from it.
    const int32_t started = state.exporter.Start(host, record, choices, HtmlText(1));
    if (started)
        state.ReleaseTexts();
    return started;
}

int32_t AddImageMapRow(const PluginHostTable* host, const PluginImageExportRecord& record)
{
    SHtmlSaverState& state = HtmlSaverState();
    const int32_t error = state.exporter.AddRow(host, record);
    if (error)
        state.ReleaseTexts();
    return error;
}

int32_t EndImageMapExport(const PluginHostTable* host, const PluginImageExportRecord& record)
{
    SHtmlSaverState& state = HtmlSaverState();
    const int32_t result = state.exporter.End(host, record, &HtmlText, [](const char* text) {
        if (text)
            HostNotifyError(text);
    });
    // The texts go only after End returns, since it fetches them through HtmlText while it writes
    // the page.
    state.ReleaseTexts();
    return result;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLEXPORTIMAGEPLUGINENTRY(uint32_t selector,
                                                                                 PluginHostTable* host, void* data)
{
    int32_t answer = 0;
    // Selectors other than the three export steps are answered before data is cast to an export
    // record; one that the common code does not handle gets 0.
    if (selector != kPlugBeginExport && selector != kPlugExportObject && selector != kPlugEndExport)
        return AnswerCommonImportSelector(selector, data, kHtmlSaverPlugIn, answer) ? answer : 0;
    auto* record = static_cast<PluginImageExportRecord*>(data);
    if (!record || !host)
        return kPlugErrNullRecord;
    switch (selector) {
    case kPlugBeginExport:
        return BeginImageMapExport(host, *record);
    case kPlugExportObject:
        return AddImageMapRow(host, *record);
    default:
        return EndImageMapExport(host, *record);
    }
}

QUARN_PLUGIN_RECORD_SIZES()

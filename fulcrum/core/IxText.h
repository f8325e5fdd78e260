#pragma once
// Indexed text lists: numbered texts in an 'ixtx' block, possibly in several platform variants.
//
// CIxText opens a list and gives texts by number; CIxTxHolder keeps the list's block in memory
// while texts are in use; CIxTextLocal keeps it in memory for the object's whole life; CIxString
// is one text with a built-in default that a list entry replaces when the list has it.
//
// Block layout (big-endian in the resource, host order in memory):
//   0   4 bytes  "ixtx"
//   4   4 bytes  "0100"
//   8  14 bytes  not used here
//   22  1 byte   encoding: 1 = 16-bit characters, anything else 8-bit
//   23  1 byte   platforms: variant blocks beyond the first
//   24  ...      entries to the end of the block
// Entry: text area length L (16 bits), the area (L bytes), one 0 byte, and one more when L is
// even, so that every entry starts at an even offset.
//
// Every text handed out is terminated inside its entry: an entry that runs past the block or
// whose text has no terminator inside it reads as damaged.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/SpoolMem.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CResourceEnv;
class CSubscriber;
class CIxTxHolder;

// Subscribes block to the shared list resource of that type and identity or name (the name
// when not null), looked for in the application's environment too when env lacks it.
// The storage procedure of lists that are read but never written back: after reading, a block
// that does not begin with signature and "0100" (or is shorter than a header) fails with 2.
bool IxReadOnlyStorageP_(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param, const char* signature);
[[nodiscard]] int32_t IxSubscribeList_(CResourceEnv& env, const char* type, int32_t identity, const char* name,
                                       CSpoolMem::StorageProcT storage, CSubscriber*& block);

class CIxText : public CBaseObject {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kEncodingOffset = 22;
    static constexpr uint32_t kPlatformsOffset = 23;
    static constexpr const char* kInvalidText = "CIxText::Text(): invalid indexed text specification.";

    // Opens the 'ixtx' list of that identity or name (the name when not null) in env, or in the
    // application's environment when env lacks it, and selects index (kNone: none).
    CIxText(CResourceEnv& env, int32_t identity, uint32_t index);
    CIxText(CResourceEnv& env, const char* name, uint32_t index);
    CIxText(CResourceEnv& env, int32_t identity, const char* name, uint32_t index);
    // A list of its own, in memory, holding the given 8-bit texts; selects index (kNone: none).
    CIxText(const char* const* texts, uint32_t count, uint32_t index = kNone);
    // A list over a block that it takes over (kept in memory, deleted with the list).
    CIxText(CSubscriber* block, uint32_t index);
    CIxText(const CIxText&) = delete;
    CIxText& operator=(const CIxText&) = delete;
    ~CIxText() override;

    // Result 0 and the block valid.
    bool IsValid() const;
    int32_t Result() const { return result_; }
    CSubscriber* Subscriber() const { return block_; }
    uint32_t Index() const { return current_; }
    uint32_t Entries() const { return entries_(); }
    uint8_t Platforms() const { return platforms_; }
    CIntlSupport::EEncoding Encoding() const { return encoding_; }
    bool IsWide() const { return encoding_ == CIntlSupport::kUTF16; }
    int32_t HoldCount() const { return holds_; }

    // kNone selects none; a failure keeps the current text.
    [[nodiscard]] int32_t SetIndex(uint32_t n);
    // The current text, or text n (kNone: the current one); kInvalidText when there is none.
    // 16-bit lists answer their char16_t text. The text stays where it is while the block is
    // held (a CIxTxHolder, or a CIxTextLocal).
    const char* Text() const { return Text(kNone); }
    const char* Text(uint32_t n) const;

    // Replace a text (16-bit lists take a char16_t text), growing its entry when needed.
    [[nodiscard]] int32_t SetText(const char* text) { return SetText(current_, text); }
    [[nodiscard]] int32_t SetText(uint32_t n, const char* text) { return ReplaceTextAt(n, text); }
    [[nodiscard]] int32_t SetEncoding(CIntlSupport::EEncoding encoding);

    // The storage procedure of list blocks: checks the header after reading and converts every
    // entry between the resource's byte order and the host's.
    static bool StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param);

    // Builds an 8-bit list block's bytes (host order) from texts, for lists made in memory.
    static bool BuildBlock(CSpoolMem& block, const char* const* texts, uint32_t count, uint8_t platforms = 0);

    // Copies entry `entry` of the "errors_" list of env into buffer (8-bit, the system's
    // encoding; cut to size); false when the list or the entry is missing.
    static bool ErrorText(CResourceEnv* env, int32_t entry, char* buffer, size_t size);
    // Has error reports take their texts from the application's "errors_" list; done when the
    // framework is loaded.
    static void InstallErrorTexts();

protected:
    CIxText();

    // Counts the entries and reads the header; then selects index.
    [[nodiscard]] int32_t Open_(uint32_t index);
    [[nodiscard]] int32_t Setup();
    [[nodiscard]] int32_t Validate() const;
    // The byte offset of text n of this platform's variant.
    [[nodiscard]] int32_t ComputeOffset(uint32_t n, uint32_t& offset) const;
    [[nodiscard]] int32_t ReplaceTextAt(uint32_t n, const char* text);
    uint32_t entries_() const { return entryCount_ / (uint32_t(platforms_) + 1); }
    uint32_t index_(uint32_t n) const { return platforms_ ? n + entries_() : n; }

    CSubscriber* block_ = nullptr;
    CIntlSupport::EEncoding encoding_ = CIntlSupport::kDefaultEncoding;
    uint32_t current_ = kNone;
    uint32_t offset_ = 0;
    uint32_t entryCount_ = 0;
    int32_t holds_ = 0;
    int32_t result_ = 0;
    uint8_t platforms_ = 0;
    // The block is the list's own (made in memory or handed over), not a shared resource.
    bool ownsBlock_ = false;

    friend class CIxTxHolder;
};

// Holds a list's block for its lifetime.
class CIxTxHolder : public CHolder {
public:
    CIxTxHolder(CIxText* list, bool hold);
    // A copy takes a hold of its own.
    CIxTxHolder(const CIxTxHolder& other);
    CIxTxHolder& operator=(const CIxTxHolder&) = delete;
    ~CIxTxHolder() override;

    int32_t Result() const { return result_; }

private:
    CIxText* list_;
    int32_t result_;
};

// A list that holds its block from construction to destruction, so that its texts stay where
// they are.
class CIxTextLocal : public CIxText {
public:
    CIxTextLocal(CResourceEnv& env, int32_t identity, uint32_t index);
    CIxTextLocal(CResourceEnv& env, const char* name, uint32_t index);
    ~CIxTextLocal() override;

private:
    void HoldForLife_();

    CIxTxHolder* holder_ = nullptr;
};

// One text with a built-in default, replaced by entry index of a named list (or "strings_")
// of env (or of the application's environment) when that list and entry exist.
class CIxString : public CBaseObject {
public:
    CIxString(const char* defaultText, uint32_t index, const char* listName = nullptr, CResourceEnv* env = nullptr);
    CIxString(const CIxString&) = delete;
    CIxString& operator=(const CIxString&) = delete;
    ~CIxString() override;

    const char* IxString() const;
    // Null when the default is used.
    const CIxTextLocal* List() const { return list_; }

private:
    const char* default_;
    CIxTextLocal* list_ = nullptr;
};

// A printf format that a list may translate: entry index of the list (or "strings_") of env
// (or of the application's environment) when it exists and its conversions are those of
// fallback, in the same order; otherwise fallback. Lists come from files, so a text that would
// take other values than the caller gives is never used as a format. 16-bit texts are
// converted to the system encoding.
std::string IxFormat_(const char* fallback, uint32_t index, const char* listName = nullptr,
                      CResourceEnv* env = nullptr);
// Whether a translated format takes the same values as the built-in one (the test IxFormat_
// makes).
bool IxFormatMatches(const char* builtIn, const char* translated);

/*
 * Runs the procedure a text list names and reads the list's "name=value" parameters into typed
 * variables. A call given an identity or a name first builds the list on its stack, then joins the
 * list form of call_, which resolves entry 0 and passes the procedure the whole list. That
 * procedure can hand the same list to the readers. Each reader stores its default first; Read_
 * then holds the list and finds the entry, leaving the reader's lambda to convert the text. No
 * state is kept here between calls.
 */
#include "fulcrum/appl/PdProc.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Fragment.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>

namespace {

// The value as a whole number in the C rules of "%i" (leading spaces, a sign, 0x hexadecimal,
// leading 0 octal), or false when it does not start with one. Out-of-range values saturate,
// as the C conversion does.
bool ReadInteger(const char* value, long long& out)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "010" gives 8, "0x10" gives 16 and "10" gives 10. Text after
    // the number is ignored, so "12px" gives 12.
    out = std::strtoll(value, &end, 0);
    // end stays at value when no digit was read; out is 0 then, so callers must test the answer
    // before using it.
    return end != value;
}

// Clamps v to T. The limits are widened to long long before comparing, so T must be a type whose
// limits fit there; for int32_t, 5000000000 becomes 2147483647.
template <class T> T Saturated(long long v)
{
    if (v < (long long)std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (v > (long long)std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return T(v);
}

} // namespace

template <class F> int32_t CPdProc::Read_(CIxText& list, const char* name, bool required, F convert)
{
    // The hold lasts until convert has returned, because value points into the text of the list
    // and not to a copy.
    CIxTxHolder holder(&list, true);
    if (holder.Result() != kNoErr)
        return holder.Result();
    const char* value = nullptr;
    uint32_t length = 0;
    const int32_t result = param_(list, name, value, length);
    if (result == kErrNotFound)
        return required ? kErrNotFound : kNoErr;
    if (result != kNoErr)
        return result;
    // An empty value ("name=") counts as present, so it is no error even when required; the target
    // keeps its default.
    if (length == 0)
        return kNoErr;
    return convert(value, length);
}

int32_t CPdProc::call_(CIxText& descriptor, CCFEntryParms* parms)
{
    if (descriptor.Entries() == 0)
        return kErrNotEnoughEntries;
    ProcT procedure = nullptr;
    int32_t result;
    {
        CIxTxHolder holder(&descriptor, true);
        if (holder.Result() != kNoErr)
            return holder.Result();
        result = resolve_(procedure, descriptor.Text(0));
    }
    // The procedure runs after the hold has ended.
    if (result == kStatusHandled) // "NULL": no procedure
        return kNoErr;
    if (result != kNoErr)
        return result;
    return procedure ? procedure(descriptor, parms) : kNoErr;
}

namespace {

int32_t ListError(const CIxText& list)
{
    // Should a list be invalid while its own result is kNoErr, the generic error keeps the caller
    // from reading success.
    return list.Result() != kNoErr ? list.Result() : kErrGeneric;
}

} // namespace

int32_t CPdProc::call_(CResourceEnv& env, int32_t identity, CCFEntryParms* parms)
{
    // descriptor lives for this call only: the procedure may use its reference until it returns
    // but must not keep it.
    CIxText descriptor(env, identity, CIxText::kNone);
    if (!descriptor.IsValid())
        return ListError(descriptor);
    return call_(descriptor, parms);
}

int32_t CPdProc::call_(CResourceEnv& env, const char* name, CCFEntryParms* parms)
{
    if (!name)
        return kErrInvalidParameter;
    CIxText descriptor(env, name, CIxText::kNone);
    if (!descriptor.IsValid())
        return ListError(descriptor);
    return call_(descriptor, parms);
}

int32_t CPdProc::resolve_(ProcT& procedure, const char* reference)
{
    // Cleared first, so an early return or an error leaves no pointer from an earlier use.
    procedure = nullptr;
    if (!reference || !*reference)
        return kNoErr;
    CAppl* appl = CAppl::Appl();
    CFragmentSys* system = appl ? appl->FragmentSys() : nullptr;
    if (!system)
        return kErrNoCodeFragments;
    char* symbol = nullptr;
    const int32_t result = CFragmentSys::ResolveFromSRT(symbol, reference, kSymbolClass, system);
    if (result == kNoErr)
        procedure = reinterpret_cast<ProcT>(symbol);
    return result;
}

int32_t CPdProc::param_(CIxText& list, const char* name, const char*& value, uint32_t& length)
{
    value = nullptr;
    length = 0;
    if (!name || !*name || list.Entries() == 0)
        return kErrInvalidParameter;
    const size_t n = std::strlen(name);
    // Entry 0 is the procedure's reference, so the search starts at 1; the first match wins over
    // later duplicates.
    for (uint32_t i = 1; i < list.Entries(); ++i) {
        const char* entry = list.Text(i);
        if (!entry || std::strncmp(entry, name, n) != 0)
            continue;
        if (std::strlen(entry) <= n)
            return kErrInvalidFormat; // the name and nothing after it
        // The character after the prefix decides: in a search for "size", "size=4" gives "4" with
        // length 1, while "sizes=4" is passed over.
        if (entry[n] == '=') {
            value = entry + n + 1;
            length = uint32_t(std::strlen(value));
            return kNoErr;
        }
    }
    return kErrNotFound;
}

int32_t CPdProc::int16_(CIxText& list, const char* name, int16_t& target, int16_t defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        long long n;
        // Saturation comes before the cut: 70000 fits int32_t and its low 16 bits give 4464; 40000
        // gives -25536.
        if (ReadInteger(v, n))
            target = int16_t(uint16_t(Saturated<int32_t>(n))); // a short keeps the low 16 bits
        return kNoErr;
    });
}

int32_t CPdProc::uint16_(CIxText& list, const char* name, uint16_t& target, uint16_t defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        long long n;
        if (ReadInteger(v, n))
            target = uint16_t(Saturated<int32_t>(n));
        return kNoErr;
    });
}

int32_t CPdProc::int32_(CIxText& list, const char* name, int32_t& target, int32_t defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        long long n;
        if (ReadInteger(v, n))
            target = Saturated<int32_t>(n);
        return kNoErr;
    });
}

int32_t CPdProc::uint32_(CIxText& list, const char* name, uint32_t& target, uint32_t defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        long long n;
        // "-1" is stored as 4294967295, and "5000000000" stops at that same maximum.
        if (ReadInteger(v, n)) // negative values wrap as the signed conversion stores them
            target = n < 0 ? uint32_t(Saturated<int32_t>(n)) : Saturated<uint32_t>(n);
        return kNoErr;
    });
}

int32_t CPdProc::real_(CIxText& list, const char* name, float& target, float defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        char* end = nullptr;
        const float f = std::strtof(v, &end);
        if (end != v)
            target = f;
        return kNoErr;
    });
}

int32_t CPdProc::lreal_(CIxText& list, const char* name, double& target, double defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        if (end != v)
            target = d;
        return kNoErr;
    });
}

int32_t CPdProc::flag_(CIxText& list, const char* name, uint8_t& target, uint8_t defaultValue, bool required)
{
    target = defaultValue;
    return Read_(list, name, required, [&](const char* v, uint32_t) {
        for (const char* word : {"1", "on", "yes", "true"})
            if (std::strcmp(v, word) == 0) {
                target = 1;
                return kNoErr;
            }
        for (const char* word : {"0", "no", "off", "false"})
            if (std::strcmp(v, word) == 0) {
                target = 0;
                return kNoErr;
            }
        return kErrInvalidFormat;
    });
}

int32_t CPdProc::string_(CIxText& list, const char* name, char* target, const char* defaultValue, bool required)
{
    if (!target)
        return kErrInvalidParameter;
    const char* d = defaultValue ? defaultValue : "";
    // A default longer than 255 characters is cut to fit, while a value that long is refused
    // below.
    const size_t dl = std::min<size_t>(std::strlen(d), kStringSize - 1);
    std::memcpy(target, d, dl);
    target[dl] = 0;
    return Read_(list, name, required, [&](const char* v, uint32_t length) {
        if (length >= kStringSize)
            return kErrTooManyEntries;
        // The extra byte is the terminator: 255 characters fill the 256 bytes exactly.
        std::memcpy(target, v, length + 1);
        return kNoErr;
    });
}

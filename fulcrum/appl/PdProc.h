#pragma once
// Procedure descriptors: an indexed text list whose entry 0 names a procedure in a code
// fragment ("fragment|symbol", symbol class 'pdp ') and whose further entries are parameters
// "name=value". CPdProc calls the procedure a descriptor names and gives it typed readers for
// its parameters, so behaviour can be attached in a resource file without code in the program.
// An empty entry 0, or the symbol name "NULL", names no procedure.

#include "fulcrum/core/FcTypes.h"

#include <cstdint>

class CCFEntryParms;
class CIxText;
class CResourceEnv;

class CPdProc {
public:
    // What a descriptor names: it receives the whole list and the caller's message.
    using ProcT = int32_t (*)(CIxText& descriptor, CCFEntryParms* parms);
    static constexpr int32_t kSymbolClass = int32_t(FourCC("pdp "));
    // Bytes of the text buffer string_ fills, terminator included.
    static constexpr uint32_t kStringSize = 256;

    // 20 for a list without entries; 0 without a call for an empty or "NULL" reference; a
    // resolving error; else the procedure's answer.
    [[nodiscard]] static int32_t call_(CIxText& descriptor, CCFEntryParms* parms);
    // The same with the descriptor read from the 'ixtx' list of that identity or name in env
    // (or the application's environment); the list's error when it cannot be read.
    [[nodiscard]] static int32_t call_(CResourceEnv& env, int32_t identity, CCFEntryParms* parms);
    [[nodiscard]] static int32_t call_(CResourceEnv& env, const char* name, CCFEntryParms* parms);

    // Parameter readers: the target takes the default first and keeps it for a missing (0, or
    // 6 when required), empty or unreadable value. Numbers follow the C rules of their
    // conversion (leading 0x hexadecimal and 0 octal for the integers), within their own width.
    [[nodiscard]] static int32_t int16_(CIxText& list, const char* name, int16_t& target, int16_t defaultValue,
                                        bool required);
    [[nodiscard]] static int32_t uint16_(CIxText& list, const char* name, uint16_t& target, uint16_t defaultValue,
                                         bool required);
    [[nodiscard]] static int32_t int32_(CIxText& list, const char* name, int32_t& target, int32_t defaultValue,
                                        bool required);
    [[nodiscard]] static int32_t uint32_(CIxText& list, const char* name, uint32_t& target, uint32_t defaultValue,
                                         bool required);
    [[nodiscard]] static int32_t real_(CIxText& list, const char* name, float& target, float defaultValue,
                                       bool required);
    [[nodiscard]] static int32_t lreal_(CIxText& list, const char* name, double& target, double defaultValue,
                                        bool required);
    // "1", "on", "yes", "true" and "0", "no", "off", "false", exactly; any other value gives 2.
    [[nodiscard]] static int32_t flag_(CIxText& list, const char* name, uint8_t& target, uint8_t defaultValue,
                                       bool required);
    // target holds kStringSize bytes; a value of 256 characters or more gives 19.
    [[nodiscard]] static int32_t string_(CIxText& list, const char* name, char* target, const char* defaultValue,
                                         bool required);

protected:
    // The procedure a reference names: 0 and none for an empty reference, 110 without the
    // application's fragment system, 26 for "NULL", else the fragment system's answer.
    [[nodiscard]] static int32_t resolve_(ProcT& procedure, const char* reference);
    // The value of the first parameter entry "name=...": 16 for an empty name or list, 2 for an
    // entry that is the name and no more, 6 when none matches.
    [[nodiscard]] static int32_t param_(CIxText& list, const char* name, const char*& value, uint32_t& length);

private:
    // What every reader does around its conversion: look-up, missing and empty values.
    template <class F> static int32_t Read_(CIxText& list, const char* name, bool required, F convert);
};

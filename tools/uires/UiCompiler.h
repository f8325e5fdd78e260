#pragma once
// The resource compiler: a source of UiModel.h checked and written as a resource file through
// the framework's resource environment, then rebuilt so that every entry is one block and
// the output depends on the source alone.
//
// Needs a running application with its scratch environment (CHeadlessAppl and
// CreateEnvironments): the records are built in blocks of that environment.

#include "tools/uires/UiModel.h"

#include <string>

namespace uires {

struct SCompileOptions {
    std::string source;   // the YAML source
    std::string output;   // the .dat file to write
    std::string global;   // the compiled application file (system.dat) that lists, images and
                          // fonts may come from; empty when compiling that file itself
    std::string depfile;  // when not empty: a make-style list of every file the output depends on
};

// Throws CUiError for a source that fails a check, naming its file and line; the output is
// then left untouched.
void Compile(const SCompileOptions& options);

// Identity assignment of the compiler: elements, sets and unnamed records are numbered per
// type from 1 in source order, skipping identities the source gives itself.
class CIdentities {
public:
    void Reserve(int32_t id) { taken_.push_back(id); }
    int32_t Next();

private:
    std::vector<int32_t> taken_;
    int32_t next_ = 1;
};

} // namespace uires

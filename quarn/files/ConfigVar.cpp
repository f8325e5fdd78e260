#include "quarn/files/ConfigVar.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <strings.h>

#include "quarn/math/3dVector.h"

namespace {

// Skips blanks and one separator character between two numbers ("1, 2" and "1 2" alike).
void ConfigVarSkipSeparator(std::istream& in)
{
    in >> std::ws;
    const int c = in.peek();
    if (c != std::char_traits<char>::eof() && !std::isdigit(c) && c != '-' && c != '+' && c != '.')
        in.get();
}

} // namespace

ConfigVar::ConfigVar(const char* name, void* target) : target_(target)
{
    if (name) {
        std::strncpy(name_, name, kNameSize - 1);
        name_[kNameSize - 1] = 0;
    }
}

bool ConfigVar::Read(std::istream&) { return false; }

bool ConfigVar::NameIs(const char* name) const { return name && ::strcasecmp(name_, name) == 0; }

bool ConfigInt::Read(std::istream& in)
{
    int32_t v = 0;
    if (!(in >> v) || !target_)
        return false;
    *static_cast<int32_t*>(target_) = v;
    return true;
}

bool ConfigReal::Read(std::istream& in)
{
    double v = 0.0;
    if (!(in >> v) || !target_)
        return false;
    *static_cast<double*>(target_) = v;
    return true;
}

bool ConfigString::Read(std::istream& in)
{
    std::string word;
    if (!(in >> word) || !target_)
        return false;
    *static_cast<std::string*>(target_) = std::move(word);
    return true;
}

bool ConfigC3dVector::Read(std::istream& in)
{
    double x = 0.0, y = 0.0, z = 0.0;
    if (!(in >> x))
        return false;
    ConfigVarSkipSeparator(in);
    if (!(in >> y))
        return false;
    ConfigVarSkipSeparator(in);
    if (!(in >> z) || !target_)
        return false;
    static_cast<C3dVector*>(target_)->Set(x, y, z);
    return true;
}

void SkipWhiteSpace(std::istream& in)
{
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof())
            return;
        if (!std::isspace(static_cast<unsigned char>(c))) {
            (void)in.unget();
            return;
        }
    }
}

ConfigVar* FindConfigVar(ConfigVar* const* vars, uint32_t count, const char* name)
{
    for (uint32_t i = 0; vars && i < count; ++i)
        if (vars[i] && vars[i]->NameIs(name))
            return vars[i];
    return nullptr;
}

#pragma once
// Configuration variables: named, typed slots that a reader of "name = value" lines fills. The
// reader looks a variable up by its name in any letter case and hands it the rest of the line;
// the variable reads its value from that stream and writes it straight into its target.

#include <cstdint>
#include <iosfwd>
#include <string>

class C3dVector;

class ConfigVar {
public:
    static constexpr uint32_t kNameSize = 64;

    ConfigVar(const char* name, void* target);
    virtual ~ConfigVar() = default;
    ConfigVar(const ConfigVar&) = delete;
    ConfigVar& operator=(const ConfigVar&) = delete;

    // Reads the value from in into the target: whether one was read. The base reads nothing.
    virtual bool Read(std::istream& in);

    const char* Name() const { return name_; }
    // The name equals name in any letter case.
    bool NameIs(const char* name) const;

protected:
    void* target_;

private:
    char name_[kNameSize] = {};
};

class ConfigInt : public ConfigVar {
public:
    ConfigInt(const char* name, int32_t* target) : ConfigVar(name, target) {}
    bool Read(std::istream& in) override;
};

class ConfigReal : public ConfigVar {
public:
    ConfigReal(const char* name, double* target) : ConfigVar(name, target) {}
    bool Read(std::istream& in) override;
};

// One word up to white space. Its name is always "Leaf".
class ConfigString : public ConfigVar {
public:
    explicit ConfigString(std::string* target) : ConfigVar("Leaf", target) {}
    bool Read(std::istream& in) override;
};

// x, a separator, y, a separator, z.
class ConfigC3dVector : public ConfigVar {
public:
    ConfigC3dVector(const char* name, C3dVector* target) : ConfigVar(name, target) {}
    bool Read(std::istream& in) override;
};

// Reads characters up to the first that is not white space (as isspace) and puts that one
// back; at the end of the stream or on a stream error it stops without putting anything back.
// The reader of a settings text calls it before each name.
void SkipWhiteSpace(std::istream& in);

// The first of count variables whose name is name in any letter case, or null.
ConfigVar* FindConfigVar(ConfigVar* const* vars, uint32_t count, const char* name);

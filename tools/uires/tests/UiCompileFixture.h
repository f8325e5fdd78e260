#pragma once
// Sources compiled in a test folder, and the bytes of what they made.

#include "fulcrum/core/tests/ResEnvFixture.h"
#include "tools/uires/UiCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class UiCompileTest : public ResEnvTest {
protected:
    // Compiles the source text (its "file:" must be name) into the test folder: "" on
    // success, else the compiler's message.
    std::string CompileText(const std::string& name, const std::string& yaml, const std::string& global = "")
    {
        const std::string source = Path(name.substr(0, name.find('.')) + ".yaml");
        WriteFile(source.substr(Path("").size()), yaml);
        try {
            uires::Compile({source, Path(name), global, ""});
        } catch (const uires::CUiError& e) {
            return e.what();
        }
        return "";
    }

    // The data and persistent slots of one resource of a compiled file.
    struct SSlots {
        std::vector<uint8_t> data, persistent;
    };
    SSlots ResourceSlots(const std::string& name, const CResRef& ref)
    {
        SSlots out;
        CResEntry entry(0, "", CSmRef());
        {
            auto env = Open(name, CFile::kPermRead, true);
            EXPECT_TRUE(env->IsValid());
            if (!env->GetResEntry(ref, entry)) {
                ADD_FAILURE() << "no resource " << ref.Type() << " " << ref.Identity();
                return out;
            }
        }
        Composite file(Path(name), CFile::kPermRead);
        out.data = file.Read(entry.Reference().DataR());
        out.persistent = file.Read(entry.Reference().PersR());
        return out;
    }

    static std::vector<uint8_t> Raw(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
    static void Append32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    }
    static void AppendText(std::vector<uint8_t>& out, const std::string& text, size_t width)
    {
        std::string field = text;
        field.resize(width, '\0');
        out.insert(out.end(), field.begin(), field.end());
    }
};

inline const char* const kTestFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

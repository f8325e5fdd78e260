#pragma once
// Conversion between the plug-ins' result codes (0 and 10000 to 10027) and the framework's at
// the boundary of the plug-in host.

#include <cstdint>

// A plug-in's answer as a framework code: 0, 10001 and 10021 give 0; the rest by kind (10012 and
// the other codes 10007 to 10020 give 16); any code outside the plug-in range comes back as it is.
[[nodiscard]] int32_t PluginErrorToFramework(int32_t code);
// A framework code as a plug-in answer: 0 and the plug-in codes stay; the file codes give 10003,
// the rest by kind, and any code without its own answer 10024.
[[nodiscard]] int32_t FrameworkErrorToPlugin(int32_t code);
// The answer to a selector as a framework code. 10021 counts as success only for the queries
// (selectors 2 to 8): from the import and export selectors (13, 15 to 17) it is a failure, 14,
// so that a plug-in's failure on real work is not reported as success. 10022 from selectors 15
// to 17 becomes 27, the silent stop of an export.
[[nodiscard]] int32_t PluginAnswerToFramework(uint32_t selector, int32_t answer);
// Whether a selector answer counts as success: 0, 10001, and 10021 from a query selector.
[[nodiscard]] bool PluginAnswerSucceeded(uint32_t selector, int32_t answer);

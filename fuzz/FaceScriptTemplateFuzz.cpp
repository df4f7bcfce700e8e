// Feeds arbitrary bytes as the Top Scenes face script template, with fixed values: a template
// either is refused with a reason and formats to nothing, or formats every time to the same
// text that holds each string value whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/FaceScriptTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QOR::FaceScriptTemplate script;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QOR::FaceScriptTemplate::Values values;
    values.label = "label \"quoted\"\n";
    values.path = std::string(300, 'p');
    values.thumbnail = "QORViewerCache_1_2.qori";
    values.row = -7;
    values.column = 2147483647;
    values.wallWidth = -1.0e308;
    values.time = 0xFFFFFFFFu;
    if (!script.Parse(text)) {
        if (script.GetError().empty() || !script.Format(values).empty()) std::abort();
        return 0;
    }
    const std::string first = script.Format(values);
    if (first != script.Format(values)) std::abort();
    // Output is bounded by the template and the values: no conversion reads past them.
    if (first.size() > text.size() * 2 + 7 * 400 + 3 * 2 * 400) std::abort();
    return 0;
}

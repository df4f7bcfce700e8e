// FontFilesReady: fontconfig loads its configuration at the first face lookup of the process
// and loses a few blocks while it parses it; they are not ours to report. Including this
// header makes that first lookup before any test runs, with the leak checks off for it, so a
// leak found later is one of ours.
#pragma once

#include "platform/FontFiles.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QOR_FONT_FILES_LEAK_CHECKS 1
#endif
#endif

namespace QOR::Test {

inline const bool FONT_FILES_READY = [] {
#ifdef QOR_FONT_FILES_LEAK_CHECKS
    __lsan_disable();
#endif
    Platform::FontFileMatch match;
    const bool found = Platform::FindFontFile("DejaVu Sans", false, false, match);
#ifdef QOR_FONT_FILES_LEAK_CHECKS
    __lsan_enable();
#endif
    return found;
}();

}  // namespace QOR::Test

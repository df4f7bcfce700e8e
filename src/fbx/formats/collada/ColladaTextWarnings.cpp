/*
 * Keeps a per-thread chain of warning scopes: construction makes a scope current and destruction
 * restores the outer one, so scopes must end in reverse order of creation.
 */
#include "fbx/formats/collada/ColladaTextWarnings.h"

namespace QOR::Fbx {

namespace {
thread_local ColladaTextWarnings* g_current = nullptr;
}  // namespace

ColladaTextWarnings::ColladaTextWarnings() : mOuter(g_current) { g_current = this; }

ColladaTextWarnings::~ColladaTextWarnings() { g_current = mOuter; }

void ColladaTextWarnings::Report(std::string_view text) {
    ColladaTextWarnings* scope = g_current;
    if (!scope) return;
    // Counted before the test, so the 21st text raises only the count.
    if (++scope->mCount <= MAX_KEPT) {
        scope->mText.append(text);
        scope->mText += '\n';
    }
}

}  // namespace QOR::Fbx

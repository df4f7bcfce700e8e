/*
 * Keeps a process-wide map from API value to back-end entry and sends renderer creation and
 * resource sharing through the function pointers stored there. A back end must be registered
 * before its sharing function can be set or a renderer made. The master API is chosen separately,
 * without looking at the map.
 */
#include "renderer/RendererFactory.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "shading/RenderingCaps.h"

namespace QOR {

namespace {

std::map<int, RendererFactory::Entry>& Entries() {
    // Built on first use, so registration works even during static initialisation, and never
    // deleted, so the map outlives static destructors.
    static auto* entries = new std::map<int, RendererFactory::Entry>;
    return *entries;
}

}  // namespace

bool RendererFactory::Register(int apiKind, const char* name, Create create,
                               ScriptClass scriptClass) {
    if (!create) return false;
    // The whole entry is replaced, which clears shareLists: SetShareLists has to follow each
    // Register. Only the name's pointer is kept, so its text must outlive the entry.
    Entries()[apiKind] = Entry{apiKind, name ? name : "", create, scriptClass};
    return true;
}

bool RendererFactory::SetShareLists(int apiKind, Share share) {
    const auto entry = Entries().find(apiKind);
    if (entry == Entries().end()) return false;
    entry->second.shareLists = share;
    return true;
}

bool RendererFactory::ShareLists(Renderer* renderer, Renderer* other) {
    if (!renderer || !other || renderer->GetApiKind() != other->GetApiKind()) return false;
    const Entry* entry = Find(renderer->GetApiKind());
    return entry && entry->shareLists && entry->shareLists(renderer, other);
}

bool RendererFactory::Unregister(int apiKind) { return Entries().erase(apiKind) != 0; }

const RendererFactory::Entry* RendererFactory::Find(int apiKind) {
    const auto entry = Entries().find(apiKind);
    // The pointer refers into the map and dangles once that API is unregistered.
    return entry == Entries().end() ? nullptr : &entry->second;
}

std::vector<RendererFactory::Entry> RendererFactory::GetEntries() {
    std::vector<Entry> entries;
    for (const auto& [kind, entry] : Entries()) entries.push_back(entry);
    return entries;
}

Renderer* RendererFactory::CreateRenderer(int apiKind, const RendererRequest& request) {
    const Entry* entry = Find(apiKind);
    return entry ? entry->create(request) : nullptr;
}

int RendererFactory::ApiFromName(const char* name) {
    if (!name) return RA_UNKNOWN;
    if (std::strcmp(name, "opengl") == 0) return RA_OPENGL;
    if (std::strcmp(name, "d3d9") == 0) return RA_D3D;
    return RA_UNKNOWN;
}

int RendererFactory::GetPreferredMasterApi() {
    // An unset variable or "auto" gives RA_UNKNOWN, so the stored preference still applies.
    const int forced = ApiFromName(std::getenv("QOR_RENDERER_API"));
    return forced != RA_UNKNOWN ? forced : PreferredMasterApi;
}

int RendererFactory::ChooseMasterApi(int openGLLevel, int direct3DLevel, int direct3DCardValue) {
    const int preferred = GetPreferredMasterApi();
    if (preferred == RA_OPENGL || preferred == RA_D3D) return preferred;
    if (direct3DLevel < openGLLevel) return RA_OPENGL;
    if (direct3DLevel == openGLLevel && direct3DCardValue == 1) return RA_OPENGL;
    if (direct3DLevel > AT_FULL_HDR) return RA_OPENGL;
    return RA_D3D;
}

}  // namespace QOR

#include "fbx/core/KFbxNameRegistries.h"

#include <map>
#include <set>
#include <utility>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

// Byte order of the pooled texts; a C string is looked up without making a KString of it.
struct PoolOrder {
    using is_transparent = void;
    bool operator()(const KString& a, const KString& b) const { return a < b; }
    bool operator()(const KString& a, const char* b) const { return a.Compare(b) < 0; }
    bool operator()(const char* a, const KString& b) const { return b.Compare(a) > 0; }
};

// std::set nodes never move, so the address of a pooled string is a stable handle.
std::set<KString, PoolOrder>* gNamePool = nullptr;

// Ordered by the second text, then the first.
struct SymbolOrder {
    bool operator()(const std::pair<KString, KString>& a,
                    const std::pair<KString, KString>& b) const {
        const int c = a.second.Compare(b.second.GetBuffer());
        return c != 0 ? c < 0 : a.first.Compare(b.first.GetBuffer()) < 0;
    }
};

std::map<std::pair<KString, KString>, int, SymbolOrder>& Symbols() {
    static std::map<std::pair<KString, KString>, int, SymbolOrder> symbols;
    return symbols;
}

std::map<KString, KString>& Channels() {
    static std::map<KString, KString> channels;
    return channels;
}

}  // namespace

void CreateNamePool() {
    if (!gNamePool) gNamePool = new std::set<KString, PoolOrder>;
}

void DestroyNamePool() {
    delete gNamePool;
    gNamePool = nullptr;
}

bool NamePoolExists() { return gNamePool != nullptr; }

const KString* InternName(const char* name) {
    if (!name || !gNamePool) return nullptr;
    const auto found = gNamePool->find(name);
    return found != gNamePool->end() ? &*found : &*gNamePool->emplace(name).first;
}

void InternName(const KString*& handle, const char* name) { handle = InternName(name ? name : ""); }

int GetSymbolId(const char* first, const char* second) {
    static int next = 1;
    const auto [at, added] =
        Symbols().emplace(std::make_pair(KString(first), KString(second)), next);
    if (added) ++next;
    return at->second;
}

void RegisterLogChannel(const char* classText, const char* channelText) {
    Channels()[KString(classText)] = channelText;
}

void UnregisterLogChannel(const char* classText) { Channels().erase(KString(classText)); }

const char* FindLogChannel(const char* classText) {
    const auto at = Channels().find(KString(classText));
    return at == Channels().end() ? nullptr : at->second.GetBuffer();
}

}  // namespace QOR::Fbx

#include "fbx/core/KFbxNameRegistries.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "fbx/core/KString.h"

namespace QOR::Fbx {

namespace {

// Hashing and equality of the pooled texts; a C string is looked up without making a KString
// of it.
std::string_view View(const KString& text) { return {text.GetBuffer(), size_t(text.GetLen())}; }

struct PoolHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    size_t operator()(const KString& text) const { return (*this)(View(text)); }
    size_t operator()(const char* text) const { return (*this)(std::string_view(text)); }
};

struct PoolEqual {
    using is_transparent = void;
    bool operator()(const KString& a, const KString& b) const { return View(a) == View(b); }
    bool operator()(const KString& a, const char* b) const { return View(a) == b; }
    bool operator()(const char* a, const KString& b) const { return View(b) == a; }
};

// The nodes of an unordered set never move, so the address of a pooled string is a stable
// handle.
std::unordered_set<KString, PoolHash, PoolEqual>* gNamePool = nullptr;
// Counts the pools made, so that what a thread remembers of an earlier pool is not used.
uint64_t gPoolGeneration = 0;

// The pooled strings by their text with ASCII letters folded to lower case, as a case-blind
// comparison of names folds them; the keys view the pooled strings' own bytes.
unsigned char FoldCase(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

struct FoldedHash {
    size_t operator()(std::string_view text) const {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : text) hash = (hash ^ FoldCase(c)) * 1099511628211ull;
        return size_t(hash);
    }
};

struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (FoldCase(a[i]) != FoldCase(b[i])) return false;
        return true;
    }
};

std::unordered_map<std::string_view, std::vector<const KString*>, FoldedHash, FoldedEqual>*
    gFoldedNames = nullptr;

// An answer of the pool kept for the address of the text asked about; pooled strings stay
// until their pool goes, which the generation tells.
struct RecentName {
    const char* mName;
    const KString* mPooled;
    uint64_t mGeneration;
};

bool Recalls(const RecentName& slot, const char* name) {
    return slot.mName == name && slot.mGeneration == gPoolGeneration &&
           std::strcmp(name, slot.mPooled->GetBuffer()) == 0;
}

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
    if (gNamePool) return;
    gNamePool = new std::unordered_set<KString, PoolHash, PoolEqual>;
    gFoldedNames = new std::unordered_map<std::string_view, std::vector<const KString*>, FoldedHash,
                                          FoldedEqual>;
    ++gPoolGeneration;
}

void DestroyNamePool() {
    delete gFoldedNames;
    gFoldedNames = nullptr;
    delete gNamePool;
    gNamePool = nullptr;
}

bool NamePoolExists() { return gNamePool != nullptr; }

const KString* InternName(const char* name) {
    if (!name || !gNamePool) return nullptr;
    // Most names are interned again and again from the same address (the names of the
    // classes' property tables, the channels of curve nodes): as for FindInternedName, the
    // last answer for an address is kept and checked against the text.
    thread_local RecentName recent[64] = {};
    RecentName& slot = recent[(reinterpret_cast<uintptr_t>(name) >> 3) & 63];
    if (Recalls(slot, name)) return slot.mPooled;
    const auto found = gNamePool->find(name);
    const KString* pooled = found != gNamePool->end() ? &*found : nullptr;
    if (!pooled) {
        pooled = &*gNamePool->emplace(name).first;
        (*gFoldedNames)[View(*pooled)].push_back(pooled);
    }
    slot = RecentName{name, pooled, gPoolGeneration};
    return pooled;
}

const std::vector<const KString*>* FindInternedNamesNoCase(const char* name) {
    if (!name || !gFoldedNames) return nullptr;
    const auto found = gFoldedNames->find(std::string_view(name));
    return found != gFoldedNames->end() ? &found->second : nullptr;
}

const KString* FindInternedName(const char* name) {
    if (!name || !gNamePool) return nullptr;
    // Names are mostly the same texts at the same addresses asked for again: the last answer
    // for an address is kept, and checked against the text before it is given again.
    thread_local RecentName recent[64] = {};
    RecentName& slot = recent[(reinterpret_cast<uintptr_t>(name) >> 3) & 63];
    if (Recalls(slot, name)) return slot.mPooled;
    const auto found = gNamePool->find(name);
    if (found == gNamePool->end()) return nullptr;
    slot = RecentName{name, &*found, gPoolGeneration};
    return &*found;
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

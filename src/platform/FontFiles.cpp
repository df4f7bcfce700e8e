#include "platform/FontFiles.h"

#include <fontconfig/fontconfig.h>

#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace QOR::Platform {

namespace {

// Faces of another system that stand for one script: their substitute must cover the
// language, not merely be the default face.
struct ScriptFace {
    const char* face;
    const char* language;
};
constexpr ScriptFace SCRIPT_FACES[] = {
    {"Meiryo", "ja"},        {"MS Mincho", "ja"},   {"MS PMincho", "ja"},
    {"MS Gothic", "ja"},     {"MS PGothic", "ja"},  {"Microsoft YaHei", "zh-cn"},
    {"SimSun", "zh-cn"},     {"SimHei", "zh-cn"},   {"FangSong", "zh-cn"},
    {"MingLiu", "zh-tw"},    {"PMingLiU", "zh-tw"}, {"Microsoft JhengHei", "zh-tw"},
    {"Malgun Gothic", "ko"}, {"Gulim", "ko"},       {"Batang", "ko"},
};

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

int WantedWeight(bool bold) { return bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR; }
int WantedSlant(bool italic) { return italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN; }

int IntegerOf(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

// The file, index and first family of a listed or matched face; false without a file.
bool Describe(FcPattern* pattern, FontFileMatch& match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
    match.path = reinterpret_cast<const char*>(file);
    match.index = IntegerOf(pattern, FC_INDEX, 0);
    FcChar8* family = nullptr;
    match.family = FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch && family
                       ? reinterpret_cast<const char*>(family)
                       : std::string();
    return true;
}

// How far a face is from the asked style: a slant mismatch outweighs any weight or width.
int StyleDistance(FcPattern* pattern, bool bold, bool italic) {
    const int slant = IntegerOf(pattern, FC_SLANT, FC_SLANT_ROMAN);
    const bool slanted = slant != FC_SLANT_ROMAN;
    const int weight = IntegerOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    const int width = IntegerOf(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    return (slanted != italic ? 100000 : 0) + std::abs(weight - WantedWeight(bold)) * 10 +
           std::abs(width - FC_WIDTH_NORMAL);
}

// The installed faces of exactly this family, the one closest to the style.
bool FindExact(const std::string& face, bool bold, bool italic, FontFileMatch& match) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SCALABLE, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()));
    if (!fonts) return false;
    FcPattern* best = nullptr;
    int bestDistance = 0;
    std::string bestFile;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* candidate = fonts->fonts[i];
        FcBool scalable = FcTrue;
        FcPatternGetBool(candidate, FC_SCALABLE, 0, &scalable);
        FcChar8* file = nullptr;
        if (!scalable || FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const int distance = StyleDistance(candidate, bold, italic);
        // Ties go to the smaller path, so that the answer does not depend on listing order.
        const std::string path = reinterpret_cast<const char*>(file);
        if (!best || distance < bestDistance || (distance == bestDistance && path < bestFile)) {
            best = candidate;
            bestDistance = distance;
            bestFile = path;
        }
    }
    if (!best || !Describe(best, match)) return false;
    match.family = face;
    match.exact = true;
    return true;
}

const char* LanguageOf(const std::string& face) {
    for (const ScriptFace& entry : SCRIPT_FACES) {
        if (strcasecmp(entry.face, face.c_str()) == 0) return entry.language;
    }
    return nullptr;
}

bool FindSubstitute(const std::string& face, bool bold, bool italic, FontFileMatch& match) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return false;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, WantedWeight(bold));
    FcPatternAddInteger(pattern.get(), FC_SLANT, WantedSlant(italic));
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    if (const char* language = LanguageOf(face)) {
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
    if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return false;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(nullptr, pattern.get(), &result));
    if (!found || result != FcResultMatch) return false;
    match.exact = false;
    return Describe(found.get(), match);
}

// The reading of the configuration started ahead of the first lookup. Lookups wait for it:
// a lookup during the reading would read the whole configuration a second time.
class ConfigurationReading {
public:
    ~ConfigurationReading() { Wait(); }

    void Start() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started) return;
        m_started = true;
        try {
            m_thread = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // Without a thread the first lookup reads the configuration itself.
        }
    }

    void Wait() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
    bool m_started = false;
};

ConfigurationReading& Reading() {
    static ConfigurationReading reading;
    return reading;
}

}  // namespace

void PrepareFontLookup() { Reading().Start(); }

bool FindFontFile(const std::string& face, bool bold, bool italic, FontFileMatch& match) {
    match = FontFileMatch{};
    Reading().Wait();
    if (face.empty() || !FcInit()) return false;
    return FindExact(face, bold, italic, match) || FindSubstitute(face, bold, italic, match);
}

}  // namespace QOR::Platform

// ColladaTextWarnings: collects the warnings of the COLLADA number parsers (a value that is
// infinite, NaN or out of range, an integer beyond 32 bits) while it is in scope on the
// calling thread. Scopes nest: the innermost one collects. Without a scope the warnings are
// dropped. Only the first MAX_KEPT texts are kept; the count goes on.
#pragma once

#include <string>
#include <string_view>

namespace QOR::Fbx {

class ColladaTextWarnings {
public:
    static constexpr int MAX_KEPT = 20;

    ColladaTextWarnings();
    ~ColladaTextWarnings();
    ColladaTextWarnings(const ColladaTextWarnings&) = delete;
    ColladaTextWarnings& operator=(const ColladaTextWarnings&) = delete;

    // Reports to the innermost scope of the thread, if any.
    static void Report(std::string_view text);

    int GetCount() const { return mCount; }
    // The kept texts, one a line.
    const std::string& GetText() const { return mText; }

private:
    ColladaTextWarnings* mOuter;
    int mCount = 0;
    std::string mText;
};

}  // namespace QOR::Fbx

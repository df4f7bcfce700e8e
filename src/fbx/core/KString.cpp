/*
 * Implements a string that owns one heap block holding its length, capacity and text, with no
 * block at all while nothing has been stored. Assignments funnel into AssignBytes and appends into
 * AppendBytes, and both get their room from Reserve, which throws std::bad_alloc when memory runs
 * out. Searches, comparisons and token functions read through GetBuffer and GetLen, so they also
 * work without a block. Functions such as Left, Trim and Upper build a new string and leave this
 * one unchanged.
 */
#include "fbx/core/KString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "fbx/core/KFbxBlockCache.h"
#include "fbx/core/KFbxNumberText.h"

namespace QOR::Fbx {

namespace {

const char EMPTY[1] = {'\0'};

inline size_t Length(const char* text) { return text ? std::strlen(text) : 0; }
inline const char* OrEmpty(const char* text) { return text ? text : EMPTY; }

// The range from tab to carriage return also takes in line feed, vertical tab and form feed,
// whatever the locale.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Three-way comparison of two byte ranges as unsigned bytes, a proper prefix first.
int CompareBytes(const char* a, size_t na, const char* b, size_t nb) {
    // Only the common length is compared here; when it matches, the lengths decide. Box against
    // Box1 agrees on 3 bytes and gives -1.
    const int c = std::memcmp(a, b, std::min(na, nb));
    if (c) return c;
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Where the token at index starts and how long it is; false when there is none.
bool LocateToken(std::string_view text, std::string_view separators, int index, size_t& begin,
                 size_t& length) {
    size_t at = text.find_first_not_of(separators);
    for (int i = 0; at != std::string_view::npos; ++i) {
        size_t end = text.find_first_of(separators, at);
        if (end == std::string_view::npos) end = text.size();
        if (i == index) {
            begin = at;
            length = end - at;
            return true;
        }
        // Skipping every separator before the next token makes a run of them count as one. In
        // "a,,b" with a comma as separator, index 1 starts at 3 with length 1.
        at = text.find_first_not_of(separators, end);
    }
    return false;
}

}  // namespace

KString::KString(const char* text) { AssignBytes(OrEmpty(text), Length(text)); }
KString::KString(const KString& other) { AssignBytes(other.GetBuffer(), other.GetLen()); }

KString::KString(char c, size_t count) {
    // Reserve has already set the length and the terminator, so only the characters remain to be
    // filled in. A count of 0 allocates nothing.
    if (count) std::memset(Reserve(count, false), c, count);
}

KString::KString(const char* text, size_t length) {
    // The length is an upper limit: a zero byte before it ends the text early.
    if (text) AssignBytes(text, strnlen(text, length));
}

KString::KString(int value) { *this = value; }
KString::KString(float value) { *this = value; }
KString::KString(double value) { *this = value; }

KString::~KString() {
    KFbxRuntimeFree(mBody);
    mBody = nullptr;
}

KString& KString::operator=(const KString& other) {
    if (this != &other) AssignBytes(other.GetBuffer(), other.GetLen());
    return *this;
}

KString& KString::operator=(KString&& other) noexcept {
    // Without this check, moving a string onto itself would free the block it is about to keep.
    if (this != &other) {
        KFbxRuntimeFree(mBody);
        mBody = other.mBody;
        other.mBody = nullptr;
    }
    return *this;
}

KString& KString::operator=(const char* text) {
    // A text inside this string is moved in place: it never needs more room than it has.
    AssignBytes(OrEmpty(text), Length(text));
    return *this;
}

KString& KString::operator=(char c) {
    AssignBytes(&c, 1);
    return *this;
}

KString& KString::operator=(int value) {
    char text[NumberText::ROOM];
    AssignBytes(text, size_t(NumberText::PrintInteger(text, value)));
    return *this;
}

KString& KString::operator=(float value) { return *this = double(value); }

KString& KString::operator=(double value) {
    char text[NumberText::ROOM];
    AssignBytes(text, size_t(NumberText::PrintFixed(text, value)));
    return *this;
}

KString& KString::Assign(const char* text, int n) {
    if (!text) return *this;
    const size_t length = n < 0 ? std::strlen(text) : strnlen(text, size_t(n));
    // A part of this string is moved in place: it never needs more room than it has.
    AssignBytes(text, length);
    return *this;
}

void KString::Swap(KString& other) noexcept { std::swap(mBody, other.mBody); }

// The block is kept, so later text that fits needs no allocation.
void KString::Clear() { SetLength(0); }

KString& KString::operator+=(const KString& other) {
    // Growing may move the block and free the old one, which would leave the source bytes
    // dangling, so a string appended to itself is copied first.
    if (this == &other) {
        const KString copy(other);
        AppendBytes(copy.GetBuffer(), copy.GetLen());
    } else {
        AppendBytes(other.GetBuffer(), other.GetLen());
    }
    return *this;
}

KString& KString::operator+=(const char* text) { return Append(text, -1); }

KString& KString::AppendChar(char c) {
    AppendBytes(&c, 1);
    return *this;
}

KString& KString::AppendInt(int value) {
    char text[NumberText::ROOM];
    AppendBytes(text, size_t(NumberText::PrintInteger(text, value)));
    return *this;
}

KString& KString::Append(const char* text, int n) {
    if (!text) return *this;
    const size_t length = n < 0 ? std::strlen(text) : strnlen(text, size_t(n));
    // The same danger exists for a pointer into this string's own text, including one at its
    // terminator, so such text goes through a copy.
    if (mBody && text >= mBody->text && text <= mBody->text + mBody->length) {
        const KString copy(text, length);
        AppendBytes(copy.GetBuffer(), copy.GetLen());
    } else {
        AppendBytes(text, length);
    }
    return *this;
}

KString operator+(const KString& left, const KString& right) {
    KString result(left);
    return result += right;
}

KString operator+(const KString& left, char c) {
    KString result(left);
    return result.AppendChar(c);
}

KString operator+(const KString& left, const char* right) {
    KString result(left);
    return result += right;
}

KString operator+(const KString& left, int value) {
    KString result(left);
    return result.AppendInt(value);
}

char& KString::operator[](size_t index) {
    // The caller gets a reference it may write through, so an empty string needs a real block
    // rather than shared constant text.
    if (!mBody) Reserve(0, false);
    return mBody->text[index];
}

const char& KString::operator[](size_t index) const { return GetBuffer()[index]; }

int KString::Compare(const char* text) const {
    return CompareBytes(GetBuffer(), GetLen(), OrEmpty(text), Length(text));
}

int KString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(GetBuffer());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(FoldLower(char(*a)));
        const int cb = static_cast<unsigned char>(FoldLower(char(*b)));
        // Stops at the first difference or when both texts end together. The bytes are compared as
        // unsigned, so those above 127 order after ASCII, and only A to Z are folded.
        if (ca != cb || !ca) return ca - cb;
    }
}

bool KString::operator==(const KString& other) const {
    // The length test comes first so that memcmp never reads past the shorter text.
    return GetLen() == other.GetLen() && std::memcmp(GetBuffer(), other.GetBuffer(), GetLen()) == 0;
}

bool KString::operator<(const KString& other) const {
    return CompareBytes(GetBuffer(), GetLen(), other.GetBuffer(), other.GetLen()) < 0;
}

bool KString::operator==(const char* text) const {
    const size_t length = Length(text);
    return GetLen() == length && std::memcmp(GetBuffer(), OrEmpty(text), length) == 0;
}

int KString::FindChar(char c, int start) const {
    if (start < 0) start = 0;
    if (size_t(start) >= GetLen()) return -1;
    const void* found = std::memchr(GetBuffer() + start, c, GetLen() - size_t(start));
    return found ? int(static_cast<const char*>(found) - GetBuffer()) : -1;
}

int KString::Find(const char* text, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length is let through, unlike in FindChar, because an empty search text
    // is found there.
    if (size_t(start) > GetLen()) return -1;
    const size_t at = std::string_view(GetBuffer(), GetLen()).find(OrEmpty(text), size_t(start));
    return at == std::string_view::npos ? -1 : int(at);
}

int KString::FindAnyOf(const char* set, int start) const {
    if (start < 0) start = 0;
    if (!set || !*set || size_t(start) >= GetLen()) return -1;
    const size_t at = std::string_view(GetBuffer(), GetLen()).find_first_of(set, size_t(start));
    return at == std::string_view::npos ? -1 : int(at);
}

int KString::ReverseFind(char c) const {
    const size_t at = std::string_view(GetBuffer(), GetLen()).rfind(c);
    return at == std::string_view::npos ? -1 : int(at);
}

bool KString::FindAndReplace(const char* find, const char* replace, int start) {
    const int at = Find(find, start);
    if (at < 0) return false;
    // The result is built apart from this string, so find and replace may point into its text
    // until the swap. Only the first match changes: replacing "." with "::" in "a.b.c" joins "a",
    // "::" and "b.c" into "a::b.c". A null replace simply removes the match.
    KString result(GetBuffer(), size_t(at));
    result += replace;
    result += GetBuffer() + at + Length(find);
    Swap(result);
    return true;
}

KString KString::Left(int n) const {
    if (n < 0 || size_t(n) >= GetLen()) return *this;
    return KString(GetBuffer(), size_t(n));
}

KString KString::Right(int n) const {
    if (n < 0 || size_t(n) >= GetLen()) return *this;
    return KString(GetBuffer() + GetLen() - size_t(n));
}

KString KString::Mid(int start) const { return Mid(start, -1); }

KString KString::Mid(int start, int count) const {
    if (start < 0) start = 0;
    if (size_t(start) >= GetLen()) return KString();
    const size_t rest = GetLen() - size_t(start);
    // Comparing with the rest avoids adding start and count, which could overflow. For
    // "Model::Box", start 7 leaves a rest of 3, so a count of 10 yields "Box".
    const size_t take = (count < 0 || size_t(count) > rest) ? rest : size_t(count);
    return KString(GetBuffer() + start, take);
}

KString KString::Upper() const {
    KString result(*this);
    // An empty copy may have no block, but then the loop does not run and mBody is not touched.
    for (size_t i = 0; i < result.GetLen(); ++i) result.mBody->text[i] = FoldUpper(result[i]);
    return result;
}

KString KString::Lower() const {
    KString result(*this);
    for (size_t i = 0; i < result.GetLen(); ++i) result.mBody->text[i] = FoldLower(result[i]);
    return result;
}

KString KString::Trim(int mode) const {
    const char* text = GetBuffer();
    size_t begin = 0;
    size_t end = GetLen();
    if (mode != eTrimTrailing)
        while (begin < end && IsWhite(text[begin])) ++begin;
    // With a text of nothing but white space, begin has already reached end when both sides are
    // trimmed, so this loop stops at once and the result is empty.
    if (mode != eTrimLeading)
        while (end > begin && IsWhite(text[end - 1])) --end;
    return KString(text + begin, end - begin);
}

int KString::GetTokenCount(const char* separators) const {
    const std::string_view text(GetBuffer(), GetLen());
    const std::string_view set(OrEmpty(separators));
    int count = 0;
    size_t at = text.find_first_not_of(set);
    while (at != std::string_view::npos) {
        ++count;
        const size_t end = text.find_first_of(set, at);
        if (end == std::string_view::npos) break;
        at = text.find_first_not_of(set, end);
    }
    return count;
}

KString KString::GetToken(int index, const char* separators) const {
    size_t begin = 0;
    size_t length = 0;
    if (index < 0 || !LocateToken(std::string_view(GetBuffer(), GetLen()), OrEmpty(separators),
                                  index, begin, length))
        return KString();
    return KString(GetBuffer() + begin, length);
}

char* KString::Reserve(size_t length, bool keep) {
    if (!mBody || mBody->capacity < length) {
        size_t capacity = length < 15 ? 15 : length;
        // Growing by at least half keeps repeated appends from reallocating each time: a full
        // block of 15 asked for 16 gets max(16, 15 + 7) = 22.
        if (mBody && keep) capacity = std::max(capacity, mBody->capacity + mBody->capacity / 2);
        Body* body = static_cast<Body*>(keep ? KFbxRuntimeRealloc(mBody, sizeof(Body) + capacity)
                                             : KFbxRuntimeMalloc(sizeof(Body) + capacity));
        if (!body) throw std::bad_alloc();
        if (!keep) {
            // The old block goes only after the new one is obtained, so a failed allocation leaves
            // the string's block in place.
            KFbxRuntimeFree(mBody);
            body->length = 0;
        } else if (!mBody) {
            body->length = 0;
        }
        body->capacity = capacity;
        mBody = body;
    }
    // The length is set before the new characters exist; the caller must write them right after
    // the call.
    mBody->length = length;
    mBody->text[length] = '\0';
    return mBody->text;
}

void KString::SetLength(size_t length) {
    if (!mBody) {
        if (length == 0) return;
        Reserve(length, false);
        return;
    }
    // Nothing grows here, so with a block present the length must not exceed its capacity.
    mBody->length = length;
    mBody->text[length] = '\0';
}

void KString::AppendBytes(const char* bytes, size_t count) {
    if (!count) return;
    // The old length is read first because Reserve overwrites it, and it marks where the new bytes
    // go.
    const size_t old = GetLen();
    char* text = Reserve(old + count, true);
    std::memcpy(text + old, bytes, count);
}

void KString::AssignBytes(const char* bytes, size_t count) {
    if (!count) {
        SetLength(0);
        return;
    }
    if (mBody && mBody->capacity >= count) {
        // The source may overlap the destination, hence memmove, and the terminator must wait
        // until after the move. Assigning "cdef" from inside "abcdef" would otherwise put a zero
        // at index 4 and lose the "e" before it was copied.
        std::memmove(mBody->text, bytes, count);
        SetLength(count);
        return;
    }
    // The bytes may lie in the old block, so it is detached to keep Reserve from freeing it and is
    // released only after the copy.
    Body* old = mBody;
    mBody = nullptr;
    std::memcpy(Reserve(count, false), bytes, count);
    KFbxRuntimeFree(old);
}

}  // namespace QOR::Fbx

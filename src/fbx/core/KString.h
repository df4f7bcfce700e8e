// KString: the toolkit's string. Every name, label, path, message and option text of the FBX
// toolkit is a KString or passes through one. The handle is one pointer wide and owns one
// body (length, capacity, characters and a terminating NUL); copies copy the characters, so
// bodies are never shared. Characters are bytes: UTF-8 text passes through unchanged, and
// the case and white-space operations act on single bytes as in the "C" locale. A NULL
// C-string argument reads as "" unless an operation says otherwise. Positions are 0-based
// and "not found" is -1.
#pragma once

#include <cstddef>

namespace QOR::Fbx {

class KString {
public:
    KString() = default;
    KString(const char* text);  // NOLINT: C strings convert implicitly, as in every caller
    KString(const KString& other);
    KString(KString&& other) noexcept : mBody(other.mBody) { other.mBody = nullptr; }
    // c repeated count times.
    KString(char c, size_t count);
    // The first length characters of text (at most its whole length); NULL gives "".
    KString(const char* text, size_t length);
    explicit KString(int value);     // "%d"
    explicit KString(float value);   // "%f" of the value widened to double
    explicit KString(double value);  // "%f"
    ~KString();

    KString& operator=(const KString& other);
    KString& operator=(KString&& other) noexcept;
    KString& operator=(const char* text);
    KString& operator=(char c);
    KString& operator=(int value);
    KString& operator=(float value);
    KString& operator=(double value);
    // The first min(n, strlen(text)) characters of text; a negative n takes all of it; NULL
    // leaves the string unchanged.
    KString& Assign(const char* text, int n = -1);
    void Swap(KString& other) noexcept;
    void Clear();

    KString& operator+=(const KString& other);
    KString& operator+=(const char* text);
    KString& AppendChar(char c);
    KString& AppendInt(int value);
    // The first min(n, strlen(text)) characters; a negative n appends all of text.
    KString& Append(const char* text, int n = -1);

    friend KString operator+(const KString& left, const KString& right);
    friend KString operator+(const KString& left, char c);
    friend KString operator+(const KString& left, const char* right);
    friend KString operator+(const KString& left, int value);

    const char* GetBuffer() const { return mBody ? mBody->text : ""; }
    size_t GetLen() const { return mBody ? mBody->length : 0; }
    bool IsEmpty() const { return GetLen() == 0; }
    // index 0 to GetLen() (GetLen() addresses the terminating NUL).
    char& operator[](size_t index);
    const char& operator[](size_t index) const;

    // Three-way byte comparison (unsigned bytes, a proper prefix first).
    int Compare(const char* text) const;
    // The same with ASCII letters folded to lower case.
    int CompareNoCase(const char* text) const;
    bool operator==(const KString& other) const;
    bool operator!=(const KString& other) const { return !(*this == other); }
    bool operator<(const KString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    int FindChar(char c, int start = 0) const;
    // An empty text is found at start when start is at most the length.
    int Find(const char* text, int start = 0) const;
    // An empty set is never found.
    int FindAnyOf(const char* set, int start = 0) const;
    int ReverseFind(char c) const;
    // Replaces the first occurrence of find at or after start; false (and no change) when
    // there is none. An empty find inserts replace at start.
    bool FindAndReplace(const char* find, const char* replace, int start = 0);

    // n beyond the length, or negative, gives the whole string.
    KString Left(int n) const;
    KString Right(int n) const;
    // From start to the end; a start beyond the length gives "".
    KString Mid(int start) const;
    // At most count characters from start; a count beyond the rest, or negative, takes the
    // rest.
    KString Mid(int start, int count) const;
    KString Upper() const;
    KString Lower() const;
    // White space is space, tab, line feed, vertical tab, form feed and carriage return.
    enum ETrimMode {
        eTrimTrailing = 0,
        eTrimLeading = 1,
        eTrimBoth = 2
    };
    KString Trim(int mode = eTrimBoth) const;

    // Tokens are maximal runs of characters that are not in the separator set; leading,
    // trailing and repeated separators make no empty tokens.
    int GetTokenCount(const char* separators) const;
    // "" for an index outside 0 to GetTokenCount() - 1.
    KString GetToken(int index, const char* separators) const;

private:
    // The characters follow the two counts; capacity excludes the terminating NUL.
    struct Body {
        size_t length;
        size_t capacity;
        char text[1];
    };
    // Makes room for at least length characters (keeping the content) and sets the length.
    char* Reserve(size_t length, bool keep);
    void SetLength(size_t length);
    void AppendBytes(const char* bytes, size_t count);
    void AssignBytes(const char* bytes, size_t count);

    Body* mBody = nullptr;
};

}  // namespace QOR::Fbx

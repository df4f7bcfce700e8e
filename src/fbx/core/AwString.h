// awString::String and awString::IString: a UTF-16 string behind a small abstract interface,
// beside the toolkit's narrow KString. The text keeps up to 7 characters inline.
#pragma once

#include <cstdarg>
#include <string>

namespace QOR::Fbx::awString {

class String {
public:
    virtual ~String() = default;
    bool IsEmpty() const { return GetLength() == 0; }
    virtual int GetLength() const = 0;
    int GetFirstIndex() const { return 0; }
    // length - 1, and 0 for an empty string.
    int GetLastIndex() const { return GetLength() ? GetLength() - 1 : 0; }
    virtual int GetCapacity() const = 0;
    virtual int Reserve(int count) = 0;
    virtual int GetMaxLength() const = 0;
};

class IString : public String {
public:
    IString() = default;
    // NULL gives the empty text.
    IString(const char16_t* text);  // NOLINT: converts like the wide C string it holds
    IString(const IString& other) = default;
    IString& operator=(const IString& other) = default;
    ~IString() override = default;

    int GetLength() const override { return int(mText.size()); }
    int GetCapacity() const override { return int(mText.capacity()); }
    // Resizes the storage for count characters when count is not below the length and
    // differs from the capacity; the capacity.
    int Reserve(int count) override;
    int GetMaxLength() const override { return 0x7FFFFFFE; }

    IString& Append(const IString& other);
    IString& Assign(const char16_t* text);
    const char16_t* GetText() const { return mText.c_str(); }
    // Replaces the text with the formatted output (KFbxWideFormat.h), trying buffers of 256
    // characters and doubling; the new length, or -1 (text unchanged) when formatting fails
    // or gives nothing.
    int FormatV(const char16_t* format, va_list arguments);
    int Format(const char16_t* format, ...);

    bool operator==(const IString& other) const { return mText == other.mText; }

private:
    std::u16string mText;
};

}  // namespace QOR::Fbx::awString

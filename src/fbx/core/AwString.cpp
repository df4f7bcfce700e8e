/*
 * Keeps UTF-16 text in a std::u16string, with control over its storage and formatting that
 * replaces the text only on success.
 */
#include "fbx/core/AwString.h"

#include "fbx/core/KFbxWideFormat.h"

namespace QOR::Fbx::awString {

IString::IString(const char16_t* text) {
    if (text) mText = text;
}

int IString::Reserve(int count) {
    if (count < GetLength() || count == GetCapacity()) return GetCapacity();
    if (count > GetCapacity()) {
        mText.reserve(size_t(count));
    } else {
        // Calling reserve on the existing string need not shrink it, so the text is copied into a
        // smaller one and the storage swapped.
        std::u16string smaller;
        smaller.reserve(size_t(count));
        smaller = mText;
        mText.swap(smaller);
    }
    return GetCapacity();
}

IString& IString::Append(const IString& other) {
    mText += other.mText;
    return *this;
}

IString& IString::Assign(const char16_t* text) {
    mText = text ? text : u"";
    return *this;
}

int IString::FormatV(const char16_t* format, va_list arguments) {
    // Formatting into a separate string lets the arguments point into the current text.
    std::u16string text;
    const int length = FormatWideText(text, format, arguments);
    if (length < 1) return -1;
    mText.swap(text);
    return length;
}

int IString::Format(const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = FormatV(format, arguments);
    va_end(arguments);
    return length;
}

}  // namespace QOR::Fbx::awString

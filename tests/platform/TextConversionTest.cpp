#include "platform/TextConversion.h"

#include <gtest/gtest.h>

namespace QOR {
namespace {

using namespace Platform;

TEST(TextConversion, RoundTripsEveryPlaneAndSurrogatePairs) {
    // 1-, 2-, 3- and 4-byte sequences; U+1F600 needs a surrogate pair.
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string utf16 = u"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
    EXPECT_EQ(Utf8ToUtf16(""), u"");
}

TEST(TextConversion, InvalidInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"\x80x", u"\uFFFDx"},            // stray continuation byte
        {"\xC3", u"\uFFFD"},              // truncated sequence at the end
        {"\xC0\xAF", u"\uFFFD"},          // overlong form of '/'
        {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
        {"\xE2\x82x", u"\uFFFDx"},        // sequence cut by an ASCII byte
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace QOR

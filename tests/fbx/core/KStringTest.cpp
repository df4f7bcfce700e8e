// KString and KStringList: every operation on texts that hold UTF-8 (which passes through as
// bytes), with the edges that the toolkit's callers rely on.
#include "fbx/core/KString.h"

#include <gtest/gtest.h>

#include <string>

#include "fbx/core/KStringList.h"

namespace QOR::Fbx {
namespace {

// Runs tables of literal inputs through KString and KStringList and compares the stored bytes,
// lengths, indexes and return values with written-out results. Lengths and offsets count bytes,
// not characters, so the constants below fix many of the expected numbers and cannot change
// without them. Each test builds its own strings and lists, which lets the tests run in any order.
// GRUSS is written in two pieces because its final e would otherwise be read as one more hex digit
// of \x9F.
const char* const GRUSS =
    "Gr\xC3\xBC\xC3\x9F"
    "e";                                                               // "Grüße", 7 bytes
const char* const TOKYO = "\xE6\x9D\xB1\xE4\xBA\xAC";                  // two CJK characters
// Byte offsets that the search table relies on: c 0, a 1, f 2, é 3 to 4, the space 5, the first
// CJK character 6 to 8, the second 9 to 11, the dot 12, f 13, for 16 bytes in all.
const char* const MIXED = "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC.fbx";  // "café 東京.fbx"

TEST(KStringTest, ConstructionAndAssignmentTable) {
    struct Case {
        const char* what;
        KString value;
        const char* expected;
    };
    // The cast gives the null pointer the type const char*, so that overload resolution takes the
    // text constructor. Numbers are written with six decimals: -0.0000004 rounds to zero but keeps
    // its sign.
    const Case cases[] = {
        {"default", KString(), ""},
        {"NULL", KString(static_cast<const char*>(nullptr)), ""},
        {"empty", KString(""), ""},
        {"utf8", KString(GRUSS), GRUSS},
        {"repeated char", KString('x', 3), "xxx"},
        {"repeated zero times", KString('x', 0), ""},
        {"prefix of utf8", KString(MIXED, 5), "caf\xC3\xA9"},
        {"prefix of NULL", KString(nullptr, 3), ""},
        {"prefix longer than text", KString("ab", 10), "ab"},
        {"int", KString(-7), "-7"},
        {"float", KString(0.5f), "0.500000"},
        {"double", KString(3.5), "3.500000"},
        {"large double", KString(1e20), "100000000000000000000.000000"},
        {"negative double", KString(-0.0000004), "-0.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.value.GetBuffer(), c.expected) << c.what;
        // Checked apart from the text because a wrong stored length would not show in a comparison
        // that stops at the terminating zero.
        EXPECT_EQ(c.value.GetLen(), std::string(c.expected).size()) << c.what;
    }
    EXPECT_TRUE(KString() == KString(""));
    EXPECT_TRUE(KString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(KString(static_cast<const char*>(nullptr)) == "");

    KString s;
    s = TOKYO;
    EXPECT_STREQ(s.GetBuffer(), TOKYO);
    s = 'q';
    EXPECT_STREQ(s.GetBuffer(), "q");
    s = 42;
    EXPECT_STREQ(s.GetBuffer(), "42");
    s = 2.25f;
    EXPECT_STREQ(s.GetBuffer(), "2.250000");
    s = -1.0;
    EXPECT_STREQ(s.GetBuffer(), "-1.000000");
    // Assigning NULL with the operator empties the string, unlike Assign with a NULL text further
    // down, which keeps the old content.
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());

    s.Assign(MIXED, 3);
    EXPECT_STREQ(s.GetBuffer(), "caf");
    // A negative count takes the whole text.
    s.Assign(GRUSS, -1);
    EXPECT_STREQ(s.GetBuffer(), GRUSS);
    s.Assign(nullptr, 2);
    EXPECT_STREQ(s.GetBuffer(), GRUSS) << "a NULL text leaves the string";
    // The source lies inside the string's own buffer: bytes 2 and 3 of GRUSS, which are ü. Freeing
    // or overwriting the buffer before the bytes are taken would lose them.
    s.Assign(s.GetBuffer() + 2, 2);  // a part of itself
    EXPECT_STREQ(s.GetBuffer(), "\xC3\xBC");

    KString a(GRUSS), b(TOKYO);
    a.Swap(b);
    EXPECT_STREQ(a.GetBuffer(), TOKYO);
    EXPECT_STREQ(b.GetBuffer(), GRUSS);
    a.Clear();
    EXPECT_TRUE(a.IsEmpty());
    // A cleared string still hands out a readable empty text; EXPECT_STREQ would fail on NULL
    // here.
    EXPECT_STREQ(a.GetBuffer(), "");
}

TEST(KStringTest, CopiesOwnTheirCharacters) {
    KString original(GRUSS);
    KString copy(original);
    KString assigned;
    assigned = original;
    // Writing through the index operator changes the original in place, so a copy that shared its
    // buffer would show the lower-case g.
    original[0] = 'g';
    EXPECT_STREQ(copy.GetBuffer(), GRUSS);
    EXPECT_STREQ(assigned.GetBuffer(), GRUSS);
    EXPECT_NE(copy.GetBuffer(), original.GetBuffer());
    KString self(TOKYO);
    const KString& alias = self;
    self = alias;
    EXPECT_STREQ(self.GetBuffer(), TOKYO);
    // The right side is the string being grown: 6 bytes become 12, and the source must stay
    // readable while the buffer is replaced.
    self += self;
    EXPECT_EQ(self.GetLen(), 12u);
    self.Append(self.GetBuffer(), 3);  // a part of itself, across a reallocation
    EXPECT_EQ(std::string(self.GetBuffer()), std::string(TOKYO) + TOKYO + "\xE6\x9D\xB1");
}

TEST(KStringTest, AppendingTable) {
    KString s(GRUSS);
    s += KString(" ");
    s += TOKYO;
    s += static_cast<const char*>(nullptr);
    s.AppendChar('!');
    s.AppendInt(-12);
    // The count limits how many bytes are taken: 2 gives "ab", -1 gives all of "xyz", and 10 stops
    // at the end of "uv". A NULL text adds nothing, even with a count of 3.
    s.Append("abcdef", 2);
    s.Append("xyz", -1);
    s.Append(nullptr, 3);
    s.Append("uv", 10);
    EXPECT_EQ(std::string(s.GetBuffer()), std::string(GRUSS) + " " + TOKYO + "!-12abxyzuv");

    EXPECT_STREQ((KString("a") + KString(TOKYO)).GetBuffer(), (std::string("a") + TOKYO).c_str());
    EXPECT_STREQ((KString(TOKYO) + 'z').GetBuffer(), (std::string(TOKYO) + "z").c_str());
    EXPECT_STREQ((KString("a") + "b").GetBuffer(), "ab");
    EXPECT_STREQ((KString("a") + static_cast<const char*>(nullptr)).GetBuffer(), "a");
    // An int operand is appended as decimal digits, while the char operand above is appended as a
    // character.
    EXPECT_STREQ((KString("n=") + 305).GetBuffer(), "n=305");

    // Many appends keep every byte (growth moves the body).
    KString grown;
    std::string reference;
    // The 1000 rounds add 6000 bytes of TOKYO and 2890 digits, 8890 bytes in all, compared at the
    // end with a std::string built alongside.
    for (int i = 0; i < 1000; ++i) {
        grown += TOKYO;
        grown.AppendInt(i);
        reference += TOKYO + std::to_string(i);
    }
    EXPECT_EQ(std::string(grown.GetBuffer()), reference);
}

TEST(KStringTest, ComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        int compare;        // sign
        int compareNoCase;  // sign
    };
    const Case cases[] = {
        {"ABC", "abc", -1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},  // a proper prefix orders first
        {"abc", "", 1, 1},
        {"", nullptr, 0, 0},
        {"\xC3\xA9", "e", 1, 1},           // bytes compare unsigned: 0xC3 > 'e'
        {"\xC3\x89", "\xC3\xA9", -1, -1},  // only ASCII letters fold
        {GRUSS, GRUSS, 0, 0},
        {"Zebra", "apple", -1, 1},
    };
    // Reduces a result to -1, 0 or 1, since the table fixes only the sign of a comparison and not
    // its size.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        const KString a(c.a);
        EXPECT_EQ(sign(a.Compare(c.b)), c.compare) << c.a << " / " << (c.b ? c.b : "NULL");
        EXPECT_EQ(sign(a.CompareNoCase(c.b)), c.compareNoCase) << c.a;
        // The operators follow the comparison that heeds case: "ABC" and "abc" give 0 without case
        // but are still unequal.
        EXPECT_EQ(a == c.b, c.compare == 0) << c.a;
        EXPECT_EQ(a != c.b, c.compare != 0) << c.a;
        EXPECT_EQ(a == KString(c.b), c.compare == 0) << c.a;
        EXPECT_EQ(a < KString(c.b), c.compare < 0) << c.a;
    }
}

TEST(KStringTest, SearchTable) {
    const KString text(MIXED);  // "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC.fbx"
    EXPECT_EQ(text.FindChar('f'), 2);
    EXPECT_EQ(text.FindChar('f', 3), 13);
    EXPECT_EQ(text.FindChar('q'), -1);
    // A start beyond the end finds nothing and is no error.
    EXPECT_EQ(text.FindChar('c', 100), -1);
    EXPECT_EQ(text.Find(TOKYO), 6);
    EXPECT_EQ(text.Find(".fbx", 7), 12);
    EXPECT_EQ(text.Find(".fbx", 13), -1);
    EXPECT_EQ(text.Find(""), 0);
    // An empty or NULL search text matches at the start position itself, up to and including the
    // end: in "abc" start 3 gives 3, but start 4 gives -1.
    EXPECT_EQ(KString("abc").Find("", 2), 2);
    EXPECT_EQ(KString("abc").Find("", 3), 3);
    EXPECT_EQ(KString("abc").Find("", 4), -1);
    EXPECT_EQ(KString("abc").Find(nullptr, 1), 1);
    // The earliest position in the text wins, not the first character of the set: the space at 5
    // comes before the dot at 12.
    EXPECT_EQ(text.FindAnyOf(". "), 5);
    EXPECT_EQ(text.FindAnyOf("\xE4"), 9);
    EXPECT_EQ(KString("abc").FindAnyOf(""), -1);
    EXPECT_EQ(KString("abc").FindAnyOf(nullptr), -1);
    EXPECT_EQ(KString("aaa").ReverseFind('a'), 2);
    EXPECT_EQ(text.ReverseFind('\xBA'), 10);
    EXPECT_EQ(KString("abc").ReverseFind('z'), -1);
}

TEST(KStringTest, FindAndReplace) {
    KString s("abc");
    EXPECT_FALSE(s.FindAndReplace("x", "y"));
    EXPECT_STREQ(s.GetBuffer(), "abc");
    EXPECT_TRUE(s.FindAndReplace("b", TOKYO));
    EXPECT_EQ(std::string(s.GetBuffer()), std::string("a") + TOKYO + "c");
    KString twice("a.a.a");
    // The search starts at index 1, so the "a" at 0 stays and the one at 2 is replaced; the "a" at
    // 4 is left alone too.
    EXPECT_TRUE(twice.FindAndReplace("a", "b", 1));
    EXPECT_STREQ(twice.GetBuffer(), "a.b.a") << "only the first occurrence at or after start";
    KString insert("ab");
    // An empty search text matches at the start index and replaces nothing there, which makes the
    // call an insertion.
    EXPECT_TRUE(insert.FindAndReplace("", "-", 1));
    EXPECT_STREQ(insert.GetBuffer(), "a-b");
}

TEST(KStringTest, PartsTable) {
    struct Case {
        KString result;
        const char* expected;
    };
    const KString abc("abc");
    const KString utf(GRUSS);
    // A negative count means everything and 0 means nothing; counts past the end are cut, and a
    // Mid start at or past the end gives an empty text. Mid(2, 4) on GRUSS skips G and r and takes
    // the two bytes each of ü and ß.
    const Case cases[] = {
        {abc.Left(10), "abc"},
        {abc.Left(-1), "abc"},
        {abc.Left(0), ""},
        {abc.Left(2), "ab"},
        {abc.Right(2), "bc"},
        {abc.Right(10), "abc"},
        {abc.Right(-3), "abc"},
        {abc.Right(0), ""},
        {abc.Mid(1), "bc"},
        {abc.Mid(3), ""},
        {abc.Mid(7), ""},
        {abc.Mid(1, 100), "bc"},
        {abc.Mid(1, 1), "b"},
        {abc.Mid(0, -1), "abc"},
        {utf.Mid(2, 4), "\xC3\xBC\xC3\x9F"},
        {utf.Upper(),
         "GR\xC3\xBC\xC3\x9F"
         "E"},  // bytes beyond ASCII keep their case
        {KString("MiXeD \xC3\x89").Lower(), "mixed \xC3\x89"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result.GetBuffer(), c.expected);
}

TEST(KStringTest, TrimTable) {
    const KString padded("  a  ");
    // Mode 0 trims the end, 1 the beginning and 2 both; 7 is outside these and also trims both.
    EXPECT_STREQ(padded.Trim(0).GetBuffer(), "  a");
    EXPECT_STREQ(padded.Trim(1).GetBuffer(), "a  ");
    EXPECT_STREQ(padded.Trim(2).GetBuffer(), "a");
    EXPECT_STREQ(padded.Trim(7).GetBuffer(), "a");
    EXPECT_STREQ(KString("\t\n\v\f\r x \r\n").Trim(2).GetBuffer(), "x");
    EXPECT_STREQ(KString("   ").Trim(2).GetBuffer(), "");
    // A UTF-8 no-break space (C2 A0) is not white space in the C locale.
    EXPECT_STREQ(KString("\xC2\xA0x ").Trim(2).GetBuffer(), "\xC2\xA0x");
}

TEST(KStringTest, TokensTable) {
    struct Case {
        const char* text;
        const char* separators;
        int count;
        // Slots that a row leaves out are NULL, and the loop reads only the first count of them. A
        // row with more than four tokens needs a larger array.
        const char* tokens[4];
    };
    // Each character of the separators splits by itself, and runs of them, also at either end,
    // yield no empty tokens: ",,a,,b," holds two. Without separators the whole text is one token.
    const Case cases[] = {
        {"  a  b ", " ", 2, {"a", "b"}},
        {"", " ", 0, {}},
        {"abc", "", 1, {"abc"}},
        {"abc", nullptr, 1, {"abc"}},
        {",,a,,b,", ",", 2, {"a", "b"}},
        {"x=1;y=2", "=;", 4, {"x", "1", "y", "2"}},
        {"caf\xC3\xA9|\xE6\x9D\xB1", "|", 2, {"caf\xC3\xA9", "\xE6\x9D\xB1"}},
        {";;;", ";", 0, {}},
    };
    for (const Case& c : cases) {
        const KString text(c.text);
        ASSERT_EQ(text.GetTokenCount(c.separators), c.count) << c.text;
        for (int i = 0; i < c.count; ++i)
            EXPECT_STREQ(text.GetToken(i, c.separators).GetBuffer(), c.tokens[i]) << c.text;
        // An index outside the tokens gives an empty text rather than NULL, both one past the last
        // and below zero.
        EXPECT_STREQ(text.GetToken(c.count, c.separators).GetBuffer(), "");
        EXPECT_STREQ(text.GetToken(-1, c.separators).GetBuffer(), "");
    }
}

TEST(KStringListTest, TextFormTable) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
        int result;
    };
    // A "~" ends the item before it, so a trailing one adds no empty item: "a~" holds one item,
    // "a~~b" three. The result is the index of the last item, and 0 for an empty text as well.
    const Case cases[] = {
        {"a~b", {"a", "b"}, 1},
        {"a~~b", {"a", "", "b"}, 2},
        {"~a", {"", "a"}, 1},
        {"a~", {"a"}, 0},
        {"~", {""}, 0},
        {"", {}, 0},
        {"caf\xC3\xA9~\xE6\x9D\xB1", {"caf\xC3\xA9", "\xE6\x9D\xB1"}, 1},
    };
    for (const Case& c : cases) {
        KStringList list;
        // The old item and its reference 9 must be gone after SetText, which replaces the content
        // and gives the new items reference 0.
        list.Add("stale", 9);
        EXPECT_EQ(list.SetText(c.text), c.result) << c.text;
        ASSERT_EQ(list.GetCount(), int(c.items.size())) << c.text;
        for (int i = 0; i < list.GetCount(); ++i) {
            EXPECT_EQ(list.GetStringAt(i), c.items[size_t(i)]) << c.text;
            EXPECT_EQ(list.GetReferenceAt(i), 0);
        }
    }
    KStringList list;
    list.Add("a");
    list.Add("b");
    KString out("x=");
    // Two items give 2 here, whereas SetText answers 1 for a text of two items.
    EXPECT_EQ(list.GetText(out), 2);
    EXPECT_STREQ(out.GetBuffer(), "x=a~b") << "the text form is appended";
    KString empty;
    EXPECT_EQ(KStringList().GetText(empty), 0);
    EXPECT_STREQ(empty.GetBuffer(), "");
    // A text holding "~" does not survive the round trip: items are not escaped.
    KStringList tilde;
    tilde.Add("a~b");
    KString form;
    tilde.GetText(form);
    KStringList back;
    back.SetText(form.GetBuffer());
    EXPECT_EQ(back.GetCount(), 2);
}

TEST(KStringListTest, ItemsAndReferences) {
    KStringList list;
    EXPECT_EQ(list.Add("one", 1), 0);
    EXPECT_EQ(list.Add(nullptr, 2), 1);
    // Inserting at 0 moves the others up and their references with them: 1, 2 becomes 3, 1, 2. The
    // NULL text added before is kept as an empty item.
    EXPECT_EQ(list.InsertAt(0, TOKYO, 3), 0);
    EXPECT_EQ(list.InsertAt(99, "last", 4), 3) << "an index beyond the count appends";
    ASSERT_EQ(list.GetCount(), 4);
    const char* texts[] = {TOKYO, "one", "", "last"};
    const intptr_t references[] = {3, 1, 2, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(list.GetStringAt(i), texts[i]);
        EXPECT_EQ(list.GetReferenceAt(i), references[i]);
    }
    EXPECT_TRUE(list.SetStringAt(2, "two"));
    // Index 4 equals the count, so it is refused: unlike InsertAt, SetStringAt does not append.
    EXPECT_FALSE(list.SetStringAt(4, "x"));
    EXPECT_FALSE(list.SetStringAt(-1, "x"));
    EXPECT_STREQ(list.GetStringAt(2), "two");
    list.Add("one", 5);
    EXPECT_EQ(list.Find("one"), 1) << "the first of two equal texts";
    EXPECT_EQ(list.Find("ONE"), -1);
    EXPECT_EQ(list.Find(nullptr), -1);
    // Removing index 1 leaves TOKYO, "two", "last", "one", so the second "one" moves from 4 to 3.
    list.RemoveAt(1);
    EXPECT_EQ(list.Find("one"), 3);
    list.RemoveAt(17);  // outside: nothing happens
    EXPECT_EQ(list.GetCount(), 4);

    KStringList copy;
    copy.Add("stale");
    copy = list;
    ASSERT_EQ(copy.GetCount(), list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_STREQ(copy.GetStringAt(i), list.GetStringAt(i));
        EXPECT_EQ(copy.GetReferenceAt(i), list.GetReferenceAt(i));
        EXPECT_NE(copy.GetStringAt(i), list.GetStringAt(i)) << "items are copied";
    }
    const KStringList& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.GetCount(), 4);
    copy.Clear();
    EXPECT_EQ(copy.GetCount(), 0);
    // Outside the list the answer is NULL, not an empty text, so callers can tell it from an empty
    // item.
    EXPECT_EQ(copy.GetStringAt(0), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx

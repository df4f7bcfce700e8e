// The element tree of COLLADA documents: the quick pass gives, for every document it takes, the
// tree libxml2 builds with the blanks between tags left out (as the reader sees it: elements,
// texts and the attributes without a namespace); every other document, well formed or not, is
// the library's, failure reason included.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx/core/KFbxXml.h"
#include "fbx/core/KFile.h"
#include "fbx/formats/collada/ColladaXmlDocument.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

// A null text gives an empty string, which the attribute dump relies on for values without
// children. Line breaks, tabs and carriage returns become two visible characters, so one node
// stays on one line: a value of 1, a tab and 2 prints as 1\t2.
std::string Escaped(const xmlChar* text) {
    std::string out;
    for (const char* c = reinterpret_cast<const char*>(text); c && *c; ++c) {
        if (*c == '\n')
            out += "\\n";
        else if (*c == '\t')
            out += "\\t";
        else if (*c == '\r')
            out += "\\r";
        else
            out += *c;
    }
    return out;
}

// Every node below the element, one a line, with the attributes the reader's lookups find.
void Dump(xmlNodePtr node, int depth, std::string& out) {
    // Two blanks a level stand in for the end tags, which the dump leaves out, so a child that
    // slipped to another level changes the text.
    out += std::string(size_t(depth) * 2, ' ');
    if (node->type == XML_TEXT_NODE) {
        out += "\"" + Escaped(node->content) + "\"\n";
        return;
    }
    // Anything but text and elements prints its libxml2 type number instead of its content, so
    // such a node in one tree and not in the other still makes the dumps differ.
    if (node->type != XML_ELEMENT_NODE) {
        out += "node of type " + std::to_string(node->type) + "\n";
        return;
    }
    out += std::string("<") + reinterpret_cast<const char*>(node->name);
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        // In the "namespaces" case the inner node prints id="n", while xsi:id, which has a
        // namespace, is left out. The xmlns declarations need no check here, as libxml2 keeps them
        // apart from the properties.
        if (attribute->ns) continue;
        // libxml2 returns a newly allocated string joined from the attribute's child nodes, or
        // null when there is nothing to join. Escaped copies it into the line before xmlFree
        // releases it.
        xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1);
        out += std::string(" ") + reinterpret_cast<const char*>(attribute->name) + "=\"" +
               Escaped(value) + "\"";
        xmlFree(value);
    }
    out += ">\n";
    for (xmlNodePtr child = node->children; child; child = child->next) {
        // The text can't show parent links, so they are checked on the way down, in the quick tree
        // as well as in the library's.
        EXPECT_EQ(child->parent, node);
        Dump(child, depth + 1, out);
    }
}

// A null root gives an empty string, the same as the tree of a failed LibraryTree, so the tests
// can compare a failed read with the same line as a good one.
std::string Dump(xmlNodePtr root) {
    std::string out;
    if (root) Dump(root, 0, out);
    return out;
}

// The library's tree of a text, through a file as the reader reads one.
struct LibraryTree {
    // False when the library refused the text; tree then stays empty and reason holds the message.
    bool read = false;
    std::string tree;
    std::string reason;
};

// Parses the file with the blanks between tags dropped and turns the tree into text at once. The
// result holds strings and no node pointers, so the library's document can be freed here.
LibraryTree ReadWithLibrary(const std::string& path) {
    LibraryTree result;
    KString reason;
    xmlDocPtr document = Xml::ReadFile(path.c_str(), reason, Xml::Blanks::DropBetweenTags);
    result.read = document != nullptr;
    result.reason = reason.GetBuffer();
    if (document) result.tree = Dump(xmlDocGetRootElement(document));
    if (document) xmlFreeDoc(document);
    return result;
}

struct Case {
    const char* name;
    // A std::string and not a C string, because the "UTF-16" and "NUL byte" cases carry zero bytes
    // within the text.
    std::string text;
    // What ReadQuick has to return. False says nothing about the library: a comment or a CDATA
    // section is well formed, an unclosed element is not, and both kinds are false here.
    bool quick;
};

// Ends in a line break, so the cases built on it also put a blank between the declaration and the
// root.
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Elements named n, one inside the other, with nothing in the innermost. The cases use 150 levels,
// which the quick pass must take, and 300, which it must leave to the library, so its depth limit
// has to lie between the two.
std::string Nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<n>";
    for (int i = 0; i < levels; ++i) text += "</n>";
    return text;
}

// The table is built at the first call and reused. Many fillers are 15, 16, 17, 20 or 33
// characters long, to put the deciding character near a multiple of sixteen or in a later step;
// changing a filler's length moves that position. The cases with zero bytes give their length, 10
// for "UTF-16" and 8 for "NUL byte", since a plain literal would end at its first zero.
const std::vector<Case>& Cases() {
    static const std::vector<Case> CASES = {
        // Documents the quick pass takes.
        {"lone root", "<COLLADA/>", true},
        {"declaration and indentation",
         DECLARATION + "<COLLADA version=\"1.4.1\">\n  <asset>\n    <up_axis>Z_UP</up_axis>\n"
                       "  </asset>\n  <library_geometries/>\n</COLLADA>\n",
         true},
        {"namespaces",
         "<?xml version='1.0' standalone='no' ?><COLLADA xmlns=\"http://www.collada.org/2005/11/"
         "COLLADASchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"a b\" version=\"1.4.1\"><node xsi:id=\"hidden\" id=\"n\"/>"
         "</COLLADA>",
         true},
        {"entities and character references",
         "<a b=\"x &lt; &amp; &quot;y&quot; &apos;&#65;&#xfc;\">1 &lt; 2 &#38; &#x41;&#252;"
         "&#x1F600;&gt;</a>",
         true},
        {"blanks in values", "<a b=\"1\t2\n3&#10;4\" c='' d = \" \"/>", true},
        {"short and long values with references and blanks",
         "<a b=\"" + std::string(63, 'x') + "\t\" c=\"" + std::string(59, 'y') + "&amp;\" d=\"" +
             std::string(64, 'z') + "\n\" e=\"&lt;" + std::string(70, 'w') + "\"><b/></a>",
         true},
        {"long names", "<abcdefghijklmnop.q-r_s1 tuvwxyz:a=\"1\"/>", false},
        {"names of every length",
         "<r><a/><ab/><abc/><abcd/><abcde/><abcdefg abcdefgh=\"1\" abcdefghi='2'/></r>", true},
        {"names across steps of sixteen characters",
         "<r><abcdefghijklmno/><abcdefghijklmnop/><Abcdefghijklmnopq>x</Abcdefghijklmnopq>"
         "<A.b-c_d0123456789Zz x_y.z-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
         "=\"1\"/>" +
             std::string(40, ' ') + "</r>",
         true},
        {"references and blanks past sixteen characters of a short value",
         "<a b=\"" + std::string(20, 'x') + "&amp;y\" c=\"" + std::string(33, 'x') + "\tz\" d=\"" +
             std::string(47, 'x') + "\nz\"/>" + std::string(70, '\n'),
         true},
        {"blanks kept and dropped",
         "<r>\n <kept>  </kept>\n <first> x<b/> <c/></first>\n <after><b/> x<c/> <d/></after>\n"
         " <reference><b/>&amp;<c/> <d/></reference>\n <empty></empty><e\n/></r >\n",
         true},
        {"byte order mark", "\xEF\xBB\xBF" + DECLARATION + "<a>\n  <b>1 2 3</b>\n</a>", true},
        {"deep", Nested(150), true},
        {"brackets in text", "<a>]] ] >]</a>", true},
        {"characters beyond ASCII in values",
         "\xEF\xBB\xBF<a name=\"caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80\" b='\xC2\x85 &amp;'>"
         "<b c=\"\xEF\xBF\xBD\"/></a>",
         true},
        {"characters beyond ASCII between long plain runs",
         "<a b=\"" + std::string(40, 'x') + "\xC3\xA9" + std::string(40, 'y') + "\">\n" +
             std::string(30, ' ') + "<c>" + std::string(50, 'z') + "</c></a>",
         true},
        {"text and markup after runs of blanks past sixteen characters",
         "<r><a>" + std::string(20, ' ') + "x y</a>\n" + std::string(17, '\t') + "<b/>" +
             std::string(16, ' ') + "<c>\n" + std::string(15, ' ') + "1 2</c></r>",
         true},
        {"values closed about sixteen characters in, references right after them",
         "<r><a b=\"" + std::string(15, 'x') + "\" c='" + std::string(16, 'y') +
             "'>&amp;</a><b d=\"" + std::string(17, 'z') + "\" e='\"&lt;'/></r>",
         true},
        // Documents left to the library, well formed or not.
        {"blanks past sixteen characters up to the end", "<a>" + std::string(20, ' '), false},
        {"section end after blanks", "<a>" + std::string(18, ' ') + "]]></a>", false},
        {"text after an element in mixed content", "<a><b/>x<c/> <d/></a>", false},
        {"long run of blanks", "<a><b/>" + std::string(300, ' ') + "<c/></a>", false},
        {"too deep", Nested(300), false},
        {"unclosed element", "<a><b></a>", false},
        {"unclosed root", "<a><b/>", false},
        {"mismatched end tag", "<a></b>", false},
        {"unknown entity", "<a>&nbsp;</a>", false},
        {"reference without semicolon", "<a>&lt</a>", false},
        {"reference to no character", "<a>&#0;</a>", false},
        {"reference to a surrogate", "<a b=\"&#xD800;\"/>", false},
        {"less-than in a value", "<a b=\"<\"/>", false},
        {"less-than in a long value", "<a b=\"" + std::string(80, 'x') + "<\"/>", false},
        {"name cut by the end", "<abcdefgh", false},
        {"name ended by '@'", "<r><abcdefghijklmnopqrst@u/>" + std::string(20, ' ') + "</r>",
         false},
        {"name ended by '['", "<r><abcdefghijklmnopqrst[u/>" + std::string(20, ' ') + "</r>",
         false},
        {"name ended by '`'", "<r><abcdefghijklmnopqrst`u/>" + std::string(20, ' ') + "</r>",
         false},
        {"name ended by '{'", "<r><abcdefghijklmnopqrst{u/>" + std::string(20, ' ') + "</r>",
         false},
        {"name ended by '/'", "<r><abcdefghijklmnopqrst/u/>" + std::string(20, ' ') + "</r>",
         false},
        {"name ended by ';'", "<r><abcdefghijklmnopqrst;u/>" + std::string(20, ' ') + "</r>",
         false},
        {"less-than past sixteen characters of a short value",
         "<a b=\"" + std::string(20, 'x') + "<\"/>" + std::string(70, ' '), false},
        {"duplicate attribute", "<a b=\"1\" b=\"2\"/>", false},
        {"attributes without a blank", "<a b=\"1\"c=\"2\"/>", false},
        {"comment", "<a><!-- note --><b/></a>", false},
        {"CDATA section", "<a><![CDATA[1 < 2]]></a>", false},
        {"processing instruction", "<a><?target data?></a>", false},
        {"document type", "<!DOCTYPE a><a/>", false},
        {"end of CDATA in text", "<a>]]></a>", false},
        {"text after the root", "<a/>x", false},
        {"two roots", "<a/><b/>", false},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>x</a>", false},
        {"other version", "<?xml version=\"1.1\"?><a/>", false},
        {"declaration without version", "<?xml encoding=\"utf-8\"?><a/>", false},
        {"non-ASCII text", "<a>caf\xC3\xA9</a>", false},
        {"non-ASCII text beside a non-ASCII value", "<a b=\"\xC3\xA9\">\xC3\xA9</a>", false},
        {"non-ASCII name", "<caf\xC3\xA9/>", false},
        {"non-ASCII attribute name", "<a \xC3\xA9=\"1\"/>", false},
        {"non-ASCII namespace", "<a xmlns:p=\"u\xC3\xA9\" p:b=\"1\"/>", false},
        {"non-ASCII default namespace", "<a xmlns=\"u\xC3\xA9\"/>", false},
        {"overlong form in a value", "<a b=\"\xC0\xAF\"/>", false},
        {"surrogate in a value", "<a b=\"\xED\xA0\x80\"/>", false},
        {"U+FFFE in a value", "<a b=\"\xEF\xBF\xBE\"/>", false},
        {"beyond U+10FFFF in a value", "<a b=\"\xF4\x90\x80\x80\"/>", false},
        {"cut sequence in a value", "<a b=\"x\xE6\x97\"/>", false},
        {"lone continuation byte in a value", "<a b=\"\x80\"/>", false},
        {"Latin-1 value", "<a b=\"caf\xE9\"/>", false},
        {"delete character", "<a b=\"\x7F\"/>", false},
        {"control character", "<a>\x1F</a>", false},
        {"control character after a long text",
         "<a>" + std::string(100, 'x') + "\x01" + std::string(20, 'y') + "</a>", false},
        {"control character in a long value beside a non-ASCII one",
         "<a b=\"\xC3\xA9" + std::string(40, 'x') + "\x01" + std::string(20, 'y') + "\"/>", false},
        {"delete character far into a value beside a non-ASCII one",
         "<a b=\"\xC3\xA9\" c=\"" + std::string(37, 'x') + "\x7F\"/>", false},
        {"lone continuation byte after long plain text",
         "<a b=\"" + std::string(33, 'x') + "\x80" + std::string(33, 'y') + "\"/>", false},
        {"non-ASCII text far into a long run",
         "<a b=\"\xC3\xA9\"><c>" + std::string(45, 'x') + "\xC3\xA9" + std::string(20, 'y') +
             "</c></a>",
         false},
        {"carriage returns", "<a>\r\n<b/>\r\n</a>", false},
        {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10), false},
        {"NUL byte", std::string("<a>\0</a>", 8), false},
        {"prefixed element", "<x:a xmlns:x=\"u\"/>", false},
        {"undeclared prefix", "<a p:b=\"1\"/>", false},
        {"space preserved", "<a xml:space=\"preserve\"> <b/> </a>", false},
        {"empty", "", false},
        {"blanks only", " \n ", false},
        {"declaration only", DECLARATION, false},
    };
    return CASES;
}

TEST(ColladaXmlDocument, QuickPassGivesTheLibrarysTreeOrLeavesTheDocumentToIt) {
    const QOR::Test::TempDir folder;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("case.dae", c.text);
        // The library's answer is the reference for the whole round; the table itself doesn't say
        // whether the library reads a case. It is taken now because the next round overwrites
        // case.dae.
        const LibraryTree library = ReadWithLibrary(path);

        ColladaXmlDocument quick;
        // The length goes along, so zero bytes inside the text reach the quick pass instead of
        // ending it.
        EXPECT_EQ(quick.ReadQuick(c.text.data(), c.text.size()), c.quick);
        if (c.quick) {
            // Without a reference tree the comparison below would say nothing, so a quick case
            // that the library refuses ends the test here.
            ASSERT_TRUE(library.read) << library.reason;
            EXPECT_EQ(Dump(quick.GetRoot()), library.tree);
        } else {
            // A refusal has to leave no root even when it comes late in the text, as for a control
            // character after a hundred good ones.
            EXPECT_EQ(quick.GetRoot(), nullptr);
        }

        // By the path, and through the file as a reader opened it.
        KFile opened;
        ASSERT_TRUE(opened.Open(path.c_str(), "rb"));
        // The first round passes null, the second the opened file. The cast gives both entries one
        // type, without which the list's type could not be deduced.
        for (KFile* file : {static_cast<KFile*>(nullptr), &opened}) {
            SCOPED_TRACE(file ? "opened" : "path");
            ColladaXmlDocument document;
            KString reason;
            // Success has to follow the library and not the quick pass: a document ReadQuick
            // refused must still be read here, with IsQuick false.
            EXPECT_EQ(document.ReadFile(path.c_str(), reason, file), library.read);
            EXPECT_EQ(document.IsQuick(), c.quick);
            // After a failure both sides are empty strings, so this also checks that a failed read
            // leaves no tree.
            EXPECT_EQ(Dump(document.GetRoot()), library.tree);
            if (!library.read) EXPECT_EQ(std::string(reason.GetBuffer()), library.reason);
        }
    }
}

TEST(ColladaXmlDocument, ReadingAgainReplacesTheTree) {
    const QOR::Test::TempDir folder;
    const std::string quick = folder.Write("quick.dae", "<a><b/></a>");
    const std::string library = folder.Write("library.dae", "<a><!-- c --><b/></a>");
    ColladaXmlDocument document;
    KString reason;
    // One object goes from a quick tree to a library tree and back, so each kind has to be
    // replaced by the other. The comment in library.dae is what sends that file to the library.
    for (const std::string& path : {quick, library, quick}) {
        ASSERT_TRUE(document.ReadFile(path.c_str(), reason));
        EXPECT_EQ(Dump(document.GetRoot()), ReadWithLibrary(path).tree);
    }
    // The object still holds the tree of the third read here; a failed read has to clear it, not
    // keep it.
    EXPECT_FALSE(document.ReadFile((folder / "missing.dae").c_str(), reason));
    EXPECT_EQ(document.GetRoot(), nullptr);
}

// The COLLADA files of the tests and of the reader's fuzz seeds are all taken by the quick pass,
// with the library's tree.
TEST(ColladaXmlDocument, FilesOfTheTestsAreReadQuicklyAsTheLibraryReadsThem) {
    // Counts the compared files for the check at the end, since folders without a .dae file would
    // otherwise pass without testing anything.
    int files = 0;
    for (const char* folder : {"/tests/data/collada", "/fuzz/corpus/collada_reader"}) {
        // Looks at the folder's own entries and not below them. A folder that doesn't exist
        // throws, which fails the test.
        for (const auto& entry :
             std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".dae") continue;
            SCOPED_TRACE(entry.path().string());
            const std::string path = entry.path().string();
            ColladaXmlDocument document;
            KString reason;
            ASSERT_TRUE(document.ReadFile(path.c_str(), reason));
            // A .dae file added to either folder has to be one the quick pass takes; a sample with
            // a comment in it, for instance, fails here.
            EXPECT_TRUE(document.IsQuick());
            EXPECT_EQ(Dump(document.GetRoot()), ReadWithLibrary(path).tree);
            ++files;
        }
    }
    EXPECT_GT(files, 0);
}

// Small edits of real files (a byte dropped, doubled or replaced by markup), with a fixed
// seed: whatever the quick pass takes, the library takes too, into the same tree.
TEST(ColladaXmlDocument, EditedFilesTakenQuicklyGiveTheLibrarysTree) {
    const QOR::Test::TempDir folder;
    const std::string seeds = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/collada_reader/";
    const char MARKUP[] = "<>/&;=\"' \n\t:#x!?]";
    uint32_t state = 12345;
    // A linear congruential step in 32 bits, where overflow wraps as unsigned arithmetic does. The
    // low eight bits are dropped because they repeat after short periods in such a generator. From
    // 12345 the first step gives 87628868, which shifts down to 342300; the result is that modulo
    // the bound, so 0 to bound - 1. The bound must not be 0.
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    int taken = 0, edits = 0;
    for (const char* name : {"cameras.dae", "cube_emptyTags.dae", "square_materials.dae"}) {
        const std::string original = QOR::Test::TempDir::Read(seeds + name);
        // An empty text would make the bound of the first draw 0, so this check has to come before
        // the rounds.
        ASSERT_FALSE(original.empty()) << name;
        // The edits are counted in the loop header, so rounds that end early at the continue count
        // too: three files of a hundred rounds make 300.
        for (int round = 0; round < 100; ++round, ++edits) {
            std::string text = original;
            // The position is drawn first, then the kind of edit, then perhaps a character. With a
            // fixed seed this order fixes the edits, and one draw more changes those that follow.
            const size_t at = next(uint32_t(text.size()));
            switch (next(3)) {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, 1, text[at]);
                    break;
                default:
                    // The size less 1 leaves out the terminating zero, which gives an index from 0
                    // to 16. The character drawn may equal the one already there, and the text
                    // then stays as it was.
                    text[at] = MARKUP[next(sizeof(MARKUP) - 1)];
                    break;
            }
            ColladaXmlDocument quick;
            // Leaving a text to the library is a right answer for any edit, so only the texts
            // taken are compared.
            if (!quick.ReadQuick(text.data(), text.size())) continue;
            ++taken;
            const LibraryTree library = ReadWithLibrary(folder.Write("edited.dae", text));
            // An edit that broke the document and was taken all the same shows up here. The file's
            // name and the round are enough to find it again, as the draws repeat from run to run.
            ASSERT_TRUE(library.read) << name << " edit " << round << ": " << library.reason;
            ASSERT_EQ(Dump(quick.GetRoot()), library.tree) << name << " edit " << round;
        }
    }
    // Many edits land in number lists and names, which stay plain documents.
    EXPECT_GT(taken, edits / 4);
}

}  // namespace
}  // namespace QOR::Fbx

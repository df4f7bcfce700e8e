// Reading XML files: the indentation left out between tags, every element's content kept as
// written, compressed files, and the reason of a document that does not parse.
#include "fbx/core/KFbxXml.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <zlib.h>

#include <string>

#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// Parses small XML files from a temporary folder through Xml::ReadFile and examines the libxml2
// trees it gives, with the blank texts between tags kept or dropped. A Read holds one parsed
// document for the length of a scope, together with the reason filled in when parsing fails. The
// helpers work on its tree: one finds an element, one gives its joined text and one counts the
// blank texts left. Gzip input and files that cannot be parsed or found go through the same path.
std::string Content(xmlNodePtr node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string content = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return content;
}

// The first element of the name, depth first.
xmlNodePtr FindElement(xmlNodePtr node, const char* name) {
    for (; node; node = node->next) {
        // The type is tested first because libxml2 names other nodes too: a text node is called
        // "text" and would match an element of that name.
        if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name)) return node;
        if (xmlNodePtr found = FindElement(node->children, name)) return found;
    }
    return nullptr;
}

// Counts over the node, its later siblings and everything below them. CDATA sections have a node
// type of their own, so a blank one is not counted.
int BlankTexts(xmlNodePtr node) {
    int count = 0;
    for (; node; node = node->next) {
        if (node->type == XML_TEXT_NODE && xmlIsBlankNode(node)) ++count;
        count += BlankTexts(node->children);
    }
    return count;
}

struct Read {
    KString reason;  // before the document, which fills it
    xmlDocPtr document = nullptr;
    Read(const std::string& path, Xml::Blanks blanks)
        : document(Xml::ReadFile(path.c_str(), reason, blanks)) {}
    ~Read() {
        // A failed parse leaves the pointer null, and then there is nothing to free.
        if (document) xmlFreeDoc(document);
    }
    // The destructor frees the document, so a copy would free the same tree twice.
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
};

TEST(KFbxXmlTest, IndentationGoesAndContentsStay) {
    const struct {
        const char* name;
        const char* text;
        const char* element;  // whose content is read as written
        const char* content;
        // In "CDATA pieces" the space between the sections and the line break after them both
        // stay, which gives 2. In "comments" one blank stays in p and one in q, while the line
        // break between p and q goes, again 2.
        int blanksLeft;  // texts of only blanks in the tree read without indentation
    } cases[] = {
        {"indented", "<a>\n  <b>1 2</b>\n  <c/>\n  <d>\n    <e>3</e>\n  </d>\n</a>", "b", "1 2", 0},
        {"blank element", "<a>\n  <b>  </b>\n</a>", "b", "  ", 1},
        {"CDATA pieces", "<a><p><![CDATA[1]]> <![CDATA[2]]>\n</p></a>", "p", "1 2\n", 2},
        {"CDATA indented", "<a><p>\n  <![CDATA[1 2]]>\n</p></a>", "p", "\n  1 2\n", 2},
        {"comments", "<a><p><!--x-->1<!--y--> <!--z-->2</p>\n<q><!--x--> <r/></q></a>", "p", "1 2",
         2},
        {"text first", "<a><p>1 <b>2</b> <b>3</b></p></a>", "p", "1 2 3", 1},
        {"instruction", "<a><p><?pi x?> <b/></p></a>", "p", " ", 1},
        {"preserved", "<a xml:space=\"preserve\">\n  <b/>\n</a>", "a", "\n  \n", 2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            dir.Write("a.xml", std::string("<?xml version=\"1.0\"?>\n") + c.text);
        const Read kept(path, Xml::Blanks::Keep), dropped(path, Xml::Blanks::DropBetweenTags);
        ASSERT_TRUE(kept.document && dropped.document) << dropped.reason.GetBuffer();
        const xmlNodePtr element = FindElement(xmlDocGetRootElement(dropped.document), c.element);
        ASSERT_TRUE(element);
        EXPECT_EQ(Content(element), c.content);
        // The tree with all blanks kept must give the same text, so dropping indentation changes
        // nothing inside the element.
        EXPECT_EQ(Content(FindElement(xmlDocGetRootElement(kept.document), c.element)), c.content);
        EXPECT_EQ(BlankTexts(xmlDocGetRootElement(dropped.document)), c.blanksLeft);
    }
}

TEST(KFbxXmlTest, CompressedAndBrokenFiles) {
    TempDir dir;
    const std::string packed = dir / "a.xml.gz";
    gzFile out = gzopen(packed.c_str(), "wb");
    ASSERT_TRUE(out);
    const std::string text = "<a>\n  <b>1 2</b>\n</a>\n";
    gzwrite(out, text.data(), unsigned(text.size()));
    // Closing writes out what zlib still buffers, so it has to come before the file is read.
    gzclose(out);
    const Read read(packed, Xml::Blanks::DropBetweenTags);
    ASSERT_TRUE(read.document) << read.reason.GetBuffer();
    // The content of the root joins all texts below it, so indentation left in the tree would show
    // here as "\n  1 2\n".
    EXPECT_EQ(Content(xmlDocGetRootElement(read.document)), "1 2");

    const std::string bad = dir.Write("b.xml", "<a>\n  <b>1</c>\n</a>\n");
    for (Xml::Blanks blanks : {Xml::Blanks::Keep, Xml::Blanks::DropBetweenTags}) {
        const Read broken(bad, blanks);
        EXPECT_FALSE(broken.document);
        // rfind from position 0 can only match at the start, so this is a prefix check. The end
        // tag that does not match stands on the second line.
        EXPECT_EQ(std::string(broken.reason.GetBuffer()).rfind("line 2: ", 0), 0u)
            << broken.reason.GetBuffer();
    }
    const Read missing(dir / "none.xml", Xml::Blanks::DropBetweenTags);
    EXPECT_FALSE(missing.document);
    EXPECT_FALSE(missing.reason.IsEmpty());
}

}  // namespace
}  // namespace QOR::Fbx

#include "fbx/core/KFbxXml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdlib>
#include <mutex>

#include "fbx/core/KFbxSystemPath.h"

namespace QOR::Fbx::Xml {

namespace {

// Short texts (numbers, names) are kept inside their nodes rather than allocated on their own:
// the documents are only read.
constexpr int READ_OPTIONS =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

void Quiet(void*, const char*, ...) {}

KString Reason(xmlParserCtxtPtr context, const char* fallback) {
    const xmlError* error = context ? xmlCtxtGetLastError(context) : nullptr;
    if (!error || !error->message) return KString(fallback);
    KString reason("line ");
    reason.AppendInt(error->line);
    reason += ": ";
    reason += KString(error->message).Trim(KString::eTrimTrailing);
    return reason;
}

// The parser's call for a text of blanks that stands before a tag where no text precedes it
// in its element (the library's own test). Only a text between two tags goes: one after or
// before a comment, a CDATA section or a processing instruction stays, so that the content of
// an element that mixes them reads as it always has.
void DropBlanksBetweenTags(void* data, const xmlChar* text, int length) {
    const auto context = static_cast<xmlParserCtxtPtr>(data);
    const xmlNodePtr parent = context->node;
    const xmlNodePtr last = parent ? parent->last : nullptr;
    const xmlChar* next = context->input ? context->input->cur : nullptr;
    const bool afterTag = parent && (!last || last->type == XML_ELEMENT_NODE);
    const bool beforeTag = next && next[0] == '<' && next[1] != '!' && next[1] != '?';
    if (!afterTag || !beforeTag) xmlSAX2Characters(data, text, length);
}

xmlDocPtr ParseFile(xmlParserCtxtPtr context, const char* path, Blanks blanks) {
    if (blanks == Blanks::Keep) return xmlCtxtReadFile(context, path, nullptr, READ_OPTIONS);
    // As xmlCtxtReadFile does, with the call for blanks set after the options that install it.
    xmlCtxtReset(context);
    xmlParserInputPtr input = xmlLoadExternalEntity(path, nullptr, context);
    if (!input) return nullptr;
    inputPush(context, input);
    xmlCtxtUseOptions(context, READ_OPTIONS | XML_PARSE_NOBLANKS);
    context->sax->ignorableWhitespace = &DropBlanksBetweenTags;
    xmlParseDocument(context);
    xmlDocPtr document = context->myDoc;
    context->myDoc = nullptr;
    if (document && !context->wellFormed) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    return document;
}

}  // namespace

void Initialize() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        std::atexit(xmlCleanupParser);
    });
    // The generic handler is per thread: set it on every thread that reads.
    xmlSetGenericErrorFunc(nullptr, &Quiet);
}

xmlDocPtr ReadFile(const char* path, KString& reason, Blanks blanks) {
    Initialize();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        reason = "out of memory";
        return nullptr;
    }
    const std::string system = SystemPath::Existing(path ? path : "");
    xmlDocPtr document = ParseFile(context, system.c_str(), blanks);
    if (!document) reason = Reason(context, "cannot be read");
    xmlFreeParserCtxt(context);
    return document;
}

bool WalkElementTree(xmlNodePtr node, bool (*handler)(xmlNodePtr, void*), void* state) {
    const bool answer = handler(node, state);
    if (answer)
        for (xmlNodePtr child = node->children; child; child = child->next)
            WalkElementTree(child, handler, state);
    return answer;
}

bool GetAttribute(xmlNodePtr node, const char* name, KString& value) {
    xmlChar* text = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!text) return false;
    value = reinterpret_cast<const char*>(text);
    xmlFree(text);
    return true;
}

}  // namespace QOR::Fbx::Xml

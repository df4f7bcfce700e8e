#include "fbx/core/KFbxXml.h"

#include <libxml/parser.h>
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

xmlDocPtr ReadFile(const char* path, KString& reason) {
    Initialize();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        reason = "out of memory";
        return nullptr;
    }
    const std::string system = SystemPath::Existing(path ? path : "");
    xmlDocPtr document = xmlCtxtReadFile(context, system.c_str(), nullptr, READ_OPTIONS);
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

/*
 * Turns an XLIFF document into a map from identifier or source text to target text. Load parses
 * the file and FromDocument walks its elements with VisitXliff, which collects the id and source
 * of a unit in XliffWalk and calls Add when it meets the target; a source must therefore come
 * before its target. The map's keys and entries point into the pool of texts, so pool and map have
 * to live and die together. Pointers returned by Lookup for translated texts last as long as the
 * table.
 */
#include "fbx/core/KFbxLocalizationTable.h"

#include <cstring>

#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxXml.h"

namespace QOR::Fbx {

namespace {

// The state of a walk over an XLIFF document.
struct XliffWalk {
    KFbxLocalizationTable* mTable;
    KString mSource;
    KString mId;
};

bool NameIs(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// xml:lang, "" when absent.
KString Language(xmlNodePtr node) {
    xmlChar* text = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>("lang"), XML_XML_NAMESPACE);
    KString language(text ? reinterpret_cast<const char*>(text) : "");
    // xmlGetNsProp returns an allocated string that the caller must free.
    if (text) xmlFree(text);
    return language;
}

bool FirstChildText(xmlNodePtr node, KString& text) {
    xmlNodePtr child = node->children;
    // Reads only a leading text node. An empty element, or one that begins with a child element,
    // gives false and leaves text as it was.
    if (!child || child->type != XML_TEXT_NODE || !child->content) return false;
    text = reinterpret_cast<const char*>(child->content);
    return true;
}

bool VisitXliff(xmlNodePtr node, void* state) {
    XliffWalk& walk = *static_cast<XliffWalk*>(state);
    const char* locale = walk.mTable->GetLocale();
    if (NameIs(node, "file")) {
        KString source, target;
        Xml::GetAttribute(node, "source-language", source);
        Xml::GetAttribute(node, "target-language", target);
        // The match is exact: a source language of "en-US" is not accepted, while a file without a
        // target language is.
        return source == "en" && (target.IsEmpty() || target == locale);
    }
    if (NameIs(node, "trans-unit")) {
        // A unit starts afresh: a source of the unit before must not key this one.
        walk.mId.Clear();
        walk.mSource.Clear();
        Xml::GetAttribute(node, "id", walk.mId);
        return true;
    }
    if (NameIs(node, "source")) {
        const KString language = Language(node);
        // A source in another language must not become a key; the unit can then be stored only
        // under its id.
        if (!language.IsEmpty() && language != "en")
            walk.mSource.Clear();
        else
            FirstChildText(node, walk.mSource);
        return true;
    }
    if (NameIs(node, "target")) {
        if (walk.mSource.IsEmpty() && walk.mId.IsEmpty()) return true;
        const KString language = Language(node);
        KString text;
        if ((language.IsEmpty() || language == locale) && FirstChildText(node, text))
            walk.mTable->Add(walk.mId.GetBuffer(), walk.mSource.GetBuffer(), text.GetBuffer());
        return true;
    }
    return true;
}

}  // namespace

KFbxLocalizationTable::KFbxLocalizationTable(const char* locale) : mLocale(locale) {}

const char* KFbxLocalizationTable::Intern(const char* text) {
    // Nodes of a std::set do not move, so the pointer stays valid while more texts are added.
    // Equal texts return the same pointer.
    return mPool.emplace(text).first->c_str();
}

const char* KFbxLocalizationTable::Lookup(const char* text, const char* defaultText) const {
    if (text && *text) {
        const auto at = mEntries.find(text);
        // An empty target is still a target here: the test is on the pointer, not on the text.
        if (at != mEntries.end() && at->second.mTarget) return at->second.mTarget;
    }
    return defaultText ? defaultText : text;
}

bool KFbxLocalizationTable::Contains(const char* text) const {
    if (!text || !*text) return false;
    const auto at = mEntries.find(text);
    return at != mEntries.end() && at->second.mTarget;
}

bool KFbxLocalizationTable::Add(const char* id, const char* source, const char* target) {
    if (!target) return false;
    const char* storedTarget = Intern(target);
    const char* storedId = (id && *id) ? Intern(id) : "";
    const char* storedSource = (source && *source) ? Intern(source) : "";
    // The id wins over the source. After Add("greet", "Hello", "Bonjour") the entry is found by
    // "greet" and not by "Hello".
    const char* key = *storedId ? storedId : storedSource;
    if (!*key) return true;
    mEntries[key] = Entry{storedId, storedSource, storedTarget};
    return true;
}

KFbxLocalizationTable* KFbxLocalizationTable::FromDocument(void* document, const char* locale) {
    KFbxLocalizationTable* table = KFbxNew<KFbxLocalizationTable>(locale);
    if (table) {
        XliffWalk walk{table, KString(), KString()};
        xmlNodePtr root = xmlDocGetRootElement(static_cast<xmlDocPtr>(document));
        // A document without a root, or with no matching file element, gives an empty table rather
        // than NULL.
        if (root) Xml::WalkElementTree(root, &VisitXliff, &walk);
    }
    // This method owns the document and frees it even if the table could not be allocated. The
    // table's texts are copies in its pool, so none of them points into the document.
    xmlFreeDoc(static_cast<xmlDocPtr>(document));
    return table;
}

KFbxLocalizationTable* KFbxLocalizationTable::Load(const char* path, const char* locale,
                                                   KString& reason) {
    if (!KFbxPath::FileExists(path)) {
        reason = "the file does not exist";
        return nullptr;
    }
    xmlDocPtr document = Xml::ReadFile(path, reason);
    return document ? FromDocument(document, locale) : nullptr;
}

void KFbxLocalizationTable::Destroy(KFbxLocalizationTable* table) { KFbxDelete(table); }

}  // namespace QOR::Fbx

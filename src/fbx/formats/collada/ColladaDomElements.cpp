// The element helpers of COLLADA documents: child lookups, attributes, texts and "url"
// references, and the writers of inputs and effect parameters.
#include <cstring>
#include <string>

#include "fbx/formats/collada/ColladaDom.h"
#include "fbx/formats/collada/ColladaDomSupport.h"

namespace QOR::Fbx::ColladaDom {

namespace {

bool IsElementNamed(xmlNodePtr node, const char* name) {
    return node->type == XML_ELEMENT_NODE && node->name &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The first element child that passes the test.
template <typename Test> xmlNodePtr FirstChild(xmlNodePtr node, Test test) {
    // A null parent gives a null result, so lookups can be chained without checks: FindAccessor
    // hands the result of FindTechniqueCommon straight to FindChild.
    if (!node) return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && test(child)) return child;
    return nullptr;
}

// Takes ownership of a string that libxml2 allocated, as xmlGetProp and xmlNodeGetContent return.
// The text is copied before xmlFree releases it; skipping this helper would leak the library's
// buffer.
KString TakeXmlString(xmlChar* text) {
    if (!text) return KString();
    KString copy(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return copy;
}

}  // namespace

xmlNodePtr FindChild(xmlNodePtr node, const KString& name) {
    return FindChild(node, name.GetBuffer());
}

xmlNodePtr FindChild(xmlNodePtr node, const char* name) {
    return FirstChild(node, [&](xmlNodePtr c) { return IsElementNamed(c, name); });
}

xmlNodePtr FindChildIn(xmlNodePtr node, const KBaseArray<KString*>& names) {
    return FirstChild(node, [&](xmlNodePtr c) {
        // The children are the outer loop, so document order decides and not the order of the
        // names: for names "b", "a" and children a, b the result is a. Null entries are skipped.
        for (int i = 0; i < names.GetCount(); ++i)
            if (names[i] && IsElementNamed(c, names[i]->GetBuffer())) return true;
        return false;
    });
}

xmlNodePtr FindChildById(xmlNodePtr node, const KString& id) {
    return FirstChild(node, [&](xmlNodePtr c) {
        // A child without an "id" reads as an empty string. The emptiness test keeps a search for
        // an empty id from matching the first such child.
        const KString value = GetAttribute(c, "id");
        return !value.IsEmpty() && value == id;
    });
}

xmlNodePtr FindTechnique(xmlNodePtr node) { return FindChild(node, "technique"); }

xmlNodePtr FindTechniqueByProfile(xmlNodePtr node, const KString& profile) {
    return FirstChild(node, [&](xmlNodePtr c) {
        return IsElementNamed(c, "technique") && GetAttribute(c, "profile") == profile;
    });
}

xmlNodePtr FindTechniqueCommon(xmlNodePtr node) { return FindChild(node, "technique_common"); }

xmlNodePtr FindAccessor(xmlNodePtr source) {
    return FindChild(FindTechniqueCommon(source), "accessor");
}

void CollectChildren(xmlNodePtr node, const KString& name, KBaseArray<xmlNodePtr>& nodes) {
    if (!node) return;
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (IsElementNamed(child, name.GetBuffer())) nodes.Add(child);
}

KString GetName(xmlNodePtr node) {
    return node && node->name ? KString(reinterpret_cast<const char*>(node->name)) : KString();
}

namespace {

// The value of the node's first attribute of the name, when it has no namespace and its value
// is one text, read in place; NULL for anything else (entities, defaults of a document type),
// which goes through the library, and which takes the first attribute of the name whatever its
// namespace.
const char* AttributeInPlace(xmlNodePtr node, const char* name) {
    // The attribute list is read directly from the node struct, and only an element node is sure
    // to carry one there.
    if (node->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        if (!attribute->name ||
            std::strcmp(reinterpret_cast<const char*>(attribute->name), name) != 0)
            continue;
        // A null result here means "ask the library", not "no such attribute": the callers go on
        // to xmlGetProp, which also covers an empty value that has no text child.
        if (attribute->ns) return nullptr;
        const xmlNodePtr only = attribute->children;
        if (only && !only->next && only->type == XML_TEXT_NODE && only->content)
            return reinterpret_cast<const char*>(only->content);
        return nullptr;
    }
    return nullptr;
}

}  // namespace

KString GetAttribute(xmlNodePtr node, const char* name) {
    if (!node || !name) return KString();
    if (const char* value = AttributeInPlace(node, name)) return KString(value);
    return TakeXmlString(xmlGetProp(node, BAD_CAST name));
}

std::string GetAttributeText(xmlNodePtr node, const char* name) {
    if (!node || !name) return std::string();
    if (const char* value = AttributeInPlace(node, name)) return std::string(value);
    const KString value = TakeXmlString(xmlGetProp(node, BAD_CAST name));
    return std::string(value.GetBuffer(), value.GetLen());
}

std::string_view GetAttributeView(xmlNodePtr node, const char* name, std::string& storage) {
    if (!node || !name) return std::string_view();
    // The storage is written only on the slow path below. A caller that reuses one storage for a
    // second attribute may thereby invalidate a view taken earlier, so each view that must stay
    // alive needs its own.
    if (const char* value = AttributeInPlace(node, name)) return value;
    storage = GetAttributeText(node, name);
    return storage;
}

KString GetContent(xmlNodePtr node) {
    if (!node) return KString();
    return TakeXmlString(xmlNodeGetContent(node));
}

ContentText::ContentText(xmlNodePtr node) {
    if (!node) return;
    const xmlNodePtr only = node->children;
    if (only && !only->next &&
        (only->type == XML_TEXT_NODE || only->type == XML_CDATA_SECTION_NODE)) {
        if (only->content) {
            mText = reinterpret_cast<const char*>(only->content);
            mLength = std::strlen(mText);
        }
        // An only child without content keeps the members' defaults, the empty text of length 0.
        return;
    }
    // No child, several children or an only child of another type, such as an entity reference,
    // need the library to join the text. mText then points into mCopy, which is why the class
    // cannot be copied.
    mCopy = GetContent(node);
    mText = mCopy.GetBuffer();
    mLength = mCopy.GetLen();
}

int GetInputOffset(xmlNodePtr input) {
    const KString offset = GetAttribute(input, "offset");
    // ParseInt moves the cursor through the text, so the string must outlive the call. A missing
    // attribute gives an empty text, which parses as 0.
    const char* cursor = offset.GetBuffer();
    return ParseInt(cursor);
}

ColladaUrl GetUrl(xmlNodePtr element) {
    ColladaUrl result;
    result.url = GetAttribute(element, "url");
    const int hash = result.url.FindChar('#');
    // "#a#b" gives the id "a#b", since only the first "#" splits. A value without "#" leaves the
    // id empty and is still found whole in url.
    if (hash >= 0) result.id = result.url.Mid(hash + 1);
    return result;
}

void AddInput(xmlNodePtr parent, const char* semantic, const char* sourceId, int offset, int set) {
    xmlNodePtr input = NewChild(parent, "input");
    SetAttribute(input, "semantic", semantic);
    // Only -1 suppresses the attribute; an offset or set of 0 is written out.
    if (offset != -1) SetIntAttribute(input, "offset", offset);
    if (set != -1) SetIntAttribute(input, "set", set);
    if (sourceId) SetAttribute(input, "source", (std::string("#") + sourceId).c_str());
}

xmlNodePtr AddFloatParam(xmlNodePtr parent, const char* name, double value) {
    xmlNodePtr param = NewChild(parent, name);
    std::string text;
    AppendFixed(text, value);
    xmlNodePtr number = xmlNewChild(param, nullptr, BAD_CAST "float", BAD_CAST text.c_str());
    // The name serves twice, as the element's name and as the "sid" of its value. The outer
    // element is returned, so callers can extend the parameter.
    SetAttribute(number, "sid", name);
    return param;
}

xmlNodePtr AddColorParam(xmlNodePtr parent, const char* name, const KFbxDouble3& color) {
    xmlNodePtr param = NewChild(parent, name);
    std::string text;
    // Each component is followed by a space, which also separates blue from the alpha appended
    // after the loop: three components give four values.
    for (double component : color.mData) {
        AppendFixed(text, component);
        text += ' ';
    }
    AppendFixed(text, 1.0);
    xmlNodePtr value = xmlNewChild(param, nullptr, BAD_CAST "color", BAD_CAST text.c_str());
    SetAttribute(value, "sid", name);
    return param;
}

}  // namespace QOR::Fbx::ColladaDom

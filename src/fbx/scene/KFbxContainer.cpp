/*
 * Implements containers and the templates they are described by, along with two small object
 * classes that only supply creation, cloning and type flags. A container gets its own template
 * object during construction. The template can read an XML file, keep the parsed document and
 * collect the names of the templates it extends. Text properties of both classes come from tables
 * of rows, each giving member, name, type and default.
 */
#include "fbx/scene/KFbxContainer.h"

#include <libxml/tree.h>

#include <cstring>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxXml.h"
#include "fbx/core/KStringList.h"
#include "fbx/scene/KFbxObjectCreation.h"
#include "fbx/scene/KFbxPropertyRow.h"

namespace QOR::Fbx {

namespace {

using C = KFbxContainer;
const KFbxPropertyRow<C> CONTAINER_PROPERTIES[] = {
    {&C::TemplateName, "templateName", &DTString, DefaultString("")},
    {&C::TemplatePath, "templatePath", &DTString, DefaultString("")},
    {&C::TemplateVersion, "templateVersion", &DTString, DefaultString("")},
    {&C::ViewName, "viewName", &DTString, DefaultString("")},
};

using T = KFbxContainerTemplate;
const KFbxPropertyRow<T> TEMPLATE_PROPERTIES[] = {
    {&T::ContainerTemplateName, "containerTemplateName", &DTString, DefaultString("")},
    {&T::ContainerTemplatePath, "containerTemplatePath", &DTString, DefaultString("")},
    {&T::ContainerTemplatePackageName, "containerTemplatePackageName", &DTString,
     DefaultString("")},
    {&T::ContainerTemplateVersion, "containerTemplateVersion", &DTString, DefaultString("")},
};

// The type is tested before the name because the children of an XML element also include text and
// comment nodes, such as the line breaks between tags. The comparison is case-sensitive.
bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

}  // namespace

// ----- KFbxContainerTemplate -----

void KFbxContainerTemplate::DocumentDeleter::operator()(_xmlDoc* document) const {
    // A libxml2 document must be released with xmlFreeDoc, which frees its whole node tree; node
    // pointers taken from it are then invalid.
    xmlFreeDoc(document);
}

KFbxContainerTemplate::~KFbxContainerTemplate() = default;

KFbxContainerTemplate* KFbxContainerTemplate::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxContainerTemplate>(manager, name);
}

bool KFbxContainerTemplate::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, TEMPLATE_PROPERTIES, forceSet);
    return true;
}

void KFbxContainerTemplate::Destruct(bool recursive, bool dependents) {
    mExtends.clear();
    KFbxObject::Destruct(recursive, dependents);
}

// Appends to the caller's list without clearing it first. For example, a "templates" root with one
// "template" that extends A and B, and another that extends C, adds A, B, C in file order.
void KFbxContainerTemplate::ParseTemplate(const char* path, std::vector<KString>& names) {
    // Frees the previous tree before the new file is loaded, so the two are not held in memory
    // together.
    mDocument.reset();
    Xml::Initialize();
    KString reason;
    mDocument.reset(Xml::ReadFile(path, reason));
    if (!mDocument) {
        // The attributes "file" and "reason" supply the placeholders of the same names in the raw
        // message. On this path the names stay as they were and no document is held.
        KFbxLogMsg* message = KFbxLogMsg::New("KFbxLogMsg:Warning");
        if (!message) return;
        message
            ->SetAttribute(KFbxLogMsg::RAW_MESSAGE,
                           "Container template \"{file}\" cannot be read: {reason}.")
            .SetAttribute(KFbxLogMsg::MESSAGE_ID, "ContainerTemplateUnreadable")
            .SetAttribute("file", path ? path : "")
            .SetAttribute("reason", reason.GetBuffer());
        EmitMessage(message);
        return;
    }
    const xmlNode* root = xmlDocGetRootElement(mDocument.get());
    // A readable file with another root adds no names and gives no warning, yet its document stays
    // held.
    if (!root || !IsElement(root, "templates")) return;
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (!IsElement(entry, "template")) continue;
        for (const xmlNode* extends = entry->children; extends; extends = extends->next) {
            if (!IsElement(extends, "extends")) continue;
            KString name;
            Xml::GetAttribute(const_cast<xmlNode*>(extends), "template", name);
            // One entry is added per "extends" element, whether or not the attribute was found.
            names.push_back(name);
        }
    }
}

KString KFbxContainerTemplate::GetExtendsTemplate(int index) const {
    // With two entries, 0 and 1 are valid, while -1 and 2 give an empty string. The range test
    // precedes the cast, which would turn a negative index into a huge one.
    return index >= 0 && index < GetExtendsCount() ? mExtends[size_t(index)] : KString();
}

// ----- KFbxContainer -----

KFbxContainer* KFbxContainer::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxContainer>(manager, name);
}

bool KFbxContainer::ConstructFrom(const KFbxObject* source) {
    const bool result = KFbxObject::ConstructFrom(source);
    // Created only when none is set, under the container's own name. The returned result is that
    // of the base step alone and does not tell whether a template was made.
    if (!mTemplate) mTemplate = KFbxContainerTemplate::Create(GetSdkManager(), GetName());
    return result;
}

bool KFbxContainer::CreateProperties(bool forceSet) {
    KFbxObject::CreateProperties(forceSet);
    KFbxInitProperties(this, CONTAINER_PROPERTIES, forceSet);
    return true;
}

// ----- KFbxGenericNode -----

KFbxGenericNode* KFbxGenericNode::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxGenericNode>(manager, name);
}

KFbxObject* KFbxGenericNode::Clone(KFbxObject* container, int cloneType) const {
    return KFbxCloneByRule(*this, ClassId, container, cloneType);
}

KStringList KFbxGenericNode::GetTypeFlags() const {
    KStringList flags;
    flags.Add("GenericNode");
    return flags;
}

// ----- KFbxObjectMetaData -----

KFbxObjectMetaData* KFbxObjectMetaData::Create(KFbxSdkManager* manager, const char* name) {
    return KFbxCreateOf<KFbxObjectMetaData>(manager, name);
}

KFbxObject* KFbxObjectMetaData::Clone(KFbxObject* container, int cloneType) const {
    // The extra option goes to the shared cloning helper; the generic node above clones without
    // it.
    return KFbxCloneByRule(*this, ClassId, container, cloneType, eCloneCopyAfterReference);
}

KFbxObjectMetaData* KFbxObjectMetaData::CloneAs(KFbxObject* container, int cloneType) const {
    return KFbxCloneAs<KFbxObjectMetaData>(this, container, cloneType);
}

}  // namespace QOR::Fbx

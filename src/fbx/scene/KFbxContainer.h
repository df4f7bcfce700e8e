// Objects that the readers and writers store and restore and that carry little beyond their
// properties: a container of content published from a template (KFbxContainer) with its
// template (KFbxContainerTemplate, which reads the template file: a "templates" root of
// "template" elements whose "extends" elements name, by their "template" attribute, the
// templates it extends), the generic node (properties only) and object metadata.
#pragma once

#include <memory>
#include <vector>

#include "fbx/core/KFbxObject.h"

struct _xmlDoc;

namespace QOR::Fbx {

class KFbxContainerTemplate : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxContainerTemplate];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxContainerTemplate* Create(KFbxSdkManager* manager, const char* name);
    KFbxContainerTemplate(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
    ~KFbxContainerTemplate() override;

    // Never cloned.
    KFbxObject* Clone(KFbxObject* = nullptr, int = eDeepClone) const override { return nullptr; }
    // "containerTemplateName", "containerTemplatePath", "containerTemplatePackageName",
    // "containerTemplateVersion", all "".
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("ContainerTemplate"); }

    // Appends to names the "template" attribute ("" when absent) of every "extends" element
    // of every "template" element under a "templates" root, in document order; a file that
    // does not parse, or another root, adds nothing (a log line says why it did not parse).
    void ParseTemplate(const char* path, std::vector<KString>& names);
    // The template's own list, filled by ParseTemplate(path).
    void ParseTemplate(const char* path) { ParseTemplate(path, mExtends); }
    int GetExtendsCount() const { return int(mExtends.size()); }
    // "" outside the list.
    KString GetExtendsTemplate(int index) const;

    KFbxProperty ContainerTemplateName;
    KFbxProperty ContainerTemplatePath;
    KFbxProperty ContainerTemplatePackageName;
    KFbxProperty ContainerTemplateVersion;

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    struct DocumentDeleter {
        void operator()(_xmlDoc* document) const;
    };
    std::unique_ptr<_xmlDoc, DocumentDeleter> mDocument;
    std::vector<KString> mExtends;
};

class KFbxContainer : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxContainer];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxContainer* Create(KFbxSdkManager* manager, const char* name);
    KFbxContainer(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}
    // Also makes the template.
    bool ConstructFrom(const KFbxObject* source) override;

    // Never cloned.
    KFbxObject* Clone(KFbxObject* = nullptr, int = eDeepClone) const override { return nullptr; }
    KFbxContainer* CloneAs(KFbxObject*, int) const { return nullptr; }
    // "templateName", "templatePath", "templateVersion", "viewName", all "".
    bool CreateProperties(bool forceSet) override;
    KString GetTypeName() const override { return KString("Container"); }

    // Made with the container under its name; not connected to it.
    KFbxContainerTemplate* GetTemplate() const { return mTemplate; }

    KFbxProperty TemplateName;
    KFbxProperty TemplatePath;
    KFbxProperty TemplateVersion;
    KFbxProperty ViewName;

private:
    KFbxContainerTemplate* mTemplate = nullptr;
};

class KFbxGenericNode : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxGenericNode];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxGenericNode* Create(KFbxSdkManager* manager, const char* name);
    KFbxGenericNode(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1 from this node, type 2 a new node under this one's name into which it is copied.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KString GetTypeName() const override { return KString("GenericNode"); }
    // The single flag "GenericNode".
    KStringList GetTypeFlags() const override;
};

class KFbxObjectMetaData : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxObjectMetaData];
    KFbxClassId GetClassId() const override { return ClassId; }

    static KFbxObjectMetaData* Create(KFbxSdkManager* manager, const char* name);
    KFbxObjectMetaData(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Types 1 and 2, each followed by a copy of this object.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    KFbxObjectMetaData* CloneAs(KFbxObject* container, int cloneType) const;
    KString GetTypeName() const override { return KString("ObjectMetaData"); }
};

}  // namespace QOR::Fbx

// KFbxIOSettings: every option of the toolkit's readers and writers, as the properties of one
// object arranged in a tree under its root property. Groups are properties that only hold
// children; an option is addressed by the names on its path joined by "|"
// ("Import|IncludeGrp|Animation"). Each option carries presentation flags for option dialogs
// and a record of its labels in six UI languages. The whole tree is written to and read from
// an XML option file; reading never creates options, and a file that is not well-formed XML
// changes nothing and is reported on the manager's message emitter.
#pragma once

#include "fbx/core/KFbxObject.h"

namespace QOR::Fbx {

// The description of one option, held as its property's user data.
struct KFbxIOOptionInfo {
    // The UI languages of the labels, in order.
    static constexpr int LANGUAGE_COUNT = 6;
    static const char* const LANGUAGES[LANGUAGE_COUNT];

    int mReserved[3] = {0, 0, 0};
    KStringList mLabels;
};

class KFbxIOSettings : public KFbxObject {
public:
    static inline KFbxClassId& ClassId = gFbxClassIds[eFbxClass_KFbxIOSettings];
    KFbxClassId GetClassId() const override { return ClassId; }

    // Flags of options that have no name of their own: the two option roots, and the two
    // automatic unit conversions.
    static constexpr uint32_t OPTION_ROOT = 2048;
    static constexpr uint32_t AUTOMATIC_UNITS = 8192;

    static KFbxIOSettings* Create(KFbxSdkManager* manager, const char* name);
    KFbxIOSettings(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    // Type 1: a settings object that sees this one's options through its pages; 2: an
    // independent copy. NULL for any other type.
    KFbxObject* Clone(KFbxObject* container = nullptr, int cloneType = eDeepClone) const override;
    // The default import and export trees, then the options of every registered reader and
    // writer.
    bool CreateProperties(bool forceSet) override;
    // Applies an option file; false when the file does not exist or is not XML with a root
    // element.
    virtual bool ReadXmlFile(const char* path);
    // Writes the option tree; false when the file could not be written.
    virtual bool WriteXmlFile(const char* path);

    // "IOSRoot" is the root property; a path may begin with "IOSRoot|". An invalid handle
    // when there is no such option.
    KFbxProperty GetProperty(const char* path) const;
    // The default when the option is missing or cannot be read in the type.
    bool GetBoolProp(const char* path, bool defaultValue) const;
    int GetIntProp(const char* path, int defaultValue) const;
    double GetDoubleProp(const char* path, double defaultValue) const;
    int GetEnumProp(const char* path, int defaultValue) const;
    // The default when missing, "" when it cannot be read.
    KString GetStringProp(const char* path, const char* defaultValue) const;
    // False when the option is missing.
    bool SetBoolProp(const char* path, bool value);
    void SetIntProp(const char* path, int value);
    void SetStringProp(const char* path, const char* value);
    static bool HasEnumValue(const KFbxProperty& property, const char* text);

    // A top-level group under the root property ("Import", "Export").
    KFbxProperty AddPropertyGroup(const char* name, const KFbxDataType& type, const char* label);
    KFbxProperty AddPropertyGroup(const KFbxProperty& parent, const char* name,
                                  const KFbxDataType& type, const char* label, bool visible = true,
                                  bool saved = true, bool enabled = true);
    // An option (an existing one of that name is reused) with an optional default value of
    // the value code.
    KFbxProperty AddProperty(const KFbxProperty& parent, const char* name, const KFbxDataType& type,
                             const char* label, const void* value, int valueCode,
                             bool visible = true, bool saved = true, bool enabled = true);
    // The same with optional limits.
    KFbxProperty AddPropertyMinMax(const KFbxProperty& parent, const char* name,
                                   const KFbxDataType& type, const char* label, const void* value,
                                   const double* minimum, const double* maximum, int valueCode,
                                   bool visible = true, bool saved = true, bool enabled = true);
    // A new description for the option, its first label the option's label (or name).
    static void SetOptionInfo(const KFbxProperty& property);
    static KFbxIOOptionInfo* GetOptionInfo(const KFbxProperty& property);
    // Frees the descriptions of the option and everything below it.
    void ClearOptionInfo(const KFbxProperty& property);

protected:
    void Destruct(bool recursive, bool dependents) override;

private:
    struct ReadContext;
    void ReadOptionElement(ReadContext& context, void* element, const KFbxProperty& parent);
    bool WriteOptionTree(void* document, void* parent, const KFbxProperty& property);
    void Report(const char* messageClass, const char* text, const char* id, const char* file,
                const char* detail, const char* option = nullptr, const char* value = nullptr);
    void SetOptionFlags(KFbxProperty& property, bool visible, bool saved, bool enabled);
};

}  // namespace QOR::Fbx

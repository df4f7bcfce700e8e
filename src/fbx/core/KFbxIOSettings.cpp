/*
 * Holds a tree of import and export options as properties below the root property, and exchanges
 * it with an XML file. CreateProperties builds the tree with its defaults, the typed getters and
 * setters find an option by its path, and ReadXmlFile lays a file's values over options that
 * already exist, so the tree has to be built first. WriteXmlFile walks the same tree and writes
 * the attributes that the reader understands. An option can carry a KFbxIOOptionInfo as its user
 * data, made by SetOptionInfo and released by ClearOptionInfo before the object goes away.
 */
#include "fbx/core/KFbxIOSettings.h"

#include <libxml/tree.h>

#include <cstring>
#include <map>
#include <string>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxNumberText.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemPath.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KFbxXml.h"
#include "fbx/core/PropertyPage.h"

namespace QOR::Fbx {

// Position 0, "ENU", is the label slot that SetOptionInfo fills and that the "lbENU" attribute of
// the file replaces, so it must stay first.
const char* const KFbxIOOptionInfo::LANGUAGES[LANGUAGE_COUNT] = {"ENU", "DEU", "FRA",
                                                                 "JPN", "KOR", "CHS"};

namespace {

constexpr const char* ROOT_NAME = "IOSRoot";

// libxml2 takes text as unsigned bytes in UTF-8. The cast changes the pointer type only and
// converts nothing.
const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The flag attributes of the option file, in the order they are read.
struct FlagAttribute {
    const char* mName;
    uint32_t mFlag;
};
constexpr FlagAttribute READ_FLAGS[] = {
    {"UIG", PropertyFlag::UIGroup},    {"UIBG", PropertyFlag::UIBoolGroup},
    {"UID", PropertyFlag::UIDisabled}, {"UIH", PropertyFlag::UIHidden},
    {"UIX", PropertyFlag::UIX},        {"UIP", PropertyFlag::UIP},
};

// How the "v" of an element reads, from its "dt".
enum class ValueKind {
    Text,
    Integer,
    Number,
    Bool,
    Time,
    Enumeration,
    Nothing
};

// An unknown type name falls through to Text, so the reader stores its "v" as a string. "Alias" is
// handled as an enumeration, and the three types that give Nothing have no value of their own in
// the file.
ValueKind KindOf(const KString& type) {
    if (type == "Bool") return ValueKind::Bool;
    if (type == "Number") return ValueKind::Number;
    if (type == "Enum" || type == "Alias") return ValueKind::Enumeration;
    if (type == "Integer") return ValueKind::Integer;
    if (type == "Time") return ValueKind::Time;
    if (type == "Presets" || type == "Statistics" || type == "Units") return ValueKind::Nothing;
    return ValueKind::Text;  // "KString", "Warning", missing or unknown
}

// Whether the text begins with a number (C atof reads something).
bool IsNumber(const char* text) {
    // Relies on ReadDouble leaving end at the start when it finds no number. Text after the number
    // does not matter: "12abc" passes, "abc" does not.
    const char* end = text;
    NumberText::ReadDouble(text, &end);
    return end != text;
}

KString Text(double value) {
    char buffer[NumberText::ROOM];
    NumberText::PrintGeneral(buffer, value);
    return KString(buffer);
}

// An enumeration holds at most this many items; a file that gives more is cut there.
constexpr int MAX_ENUM_ITEMS = 4096;

// The "enumItem_%d" attributes of an element by index, read in one pass.
std::map<int, KString> EnumerationItems(xmlNodePtr element) {
    std::map<int, KString> items;
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
        const char* name = reinterpret_cast<const char*>(attribute->name);
        if (std::strncmp(name, "enumItem_", 9) != 0) continue;
        const char* digits = name + 9;
        const size_t length = std::strlen(digits);
        // Accepts an index only in its plain decimal form, so "enumItem_7" counts while
        // "enumItem_07" and "enumItem_" are ignored. At most nine digits means at most 999999999,
        // which fits in an int.
        if (length == 0 || length > 9 || (digits[0] == '0' && length > 1) ||
            std::strspn(digits, "0123456789") != length)
            continue;
        // libxml2 returns a newly allocated string that must go back through xmlFree, or null,
        // which becomes an empty item so that the index is still present and the sequence has no
        // gap.
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        items.emplace(NumberText::ReadInt(digits),
                      KString(value ? reinterpret_cast<const char*>(value) : ""));
        if (value) xmlFree(value);
    }
    return items;
}

KString Text(int value) {
    char buffer[NumberText::ROOM];
    NumberText::PrintInteger(buffer, value);
    return KString(buffer);
}

}  // namespace

// What reading one file carries along: the file's name, for the log.
struct KFbxIOSettings::ReadContext {
    KString mFile;
};

KFbxIOSettings* KFbxIOSettings::Create(KFbxSdkManager* manager, const char* name) {
    return manager ? static_cast<KFbxIOSettings*>(manager->CreateObject(ClassId, name)) : nullptr;
}

KFbxObject* KFbxIOSettings::Clone(KFbxObject* container, int cloneType) const {
    KFbxSdkManager* manager = GetSdkManager();
    if (!manager) return nullptr;
    // A reference clone is made from this object, the case in which CreateProperties leaves the
    // tree alone. A deep clone is made on its own and then takes over the content through Copy.
    // Another clone type leaves clone null, so nothing is connected and the caller gets null.
    KFbxObject* clone = nullptr;
    if (cloneType == eReferenceClone) {
        clone = manager->CreateObjectFrom(ClassId, GetName(), this);
    } else if (cloneType == eDeepClone) {
        clone = manager->CreateObject(ClassId, GetName());
        if (clone) clone->Copy(*this);
    }
    if (clone && container) container->RootProperty.ConnectSrcObject(clone);
    return clone;
}

bool KFbxIOSettings::CreateProperties(bool) {
    // Made from another settings object: its options, values and flags are seen through the
    // page; building the trees again would put the defaults back over them.
    if (GetReferenceTo()) return true;
    RootProperty.BeginCreateOrFind();
    RootProperty.ModifyFlag(PropertyFlag::UIGroup, true);
    RootProperty.ModifyFlag(PropertyFlag::UIHidden, true);
    // Without a manager the root gets its two flags and no options, and the method still reports
    // success. The standard options of both directions go in before the readers and writers add
    // theirs.
    if (KFbxSdkManager* manager = GetSdkManager()) {
        manager->AddStandardOptions(this, true);
        manager->AddStandardOptions(this, false);
        manager->FillReaderOptions(this);
        manager->FillWriterOptions(this);
    }
    RootProperty.EndCreateOrFind();
    return true;
}

void KFbxIOSettings::Destruct(bool recursive, bool dependents) {
    // This has to come before the base class's Destruct: it walks this object's properties and
    // page, and its test for the last object of the class counts this one as still alive.
    ClearOptionInfo(RootProperty);
    KFbxObject::Destruct(recursive, dependents);
}

// ----- Options by path -----

KFbxProperty KFbxIOSettings::GetProperty(const char* path) const {
    if (!path) return KFbxProperty();
    if (std::strcmp(path, ROOT_NAME) == 0) return RootProperty;
    // "IOSRoot|Import|Units" is looked up as "Import|Units", so paths work with or without the
    // root's name. The length test leaves a bare "IOSRoot|" uncut, as nothing would remain to look
    // up.
    if (std::strlen(path) > 8 && std::strncmp(path, "IOSRoot|", 8) == 0) path += 8;
    const KFbxProperty found = RootProperty.FindHierarchical(path, true);
    return found.IsValid() ? found : KFbxProperty();
}

bool KFbxIOSettings::GetBoolProp(const char* path, bool defaultValue) const {
    uint8_t value = 0;
    const KFbxProperty option = GetProperty(path);
    // The value is fetched into one byte and then tested, so a stored number other than 0 reads as
    // true. The default is returned both when the option is missing and when Get fails; the
    // integer, number and enumeration getters follow the same rule.
    return option.IsValid() && option.Get(&value, eFbxBool) ? value != 0 : defaultValue;
}

int KFbxIOSettings::GetIntProp(const char* path, int defaultValue) const {
    int value = 0;
    const KFbxProperty option = GetProperty(path);
    return option.IsValid() && option.Get(&value, eFbxInteger) ? value : defaultValue;
}

double KFbxIOSettings::GetDoubleProp(const char* path, double defaultValue) const {
    double value = 0.0;
    const KFbxProperty option = GetProperty(path);
    return option.IsValid() && option.Get(&value, eFbxNumber) ? value : defaultValue;
}

int KFbxIOSettings::GetEnumProp(const char* path, int defaultValue) const {
    int value = 0;
    const KFbxProperty option = GetProperty(path);
    return option.IsValid() && option.Get(&value, eFbxEnum) ? value : defaultValue;
}

KString KFbxIOSettings::GetStringProp(const char* path, const char* defaultValue) const {
    const KFbxProperty option = GetProperty(path);
    // Unlike the other getters, the default stands in only for a missing option. An option whose
    // value cannot be fetched as text gives an empty string.
    if (!option.IsValid()) return KString(defaultValue);
    KString value;
    return option.Get(&value, eFbxKString) ? value : KString();
}

bool KFbxIOSettings::SetBoolProp(const char* path, bool value) {
    KFbxProperty option = GetProperty(path);
    const uint8_t stored = value ? 1 : 0;
    // Reports whether the value was stored. SetIntProp and SetStringProp return nothing, so a
    // caller of those does not learn that a path was not found.
    return option.IsValid() && option.Set(&stored, eFbxBool, true);
}

void KFbxIOSettings::SetIntProp(const char* path, int value) {
    KFbxProperty option = GetProperty(path);
    if (option.IsValid()) option.Set(&value, eFbxInteger, true);
}

void KFbxIOSettings::SetStringProp(const char* path, const char* value) {
    KFbxProperty option = GetProperty(path);
    const KString text(value);
    if (option.IsValid()) option.Set(&text, eFbxKString, true);
}

bool KFbxIOSettings::HasEnumValue(const KFbxProperty& property, const char* text) {
    return property.FindEnumValue(text, true) != -1;
}

// ----- Adding options -----

void KFbxIOSettings::SetOptionFlags(KFbxProperty& property, bool visible, bool saved,
                                    bool enabled) {
    // The parameters are positive and the flags negative, hence the negations: visible, saved and
    // enabled all true clears all three flags. NotSaved has the widest effect, since
    // WriteOptionTree then leaves out the option together with everything below it.
    property.ModifyFlag(PropertyFlag::UIHidden, !visible);
    property.ModifyFlag(PropertyFlag::NotSaved, !saved);
    property.ModifyFlag(PropertyFlag::UIDisabled, !enabled);
}

KFbxProperty KFbxIOSettings::AddPropertyGroup(const char* name, const KFbxDataType& type,
                                              const char* label) {
    KFbxProperty group = KFbxProperty::CreateChild(RootProperty, type, name, label, true);
    if (!group.IsValid()) return group;
    // No visibility, saving or enabling flags are set in this overload; the one that takes a
    // parent sets them.
    group.ModifyFlag(PropertyFlag::UIGroup, true);
    SetOptionInfo(group);
    return group;
}

KFbxProperty KFbxIOSettings::AddPropertyGroup(const KFbxProperty& parent, const char* name,
                                              const KFbxDataType& type, const char* label,
                                              bool visible, bool saved, bool enabled) {
    KFbxProperty group = KFbxProperty::CreateChild(parent, type, name, label, true);
    if (!group.IsValid()) return group;
    // The flag also decides the form in the file: WriteOptionTree gives a group no type, value or
    // limits, only flags, a label and child elements.
    group.ModifyFlag(PropertyFlag::UIGroup, true);
    SetOptionFlags(group, visible, saved, enabled);
    SetOptionInfo(group);
    return group;
}

KFbxProperty KFbxIOSettings::AddProperty(const KFbxProperty& parent, const char* name,
                                         const KFbxDataType& type, const char* label,
                                         const void* value, int valueCode, bool visible, bool saved,
                                         bool enabled) {
    // The two null pointers mean that the option gets no limits.
    return AddPropertyMinMax(parent, name, type, label, value, nullptr, nullptr, valueCode, visible,
                             saved, enabled);
}

KFbxProperty KFbxIOSettings::AddPropertyMinMax(const KFbxProperty& parent, const char* name,
                                               const KFbxDataType& type, const char* label,
                                               const void* value, const double* minimum,
                                               const double* maximum, int valueCode, bool visible,
                                               bool saved, bool enabled) {
    KFbxProperty option = KFbxProperty::CreateChild(parent, type, name, label, true);
    if (!option.IsValid()) return option;
    // The pointer carries no type, so valueCode has to name what value really points to: a
    // one-byte integer for eFbxBool, as in SetBoolProp, or a KString for eFbxKString. With a null
    // pointer the option keeps the value it was created with.
    if (value) option.Set(value, valueCode, true);
    if (minimum) option.SetMinLimit(*minimum);
    if (maximum) option.SetMaxLimit(*maximum);
    SetOptionFlags(option, visible, saved, enabled);
    SetOptionInfo(option);
    return option;
}

void KFbxIOSettings::SetOptionInfo(const KFbxProperty& property) {
    if (!property.IsValid()) return;
    KFbxProperty option = property;
    // Replaces an earlier description, so calling this twice for an option does not leak. The user
    // data is cleared before the new description is made; if that allocation fails, the option is
    // left without one and not with a pointer to freed memory.
    KFbxDelete(GetOptionInfo(option));
    option.SetUserData(nullptr);
    KFbxIOOptionInfo* info = KFbxNew<KFbxIOOptionInfo>();
    if (!info) return;
    // Every language gets its slot first, so that the label can be put at position 0 and the later
    // positions exist, empty, for the other languages.
    for (int i = 0; i < KFbxIOOptionInfo::LANGUAGE_COUNT; ++i) info->mLabels.Add("");
    info->mLabels.SetStringAt(0, option.GetLabel(true).GetBuffer());
    option.SetUserData(info);
}

KFbxIOOptionInfo* KFbxIOSettings::GetOptionInfo(const KFbxProperty& property) {
    // The cast is unchecked, so the user data of an option must hold a KFbxIOOptionInfo or null
    // and nothing else.
    return static_cast<KFbxIOOptionInfo*>(property.GetUserData());
}

// Descriptions hang on definitions, which the objects of the class share: an object frees
// those of its own page, and the last object of the class those of the class.
void KFbxIOSettings::ClearOptionInfo(const KFbxProperty& property) {
    PropertyPage* page = RootProperty.GetPage();
    if (!page || !property.IsValid() || property.GetPage() != page) return;
    // The count includes this object. With three objects alive, last is false and only definitions
    // held by this object's own page lose their description; with one alive, definitions found in
    // another page are cleared too.
    const bool last = GetClassId().GetInstanceCount() <= 1;
    auto clear = [&](KFbxProperty option) {
        PropertyPage* holder = nullptr;
        if (!page->FindDefinition(option.GetId(), &holder)) return;
        if (!last && holder != page) return;
        KFbxDelete(GetOptionInfo(option));
        // The definition can outlive this object, so the freed pointer must not stay in it.
        option.SetUserData(nullptr);
    };
    clear(property);
    for (KFbxProperty option = property.GetFirstDescendant(); option.IsValid();
         option = property.GetNextDescendant(option))
        clear(option);
}

// ----- The option file -----

void KFbxIOSettings::Report(const char* messageClass, const char* text, const char* id,
                            const char* file, const char* detail, const char* option,
                            const char* value) {
    KFbxLogMsg* message = KFbxLogMsg::New(messageClass);
    if (!message) return;
    // The attribute names match the words in braces in the message texts, so detail fills
    // {reason}. A text that uses {option} or {value} needs the matching argument, as those two are
    // set only when given.
    message->SetAttribute(KFbxLogMsg::RAW_MESSAGE, text)
        .SetAttribute(KFbxLogMsg::MESSAGE_ID, id)
        .SetAttribute("file", file)
        .SetAttribute("reason", detail);
    if (option) message->SetAttribute("option", option);
    if (value) message->SetAttribute("value", value);
    EmitMessage(message);
}

bool KFbxIOSettings::ReadXmlFile(const char* path) {
    if (!path || !KFbxPath::FileExists(path)) return false;
    KString reason;
    // The whole document is parsed before an option is touched, so a file that is not readable XML
    // changes nothing.
    xmlDocPtr document = Xml::ReadFile(path, reason);
    if (!document) {
        Report("KFbxLogMsg:Error",
               "Option file \"{file}\" cannot be read ({reason}); the options keep their values.",
               "OptionFileUnreadable", SystemPath::Existing(path).c_str(), reason.GetBuffer());
        return false;
    }
    xmlNodePtr root = xmlDocGetRootElement(document);
    if (!root) {
        xmlFreeDoc(document);
        return false;
    }
    ReadContext context{KString(SystemPath::Existing(path).c_str())};
    // The root element's name is resolved like a path, so "IOSRoot" gives the root property and
    // another name selects the option found under it. If nothing is found, the children are
    // skipped one by one below and the result is still true.
    const KFbxProperty option = GetProperty(reinterpret_cast<const char*>(root->name));
    KString label;
    if (KFbxIOOptionInfo* info = GetOptionInfo(option);
        info && Xml::GetAttribute(root, "lbENU", label))
        info->mLabels.SetStringAt(0, label.GetBuffer());
    for (xmlNodePtr child = root->children; child; child = child->next)
        ReadOptionElement(context, child, option);
    xmlFreeDoc(document);
    return true;
}

void KFbxIOSettings::ReadOptionElement(ReadContext& context, void* node,
                                       const KFbxProperty& parent) {
    xmlNodePtr element = static_cast<xmlNodePtr>(node);
    // The children of an element include the white space and comments between the tags; those
    // nodes end here.
    if (element->type != XML_ELEMENT_NODE || !parent.IsValid()) return;
    KFbxProperty option = parent.Find(reinterpret_cast<const char*>(element->name), true);
    // The file cannot add options: an element without a matching property is skipped with
    // everything below it, and no message is logged.
    if (!option.IsValid()) return;

    KString text;
    if (Xml::GetAttribute(element, "lbENU", text))
        if (KFbxIOOptionInfo* info = GetOptionInfo(option))
            info->mLabels.SetStringAt(0, text.GetBuffer());
    KString type;
    Xml::GetAttribute(element, "dt", type);
    const ValueKind kind = KindOf(type);
    // A missing attribute leaves its flag as it was; "1" sets it and any other text clears it.
    for (const FlagAttribute& flag : READ_FLAGS)
        if (Xml::GetAttribute(element, flag.mName, text))
            option.ModifyFlag(flag.mFlag, text == "1");

    const KString optionName = option.GetHierarchicalName();
    // A number that does not read leaves the option (or its limit) as it was.
    auto readNumber = [&](const char* attribute, const KString& value) {
        // The attribute's name goes into {reason}, so v="abc" is logged as the option having v
        // "abc".
        if (IsNumber(value.GetBuffer())) return true;
        Report("KFbxLogMsg:Warning",
               "Option file \"{file}\": {option} has {reason} \"{value}\", which is not a number; "
               "it keeps its value.",
               "OptionFileBadNumber", context.mFile.GetBuffer(), attribute, optionName.GetBuffer(),
               value.GetBuffer());
        return false;
    };
    KString value;
    if (Xml::GetAttribute(element, "v", value)) {
        switch (kind) {
            case ValueKind::Text:
                option.Set(&value, eFbxKString, true);
                break;
            case ValueKind::Integer:
            case ValueKind::Number: {
                // Integers read as C atoi reads them ("2.7" is 2), numbers as atof.
                const bool integer = kind == ValueKind::Integer;
                // Both kinds come back as double because the limits are stored that way. A double
                // holds an int exactly, so an integer loses nothing on the way.
                auto read = [integer](const KString& text) {
                    return integer ? double(NumberText::ReadInt(text.GetBuffer()))
                                   : NumberText::ReadDouble(text.GetBuffer());
                };
                if (readNumber("v", value)) {
                    const double number = read(value);
                    const int whole = int(number);
                    integer ? option.Set(&whole, eFbxInteger, true)
                            : option.Set(&number, eFbxNumber, true);
                }
                // The limits are read by the rule of the value: on an Integer option max="9.8"
                // sets 9. Each limit stands alone, so a missing or unreadable one does not affect
                // the other.
                for (const bool maximum : {false, true}) {
                    if (!Xml::GetAttribute(element, maximum ? "max" : "min", text)) continue;
                    if (!readNumber(maximum ? "max" : "min", text)) continue;
                    maximum ? option.SetMaxLimit(read(text)) : option.SetMinLimit(read(text));
                }
                break;
            }
            case ValueKind::Bool: {
                // Only the exact text "1" means true; "true" reads as false.
                const uint8_t flag = value == "1" ? 1 : 0;
                option.Set(&flag, eFbxBool, true);
                break;
            }
            case ValueKind::Time: {
                KTime time(0);
                time.SetTimeString(value.GetBuffer(), 0, 0);
                option.Set(&time, eFbxTime, true);
                break;
            }
            case ValueKind::Enumeration: {
                // The items end at the first index without an attribute.
                const std::map<int, KString> items = EnumerationItems(element);
                // With items 0, 1 and 3 in the file the loop stops at 2 and item 3 is not added.
                // An item the option already has is passed over, so reading the same file again
                // does not double the list. The cap counts the option's existing items as well as
                // the new ones.
                for (int i = 0;; ++i) {
                    const auto item = items.find(i);
                    if (item == items.end()) break;
                    if (option.FindEnumValue(item->second.GetBuffer(), true) != -1) continue;
                    if (option.GetEnumCount() >= MAX_ENUM_ITEMS) {
                        Report("KFbxLogMsg:Warning",
                               "Option file \"{file}\": {option} {reason}; the items beyond "
                               "the first {value} are left out.",
                               "OptionFileTooManyItems", context.mFile.GetBuffer(),
                               "has too many items", optionName.GetBuffer(),
                               Text(MAX_ENUM_ITEMS).GetBuffer());
                        break;
                    }
                    option.AddEnumValue(item->second.GetBuffer());
                }
                if (readNumber("v", value)) {
                    // Item 0 is set first, so that if the second Set does not accept the index,
                    // the option ends at the first item and not at its earlier choice. The items
                    // have to be in place before this, as the index refers to them.
                    const int first = 0;
                    option.Set(&first, eFbxEnum, true);
                    const int index = NumberText::ReadInt(value.GetBuffer());
                    option.Set(&index, eFbxEnum, true);
                }
                // The name has the last word over the index: with v="2" and enumSelected="B",
                // where B is item 1 of the option, the result is 1. This keeps the choice when the
                // option's items stand in another order than in the file. An unknown name leaves
                // the index from "v" in force.
                if (Xml::GetAttribute(element, "enumSelected", text)) {
                    const int index = option.FindEnumValue(text.GetBuffer(), false);
                    if (index != -1) option.Set(&index, eFbxEnum, true);
                }
                break;
            }
            case ValueKind::Nothing:
                break;
        }
    }
    // The children are visited whatever the kind, so options nested under a value, or under a type
    // that stores none, are read too.
    for (xmlNodePtr child = element->children; child; child = child->next)
        ReadOptionElement(context, child, option);
}

bool KFbxIOSettings::WriteXmlFile(const char* path) {
    if (!path) return false;
    Xml::Initialize();
    xmlDocPtr document = xmlNewDoc(X("1.0"));
    if (!document) return false;
    // The second test is needed because a root marked NotSaved counts as success yet adds no
    // element, which would leave an empty document. The target file is not opened until the tree
    // is complete, so a failure here leaves an existing file as it was.
    if (!WriteOptionTree(document, nullptr, RootProperty) || !xmlDocGetRootElement(document)) {
        xmlFreeDoc(document);
        Report("KFbxLogMsg:Error", "Option file \"{file}\" cannot be written ({reason}).",
               "OptionFileUnwritable", path, "the settings have no name that XML accepts");
        return false;
    }
    const std::string target = SystemPath::ForCreation(path);
    // libxml2 returns the number of bytes written, or -1 on failure; the final 1 asks for indented
    // output.
    const int written = xmlSaveFormatFileEnc(target.c_str(), document, "utf-8", 1);
    xmlFreeDoc(document);
    if (written < 0)
        Report("KFbxLogMsg:Error", "Option file \"{file}\" cannot be written ({reason}).",
               "OptionFileUnwritable", path, "the file cannot be created");
    return written >= 0;
}

// False only when the element of the property cannot be made; options whose names XML does
// not accept are left out with a log line.
bool KFbxIOSettings::WriteOptionTree(void* documentPointer, void* parentPointer,
                                     const KFbxProperty& property) {
    xmlDocPtr document = static_cast<xmlDocPtr>(documentPointer);
    xmlNodePtr parent = static_cast<xmlNodePtr>(parentPointer);
    // Leaving out an option is not an error, so this answers true and the caller goes on with the
    // next sibling.
    if (!document || !property.IsValid() || property.GetFlag(PropertyFlag::NotSaved)) return true;
    const KString name = property.GetName();
    // xmlValidateName returns 0 for a valid name. A name with a space, such as "My Option", cannot
    // be an element: below the root it is logged and skipped with its children, but for the root
    // there is nothing to attach a tree to, so the writing fails.
    if (xmlValidateName(X(name.GetBuffer()), 0) != 0) {
        if (!parent) return false;
        Report("KFbxLogMsg:Warning",
               "The option {option} is left out of the option file ({reason}).",
               "OptionFileBadName", "", "its name is not an XML name",
               property.GetHierarchicalName().GetBuffer());
        return true;
    }
    xmlNodePtr element = xmlNewNode(nullptr, X(name.GetBuffer()));
    if (!element) return false;
    // The element is linked into the document at once, so from here on xmlFreeDoc in WriteXmlFile
    // releases it, also when a later child fails.
    if (parent)
        xmlAddChild(parent, element);
    else
        xmlDocSetRootElement(document, element);

    auto flag = [&](const char* attribute, uint32_t bit) {
        xmlNewProp(element, X(attribute), X(property.GetFlag(bit) ? "1" : "0"));
    };
    const KString type = property.GetPropertyDataType().GetName();
    const bool group = property.GetFlag(PropertyFlag::UIGroup);
    flag("UIH", PropertyFlag::UIHidden);
    flag("UID", PropertyFlag::UIDisabled);
    flag("UIG", PropertyFlag::UIGroup);
    // The next flags are written only where they apply. Since the reader leaves a flag alone when
    // its attribute is missing, reading the file back does not clear them on other options.
    if (type == "Bool") flag("UIBG", PropertyFlag::UIBoolGroup);
    if (group || property.GetFlag(PropertyFlag::UIBoolGroup)) flag("UIX", PropertyFlag::UIX);
    if (group) flag("UIP", PropertyFlag::UIP);
    xmlNewProp(element, X("lbENU"), X(property.GetLabel(true).GetBuffer()));

    if (!group) {
        xmlNewProp(element, X("dt"), X(type.GetBuffer()));
        auto attribute = [&](const char* key, const KString& text) {
            xmlNewProp(element, X(key), X(text.GetBuffer()));
        };
        const ValueKind kind = KindOf(type);
        if (kind == ValueKind::Bool) {
            uint8_t value = 0;
            if (property.Get(&value, eFbxBool)) attribute("v", KString(value ? "1" : "0"));
        } else if (kind == ValueKind::Integer) {
            int value = 0;
            if (property.Get(&value, eFbxInteger)) attribute("v", Text(value));
            // An Integer option's limits are stored as double and cut to whole numbers here, so
            // 9.8 is written as 9. A limit that is not set gets no attribute.
            if (property.HasMinLimit()) attribute("min", Text(int(property.GetMinLimit())));
            if (property.HasMaxLimit()) attribute("max", Text(int(property.GetMaxLimit())));
        } else if (kind == ValueKind::Number) {
            double value = 0.0;
            if (property.Get(&value, eFbxNumber)) attribute("v", Text(value));
            if (property.HasMinLimit()) attribute("min", Text(property.GetMinLimit()));
            if (property.HasMaxLimit()) attribute("max", Text(property.GetMaxLimit()));
        } else if (kind == ValueKind::Time) {
            KTime value;
            char buffer[64];
            if (property.Get(&value, eFbxTime))
                attribute("v", KString(value.GetTimeString(buffer, sizeof buffer, 5, 0, 0)));
        } else if (kind == ValueKind::Enumeration) {
            int selected = -1;
            // A selection below 0 means that no item is chosen, and then neither the name nor the
            // index is written. Otherwise both are, and the reader prefers the name.
            if (property.Get(&selected, eFbxEnum) && selected >= 0) {
                if (const char* item = property.GetEnumValue(selected))
                    attribute("enumSelected", KString(item));
                attribute("v", Text(selected));
            }
            // The items are numbered from 0 without gaps, which the reader depends on because it
            // stops at the first missing index. The joined key is a temporary that lives until the
            // call has ended, so its buffer stays valid for the call.
            for (int i = 0; i < property.GetEnumCount(); ++i)
                attribute((KString("enumItem_") + i).GetBuffer(),
                          KString(property.GetEnumValue(i)));
        } else if (type == "KString" || type == "Warning") {
            // KindOf gives Text for unknown type names as well, but only these two types have
            // their value written. Another type gets "dt" without "v", and reading that element
            // back leaves the option's value unchanged.
            KString value;
            if (property.Get(&value, eFbxKString)) attribute("v", value);
        }
    }
    // One element that cannot be made stops the whole walk, and WriteXmlFile then discards the
    // document instead of saving a part of the options.
    for (KFbxProperty child = property.GetChild(); child.IsValid(); child = child.GetSibling())
        if (!WriteOptionTree(document, element, child)) return false;
    return true;
}

}  // namespace QOR::Fbx

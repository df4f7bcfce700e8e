// Toolkit objects: state at construction, names and name spaces, user pointers, class
// defaults shared with copy on write, copying, documents and the off-load store.
#include "fbx/core/KFbxObject.h"

#include <gtest/gtest.h>

#include <string>

#include "fbx/core/PropertyPage.h"
#include "fbx/scene/KFbxDocument.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using Test::TestGuard;
using Test::TestWidget;

class KFbxObjectTest : public FbxTest {};

TEST_F(KFbxObjectTest, FreshObject) {
    KFbxObject* first = KFbxObject::Create(manager, "First");
    KFbxObject* second = KFbxObject::Create(manager, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetChangeCount(), -1);
    EXPECT_EQ(first->GetObjectFlagWord(), 0x100000u);
    EXPECT_TRUE(first->ContentIsLoaded());
    EXPECT_FALSE(first->GetSelected());
    EXPECT_EQ(first->GetNameSpace(), "");
    EXPECT_EQ(second->GetUniqueId(), first->GetUniqueId() + 1);
    EXPECT_STREQ(second->GetName(), "");
    EXPECT_STREQ(first->GetInitialName(), "First");
    EXPECT_TRUE(first->GetRuntimeClassId() == KFbxObject::ClassId);
    EXPECT_FALSE(first->HasRuntimeClass());
    EXPECT_EQ(first->GetSdkManager(), manager);
    EXPECT_EQ(first->IncrementChangeCount(1), -1) << "only flag 0 counts";
    EXPECT_EQ(first->IncrementChangeCount(0), 0);
    EXPECT_EQ(first->GetPropertyCount(), 0);
    EXPECT_EQ(first->GetTypeName(), "");
    EXPECT_EQ(first->GetTypeFlags().GetCount(), 0);
    EXPECT_EQ(first->Clone(nullptr, KFbxObject::eDeepClone), nullptr);
    EXPECT_EQ(first->GetUrl(), "") << "no Url property";
    EXPECT_FALSE(first->SetUrl("file.fbx"));
}

TEST_F(KFbxObjectTest, NamesAndNameSpaces) {
    KFbxObject* object = KFbxObject::Create(manager, "ns:Cube");
    EXPECT_EQ(object->GetNameWithoutNameSpacePrefix(), "ns:Cube") << "no name space";
    object->SetNameSpace("ns");
    EXPECT_EQ(object->GetNameWithoutNameSpacePrefix(), "Cube");
    object->SetNameSpace("other");
    EXPECT_EQ(object->GetNameWithoutNameSpacePrefix(), "ns:Cube")
        << "a name space that the name does not hold takes nothing away";

    object->SetName("Renamed");
    EXPECT_STREQ(object->GetName(), "Renamed");
    EXPECT_STREQ(object->GetInitialName(), "ns:Cube");
    object->SetName("Again");
    EXPECT_STREQ(object->GetInitialName(), "ns:Cube") << "the first name stays";
    object->SetInitialName("Both");
    EXPECT_STREQ(object->GetName(), "Both");
    EXPECT_STREQ(object->GetInitialName(), "Both");
    // Names given from the object's own texts.
    object->SetName(object->GetName());
    EXPECT_STREQ(object->GetName(), "Both");
    EXPECT_STREQ(object->GetInitialName(), "Both");
    object->SetName("Later");
    object->SetInitialName(object->GetInitialName());
    EXPECT_STREQ(object->GetName(), "Both");
    EXPECT_STREQ(object->GetInitialName(), "Both");

    // A copy takes both names as the source has them, renamed or not.
    KFbxObject* renamed = KFbxObject::Create(manager, "Made");
    renamed->SetName("Now");
    KFbxObject* copy = KFbxObject::Create(manager, "Copy");
    copy->SetName("CopyRenamed");
    copy->Copy(*renamed);
    EXPECT_STREQ(copy->GetName(), "Now");
    EXPECT_STREQ(copy->GetInitialName(), "Made");
    copy->Copy(*KFbxObject::Create(manager, "Fresh"));
    EXPECT_STREQ(copy->GetName(), "Fresh");
    EXPECT_STREQ(copy->GetInitialName(), "Fresh");
    copy->SetName("Next");
    EXPECT_STREQ(copy->GetInitialName(), "Fresh");

    struct Case {
        const char* name;
        const char* stripped;
    };
    for (const Case& c : {Case{"Model::Cube", "Cube"}, Case{"Cube", "Cube"},
                          Case{"A::B::C", "B::C"}, Case{"Model::", ""}})
        EXPECT_EQ(KFbxObject::StripPrefix(c.name), c.stripped) << c.name;

    object->SetNameSpace("a:b:c");
    KBaseArray<KString*> segments = object->GetNameSpaceArray(':');
    ASSERT_EQ(segments.GetCount(), 3);
    EXPECT_EQ(*segments[0], "c");
    EXPECT_EQ(*segments[1], "b");
    EXPECT_EQ(*segments[2], "a");
    for (int i = 0; i < segments.GetCount(); ++i) KFbxDelete(segments[i]);
    object->SetNameSpace("");
    EXPECT_EQ(object->GetNameSpaceArray(':').GetCount(), 0);
}

TEST_F(KFbxObjectTest, UserPointersAndFlags) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    int a = 0, b = 0;
    EXPECT_EQ(object->SetUserDataPtr(7, &a), 0);
    EXPECT_EQ(object->SetUserDataPtr(9, &b), 1);
    EXPECT_EQ(object->SetUserDataPtr(7, &b), 0) << "an existing id keeps its place";
    EXPECT_EQ(object->GetUserDataCount(), 2);
    EXPECT_EQ(object->GetUserDataPtr(7), &b);
    EXPECT_EQ(object->GetUserDataPtr(8), nullptr);

    object->SetObjectFlags(0x1, true);
    EXPECT_TRUE(object->GetObjectFlags(0x1 | 0x4));
    object->SetObjectFlags(0x1, false);
    EXPECT_FALSE(object->GetObjectFlags(0x1));
    EXPECT_EQ(object->GetObjectFlagWord(), 0x100000u);
}

// Class defaults live in the class root page: every object reads them until it writes its
// own value, and a write changes neither the defaults nor the other objects.
TEST_F(KFbxObjectTest, ClassDefaultsAreSharedAndCopiedOnWrite) {
    TestWidget* first = TestWidget::Create(manager, "first");
    TestWidget* second = TestWidget::Create(manager, "second");
    ASSERT_NE(second, nullptr);
    const KFbxProperty defaults = first->GetClassRootProperty();
    ASSERT_TRUE(defaults.IsValid());
    EXPECT_EQ(defaults.GetPage()->GetLocalEntryCount(), 4) << "root and three properties";
    EXPECT_EQ(first->RootProperty.GetPage()->GetLocalEntryCount(), 0)
        << "the first object's values moved up into the class defaults";
    EXPECT_EQ(second->Weight, KFbxProperty(second->RootProperty.GetPage(), first->Weight.GetId()))
        << "the second object found the property by name";
    EXPECT_TRUE(second->Weight.IsValueInherited());
    EXPECT_EQ(second->GetPropertyCount(), 3);

    const double heavy = 250.0;
    ASSERT_TRUE(second->Weight.Set(&heavy, eFbxNumber));
    EXPECT_EQ(second->Weight.GetDoubleValue(), 250.0);
    EXPECT_EQ(first->Weight.GetDoubleValue(), 100.0);
    EXPECT_EQ(defaults.Find("Weight").GetDoubleValue(), 100.0);
    EXPECT_FALSE(second->Weight.IsValueInherited());
    EXPECT_TRUE(second->Weight.IsValueOverridden());
    EXPECT_FALSE(second->Weight.HasDefaultValue());
    EXPECT_TRUE(first->Weight.HasDefaultValue());

    // Writing the default back drops the copy.
    const double standard = 100.0;
    EXPECT_TRUE(second->Weight.Set(&standard, eFbxNumber));
    EXPECT_TRUE(second->Weight.IsValueInherited());
    EXPECT_EQ(second->RootProperty.GetPage()->GetLocalEntryCount(), 0);

    // Definitions are shared: a new label is seen by every object.
    EXPECT_TRUE(second->Title.SetLabel("Caption"));
    EXPECT_EQ(first->Title.GetLabel(), "Caption");

    // The defaults go with the last object of the class and come back with the next one.
    first->Destroy();
    second->Destroy();
    EXPECT_FALSE(TestWidget::ClassId.GetClassRootProperty()->IsValid());
    EXPECT_EQ(TestWidget::ClassId.GetInstanceCount(), 0);
    TestWidget* third = TestWidget::Create(manager, "third");
    EXPECT_EQ(third->Title.GetLabel(), "");
    EXPECT_EQ(third->Mode.GetIntValue(), 2);
}

// What an object shows of its properties and of itself, as text: each property's id, name,
// label, type, flags, limits, enumeration items, user tag and value, then the change count.
std::string Reading(const KFbxObject* object) {
    std::string text;
    for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p)) {
        text += std::to_string(p.GetId()) + " " + p.GetNameRaw() + " '" + p.GetLabelRaw() + "' " +
                std::to_string(p.GetTypeCode()) + " " + std::to_string(p.GetFlags());
        if (p.HasMinLimit()) text += " min " + std::to_string(p.GetMinLimit());
        for (int i = 0; i < p.GetEnumCount(); ++i) text += std::string(" ") + p.GetEnumValue(i);
        text += " tag " + std::to_string(p.GetUserTag());
        text += p.GetTypeCode() == eFbxKString ? std::string(" ") + p.GetStringValue().GetBuffer()
                                               : " " + std::to_string(p.GetDoubleValue());
        text += "\n";
    }
    return text + "changes " + std::to_string(object->GetChangeCount());
}

// The class defaults outlive a class's objects only while nobody changed them: the first
// object made after the last one went shows what the first object ever made showed (values,
// labels, flags, items, ids of new properties, its change count), and a change of the
// defaults of any kind is gone with the objects.
TEST_F(KFbxObjectTest, ClassDefaultsComeBackAsTheFirstObjectMadeThem) {
    TestWidget* first = TestWidget::Create(manager, "first");
    const std::string firstReading = Reading(first);
    const int extraId = KFbxProperty::Create(first, DTNumber, "Extra", "", true).GetId();
    first->Destroy();
    TestWidget* again = TestWidget::Create(manager, "again");
    EXPECT_EQ(Reading(again), firstReading);
    EXPECT_EQ(KFbxProperty::Create(again, DTNumber, "Extra", "", true).GetId(), extraId)
        << "new properties take the ids they took the first time";
    again->Destroy();

    struct Change {
        const char* what;
        void (*apply)(TestWidget* object, KFbxProperty defaults);
    };
    static KFbxObject* other = nullptr;
    other = KFbxObject::Create(manager, "other");
    const Change changes[] = {
        {"label", [](TestWidget* o, KFbxProperty) { o->Weight.SetLabel("Mass"); }},
        {"default value",
         [](TestWidget*, KFbxProperty d) {
             const double light = 1.0;
             d.Find("Weight").Set(&light, eFbxNumber);
         }},
        {"default flag",
         [](TestWidget*, KFbxProperty d) {
             d.Find("Title").ModifyFlag(PropertyFlag::Animatable, true);
         }},
        {"limit", [](TestWidget* o, KFbxProperty) { o->Weight.SetMinLimit(5.0); }},
        {"item", [](TestWidget* o, KFbxProperty) { o->Mode.AddEnumValue("Manual"); }},
        {"user tag", [](TestWidget* o, KFbxProperty) { o->Title.SetUserTag(7); }},
        {"new default",
         [](TestWidget*, KFbxProperty d) {
             KFbxProperty::CreateChild(d, DTNumber, "Added", "", true);
         }},
        {"removed default", [](TestWidget*, KFbxProperty d) { d.Find("Title").Destroy(); }},
        {"connection",
         [](TestWidget*, KFbxProperty d) { d.Find("Weight").ConnectSrcObject(other); }},
    };
    for (const Change& change : changes) {
        TestWidget* object = TestWidget::Create(manager, "changed");
        change.apply(object, object->GetClassRootProperty());
        object->Destroy();
        TestWidget* next = TestWidget::Create(manager, "next");
        EXPECT_EQ(Reading(next), firstReading) << change.what;
        next->Destroy();
    }
    other->Destroy();
}

// Writes its class's defaults when asked to and one value whenever it is made, and keeps what
// it is told of writes.
class EventWidget : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    EventWidget(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool CreateProperties(bool forceSet) override {
        KFbxProperty::InitDouble(Weight, this, "Weight", DTNumber, 100.0, forceSet,
                                 PropertyFlag::Animatable);
        KFbxProperty::InitString(Title, this, "Title", DTString, "untitled", forceSet);
        Shade = KFbxProperty::Create(this, DTString, "Shade", "", true);
        const KString shade("flat");
        Shade.Set(&shade, eFbxKString);
        return true;
    }
    bool OnPropertyEvent(int kind, const KFbxProperty& property) override {
        if (kind != eBeforeRead) told += std::to_string(kind) + " " + property.GetNameRaw() + "\n";
        return KFbxObject::OnPropertyEvent(kind, property);
    }

    KFbxProperty Weight;
    KFbxProperty Title;
    KFbxProperty Shade;
    std::string told;
};

// The first object of a class after the last one went takes up the kept defaults and writes
// them again over the same values; from the second such object on the writes are no longer
// made, and each must still end as they would leave it: told the same writes in the same
// order (not those of the value every object writes twice), with the same change count,
// values, flags and ids.
TEST_F(KFbxObjectTest, FirstObjectsOverKeptDefaultsEndAsTheirWritesWouldLeaveThem) {
    EventWidget::ClassId =
        manager->RegisterClass("EventWidget", KFbxObject::ClassId, &KFbxCreate<EventWidget>);
    auto make = [this](const char* name) {
        return static_cast<EventWidget*>(manager->CreateObject(EventWidget::ClassId, name));
    };
    make("made")->Destroy();
    std::string expected;
    for (int round = 0; round < 3; ++round) {
        EventWidget* object = make("again");
        const std::string seen = Reading(object) + "\n" + object->told;
        if (round == 0)
            expected = seen;
        else
            EXPECT_EQ(seen, expected) << "round " << round;
        EXPECT_EQ(object->RootProperty.GetPage()->GetLocalEntryCount(), 0);
        object->Destroy();
    }
    EXPECT_NE(expected.find("1 Weight\n"), std::string::npos) << expected;
}

// A class that leaves its property events to KFbxObject: its objects only count their writes.
class PlainWidget : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    PlainWidget(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool CreateProperties(bool forceSet) override {
        KFbxProperty::InitDouble(Weight, this, "Weight", DTNumber, 100.0, forceSet,
                                 PropertyFlag::Animatable);
        KFbxProperty::InitString(Title, this, "Title", DTString, "untitled", forceSet);
        return true;
    }

    KFbxProperty Weight;
    KFbxProperty Title;
};

// Takes every event like its base, yet is a class that acts on events all the same.
class QuietEventWidget : public EventWidget {
public:
    using EventWidget::EventWidget;
};

// Only a class whose property events are KFbxObject's own is taken as counting its writes; a
// class below one that overrides them is not, though it overrides nothing itself.
static_assert(KFbxPlainEventsOf<KFbxObject>() && KFbxPlainEventsOf<PlainWidget>());
static_assert(!KFbxPlainEventsOf<EventWidget>() && !KFbxPlainEventsOf<QuietEventWidget>());

// Objects of such a class made over the kept defaults count the writes they are spared: each
// ends as the first object ever made ended, with the same change count, values and ids, and a
// write after that counts on from there.
TEST_F(KFbxObjectTest, PlainObjectsOverKeptDefaultsCountTheWritesTheySkip) {
    PlainWidget::ClassId =
        manager->RegisterClass("PlainWidget", KFbxObject::ClassId, &KFbxCreate<PlainWidget>);
    auto make = [this](const char* name) {
        return static_cast<PlainWidget*>(manager->CreateObject(PlainWidget::ClassId, name));
    };
    PlainWidget* made = make("made");
    const std::string expected = Reading(made);
    const int writes = made->GetChangeCount();
    made->Destroy();
    EXPECT_GT(writes, 0) << expected;
    for (int round = 0; round < 3; ++round) {
        PlainWidget* object = make("again");
        EXPECT_EQ(Reading(object), expected) << "round " << round;
        const double light = 1.0;
        object->Weight.Set(&light, eFbxNumber);
        EXPECT_EQ(object->GetChangeCount(), writes + 1) << "round " << round;
        object->Destroy();
    }
}

TEST_F(KFbxObjectTest, CopyTakesNamesAndValuesOnly) {
    TestWidget* source = TestWidget::Create(manager, "source");
    TestWidget* target = TestWidget::Create(manager, "target");
    source->SetNameSpace("ns");
    source->SetSelected(true);
    const KString title("copied");
    source->Title.Set(&title, eFbxKString);
    int calls = 0;
    source->AddListener<KFbxObjectPropertyChanged>(
        [&](const KFbxObjectPropertyChanged&) { ++calls; });

    target->Copy(*source);
    EXPECT_STREQ(target->GetName(), "source");
    EXPECT_EQ(target->Title.GetStringValue(), "copied");
    EXPECT_EQ(target->GetNameSpace(), "") << "not the name space";
    EXPECT_FALSE(target->GetSelected());
    EXPECT_TRUE(target->ComparePropertyValues(source));
    EXPECT_FALSE(target->HasHandlerRecord()) << "the emitter is not shared";
    const KString other("changed");
    target->Title.Set(&other, eFbxKString);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(source->Title.GetStringValue(), "copied");
    EXPECT_FALSE(target->ComparePropertyValues(source));

    KFbxObject* plain = KFbxObject::Create(manager, "plain");
    plain->Copy(*source);
    EXPECT_STREQ(plain->GetName(), "plain") << "another class changes nothing";
    EXPECT_FALSE(plain->ComparePropertyValues(source));
    EXPECT_FALSE(target->IsSameClassAs(target));
    EXPECT_TRUE(target->IsSameClassAs(source));
}

// An object made from another sees the other's values through its page.
TEST_F(KFbxObjectTest, ObjectsMadeFromObjects) {
    TestWidget* model = TestWidget::Create(manager, "model");
    const double weight = 7.0;
    model->Weight.Set(&weight, eFbxNumber);
    auto* instance =
        static_cast<TestWidget*>(manager->CreateObjectFrom(TestWidget::ClassId, "instance", model));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Weight.GetDoubleValue(), 7.0);
    EXPECT_TRUE(instance->IsAReference());
    EXPECT_EQ(instance->GetReferenceTo(), model);
    EXPECT_TRUE(instance->Weight.IsValueInherited());
    EXPECT_FALSE(instance->Weight.HasDefaultValue()) << "the model's value is not a default";
    EXPECT_TRUE(instance->Title.HasDefaultValue());
    EXPECT_FALSE(model->IsAReference());

    // Destroying the model leaves the instance with what it saw.
    model->Destroy();
    EXPECT_FALSE(instance->IsAReference());
    EXPECT_EQ(instance->Weight.GetDoubleValue(), 7.0);
    EXPECT_EQ(instance->Mode.GetEnumValue(1), std::string("On"));
    EXPECT_EQ(instance->Mode.GetLabel(), "Mode of operation");
}

// An off-load store that counts what it is asked and may refuse.
class TestStore : public KFbxPeripheral {
public:
    bool UnloadContentOf(KFbxObject*) override { return ++unloads, allow; }
    bool LoadContentOf(KFbxObject*) override { return ++loads, allow; }
    int loads = 0;
    int unloads = 0;
    bool allow = true;
};

class KFbxObjectDocumentTest : public FbxTest {};

TEST_F(KFbxObjectDocumentTest, DocumentsFollowConnections) {
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KFbxObject* parent = KFbxObject::Create(manager, "parent");
    KFbxObject* child = KFbxObject::Create(manager, "child");
    parent->RootProperty.ConnectSrcObject(child);
    EXPECT_EQ(parent->GetDocument(), nullptr);
    EXPECT_EQ(document->GetRootDocument(), document) << "a document without document";
    EXPECT_EQ(parent->GetRootDocument(), nullptr);

    // Joining the document hands it on to the sources without one.
    document->RootProperty.ConnectSrcObject(parent);
    EXPECT_EQ(parent->GetDocument(), document);
    EXPECT_EQ(child->GetDocument(), document);
    EXPECT_EQ(child->GetRootDocument(), document);

    // Another object connected to a member of the document joins it too.
    KFbxObject* late = KFbxObject::Create(manager, "late");
    parent->RootProperty.ConnectSrcObject(late);
    EXPECT_EQ(late->GetDocument(), document);

    EXPECT_TRUE(child->SetDocument(nullptr));
    EXPECT_EQ(child->GetDocument(), nullptr);
    EXPECT_FALSE(child->SetDocument(nullptr)) << "no document to leave";
}

TEST_F(KFbxObjectDocumentTest, SourcesOfPropertiesFollowAndOthersStay) {
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KFbxDocument* elsewhere = KFbxDocument::Create(manager, "elsewhere");
    KFbxObject* parent = KFbxObject::Create(manager, "parent");
    KFbxProperty slot = KFbxProperty::Create(parent, DTNumber, "Slot");
    KFbxObject* onSlot = KFbxObject::Create(manager, "onSlot");
    KFbxObject* owned = KFbxObject::Create(manager, "owned");
    KFbxObject* holder = KFbxObject::Create(manager, "holder");
    KFbxProperty plain = KFbxProperty::Create(holder, DTNumber, "Plain");
    elsewhere->RootProperty.ConnectSrcObject(owned);
    ASSERT_TRUE(slot.ConnectSrcObject(onSlot));
    ASSERT_TRUE(parent->RootProperty.ConnectSrcProperty(plain)) << "a property, not an object";
    ASSERT_TRUE(parent->RootProperty.ConnectSrcObject(owned));

    document->RootProperty.ConnectSrcObject(parent);
    EXPECT_EQ(onSlot->GetDocument(), document) << "a source of a property follows too";
    EXPECT_EQ(owned->GetDocument(), elsewhere) << "a source with a document keeps it";
    EXPECT_EQ(holder->GetDocument(), nullptr) << "only objects' own connections are followed";
}

TEST_F(KFbxObjectDocumentTest, AnObjectLinkedOnlyThroughItsPropertiesTakesTheirSourcesAlong) {
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KFbxObject* parent = KFbxObject::Create(manager, "parent");
    KFbxProperty slot = KFbxProperty::Create(parent, DTNumber, "Slot");
    KFbxObject* onSlot = KFbxObject::Create(manager, "onSlot");
    ASSERT_TRUE(slot.ConnectSrcObject(onSlot));
    document->RootProperty.ConnectSrcObject(parent);
    EXPECT_EQ(parent->GetDocument(), document);
    EXPECT_EQ(onSlot->GetDocument(), document) << "the root's only link is the document";

    // One made in a document keeps it when another document takes it too.
    KFbxDocument* other = KFbxDocument::Create(manager, "other");
    KFbxObject* made = KFbxObject::CreateInContainer(document, "made");
    EXPECT_EQ(made->GetDocument(), document);
    other->RootProperty.ConnectSrcObject(made);
    EXPECT_EQ(made->GetDocument(), document);
    EXPECT_TRUE(made->RootProperty.IsConnectedDstObject(other));
}

TEST_F(KFbxObjectDocumentTest, ContentLoadsAndUnloadsThroughTheStore) {
    KFbxObject* loose = KFbxObject::Create(manager, "loose");
    EXPECT_EQ(loose->ContentLoad(), 0) << "no document, no store";
    EXPECT_EQ(loose->ContentUnload(), 0);

    TestStore store;
    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    document->SetDocumentData(&store);
    KFbxObject* object = KFbxObject::Create(manager, "object");
    document->RootProperty.ConnectSrcObject(object);
    EXPECT_EQ(object->GetDocumentData(), &store);

    EXPECT_EQ(object->ContentLoad(), 2) << "loaded at construction";
    EXPECT_EQ(object->ContentUnload(), 0) << "still loaded once more";
    EXPECT_EQ(object->ContentUnload(), 1);
    EXPECT_FALSE(object->ContentIsLoaded());
    EXPECT_EQ(store.unloads, 1);
    EXPECT_EQ(object->ContentUnload(), 2) << "not loaded";
    store.allow = false;
    EXPECT_EQ(object->ContentLoad(), 0) << "the store refuses";
    EXPECT_FALSE(object->ContentIsLoaded());
    store.allow = true;
    EXPECT_EQ(object->ContentLoad(), 1);
    EXPECT_TRUE(object->ContentIsLoaded());
}

TEST_F(KFbxObjectTest, PropertyChangesReachTheListenersInOrder) {
    TestWidget* widget = TestWidget::Create(manager, "w");
    const int changes = widget->GetChangeCount();
    std::vector<std::string> heard;
    widget->AddListener<KFbxObjectPropertyChanged>([&](const KFbxObjectPropertyChanged& event) {
        heard.push_back("first " + std::string(event.mProperty.GetNameRaw()));
    });
    widget->AddListener<KFbxObjectPropertyChanged>([&](const KFbxObjectPropertyChanged& event) {
        heard.push_back("second " + std::string(event.mProperty.GetNameRaw()));
    });
    const double weight = 3.0;
    widget->Weight.Set(&weight, eFbxNumber);
    const int mode = 0;
    widget->Mode.Set(&mode, eFbxEnum);
    EXPECT_EQ(heard, (std::vector<std::string>{"first Weight", "second Weight", "first Mode",
                                               "second Mode"}));
    EXPECT_EQ(widget->GetChangeCount(), changes + 2);
}

TEST_F(KFbxObjectTest, MessagesGoToTheManagersEmitter) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    KFbxLogMsg* message = KFbxLogMsg::NewErrorMessage("{what} went wrong", "Id");
    message->SetAttribute("what", "Something");
    object->EmitMessage(message);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "ERROR: Something went wrong");
}

}  // namespace
}  // namespace QOR::Fbx

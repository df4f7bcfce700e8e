// Properties through their handles: creation with and without the check, the owner's veto
// over reads and writes, names and labels, typed reads, enumerations, limits, value copies and
// comparisons, flags, and destruction.
#include "fbx/core/KFbxProperty.h"

#include <gtest/gtest.h>

#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using Test::TestGuard;
using Test::TestWidget;

// Adds nothing to FbxTest but the suite name; the tests create their objects with the manager it
// supplies.
class KFbxPropertyTest : public FbxTest {};

TEST_F(KFbxPropertyTest, EmptyHandleIsNeutral) {
    // A default-made handle refers to no property. Calls on it must answer with a neutral value:
    // false, zero, an empty string, or -1 from AddEnumValue, where 0 would be a valid index.
    KFbxProperty empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_STREQ(empty.GetNameRaw(), "");
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetTypeCode(), 0);
    EXPECT_EQ(empty.GetFlags(), 0u);
    EXPECT_EQ(empty.GetDoubleValue(), 0.0);
    EXPECT_FALSE(empty.Find("x").IsValid());
    EXPECT_EQ(empty.Find("x").GetPage(), nullptr);
    EXPECT_FALSE(empty.ModifyFlag(1, true));
    EXPECT_EQ(empty.AddEnumValue("x"), -1);
    EXPECT_STREQ(empty.GetEnumValue(0), "");
    EXPECT_EQ(empty.GetFbxObject(), nullptr);
    EXPECT_FALSE(empty.ConnectSrcObject(nullptr));
    EXPECT_EQ(empty.GetSrcObjectCountAny(), 0);
    EXPECT_TRUE(empty.HasDefaultValue());
    EXPECT_FALSE(empty.Destroy());
    const double value = 1.0;
    EXPECT_FALSE(empty.Set(&value, eFbxNumber));
}

TEST_F(KFbxPropertyTest, CreateWithCheckFindsWhatExists) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    // Starts as true so that the false expected below proves that Create wrote to it.
    bool found = true;
    KFbxProperty made = KFbxProperty::Create(object, DTNumber, "Speed", "", true, &found);
    ASSERT_TRUE(made.IsValid());
    EXPECT_FALSE(found);
    // The check goes by name alone: asking for a DTString still returns the number property made
    // above.
    const KFbxProperty again = KFbxProperty::Create(object, DTString, "Speed", "", true, &found);
    EXPECT_TRUE(found) << "found whatever its data type";
    EXPECT_EQ(again, made);
    const KFbxProperty twin = KFbxProperty::Create(object, DTNumber, "Speed", "", false, &found);
    EXPECT_FALSE(found);
    EXPECT_NE(twin, made) << "without the check a second property of the name";
    // Two properties are now called "Speed"; the search returns the one made first. Its second
    // argument asks for exact case, so true rejects "speed".
    EXPECT_EQ(object->FindProperty("speed", false), made);
    EXPECT_FALSE(object->FindProperty("speed", true).IsValid());
    // A failed search returns an invalid handle that still carries the page searched, so a caller
    // must ask IsValid and not test the page for null.
    EXPECT_EQ(object->FindProperty("speed", true).GetPage(), object->RootProperty.GetPage());
    EXPECT_FALSE(KFbxProperty::Create(nullptr, DTNumber, "x").IsValid());
}

TEST_F(KFbxPropertyTest, NamesLabelsAndHierarchy) {
    KFbxObject* object = KFbxObject::Create(manager, "Owner");
    KFbxProperty x = KFbxProperty::Create(object, DTCompound, "X");
    KFbxProperty y = KFbxProperty::CreateChild(x, DTNumber, "Y", "Why");
    EXPECT_EQ(object->RootProperty.GetName(), "Owner");
    // The path is joined with "|" and starts below the root property, whose name is the object's
    // own.
    EXPECT_EQ(y.GetHierarchicalName(), "X|Y");
    EXPECT_EQ(x.GetHierarchicalName(), "X");
    EXPECT_EQ(object->FindPropertyHierarchical("X|Y"), y);
    EXPECT_EQ(y.GetParent(), x);
    EXPECT_EQ(x.GetChild(), y);
    EXPECT_EQ(y.GetLabel(), "Why");
    // An empty label stays empty unless the argument asks for the name in its place.
    EXPECT_EQ(x.GetLabel(false), "");
    EXPECT_EQ(x.GetLabel(true), "X");
    EXPECT_EQ(y.GetPropertyDataType(), DTNumber);
    EXPECT_EQ(y.GetFbxObject(), object);
    EXPECT_FALSE(y.GetSibling().IsValid());
    // As with a failed search, the handle for a missing sibling keeps the page.
    EXPECT_EQ(y.GetSibling().GetPage(), y.GetPage());

    // The properties of an object: every one at any depth, in creation order.
    KFbxProperty z = KFbxProperty::Create(object, DTBool, "Z");
    // y is a child of x and was made before z, so the walk meets it between the two; depth plays
    // no part in the order.
    std::vector<KFbxProperty> walked;
    for (KFbxProperty p = object->GetFirstProperty(); p.IsValid(); p = object->GetNextProperty(p))
        walked.push_back(p);
    EXPECT_EQ(walked, (std::vector<KFbxProperty>{x, y, z}));

    // A sibling is the next property of the same parent, past the descendants and the
    // properties made between the two.
    KFbxProperty w = KFbxProperty::CreateChild(x, DTNumber, "W");
    // The creation order is now x, y, z, w, v. From y the next sibling is w, past z, which has
    // another parent; from x it is z, past x's own child y.
    KFbxProperty v = KFbxProperty::CreateChild(x, DTNumber, "V");
    EXPECT_EQ(x.GetSibling(), z);
    EXPECT_EQ(y.GetSibling(), w);
    EXPECT_EQ(w.GetSibling(), v);
    EXPECT_FALSE(v.GetSibling().IsValid());
    EXPECT_FALSE(z.GetSibling().IsValid());
}

TEST_F(KFbxPropertyTest, OwnersMayRefuseReadsAndWrites) {
    TestGuard* guard = TestGuard::Create(manager, "guard");
    KFbxProperty value = KFbxProperty::Create(guard, DTNumber, "Value");
    const double five = 5.0;
    // Stored while the owner still allows it, so that the refused reads have a value to hide and
    // the refused write has one to leave alone.
    ASSERT_TRUE(value.Set(&five, eFbxNumber));
    guard->propertyEvents.clear();

    guard->refuseReads = true;
    // A value that neither the property nor a zero default could produce, which shows whether the
    // buffer was touched.
    double out = -1.0;
    EXPECT_FALSE(value.Get(&out, eFbxNumber));
    EXPECT_EQ(out, -1.0) << "a refused read leaves the buffer";
    // The typed getters have no way to report a refusal, so they return the zero of their type:
    // 0.0, an empty string, false or a zero matrix. A caller who must tell a refusal from a stored
    // zero needs Get and its result.
    EXPECT_EQ(value.GetDoubleValue(), 0.0);
    EXPECT_EQ(value.GetStringProp(), "");
    EXPECT_FALSE(value.GetBoolProp());
    EXPECT_EQ(value.GetMatrix()[0][0], 0.0) << "the matrix of zeros";
    guard->refuseReads = false;

    guard->refuseWrites = true;
    // Emptied again so that the list holds the events of the refused write alone.
    guard->propertyEvents.clear();
    const double six = 6.0;
    EXPECT_FALSE(value.Set(&six, eFbxNumber));
    EXPECT_EQ(guard->propertyEvents, (std::vector<int>{KFbxObject::eBeforeWrite}))
        << "no after-write event when refused";
    guard->refuseWrites = false;
    // The refused write of 6 left the earlier 5 in place, readable again now that reads are
    // allowed.
    EXPECT_EQ(value.GetDoubleValue(), 5.0);

    // An accepted write raises both events in order, which is the counterpart of the single event
    // above.
    guard->propertyEvents.clear();
    EXPECT_TRUE(value.Set(&six, eFbxNumber));
    EXPECT_EQ(guard->propertyEvents,
              (std::vector<int>{KFbxObject::eBeforeWrite, KFbxObject::eAfterWrite}));
}

TEST_F(KFbxPropertyTest, TypedReadsConvert) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    KFbxProperty number = KFbxProperty::Create(object, DTNumber, "n");
    const double value = 3.75;
    number.Set(&value, eFbxNumber);
    // Conversion to int cuts the fraction: 3.75 gives 3, where rounding would give 4.
    EXPECT_EQ(number.GetIntValue(), 3);
    EXPECT_EQ(number.GetFloatValue(), 3.75f);
    EXPECT_TRUE(number.GetBoolValue());
    // Numbers turn into text with six decimals.
    EXPECT_EQ(number.GetStringValue(), "3.750000");
    EXPECT_EQ(number.GetDouble3().mData[0], 3.75);

    KFbxProperty text = KFbxProperty::Create(object, DTString, "t");
    // Reading a string property as an int parses its text, so "12" gives 12.
    const KString written("12");
    text.Set(&written, eFbxKString);
    EXPECT_EQ(text.GetIntValue(), 12);
    KFbxProperty time = KFbxProperty::Create(object, DTTime, "time");
    const KTime second(KTime::ONE_SECOND);
    time.Set(&second, eFbxTime);
    EXPECT_EQ(time.GetTimeValue(), second);
}

TEST_F(KFbxPropertyTest, EnumerationsAndLimits) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    KFbxProperty mode = KFbxProperty::Create(object, DTEnum, "mode");
    // AddEnumValue returns the index of the new item, or -1 when the item is already listed or,
    // further down, when the property is not an enumeration.
    EXPECT_EQ(mode.AddEnumValue("first"), 0);
    EXPECT_EQ(mode.AddEnumValue("Second"), 1);
    EXPECT_EQ(mode.AddEnumValue("first"), -1);
    EXPECT_EQ(mode.GetEnumCount(), 2);
    // An index equal to the count gives null here, while an empty handle gives an empty string, so
    // callers have to allow for both.
    EXPECT_EQ(mode.GetEnumValue(2), nullptr);
    // The second argument here means "ignore case", the opposite sense of the one in FindProperty,
    // where true asks for exact case.
    EXPECT_EQ(mode.FindEnumValue("second", true), 1);
    EXPECT_EQ(mode.FindEnumValue("second", false), -1);
    const int selected = 1;
    mode.Set(&selected, eFbxEnum);
    EXPECT_EQ(mode.GetIntValue(), 1);

    KFbxProperty number = KFbxProperty::Create(object, DTNumber, "n");
    EXPECT_EQ(number.AddEnumValue("x"), -1);
    EXPECT_FALSE(number.HasMinLimit());
    // A limit that was never set also reads as 0.0; HasMinLimit is what tells it from a limit of
    // zero.
    EXPECT_EQ(number.GetMinLimit(), 0.0);
    EXPECT_TRUE(number.SetLimits(-1.5, 2.5));
    EXPECT_TRUE(number.HasMinLimit() && number.HasMaxLimit());
    EXPECT_EQ(number.GetMinLimit(), -1.5);
    EXPECT_EQ(number.GetMaxLimit(), 2.5);
    KFbxProperty nothing = KFbxProperty::Create(object, DTCompound, "none");
    EXPECT_FALSE(nothing.SetMinLimit(1.0)) << "a type without storage has no limits";

    // A property shaped like another: type, label, limits, flags and items, not the value.
    mode.SetLabel("Mode");
    mode.ModifyFlag(PropertyFlag::Animatable | PropertyFlag::Hidden, true);
    KFbxObject* other = KFbxObject::Create(manager, "other");
    // The new property takes its name from mode as well, which is why the second call at the end
    // finds it instead of making another.
    KFbxProperty copy = KFbxProperty::CreateFrom(other->RootProperty, mode);
    EXPECT_EQ(copy.GetPropertyDataType(), DTEnum);
    EXPECT_EQ(copy.GetLabel(), "Mode");
    EXPECT_EQ(copy.GetFlags(), uint32_t(PropertyFlag::Animatable | PropertyFlag::Hidden));
    EXPECT_EQ(copy.GetEnumCount(), 2);
    // mode holds 1 at this point; the copy starts at 0, as values are not taken over.
    EXPECT_EQ(copy.GetIntValue(), 0);
    EXPECT_EQ(KFbxProperty::CreateFrom(other->RootProperty, mode), copy) << "found with the check";
}

TEST_F(KFbxPropertyTest, CopyAndCompareValues) {
    TestWidget* a = TestWidget::Create(manager, "a");
    TestWidget* b = TestWidget::Create(manager, "b");
    const double weight = 12.0;
    a->Weight.Set(&weight, eFbxNumber);
    // a now holds 12 while b still reads the class default of 100, so the two differ until the
    // copy.
    EXPECT_FALSE(b->Weight.CompareValue(a->Weight));
    EXPECT_TRUE(b->Weight.CopyValue(a->Weight));
    EXPECT_TRUE(b->Weight.CompareValue(a->Weight));
    EXPECT_FALSE(b->Weight.CopyValue(b->Title)) << "another data type";

    // Copying the inherited value leaves no override behind.
    TestWidget* c = TestWidget::Create(manager, "c");
    // c was never written, so it passes on the inherited 100. Copying has to drop b's own 12 and
    // not store 100 as a new override; otherwise b would read the right number and yet no longer
    // count as inheriting.
    EXPECT_TRUE(b->Weight.CopyValue(c->Weight));
    EXPECT_EQ(b->Weight.GetDoubleValue(), 100.0);
    EXPECT_TRUE(b->Weight.IsValueInherited());

    KFbxObject* o = KFbxObject::Create(manager, "o");
    KFbxProperty single = KFbxProperty::Create(o, DTFloat, "single");
    KFbxProperty twin = KFbxProperty::Create(o, DTFloat, "twin");
    const float f = 0.1f;
    single.Set(&f, eFbxFloat);
    EXPECT_TRUE(twin.CopyValue(single));
    EXPECT_EQ(twin.GetFloatValue(), 0.1f);
    KFbxProperty reference = KFbxProperty::Create(o, DTObject, "ref");
    // Even a comparison with itself is false, so a false result does not prove that two values
    // differ.
    EXPECT_FALSE(reference.CompareValue(reference)) << "references have no value";
}

TEST_F(KFbxPropertyTest, DestroyingProperties) {
    KFbxObject* object = KFbxObject::Create(manager, "o");
    KFbxProperty top = KFbxProperty::Create(object, DTCompound, "top");
    KFbxProperty middle = KFbxProperty::CreateChild(top, DTCompound, "middle");
    KFbxProperty::CreateChild(middle, DTNumber, "leaf");
    KFbxProperty::CreateChild(top, DTNumber, "second");
    KFbxProperty other = KFbxProperty::Create(object, DTNumber, "other");
    // Counts every depth: top, middle, leaf, second and other.
    EXPECT_EQ(object->GetPropertyCount(), 5);
    KFbxProperty doomed = top;
    // Takes top, middle, leaf and second, which leaves 1 of the 5 properties. The call also
    // empties the handle it is made on, here doomed.
    EXPECT_TRUE(doomed.DestroyRecursively());
    EXPECT_FALSE(doomed.IsValid());
    EXPECT_EQ(object->GetPropertyCount(), 1);
    EXPECT_FALSE(object->FindPropertyHierarchical("top|middle|leaf").IsValid());
    EXPECT_TRUE(other.IsValid());

    KFbxProperty root = object->RootProperty;
    // The root property stands for the object's own page, so Destroy refuses and the handle stays
    // valid.
    EXPECT_FALSE(root.Destroy()) << "an object's page goes only with the object";
    EXPECT_TRUE(object->RootProperty.IsValid());

    KFbxProperty parent = KFbxProperty::Create(object, DTCompound, "parent");
    KFbxProperty::CreateChild(parent, DTNumber, "a");
    // Unlike DestroyRecursively, this removes what lies below and keeps the property itself.
    EXPECT_TRUE(parent.DestroyChildren());
    EXPECT_FALSE(parent.GetChild().IsValid());
    EXPECT_TRUE(parent.IsValid());
}

TEST_F(KFbxPropertyTest, FlagOverridesAgainstClassDefaults) {
    TestWidget* a = TestWidget::Create(manager, "a");
    TestWidget* b = TestWidget::Create(manager, "b");
    EXPECT_TRUE(b->Weight.GetFlag(PropertyFlag::Animatable)) << "the class default";
    EXPECT_FALSE(b->Weight.IsFlagOverridden(PropertyFlag::Animatable));
    // Writing a flag on b makes an override on b alone: the class default and the other widget a
    // keep the flag unset.
    EXPECT_TRUE(b->Weight.ModifyFlag(PropertyFlag::Hidden, true));
    EXPECT_TRUE(b->Weight.IsFlagOverridden(PropertyFlag::Hidden));
    EXPECT_FALSE(a->Weight.GetFlag(PropertyFlag::Hidden));
    KFbxProperty own = KFbxProperty::Create(a, DTNumber, "own");
    // own was made on a's page and has no class default behind it, so even a flag that was never
    // set on it counts as overridden.
    EXPECT_TRUE(own.IsFlagOverridden(PropertyFlag::Animatable))
        << "a property of the object's own page overrides every flag";
}

}  // namespace
}  // namespace QOR::Fbx

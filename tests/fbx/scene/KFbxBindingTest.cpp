// Binding tables, implementations and binding operators: the entries and their types, the
// properties of the classes, copies and clones, and the evaluation of operator functions over
// property, constant and operator entries, with cycles refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbx/animation/KFbxAnimCurve.h"
#include "fbx/animation/KFbxAnimCurveKey.h"
#include "fbx/animation/KFbxAnimEvaluator.h"
#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/animation/KFbxAnimStack.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxEntryView.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxBindingOperator.h"
#include "fbx/scene/KFbxBindingTable.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxImplementation.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxBindingTableEntry;

// An evaluated value that releases its buffer.
struct Value {
    // Evaluate fills both fields through pointers, and from then on this struct owns the buffer.
    // Call Reset before passing the same object to another successful evaluation, or the earlier
    // buffer is lost.
    int type = 0;
    void* value = nullptr;
    ~Value() { Reset(); }
    // The type code tells DeleteValueBuffer what kind of buffer it is releasing, so it is cleared
    // only afterwards. With a null value nothing is released, which makes a repeated Reset
    // harmless.
    void Reset() {
        if (value) KFbxDataType::DeleteValueBuffer(type, value);
        value = nullptr;
        type = 0;
    }
    // The three readers reinterpret the buffer without checking the type or null, so a test must
    // first assert that the evaluation succeeded and that the type fits. D points at the first
    // double, so it serves both a single number and a four-component vector.
    float F() const { return *static_cast<const float*>(value); }
    int I() const { return *static_cast<const int*>(value); }
    const double* D() const { return static_cast<const double*>(value); }
};

TEST_F(FbxTest, BindingEntriesStartUnknownAndAreFoundByExactDestination) {
    KFbxBindingTable* table = KFbxBindingTable::Create(manager, "table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetEntryByDestination("X"), nullptr);
    E* first = table->AddNewEntry();
    EXPECT_STREQ(first->GetSource(), "");
    // The flag selects the side of the entry: true for the source, false for the destination. Both
    // sides start with the unknown type.
    EXPECT_STREQ(first->GetEntryType(true), "FbxUnknownEntry");
    EXPECT_STREQ(first->GetEntryType(false), "FbxUnknownEntry");
    first->SetDestination("X");
    // A null source is stored as an empty string, so GetSource still returns a readable pointer.
    first->SetSource(nullptr);
    EXPECT_STREQ(first->GetSource(), "");
    table->AddNewEntry()->SetDestination("X");
    // Two entries now share the destination "X", and the lookup returns the earlier one. The
    // lower-case lookup below shows that case matters.
    EXPECT_EQ(table->GetEntryByDestination("X"), &table->GetEntry(0));
    EXPECT_EQ(table->GetEntryByDestination("x"), nullptr);

    // A view is valid only while its side of the entry carries the view's own type. The plain
    // view's type is the unknown one, so a fresh entry fits. Changing the type invalidates the
    // view, and Create writes the type back.
    KFbxEntryView view(&table->GetEntry(1), true);
    EXPECT_TRUE(view.IsValid());
    table->GetEntry(1).SetEntryType(E::PROPERTY_ENTRY, true);
    EXPECT_FALSE(view.IsValid());
    EXPECT_TRUE(view.Create());
    EXPECT_STREQ(table->GetEntry(1).GetEntryType(true), "FbxUnknownEntry");
    EXPECT_FALSE(KFbxEntryView(nullptr, true).IsValid());
}

TEST_F(FbxTest, BindingClassesCreateTheirPropertiesAndCloneByType) {
    KFbxBindingTable* table = KFbxBindingTable::Create(manager, "table");
    KFbxImplementation* implementation = KFbxImplementation::Create(manager, "impl");
    ASSERT_NE(implementation, nullptr);
    EXPECT_EQ(table->CodeTAG.GetStringValue(), "shader");
    EXPECT_EQ(table->DescTAG.GetStringValue(), "shader");
    EXPECT_EQ(implementation->ShaderLanguage.GetStringValue(), "MentalRaySL");
    EXPECT_EQ(implementation->RenderAPI.GetStringValue(), "MentalRay");
    EXPECT_TRUE(implementation->GetConstants().IsValid());
    EXPECT_EQ(implementation->GetConstants().GetPropertyDataType(), DTCompound);
    EXPECT_EQ(KFbxImplementation::CastFrom(table), nullptr);
    EXPECT_EQ(KFbxImplementation::CastFrom(nullptr), nullptr);
    EXPECT_EQ(KFbxImplementation::CastFrom(implementation), implementation);

    const KString edited("edited");
    table->CodeTAG.Set(&edited, eFbxKString);
    // With false, properties that already hold a value keep it, so "edited" survives. With true,
    // the defaults are written over it.
    table->CreateProperties(false);
    EXPECT_EQ(table->CodeTAG.GetStringValue(), "edited");
    table->CreateProperties(true);
    EXPECT_EQ(table->CodeTAG.GetStringValue(), "shader");

    table->AddNewEntry()->SetDestination("d");
    KFbxBindingOperator* op = KFbxBindingOperator::Create(manager, "op");
    // Entries do not pass between a table and an operator in either direction: the empty operator
    // stays empty, and the table keeps its one entry instead of taking over the operator's none.
    op->Copy(*table);
    EXPECT_EQ(op->GetEntryCount(), 0);
    table->Copy(*op);
    EXPECT_EQ(table->GetEntryCount(), 1);

    // The first argument is the container the clone gets connected to, which is why the
    // implementation then finds it as a source object. The reference clone below is made without a
    // container and takes the original's name.
    KFbxBindingTable* deep = table->CloneAs(implementation, KFbxObject::eDeepClone);
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(deep->GetEntry(0).GetDestination(), "d");
    EXPECT_EQ(implementation->RootProperty.GetSrcObject(KFbxBindingTable::ClassId), deep);
    KFbxBindingTable* reference = table->CloneAs(nullptr, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_STREQ(reference->GetName(), "table");
    // A clone type of 7 is neither of the two kinds used above, and the answer is null, not some
    // default kind of copy.
    EXPECT_EQ(table->Clone(nullptr, 7), nullptr);
    EXPECT_EQ(op->CloneAs(nullptr, 7), nullptr);
}

// An implementation with constants, a bound object with properties, and operators.
class BindingOperatorTest : public FbxTest {
protected:
    void SetUp() override {
        FbxTest::SetUp();
        implementation = KFbxImplementation::Create(manager, "impl");
        object = KFbxObject::Create(manager, "material");
    }

    // A null value leaves the property as it was created, and the code is then ignored. Otherwise
    // the code must describe the variable that value points to. The property is returned so that a
    // caller can connect a source object to it directly.
    KFbxProperty AddProperty(KFbxObject* owner, const KFbxDataType& type, const char* name,
                             const void* value, int code) {
        KFbxProperty property = KFbxProperty::Create(owner, type, name);
        if (value) property.Set(value, code);
        return property;
    }
    // Constants are children of the implementation's compound property, not of the bound object,
    // so a constant entry and a property entry search different places.
    KFbxProperty AddConstant(const char* name, double value) {
        KFbxProperty property =
            KFbxProperty::CreateChild(implementation->GetConstants(), DTNumber, name);
        property.Set(&value, eFbxNumber);
        return property;
    }
    // The target string serves as both object name and TargetName, and operator entries refer to
    // an operator by that string. The connection to the implementation is what lets GetOperator
    // and other operators find it.
    KFbxBindingOperator* AddOperator(const char* function, const char* target) {
        KFbxBindingOperator* op = KFbxBindingOperator::Create(manager, target);
        const KString name(function), targetName(target);
        op->FunctionName.Set(&name, eFbxKString);
        op->TargetName.Set(&targetName, eFbxKString);
        implementation->RootProperty.ConnectSrcObject(op);
        return op;
    }
    // The destination names the function's operand, such as "X", and the source says where its
    // value comes from. The source-side type decides whether that string is read as a property, a
    // constant or another operator's target.
    static void Bind(KFbxBindingOperator* op, const char* operand, const char* type,
                     const char* source) {
        E* entry = op->AddNewEntry();
        entry->SetDestination(operand);
        entry->SetSource(source);
        entry->SetEntryType(type, true);
    }

    KFbxImplementation* implementation = nullptr;
    KFbxObject* object = nullptr;
};

TEST_F(BindingOperatorTest, FunctionsEvaluateATableOfExpressions) {
    const double two = 2.0, oneEighty = 180.0, ten = 10.0;
    const int one = 1, three = 3;
    AddProperty(object, DTNumber, "A", &two, eFbxNumber);
    AddProperty(object, DTNumber, "Angle", &oneEighty, eFbxNumber);
    AddProperty(object, DTInteger, "One", &one, eFbxInteger);
    AddProperty(object, DTInteger, "Three", &three, eFbxInteger);
    AddProperty(object, DTNumber, "Ten", &ten, eFbxNumber);
    AddConstant("Half", 3.5);

    struct Case {
        const char* function;
        const char* x;  // a property path, or "Half" as a constant
        const char* y;
        int code;
        double expected;
    };
    // With A = 2 and Half = 3.5, the first three rows give 5.5, -1.5 and 7, so subtraction is X
    // minus Y. PowerOp takes an integer property as Y and gives 2 to the power 3 = 8. Expected
    // values that are not exact are computed in float and then widened, because the result is a
    // float and the comparison is at double precision.
    const Case cases[] = {
        {"AddOp", "A", "Half", eFbxFloat, 5.5},
        {"SubstractOp", "A", "Half", eFbxFloat, -1.5},
        {"MultiplyOp", "A", "Half", eFbxFloat, 7.0},
        {"PowerOp", "A", "Three", eFbxFloat, 8.0},
        {"OneOverXOp", "Ten", nullptr, eFbxFloat, double(1.0f / 10.0f)},
        {"DegreeToRadian", "Angle", nullptr, eFbxFloat, double(3.1415927f)},
        {"SpotDistributionChooser", "One", nullptr, eFbxInteger, 4},
        {"SpotDistributionChooser", "A", nullptr, eFbxInteger, 2},
        {"AssignOp", "Three", nullptr, eFbxInteger, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.x);
        KFbxBindingOperator* op = AddOperator(c.function, c.function);
        auto typeOf = [](const char* name) {
            return std::string(name) == "Half" ? E::CONSTANT_ENTRY : E::PROPERTY_ENTRY;
        };
        Bind(op, "X", typeOf(c.x), c.x);
        if (c.y) Bind(op, "Y", typeOf(c.y), c.y);
        Value result;
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        // This must stop the test on a mismatch, since the next line uses the type to choose how
        // the buffer is read.
        ASSERT_EQ(result.type, c.code);
        EXPECT_DOUBLE_EQ(c.code == eFbxFloat ? result.F() : result.I(), c.expected);
        // Operators are destroyed on each pass because SpotDistributionChooser appears twice, and
        // both would otherwise stay connected to the implementation under one name.
        op->Destroy();
    }
}

TEST_F(BindingOperatorTest, OperandsThatCannotBeReadFailTheEvaluation) {
    const double two = 2.0;
    AddProperty(object, DTNumber, "A", &two, eFbxNumber);
    AddProperty(object, DTReference, "Link", nullptr, 0);
    Value result;
    KFbxBindingOperator* unnamed = AddOperator("", "unnamed");
    EXPECT_FALSE(unnamed->Evaluate(object, &result.type, &result.value));
    KFbxBindingOperator* unknown = AddOperator("NoSuchOp", "unknown");
    Bind(unknown, "X", E::PROPERTY_ENTRY, "A");
    EXPECT_FALSE(unknown->Evaluate(object, &result.type, &result.value));

    struct Case {
        const char* type;
        const char* source;
    };
    // In order: a source type no operand can be read from, a reference property, an absent
    // property, a name differing only in case, an absent constant and an absent operator.
    const Case cases[] = {{"FbxUnknownEntry", "A"},       {E::PROPERTY_ENTRY, "Link"},
                          {E::PROPERTY_ENTRY, "Missing"}, {E::PROPERTY_ENTRY, "a"},
                          {E::CONSTANT_ENTRY, "Missing"}, {E::OPERATOR_ENTRY, "nobody"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.source);
        KFbxBindingOperator* op = AddOperator("AssignOp", "assign");
        Bind(op, "X", c.type, c.source);
        EXPECT_FALSE(op->Evaluate(object, &result.type, &result.value));
        // A failed evaluation must leave the pointer null. That is also why one result can be
        // shared by all the passes without a Reset.
        EXPECT_EQ(result.value, nullptr);
        KFbxProperty property;
        EXPECT_FALSE(op->GetEntryProperty(object, "X", property));
        op->Destroy();
    }
    KFbxBindingOperator* add = AddOperator("AddOp", "add");
    Bind(add, "X", E::PROPERTY_ENTRY, "A");
    // AddOp needs both operands, and only X is bound here. The missing Y fails the evaluation
    // instead of counting as zero.
    EXPECT_FALSE(add->Evaluate(object, &result.type, &result.value));
    EXPECT_FALSE(add->Evaluate(nullptr, &result.type, &result.value));
}

TEST_F(BindingOperatorTest, OperatorEntriesChainAndCyclesAreRefused) {
    const double two = 2.0;
    AddProperty(object, DTNumber, "A", &two, eFbxNumber);
    AddConstant("Half", 3.5);
    KFbxBindingOperator* add = AddOperator("AddOp", "sum");
    Bind(add, "X", E::PROPERTY_ENTRY, "A");
    Bind(add, "Y", E::CONSTANT_ENTRY, "Half");
    KFbxBindingOperator* twice = AddOperator("MultiplyOp", "twice");
    Bind(twice, "X", E::OPERATOR_ENTRY, "sum");
    Bind(twice, "Y", E::PROPERTY_ENTRY, "A");
    Value result;
    // The operand "sum" is evaluated first, 2 + 3.5 = 5.5, and then multiplied by A: 5.5 × 2 = 11.
    ASSERT_TRUE(twice->Evaluate(object, &result.type, &result.value));
    EXPECT_FLOAT_EQ(result.F(), 11.0f);
    result.Reset();

    // ping -> pong -> ping, and an operator bound to itself.
    KFbxBindingOperator* ping = AddOperator("AssignOp", "ping");
    // "pong" does not exist yet at this point. Entries hold only names, which are looked up during
    // evaluation, so operators can be bound in any order.
    Bind(ping, "X", E::OPERATOR_ENTRY, "pong");
    KFbxBindingOperator* pong = AddOperator("AssignOp", "pong");
    Bind(pong, "X", E::OPERATOR_ENTRY, "ping");
    KFbxBindingOperator* self = AddOperator("OneOverXOp", "self");
    Bind(self, "X", E::OPERATOR_ENTRY, "self");
    // Anything logged earlier is dropped so that the count below covers just the two refusals.
    // Each must log one line, not one for every level it unwinds.
    log.lines.clear();
    EXPECT_FALSE(ping->Evaluate(object, &result.type, &result.value));
    EXPECT_FALSE(self->Evaluate(object, &result.type, &result.value));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("\"ping\" reaches itself"), std::string::npos) << log.lines[0];
    // A chain longer than allowed is refused rather than followed down the stack.
    const int links = KFbxBindingOperator::MAX_CHAIN_DEPTH + 1;
    for (int i = 0; i < links; ++i) {
        const std::string name = "link" + std::to_string(i);
        KFbxBindingOperator* link = AddOperator("AssignOp", name.c_str());
        if (i + 1 < links)
            Bind(link, "X", E::OPERATOR_ENTRY, ("link" + std::to_string(i + 1)).c_str());
        else
            Bind(link, "X", E::PROPERTY_ENTRY, "A");
    }
    log.lines.clear();
    KFbxBindingOperator* head = implementation->GetOperator("link0");
    EXPECT_FALSE(head->Evaluate(object, &result.type, &result.value));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("too long a chain"), std::string::npos) << log.lines[0];
    // Starting one link later gives a chain of exactly MAX_CHAIN_DEPTH operators, so the limit
    // itself is still accepted.
    KFbxBindingOperator* shorter = implementation->GetOperator("link1");
    ASSERT_TRUE(shorter->Evaluate(object, &result.type, &result.value));
    // The value is read as a double because AssignOp hands on its operand's own type through the
    // whole chain, unlike the arithmetic functions, which answer in float.
    EXPECT_EQ(result.D()[0], 2.0);
    result.Reset();

    // The refusal leaves the operators usable.
    ASSERT_TRUE(twice->Evaluate(object, &result.type, &result.value));
    EXPECT_FLOAT_EQ(result.F(), 11.0f);
}

TEST_F(BindingOperatorTest, ConditionalAndSwitchPickTheirEntries) {
    const KString yes("true"), capital("True");
    const int two = 2, five = 5;
    const double first = 1.0, second = 2.0, fallback = 9.0;
    AddProperty(object, DTString, "Yes", &yes, eFbxKString);
    AddProperty(object, DTString, "Capital", &capital, eFbxKString);
    AddProperty(object, DTInteger, "Two", &two, eFbxInteger);
    AddProperty(object, DTInteger, "Five", &five, eFbxInteger);
    AddProperty(object, DTNumber, "First", &first, eFbxNumber);
    AddProperty(object, DTNumber, "Second", &second, eFbxNumber);
    AddProperty(object, DTNumber, "Fallback", &fallback, eFbxNumber);

    auto conditional = [&](const char* predicate) {
        KFbxBindingOperator* op = AddOperator("ConditionalOperator", "if");
        Bind(op, "predicate", E::PROPERTY_ENTRY, predicate);
        Bind(op, "ifTrue", E::PROPERTY_ENTRY, "First");
        Bind(op, "ifFalse", E::PROPERTY_ENTRY, "Second");
        Value result;
        const bool ok = op->Evaluate(object, &result.type, &result.value);
        // The number is copied out before the buffer is released on return. The -1 stands for no
        // buffer at all, which keeps that case apart from a failure that still delivers a value.
        const double value = result.value ? result.D()[0] : -1.0;
        op->Destroy();
        return std::make_pair(ok, value);
    };
    EXPECT_EQ(conditional("Yes"), std::make_pair(true, 1.0));
    // Only the exact text "true" selects ifTrue; "True" falls through to ifFalse and gives 2.
    EXPECT_EQ(conditional("Capital"), std::make_pair(true, 2.0));
    // An unreadable predicate makes the call return false and yet delivers the ifFalse value. A
    // caller therefore has to release the buffer even after a failure, as Value does here.
    EXPECT_EQ(conditional("Missing"), std::make_pair(false, 2.0));

    auto choose = [&](const char* selector, bool withDefault) {
        KFbxBindingOperator* op = AddOperator("SwitchOperator", "switch");
        Bind(op, "switch", E::PROPERTY_ENTRY, selector);
        Bind(op, "case_0", E::PROPERTY_ENTRY, "First");
        // This entry would give 1 if case numbers were compared as integers. A selector of 2 must
        // pass over it and take "case_2", which gives 2.
        Bind(op, "case_02", E::PROPERTY_ENTRY, "First");
        Bind(op, "case_2", E::PROPERTY_ENTRY, "Second");
        if (withDefault) Bind(op, "default", E::PROPERTY_ENTRY, "Fallback");
        Value result;
        const bool ok = op->Evaluate(object, &result.type, &result.value);
        const double value = result.value ? result.D()[0] : -1.0;
        op->Destroy();
        return std::make_pair(ok, value);
    };
    EXPECT_EQ(choose("Two", true), std::make_pair(true, 2.0));
    EXPECT_EQ(choose("Five", true), std::make_pair(true, 9.0));
    // Without a matching case or a default there is no value and the call fails. An unreadable
    // selector fails in the same way even when a default is bound, so the default covers unmatched
    // values only.
    EXPECT_EQ(choose("Five", false), std::make_pair(false, -1.0));
    EXPECT_EQ(choose("Missing", true), std::make_pair(false, -1.0));
}

TEST_F(BindingOperatorTest, ReverseEvaluationWritesBackIntoBoundProperties) {
    const double angle = 0.0;
    AddProperty(object, DTNumber, "Angle", &angle, eFbxNumber);
    KFbxBindingOperator* op = AddOperator("DegreeToRadian", "radians");
    Bind(op, "X", E::PROPERTY_ENTRY, "Angle");
    const float pi = 3.1415927f;
    Value result;
    // The reverse direction takes a result and recovers the operand: pi radians gives 180 degrees.
    // The flag true also stores it in the bound property, and the last argument is the operand's
    // index. The output pointers come value first and then type, the opposite order to Evaluate.
    ASSERT_TRUE(op->ReverseEvaluate(object, &pi, &result.value, &result.type, true, 0));
    EXPECT_FLOAT_EQ(result.F(), 180.0f);
    EXPECT_NEAR(object->FindProperty("Angle").GetDoubleValue(), 180.0, 1e-4);
    result.Reset();

    const KFbxDistance distance(2.0f, KFbxSystemUnit::m);
    const double y = 3.0;
    AddProperty(object, DTDistance, "Length", &distance, eFbxDistance);
    AddProperty(object, DTFloat, "Factor", nullptr, 0);
    // The property holds a float but is set from a double, so the code names the type of y and not
    // that of the property.
    object->FindProperty("Factor").Set(&y, eFbxNumber);
    KFbxBindingOperator* dist = AddOperator("MultiplyDistOp", "dist");
    Bind(dist, "X", E::PROPERTY_ENTRY, "Length");
    Bind(dist, "Y", E::PROPERTY_ENTRY, "Factor");
    ASSERT_TRUE(dist->Evaluate(object, &result.type, &result.value));
    // The distance takes part with the number in its own unit: 2 m × 3 gives 6, with no conversion
    // to centimetres.
    EXPECT_FLOAT_EQ(result.F(), 6.0f);
    result.Reset();
    const float metres = 5.0f;
    // The whole result goes into the distance and the factor becomes 1, so Length = 5 and Factor =
    // 1 still multiply to 5. This holds even though index 1 names the factor.
    ASSERT_TRUE(dist->ReverseEvaluate(object, &metres, &result.value, &result.type, true, 1));
    EXPECT_FLOAT_EQ(result.F(), 5.0f);
    EXPECT_FLOAT_EQ(object->FindProperty("Factor").GetFloatValue(), 1.0f);
    EXPECT_FLOAT_EQ(object->FindProperty("Length").GetDistanceProp().GetValue(), 5.0f);
    result.Reset();

    KFbxBindingOperator* add = AddOperator("AddOp", "add");
    EXPECT_FALSE(add->ReverseEvaluate(object, &pi, &result.value, &result.type, false, 0));
    EXPECT_EQ(result.value, nullptr);
}

TEST_F(BindingOperatorTest, SceneFunctionsReadTheAxisSystemAndNodes) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    // IsSceneYUp finds its scene through the bound object, so this connection is needed. The
    // unconnected object further down makes the same operator fail.
    object->RootProperty.ConnectDstObject(scene);
    Value result;
    KFbxBindingOperator* up = AddOperator("IsSceneYUp", "up");
    for (int axis : {KFbxAxisSystem::eXAxis, KFbxAxisSystem::eYAxis, KFbxAxisSystem::eZAxis}) {
        scene->GetGlobalSettings()->SetAxisSystem(
            KFbxAxisSystem(axis, KFbxAxisSystem::eParityOdd, KFbxAxisSystem::eRightHanded));
        ASSERT_TRUE(up->Evaluate(object, &result.type, &result.value));
        EXPECT_EQ(result.type, eFbxBool);
        // Only Z up answers false; X up counts as true along with Y up. The bool result is read as
        // a single byte.
        EXPECT_EQ(*static_cast<const uint8_t*>(result.value) != 0, axis != KFbxAxisSystem::eZAxis);
        result.Reset();
    }
    KFbxObject* loose = KFbxObject::Create(manager, "loose");
    EXPECT_FALSE(up->Evaluate(loose, &result.type, &result.value));

    KFbxNode* parent = KFbxNode::Create(manager, "parent");
    KFbxNode* child = KFbxNode::Create(manager, "child");
    parent->AddChild(child);
    const KFbxDouble3 parentAt{{1.0, 2.0, 3.0}}, childAt{{10.0, 0.0, 0.0}};
    parent->LclTranslation.Set(&parentAt, eFbxVector);
    child->LclTranslation.Set(&childAt, eFbxVector);
    // Both properties lead to the same child through a connection, and neither is given a value.
    // They differ only in data type, which decides the last check of this test.
    AddProperty(object, DTString, "Target", nullptr, 0).ConnectSrcObject(child);
    AddProperty(object, DTReference, "Link", nullptr, 0).ConnectSrcObject(child);
    KFbxBindingOperator* position = AddOperator("NodePosition", "position");
    KFbxBindingOperator* direction = AddOperator("NodeDirection", "direction");
    Bind(position, "NodePosition", E::PROPERTY_ENTRY, "Target");
    Bind(direction, "NodeDirection", E::PROPERTY_ENTRY, "Target");
    // Outside a scene the operators answer nothing.
    EXPECT_FALSE(position->Evaluate(object, &result.type, &result.value));
    position->RootProperty.ConnectDstObject(scene);
    direction->RootProperty.ConnectDstObject(scene);
    for (KFbxBindingOperator* op : {position, direction}) {
        ASSERT_TRUE(op->Evaluate(object, &result.type, &result.value));
        ASSERT_EQ(result.type, eFbxVector4);
        // The answer is the global position, parent (1, 2, 3) plus child (10, 0, 0), with a fourth
        // component of 0. Both functions are expected to return the same four numbers for this
        // node.
        EXPECT_EQ(std::vector<double>(result.D(), result.D() + 4),
                  (std::vector<double>{11.0, 2.0, 3.0, 0.0}));
        result.Reset();
    }
    // The node's animation at time zero counts, not only its static values.
    KFbxAnimLayer* layer =
        KFbxAnimLayer::CreateInContainer(KFbxAnimStack::CreateInContainer(scene, "take"), "base");
    KFbxAnimCurve* curve = child->LclTranslation.GetCurveForChannel(layer, "X", true);
    ASSERT_NE(curve, nullptr);
    // A key of 20 at time zero replaces the static X of 10, so the global X should become 1 + 20 =
    // 21.
    KFbxAnimCurveKey key(KTime(0), 20.0f);
    curve->KeyAdd(key.GetTime(), key);
    // The node's position was already evaluated before the curve existed. The evaluator's context
    // and state are cleared so that the next call cannot answer with the earlier 11.
    scene->GetEvaluator()->SetContext(nullptr);
    scene->GetEvaluator()->GetState().Reset();
    ASSERT_TRUE(position->Evaluate(object, &result.type, &result.value));
    EXPECT_EQ(result.D()[0], 21.0);
    result.Reset();

    KFbxBindingOperator* linked = AddOperator("NodePosition", "linked");
    linked->RootProperty.ConnectDstObject(scene);
    Bind(linked, "NodePosition", E::PROPERTY_ENTRY, "Link");
    // The scene, function and connected child are the same as in the successful case. Only the
    // operand's type differs, and a reference property is refused where a string property is
    // accepted.
    EXPECT_FALSE(linked->Evaluate(object, &result.type, &result.value));
}

}  // namespace
}  // namespace QOR::Fbx

// The data-type registry, the type words of FBX files, value buffers, and the data-type
// descriptors.
#include "fbx/core/KFbxDataType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fbx/core/KDataType.h"
#include "fbx/core/KFbxBlob.h"
#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxDateTime.h"
#include "fbx/core/KFbxDistance.h"
#include "fbx/core/KFbxMatrix.h"
#include "fbx/core/KFbxNameRegistries.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/KString.h"
#include "fbx/core/KTime.h"

namespace QOR::Fbx {
namespace {

// What the first SDK manager does at start and the last one at the end.
class Registered : public ::testing::Test {
protected:
    // The name pool is created before any type is registered, and TearDown undoes the two steps in
    // reverse, so the pool exists for as long as the registry does. If the assertion fails, the
    // test body is skipped but TearDown still runs.
    void SetUp() override {
        CreateNamePool();
        ASSERT_TRUE(KFbxSdkManager::RegisterDataTypes());
    }
    void TearDown() override {
        KFbxSdkManager::UnregisterDataTypes();
        DestroyNamePool();
    }
};

TEST_F(Registered, StandardTypesByName) {
    // Positions count from zero, so with 111 types the last one, "Alias", sits at 110.
    EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 111);
    struct Case {
        const char* name;
        const KFbxDataType& variable;
        int code;
        int position;
    };
    // A code does not identify a type: "object", "ReferenceProperty" and "Reference" share code 20
    // and differ only in position. Code 0 does not mean invalid either, since
    // "LayerElementUndefined" has it and is still a registered type.
    const Case cases[] = {
        {"Byte", DTByte, 1, 0},
        {"stringlist", DTStringList, 17, 17},
        {"Action", DTAction, 9, 22},
        {"charptr", DTCharPtr, 18, 21},
        {"object", DTObject, 20, 30},
        {"ReferenceProperty", DTReferenceProperty, 20, 31},
        {"Reference", DTReference, 20, 19},
        {"Lcl Rotation", DTLclRotation, 14, 40},
        {"LayerElementUndefined", DTLayerElementUndefined, 0, 67},
        {"Cone angle", DTConeAngle, 12, 82},
        {"Alias", DTAlias, 17, 110},
    };
    for (const Case& c : cases) {
        const KFbxDataType found = KFbxDataType::FindByName(c.name);
        EXPECT_TRUE(found.IsValid()) << c.name;
        // The name lookup, the global handle and the position must all lead to the same type, so
        // inserting or reordering a registration shows up here even when names and codes still
        // match.
        EXPECT_TRUE(found == c.variable) << c.name;
        EXPECT_TRUE(found == KFbxSdkManager::GetDataType(c.position)) << c.name;
        EXPECT_EQ(found.GetType(), c.code) << c.name;
        EXPECT_STREQ(found.GetName(), c.name);
    }
    EXPECT_TRUE(KFbxDataType::FindByName("lcl rotation") == DTLclRotation) << "case is ignored";
    // An unknown name gives an invalid handle that can still be queried: it equals DTUndefined,
    // has code 0, and its name is an empty string, not a null pointer.
    const KFbxDataType unknown = KFbxDataType::FindByName("Never Registered");
    EXPECT_FALSE(unknown.IsValid());
    EXPECT_TRUE(unknown == DTUndefined);
    EXPECT_EQ(unknown.GetType(), 0);
    EXPECT_STREQ(unknown.GetName(), "");
    EXPECT_FALSE(KFbxDataType::FindByName(nullptr).IsValid());

    // Types that readers meet in files join the registry.
    const KFbxDataType custom = KFbxSdkManager::CreateDataType("Brand New", eFbxVector);
    // The new type can be found at once, with case ignored as for the standard ones, and it raises
    // the count from 111 to 112.
    EXPECT_TRUE(KFbxDataType::FindByName("brand new") == custom);
    EXPECT_EQ(custom.GetType(), eFbxVector);
    EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 112);
}

TEST_F(Registered, FileTypeWords) {
    struct WriterCase {
        const KFbxDataType& type;
        const char* word;
    };
    // Several types share one word, so writing loses detail. DTLclScaling and DTLclTranslation
    // both become "ColorRGB", which the reader table below turns into DTColor, while DTVector
    // survives the round trip through "Vector3D".
    const WriterCase written[] = {
        {DTBool, "bool"},
        {DTTime, "KTime"},
        {DTReal, "double"},
        {DTLclScaling, "ColorRGB"},
        {DTLclTranslation, "ColorRGB"},
        {DTUrl, "KString"},
        {DTReference, "ReferenceProperty"},
        {DTEnum, "enum"},
        {DTLayerElementUndefined, "event"},
        {DTUndefined, "event"},
        {DTVector, "Vector3D"},
        {DTMatrix, "matrix4x4"},
        {DTLayerElementUV, "Vector2D"},
        {DTQuaternion, "ColorRGBA"},
        {DTFloat, "float"},
        {DTPresets, "Presets"},
    };
    for (const WriterCase& c : written)
        EXPECT_STREQ(KFbxDataType::GetFileTypeName(c.type), c.word) << c.type.GetName();
    // A handle built from a null pointer falls back to the same word as DTUndefined, whatever the
    // 5 beside it.
    EXPECT_STREQ(KFbxDataType::GetFileTypeName(KFbxDataType(nullptr, 5)), "event");

    struct ReaderCase {
        const char* word;
        const KFbxDataType& type;
    };
    // The reader ignores case and also accepts names from the registry itself, such as "charptr"
    // and "Alias".
    const ReaderCase read[] = {
        {"Vector3D", DTVector},  {"vector3d", DTVector}, {"ColorRGB", DTColor},  {"KTime", DTTime},
        {"matrix4x4", DTMatrix}, {"BOOL", DTBool},       {"charptr", DTCharPtr}, {"Alias", DTAlias},
    };
    for (const ReaderCase& c : read)
        EXPECT_TRUE(KFbxDataType::FindByFileTypeName(c.word) == c.type) << c.word;
    // The whole word has to match; a leading part of "Vector3D" is not enough.
    EXPECT_FALSE(KFbxDataType::FindByFileTypeName("Vector3").IsValid());
    EXPECT_FALSE(KFbxDataType::FindByFileTypeName(nullptr).IsValid());
}

// This test does without the fixture because it has to register and unregister in the middle of
// its own body.
TEST(KFbxDataTypeTest, UnregisteringClearsEveryHandle) {
    CreateNamePool();
    KFbxSdkManager::RegisterDataTypes();
    ASSERT_TRUE(DTVector.IsValid());
    KFbxSdkManager::UnregisterDataTypes();
    EXPECT_FALSE(DTVector.IsValid()) << "no handle of a destroyed type survives";
    EXPECT_EQ(KFbxSdkManager::GetDataTypeCount(), 0);
    // Lookups in the emptied registry must fail quietly with an invalid handle, by registry name
    // as well as by file word.
    EXPECT_FALSE(KFbxDataType::FindByName("Vector").IsValid());
    EXPECT_FALSE(KFbxDataType::FindByFileTypeName("Vector3D").IsValid());
    // Registering again works, as when a second manager starts later.
    KFbxSdkManager::RegisterDataTypes();
    EXPECT_EQ(KFbxDataType::FindByName("Vector").GetType(), eFbxVector);
    KFbxSdkManager::UnregisterDataTypes();
    DestroyNamePool();
}

TEST(KFbxDataTypeTest, ValueBuffers) {
    // Code 0 has no buffer, so the loop starts at 1. Since 24 yields null further down,
    // eFbxValueCodeCount can be at most 24 for this loop to pass.
    for (int code = 1; code < eFbxValueCodeCount; ++code) {
        void* buffer = KFbxDataType::NewValueBuffer(code);
        ASSERT_NE(buffer, nullptr) << code;
        // The buffer is an untyped pointer, so the caller must pass the same code it was created
        // with.
        EXPECT_TRUE(KFbxDataType::DeleteValueBuffer(code, buffer)) << code;
    }
    KFbxMatrix* matrix = static_cast<KFbxMatrix*>(KFbxDataType::NewValueBuffer(eFbxMatrix));
    // The index is split into two subscripts, so 6 becomes Get(1, 2). A new buffer is all zeros,
    // unlike a default-constructed KFbxMatrix, which the text test uses as the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix->Get(i / 4, i % 4), 0.0) << "not the identity";
    KFbxDataType::DeleteValueBuffer(eFbxMatrix, matrix);
    KFbxDistance* distance = static_cast<KFbxDistance*>(KFbxDataType::NewValueBuffer(eFbxDistance));
    EXPECT_EQ(distance->GetValue(), 0.0f);
    EXPECT_EQ(distance->GetUnit().GetScaleFactor(), 1.0);
    EXPECT_EQ(distance->GetUnit().GetMultiplier(), 1.0);
    KFbxDataType::DeleteValueBuffer(eFbxDistance, distance);
    // The string is given content so that deletion has to release what the value owns as well as
    // the buffer itself.
    KString* text = static_cast<KString*>(KFbxDataType::NewValueBuffer(eFbxKString));
    *text = "a longer text that lives on the heap";
    KFbxDataType::DeleteValueBuffer(eFbxKString, text);
    KFbxBlob* blob = static_cast<KFbxBlob*>(KFbxDataType::NewValueBuffer(eFbxBlob));
    blob->Assign("abc", 3);
    KFbxDataType::DeleteValueBuffer(eFbxBlob, blob);
    KFbxDateTime* date = static_cast<KFbxDateTime*>(KFbxDataType::NewValueBuffer(eFbxDateTime));
    EXPECT_FALSE(date->IsValid());
    KFbxDataType::DeleteValueBuffer(eFbxDateTime, date);
    // Index 3 is the last of the four doubles, so this checks that the zeroing reaches the end.
    double* vector = static_cast<double*>(KFbxDataType::NewValueBuffer(eFbxVector4));
    EXPECT_EQ(vector[3], 0.0);
    KFbxDataType::DeleteValueBuffer(eFbxVector4, vector);

    EXPECT_EQ(KFbxDataType::NewValueBuffer(0), nullptr);
    EXPECT_EQ(KFbxDataType::NewValueBuffer(24), nullptr);
    EXPECT_EQ(KFbxDataType::NewValueBuffer(-1), nullptr);
    int untouched = 5;
    // The address of a local variable is passed on purpose: with a refused code the call must
    // return false without freeing or writing to it.
    EXPECT_FALSE(KFbxDataType::DeleteValueBuffer(24, &untouched));
    EXPECT_FALSE(KFbxDataType::DeleteValueBuffer(0, &untouched));
    EXPECT_EQ(untouched, 5);
}

TEST(KDataTypeTest, DescriptorsTable) {
    EXPECT_EQ(KDataType::GetCount(), 47);
    EXPECT_STREQ(KDataType::GetAt(0)->GetName(), "Number");
    EXPECT_STREQ(KDataType::GetAt(46)->GetName(), "IK Reach Rotation");
    EXPECT_EQ(KDataType::GetAt(47), nullptr);
    struct Case {
        const char* name;
        const char* storage;
        int size;
        int components;
        const char* names[5];  // index 0 to 4
    };
    // Sizes follow from eight bytes per component, as in 3 * 8 = 24 and 16 * 8 = 128, except for
    // "Time", which takes 8 bytes but reports no components. A "?" stands for an index without a
    // name, even inside the component count, as at index 2 of "Translation UV"; a null entry means
    // the descriptor returns no name at all.
    const Case cases[] = {
        {"Number", "Number", 8, 1, {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"Time", "Time", 8, 0, {"?", "?", "?", "?", "?"}},
        {"Lcl Rotation", "Vector", 24, 3, {"x", "y", "z", "?", "?"}},
        {"Color", "Vector", 24, 3, {"r", "g", "b", "?", "?"}},
        {"ColorAndAlpha", "Vector4", 32, 4, {"r", "g", "b", "a", "?"}},
        {"Translation UV", "Vector", 24, 3, {"U", "V", "?", "?", "?"}},
        {"HSB", "Vector", 24, 3, {"H", "S", "B", "?", "?"}},
        {"Quaternion", "Vector4", 32, 4, {"x", "y", "z", "w", "?"}},
        {"Matrix Scaling", "Matrix", 128, 16, {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"Bool", "Number", 8, 1, {nullptr, nullptr, nullptr, nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        const KDataType* type = KDataType::Find(c.name);
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->GetName(), c.name);
        EXPECT_STREQ(type->GetBase()->GetName(), c.storage) << c.name;
        // A storage type is its own base, so following GetBase() ends after one step.
        EXPECT_EQ(type->GetBase()->GetBase(), type->GetBase());
        EXPECT_EQ(type->GetByteSize(), c.size) << c.name;
        EXPECT_EQ(type->GetComponentCount(), c.components) << c.name;
        // Five indexes go one past the longest set of names, so index 4 always tests the
        // out-of-range answer.
        for (int i = 0; i < 5; ++i) {
            const char* name = type->GetComponentName(i);
            if (c.names[i])
                EXPECT_STREQ(name, c.names[i]) << c.name << " " << i;
            else
                EXPECT_EQ(name, nullptr) << c.name << " " << i;
        }
    }
    // "Trigger" is a second name for the descriptor that calls itself "Action". The match here is
    // exact, whereas KFbxDataType::FindByName ignores case.
    EXPECT_STREQ(KDataType::Find("Trigger")->GetName(), "Action");
    EXPECT_EQ(KDataType::Find("trigger"), nullptr);
    EXPECT_EQ(KDataType::Find("lcl rotation"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(KDataType::Find(nullptr), nullptr);
    // Both casts succeed on the same descriptor, so a colour can be used wherever a vector
    // descriptor is expected.
    EXPECT_NE(dynamic_cast<const KDataTypeColor*>(KDataType::Find("Color")), nullptr);
    EXPECT_NE(dynamic_cast<const KDataTypeVector*>(KDataType::Find("Color")), nullptr);
}

TEST(KDataTypeTest, TextsTable) {
    const KDataType* number = KDataType::Find("Number");
    const KDataType* vector = KDataType::Find("Vector");
    const KDataType* matrix = KDataType::Find("Matrix");
    char text[64];
    double value = 3.14159;
    number->ToText(text, sizeof text, &value);
    EXPECT_STREQ(text, "3.14");
    // The size includes the terminator, so 3 leaves room for two characters.
    number->ToText(text, 3, &value);
    EXPECT_STREQ(text, "3.");
    value = 1.0;
    KDataType::Find("Bool")->ToText(text, sizeof text, &value);
    EXPECT_STREQ(text, "1.00");
    // A number is read as far as it goes and the rest is ignored, while the vector reader below
    // rejects text with a malformed ending.
    EXPECT_TRUE(number->FromText("2.5abc", &value));
    EXPECT_EQ(value, 2.5);
    EXPECT_TRUE(number->ResetValue(&value));
    EXPECT_EQ(value, 0.0);

    struct ReadCase {
        const char* text;
        bool ok;
    };
    // A space is accepted after a comma but not before a comma or the closing brace, and exactly
    // three values are needed, none of them empty.
    for (const ReadCase& c :
         {ReadCase{"{1, 2, 3}", true}, ReadCase{"{1,2,3}", true}, ReadCase{"{1 ,2,3}", false},
          ReadCase{"{1,2,3,}", false}, ReadCase{"{1,2}", false}, ReadCase{"{1,2,3 }", false},
          ReadCase{"{,2,3}", false}, ReadCase{"", false}}) {
        double v[3] = {0, 0, 0};
        EXPECT_EQ(vector->FromText(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v[2], 3.0);
    }
    double untouched[3] = {7, 7, 7};
    EXPECT_FALSE(vector->FromText("(1,2,3)", untouched));
    EXPECT_EQ(untouched[0], 7.0) << "nothing is written without the brace";
    // 30.125 is exact in binary, so it is a true tie and rounds to the even digit, 30.12. The
    // double nearest to 1.005 lies slightly below it and gives 1.00.
    double v[3] = {1.005, -2, 30.125};
    vector->ToText(text, sizeof text, v);
    EXPECT_STREQ(text, "{1.00,-2.00,30.12}");

    KFbxMatrix identity;
    // Only four of the sixteen values are written, while reading demands all sixteen, which is why
    // the text is refused below.
    matrix->ToText(text, sizeof text, &identity);
    EXPECT_STREQ(text, "{1.00,0.00,0.00,0.00}");
    KFbxMatrix read;
    EXPECT_FALSE(matrix->FromText(text, &read)) << "its own text does not read back";
    EXPECT_TRUE(matrix->FromText("{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16}", &read));
    EXPECT_EQ(read.Get(3, 3), 16.0);

    const KDataType* time = KDataType::Find("Time");
    // Time text is a frame count at 30 frames per second: one second prints as "30", and "45"
    // reads back as 45 frames, or one and a half seconds.
    KTime t(KTime::ONE_SECOND);
    time->ToText(text, sizeof text, &t);
    EXPECT_STREQ(text, "30");
    time->ToText(text, 2, &t);
    EXPECT_STREQ(text, "3") << "the time text is cut to the buffer";
    EXPECT_TRUE(time->FromText("45", &t));
    EXPECT_EQ(t.Get(), 45 * KTime::GetOneFrameValue(KTime::eFRAMES30));
}

}  // namespace
}  // namespace QOR::Fbx

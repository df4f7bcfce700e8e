// Layer elements: their defaults and data types, the names the files use, memory usage, the
// element assignment, user data, and the content stream (objects by serial number, never by
// address; short and lying streams refused without allocating what they claim).
#include "fbx/geometry/KFbxLayerElement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxStream.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/geometry/KFbxTexture.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;
using E = KFbxLayerElement;

// Creates layer elements on a bare mesh, changes them through their public calls and compares the
// results with fixed values. Most cases build an element with its class's Create, fill its direct
// and index arrays, and then assign, copy, measure or stream it. In the stream cases one element
// writes into a memory stream and another reads it back, or hand-made bytes stand in for the
// writer. The mesh gets no layer here, so the elements belong to its element list without sitting
// in a slot.
class KFbxLayerElementTest : public FbxTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, because the Create call that follows takes the base's
        // manager.
        FbxTest::SetUp();
        mesh = KFbxMesh::Create(manager, "mesh");
    }
    KFbxMesh* mesh = nullptr;
};

TEST_F(KFbxLayerElementTest, DefaultsAndDataTypes) {
    KFbxLayerElementTexture* texture = KFbxLayerElementTexture::Create(mesh, "t");
    EXPECT_EQ(texture->GetMappingMode(), E::MappingNone);
    // Textures start as index-to-direct whereas normals, checked further down, start as direct, so
    // code that creates elements can't assume one reference mode for both.
    EXPECT_EQ(texture->GetReferenceMode(), E::ReferenceIndexToDirect);
    EXPECT_EQ(texture->GetBlendMode(), KFbxLayerElementTexture::BlendTranslucent);
    EXPECT_STREQ(KFbxLayerElementTexture::GetBlendModeName(texture->GetBlendMode()), "Translucent");
    // An unknown blend mode has a name too: 9 falls back to the name of the default mode instead
    // of giving null.
    EXPECT_STREQ(KFbxLayerElementTexture::GetBlendModeName(9), "Translucent");
    EXPECT_EQ(texture->GetAlpha(), 1.0);
    EXPECT_EQ(*texture->GetDataType(), DTLayerElementTexture);

    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "n");
    EXPECT_EQ(normals->GetMappingMode(), E::MappingNone);
    EXPECT_EQ(normals->GetReferenceMode(), E::ReferenceDirect);
    EXPECT_STREQ(normals->GetName(), "n");
    EXPECT_EQ(normals->GetDirectArray().GetDataType(), eFbxVector4);
    EXPECT_EQ(normals->GetIndexArray().GetDataType(), eFbxInteger);

    // Both creases are the same class and data type: the slot decides the kind.
    KFbxLayerElementCrease* vertex = KFbxLayerElementCrease::Create(mesh, "");
    KFbxLayerElementCrease* edge = KFbxLayerElementCrease::Create(mesh, "");
    EXPECT_EQ(*vertex->GetDataType(), *edge->GetDataType());
    EXPECT_STREQ(vertex->GetDataType()->GetName(), "LayerElementCrease");
    // One texture element, one normal element and two creases make four. They count although none
    // was put in a layer.
    EXPECT_EQ(mesh->GetElementCount(), 4);
}

TEST(KFbxLayerElementNamesTest, NamesOfTheFiles) {
    EXPECT_STREQ(E::GetMappingModeName(E::MappingByControlPoint), "ByVertice");
    // Unknown values have fallbacks in both directions: mapping mode 7 gives the name for no
    // mapping, and a name that matches nothing gives MappingNone. A caller can't tell an unknown
    // name from a real "none" by the result.
    EXPECT_STREQ(E::GetMappingModeName(7), "NoMappingInformation");
    EXPECT_EQ(E::GetMappingModeByName("ByPolygonVertex"), E::MappingByPolygonVertex);
    EXPECT_EQ(E::GetMappingModeByName("Sideways"), E::MappingNone);
    EXPECT_STREQ(E::GetReferenceModeName(5), "Direct");
    EXPECT_STREQ(E::GetReferenceModeName(E::ReferenceIndexToDirect), "IndexToDirect");
    EXPECT_EQ(E::GetReferenceModeByName("Index"), E::ReferenceIndex);
    EXPECT_STREQ(E::GetFbxElementName(E::KindVertexColor), "LayerElementColor");
    // The diffuse channel uses the plain names, LayerElementTexture and LayerElementUV. The other
    // channels tried here carry their own name inside the element name, with the suffix _Textures
    // for textures and UV for UV sets.
    EXPECT_STREQ(E::GetFbxElementName(E::KindDiffuse), "LayerElementTexture");
    EXPECT_STREQ(E::GetFbxElementName(E::KindDiffuse, true), "LayerElementUV");
    EXPECT_STREQ(E::GetFbxElementName(E::KindEmissive), "LayerElementEmissive_Textures");
    EXPECT_STREQ(E::GetFbxElementName(E::KindDisplacement, true), "LayerElementDisplacementUV");
    // Kind 30 lies just past the last channel, 29. Unlike the mode names there is no fallback, so
    // a caller must check for null before using the name.
    EXPECT_EQ(E::GetFbxElementName(30), nullptr);
    EXPECT_STREQ(E::GetChannelName(E::KindShininess), "Shininess");
}

TEST_F(KFbxLayerElementTest, MemoryUsage) {
    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->GetDirectArray().Resize(8);
    normals->GetIndexArray().Resize(24);
    // Eight vectors of four doubles take 8 * 32 = 256 bytes and 24 integer indices take 24 * 4 =
    // 96, together 352. Nothing is added for the element object itself.
    EXPECT_EQ(normals->MemoryUsage(), 352);
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->GetDirectArray().Resize(2);
    textures->GetIndexArray().Resize(6);
    EXPECT_EQ(textures->MemoryUsage(), 44);
}

TEST_F(KFbxLayerElementTest, AssignmentFollowsTheReferenceMode) {
    KFbxLayerElementUV* source = KFbxLayerElementUV::Create(mesh, "source");
    source->GetDirectArray().Add(KFbxVector2(1, 2));
    source->GetIndexArray().Add(0);
    source->SetMappingMode(E::MappingByPolygonVertex);
    source->SetReferenceMode(E::ReferenceIndex);
    KFbxLayerElementUV* target = KFbxLayerElementUV::Create(mesh, "target");
    *target = *source;
    // In index mode the direct items are not the element's own to give, so the assignment leaves
    // them out even though the source holds one. The modes and the index array still come across.
    EXPECT_EQ(target->GetDirectArray().GetCount(), 0) << "an index element has no direct items";
    EXPECT_EQ(target->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(target->GetMappingMode(), E::MappingByPolygonVertex);
    EXPECT_EQ(target->GetReferenceMode(), E::ReferenceIndex);
    // Assignment keeps the target's own name, so an element can take over content without being
    // renamed.
    EXPECT_STREQ(target->GetName(), "target");
    source->SetReferenceMode(E::ReferenceIndexToDirect);
    *target = *source;
    // The same source now passes on its direct item, because only its reference mode was changed
    // between the two assignments.
    EXPECT_EQ(target->GetDirectArray().GetAt(0), KFbxVector2(1, 2));
}

TEST_F(KFbxLayerElementTest, DestroyLeavesTheOwnersList) {
    KFbxLayerElementHole* holes = KFbxLayerElementHole::Create(mesh, "");
    ASSERT_EQ(mesh->GetElementCount(), 1);
    holes->Destroy();
    EXPECT_EQ(mesh->GetElementCount(), 0);
    // An element may have no owner at all. Destroying it must then work without an owner's list to
    // leave.
    KFbxLayerElementHole::Create(nullptr, "")->Destroy();
}

TEST_F(KFbxLayerElementTest, UserDataFields) {
    // The types and the names are parallel lists: entry i of both describes field i, so they must
    // be filled in the same order and to the same length.
    KBaseArray<KFbxDataType> types;
    types.Add(DTFloat);
    types.Add(DTString);
    types.Add(DTBool);
    KBaseArray<const char*> names;
    for (const char* name : {"weight", "label", "flag"}) names.Add(name);
    KFbxLayerElementUserData* data =
        KFbxLayerElementUserData::Create(mesh, "data", 7, types, names);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetId(), 7);
    EXPECT_EQ(data->GetFieldCount(), 3);
    EXPECT_STREQ(data->GetFieldName(1), "label");
    // The field still counts and has a name, so code that walks the fields must check for a null
    // array before using it.
    EXPECT_EQ(data->GetFieldArray(1), nullptr) << "a text field has no values";
    KFbxLayerElementArrayTemplate<float>* weights = data->GetFieldArrayOf<float>(0);
    ASSERT_NE(weights, nullptr);
    weights->Add(0.5f);
    weights->Add(0.25f);
    EXPECT_EQ(data->MemoryUsage(), 3 * 4 + 0 + 4 + 8 * 3 + 4 * 3);

    KFbxLayerElementUserData* copy = KFbxLayerElementUserData::CreateCopy(mesh, data);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName(), "") << "the name is not copied";
    ASSERT_NE(copy->GetFieldArrayOf<float>(0), nullptr);
    EXPECT_EQ(copy->GetFieldArrayOf<float>(0)->GetAt(1), 0.25f);
    // Item 0 goes from every field that has one. The text field has no array and the flag field
    // was given no values, so the call has to pass over both; the weights drop from two items to
    // one.
    data->RemoveFromAllFields(0);
    EXPECT_EQ(weights->GetCount(), 1);
    // The copy still has both weights, which shows that it holds its own arrays rather than
    // sharing those of the source.
    EXPECT_EQ(copy->GetFieldArrayOf<float>(0)->GetCount(), 2);
    data->Destroy();
    copy->Destroy();
}

TEST_F(KFbxLayerElementTest, ContentRoundTrip) {
    KFbxLayerElementVertexColor* colors = KFbxLayerElementVertexColor::Create(mesh, "colours");
    colors->GetDirectArray().Add(KFbxColor(0.25, 0.5, 0.75, 1.0));
    colors->GetIndexArray().Add(0);
    colors->GetIndexArray().Add(0);
    colors->SetMappingMode(E::MappingByPolygonVertex);
    colors->SetReferenceMode(E::ReferenceIndexToDirect);
    KFbxMemoryStream stream;
    ASSERT_TRUE(colors->ContentWriteTo(stream));
    // Counts, items, modes and the name, in that order.
    EXPECT_EQ(stream.GetBytes().size(), 4 + 32 + 4 + 8 + 4 + 4 + 4 + 7u);

    KFbxLayerElementVertexColor* read = KFbxLayerElementVertexColor::Create(mesh, "");
    ASSERT_TRUE(read->ContentReadFrom(stream));
    EXPECT_EQ(read->GetDirectArray().GetAt(0), KFbxColor(0.25, 0.5, 0.75, 1.0));
    EXPECT_EQ(read->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(read->GetMappingMode(), E::MappingByPolygonVertex);
    EXPECT_EQ(read->GetReferenceMode(), E::ReferenceIndexToDirect);
    // The reader was created with an empty name, so the name must have come from the stream. This
    // differs from assignment, which leaves the name alone.
    EXPECT_STREQ(read->GetName(), "colours");

    // An empty name ends the content with a zero length.
    KFbxLayerElementSmoothing* unnamed = KFbxLayerElementSmoothing::Create(mesh, "");
    KFbxMemoryStream empty;
    ASSERT_TRUE(unnamed->ContentWriteTo(empty));
    ASSERT_EQ(empty.GetBytes().size(), 20u);
    int32_t length = -1;
    // Offset 16 is where the name's length stands when both arrays are empty: two counts and two
    // modes of four bytes come before it. The variable starts at -1 so that a zero can only come
    // from the stream.
    std::memcpy(&length, empty.GetBytes().data() + 16, 4);
    EXPECT_EQ(length, 0);
}

TEST_F(KFbxLayerElementTest, ContentNamesObjectsBySerialNumber) {
    KFbxTexture* wood = KFbxTexture::Create(manager, "wood");
    KFbxTexture* gone = KFbxTexture::Create(manager, "gone");
    KFbxLayerElementTexture* textures = KFbxLayerElementTexture::Create(mesh, "");
    textures->GetDirectArray().Add(wood);
    textures->GetDirectArray().Add(gone);
    textures->GetDirectArray().Add(nullptr);
    // The texture is destroyed while the array still has an entry for it. Writing has to notice
    // this without following the entry, and gives -1, the same as for the null entry after it.
    gone->Destroy();
    KFbxMemoryStream stream;
    ASSERT_TRUE(textures->ContentWriteTo(stream));
    // Three items of four bytes: no address is written.
    int32_t ids[3];
    // The copy starts at byte 4 to skip the count of direct items.
    std::memcpy(ids, stream.GetBytes().data() + 4, sizeof ids);
    EXPECT_EQ(ids[0], wood->GetUniqueId());
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(ids[2], -1);

    KFbxLayerElementTexture* read = KFbxLayerElementTexture::Create(mesh, "");
    ASSERT_TRUE(read->ContentReadFrom(stream));
    ASSERT_EQ(read->GetDirectArray().GetCount(), 3);
    // The number leads back to the very same object because wood is still alive. The entries
    // written as -1 keep their places as null, so the positions of later items don't shift.
    EXPECT_EQ(read->GetDirectArray().GetAt(0), wood);
    EXPECT_EQ(read->GetDirectArray().GetAt(1), nullptr);

    // A serial number of an object of another class reads as none.
    KFbxMemoryStream forged;
    // The six integers are one direct item, the mesh's serial number, no indices, the two modes
    // and an empty name. The number belongs to a living object, so the class check alone must turn
    // it down, and the read as a whole still succeeds.
    const int32_t claim[] = {1, mesh->GetUniqueId(), 0, 0, 0, 0};
    forged.Write(claim, sizeof claim);
    ASSERT_TRUE(read->ContentReadFrom(forged));
    EXPECT_EQ(read->GetDirectArray().GetAt(0), nullptr);
}

TEST_F(KFbxLayerElementTest, ShortAndLyingStreamsAreRefused) {
    KFbxLayerElementNormal* normals = KFbxLayerElementNormal::Create(mesh, "");
    normals->GetDirectArray().Add(KFbxVector4(0, 0, 1, 0));
    KFbxMemoryStream whole;
    ASSERT_TRUE(normals->ContentWriteTo(whole));
    const std::vector<unsigned char>& bytes = whole.GetBytes();
    // The full content is 52 bytes, so the lengths 0 to 51 are tried. Even with 48 bytes, where
    // just the zero length of the empty name is missing, the read must fail.
    for (size_t size = 0; size < bytes.size(); ++size) {
        KFbxMemoryStream cut(bytes.data(), size);
        EXPECT_FALSE(normals->ContentReadFrom(cut)) << size << " bytes";
    }
    // A count of two thousand million items in a stream of a few bytes costs nothing.
    const int32_t lie[] = {0x7FFFFFF0, 0, 0};
    KFbxMemoryStream lying(lie, sizeof lie);
    EXPECT_FALSE(normals->ContentReadFrom(lying));
    // A negative count must be refused as such: it would pass a plain check for being too large,
    // and would turn into a huge number if taken as unsigned.
    const int32_t negative[] = {-5, 0, 0};
    KFbxMemoryStream signedLie(negative, sizeof negative);
    EXPECT_FALSE(normals->ContentReadFrom(signedLie));
}

}  // namespace
}  // namespace QOR::Fbx

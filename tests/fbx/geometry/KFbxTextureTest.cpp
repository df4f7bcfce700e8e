// Textures, layered textures and surface materials: their defaults, the property writes of
// the field setters, equality, copies and clones, and the file names kept in step with a video.
#include "fbx/geometry/KFbxTexture.h"

#include <gtest/gtest.h>

#include "fbx/geometry/KFbxLayeredTexture.h"
#include "fbx/geometry/KFbxSurfacePhong.h"
#include "fbx/scene/KFbxVideo.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// The objects of these tests are made on the manager that the base fixture supplies, and no test
// here destroys one itself.
class KFbxTextureTest : public FbxTest {
protected:
    // Names need not be unique: the mapping test below makes eleven textures called "t" on one
    // manager.
    KFbxTexture* Texture(const char* name) { return KFbxTexture::Create(manager, name); }
};

TEST_F(KFbxTextureTest, Defaults) {
    KFbxTexture* texture = Texture("t");
    EXPECT_EQ(texture->GetBlendMode(), KFbxTexture::eADDITIVE);
    EXPECT_EQ(texture->GetDefaultAlpha(), 1.0);
    EXPECT_STREQ(texture->UVSet.GetStringValue().GetBuffer(), "default");
    EXPECT_EQ(texture->GetMappingType(), KFbxTexture::eUV);
    EXPECT_EQ(texture->GetUVScaling(), KFbxVector2(1, 1));
    // Only the low byte of the flags is compared, so bits above it may change without failing
    // here. 9 means bits 0 and 3 are set.
    EXPECT_EQ(texture->Alpha.GetFlags() & 0xFF, 9u);
    EXPECT_STREQ(texture->GetTextureType().GetBuffer(), "TextureVideoClip");
    // The value list is checked by position, and position 10 holds "Face". The mapping setter
    // writes 9 for eFACE, as the next test shows, so list positions and written numbers must not
    // be mixed up.
    EXPECT_STREQ(texture->CurrentMappingType.GetEnumValue(10), "Face");
}

TEST_F(KFbxTextureTest, MappingTypeWritesItsOwnNumbering) {
    struct Case {
        int type;
        int axis;
        int written;
    };
    // The axis matters only to the planar rows here: axis 2 writes 1, axis 0 writes 2 and axis 1
    // writes 3. The unknown type 42 writes 10, the same number as eNULL.
    for (const Case& c : {Case{KFbxTexture::eCYLINDRICAL, 0, 5}, Case{KFbxTexture::ePLANAR, 2, 1},
                          Case{KFbxTexture::ePLANAR, 0, 2}, Case{KFbxTexture::ePLANAR, 1, 3},
                          Case{KFbxTexture::eSPHERICAL, 0, 4}, Case{KFbxTexture::eBOX, 0, 8},
                          Case{KFbxTexture::eFACE, 0, 9}, Case{KFbxTexture::eUV, 0, 0},
                          Case{KFbxTexture::eENVIRONMENT, 0, 6}, Case{KFbxTexture::eNULL, 0, 10},
                          Case{42, 0, 10}}) {
        KFbxTexture* texture = Texture("t");
        // The axis goes in first because it is SetMappingType that works out the planar number
        // from it.
        texture->SetPlanarMappingNormal(c.axis);
        texture->SetMappingType(c.type);
        EXPECT_EQ(texture->CurrentMappingType.GetIntValue(), c.written) << c.type << " " << c.axis;
        // The getter returns the type as it was given, even 42, so it cannot be reading the
        // property, which holds 10 in that case.
        EXPECT_EQ(texture->GetMappingType(), c.type);
    }
    KFbxTexture* spherical = Texture("s");
    spherical->SetMappingType(KFbxTexture::eSPHERICAL);
    spherical->SetPlanarMappingNormal(KFbxTexture::ePLANAR_NORMAL_Y);
    EXPECT_EQ(spherical->CurrentMappingType.GetIntValue(), 4) << "only the axis changes";
    EXPECT_EQ(spherical->GetPlanarMappingNormal(), KFbxTexture::ePLANAR_NORMAL_Y);
}

TEST_F(KFbxTextureTest, FieldsAndProperties) {
    KFbxTexture* texture = Texture("t");
    texture->SetTextureUse(KFbxTexture::eSPHERICAL_REFLEXION_MAP);
    EXPECT_EQ(texture->GetTextureUse(), KFbxTexture::eSPHERICAL_REFLEXION_MAP);
    EXPECT_EQ(texture->TextureTypeUse.GetIntValue(), 1);
    // The property is not a plain copy of the field: a material use of 0 sets UseMaterial to true.
    texture->SetMaterialUse(0);
    EXPECT_TRUE(texture->UseMaterial.GetBoolValue());
    EXPECT_EQ(texture->GetMaterialUse(), 0);
    // The argument order differs from the getter numbers: the third argument comes back from
    // GetCropping2 and the second from GetCropping3.
    texture->SetCropping(1, 2, 3, 4);
    EXPECT_EQ(texture->GetCropping2(), 3);
    EXPECT_EQ(texture->GetCropping3(), 2);
    texture->SetScale(2, 3);
    texture->SetTranslation(0.5, 0.25);
    KFbxVector4 scale;
    texture->GetScale(scale);
    EXPECT_EQ(scale, KFbxVector4(2, 3, 1, 1));
    EXPECT_EQ(texture->GetTranslationV(), 0.25);
    // The refused calls that follow must leave this name in place.
    ASSERT_TRUE(texture->SetFileName("/maps/wood.png"));
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_FALSE(texture->SetFileName(nullptr));
    EXPECT_STREQ(texture->GetFileName(), "/maps/wood.png");
}

TEST_F(KFbxTextureTest, EqualityCopiesAndClones) {
    KFbxTexture* brick = Texture("brick");
    KFbxTexture* brick2 = Texture("brick 2");
    brick->SetFileName("brick.png");
    brick2->SetFileName("brick.png");
    brick->SetRelativeFileName("a/brick.png");
    brick2->SetRelativeFileName("b/brick.png");
    EXPECT_TRUE(brick->IsEqual(*brick2)) << "trailing number and relative name do not matter";
    // Cropping takes part in the comparison, so one differing side is enough to make the two
    // unequal.
    brick2->SetCropping(0, 0, 0, 1);
    EXPECT_FALSE(brick->IsEqual(*brick2));

    KFbxTexture* copy = Texture("copy");
    // Values other than the default are set first, so that a Copy that overwrote them would show.
    copy->SetCropping(5, 5, 5, 5);
    brick->SetUVTranslation(KFbxVector2(0.5, 0));
    // Copy replaces the target's name as well: "copy" becomes "brick". Since cropping is compared
    // by IsEqual but not copied, a copy need not equal its source.
    copy->Copy(*brick);
    EXPECT_STREQ(copy->GetName(), "brick");
    EXPECT_STREQ(copy->GetRelativeFileName(), "a/brick.png");
    EXPECT_EQ(copy->GetUVTranslation(), KFbxVector2(0.5, 0));
    EXPECT_EQ(copy->GetCropping1(), 5) << "the cropping is not copied";

    KFbxTexture* reference = brick->CloneTexture(nullptr, KFbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetUVTranslation(), KFbxVector2(0, 0)) << "fields start anew";
    EXPECT_EQ(brick->CloneTexture(nullptr, 3), nullptr);
}

TEST_F(KFbxTextureTest, FileNamesFollowTheVideo) {
    KFbxTexture* texture = Texture("t");
    KFbxVideo* video = KFbxVideo::Create(manager, "clip");
    // This connection is the link along which the names travel, so it has to exist before the
    // first SetFileName.
    texture->RootProperty.ConnectSrcObject(video);
    ASSERT_TRUE(texture->SetFileName("/maps/a.png"));
    EXPECT_STREQ(video->GetFileName().GetBuffer(), "/maps/a.png");
    // The absolute name also travels the other way, from the video back to the texture.
    ASSERT_TRUE(video->SetFileName("/maps/b.png"));
    EXPECT_STREQ(texture->GetFileName(), "/maps/b.png");
    ASSERT_TRUE(texture->SetRelativeFileName("maps/c.png"));
    EXPECT_STREQ(video->GetRelativeFileName(), "maps/c.png");
}

TEST_F(KFbxTextureTest, LayeredTextures) {
    KFbxLayeredTexture* layered = KFbxLayeredTexture::Create(manager, "layers");
    KFbxTexture* textures[] = {Texture("a"), Texture("b"), Texture("c")};
    // Each connected texture brings its own blend mode entry, at the index of its connection.
    for (KFbxTexture* texture : textures) layered->RootProperty.ConnectSrcObject(texture);
    ASSERT_EQ(layered->GetBlendModeCount(), 3);
    int mode = -1;
    EXPECT_TRUE(layered->GetTextureBlendMode(2, mode));
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(layered->SetTextureBlendMode(0, -1));
    EXPECT_TRUE(layered->SetTextureBlendMode(1, 3));
    // Removing the first texture moves the second from index 1 to index 0, and its mode 3 has to
    // move with it.
    layered->RootProperty.DisconnectSrcObject(textures[0]);
    ASSERT_EQ(layered->GetBlendModeCount(), 2);
    EXPECT_TRUE(layered->GetTextureBlendMode(0, mode));
    EXPECT_EQ(mode, 3) << "the mode went with its texture";
    // A marker value shows that a failed lookup leaves the output argument untouched.
    mode = 7;
    EXPECT_FALSE(layered->GetTextureBlendMode(5, mode));
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(layered->Clone(nullptr, KFbxObject::eDeepClone), nullptr);
    EXPECT_EQ(KFbxLayeredTexture::SafeCast(textures[1]), nullptr);
    EXPECT_TRUE(layered->IsEqual(*layered));
}

TEST_F(KFbxTextureTest, SurfaceMaterials) {
    KFbxSurfacePhong* phong = KFbxSurfacePhong::Create(manager, "phong");
    EXPECT_STREQ(phong->ShadingModel.GetStringValue().GetBuffer(), "Phong");
    EXPECT_EQ(phong->GetShininessExponent().GetDoubleValue(), 20.0);
    EXPECT_EQ(phong->GetDiffuseColor().GetDouble3().mData[1], 0.8);
    EXPECT_EQ(phong->GetTransparencyFactor().GetDoubleValue(), 0.0);
    EXPECT_EQ(phong->GetBump().GetPropertyDataType(), DTVector);
    // Nothing reads this material. It makes Phong creation run a second time before the Lambert
    // checks, which expect no Phong exponent on the other class.
    KFbxSurfacePhong::Create(manager, "second phong");
    KFbxSurfaceLambert* lambert = KFbxSurfaceLambert::Create(manager, "lambert");
    EXPECT_STREQ(lambert->ShadingModel.GetStringValue().GetBuffer(), "Lambert");
    EXPECT_FALSE(lambert->FindProperty("ShininessExponent").IsValid());
    KFbxSurfaceMaterial* plain = KFbxSurfaceMaterial::Create(manager, "plain");
    EXPECT_STREQ(plain->ShadingModel.GetStringValue().GetBuffer(), "Unknown");
    EXPECT_FALSE(plain->GetMultiLayer().GetBoolValue());
    EXPECT_STREQ(plain->GetTypeName().GetBuffer(), "");

    const double shininess = 64.0;
    // Set takes the address of a value and a tag for its type, so the two must agree: here a
    // double with eFbxNumber.
    phong->Shininess.Set(&shininess, eFbxNumber);
    KFbxSurfaceMaterial* deep = phong->CloneSurfaceMaterial(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(deep, nullptr);
    // The clone comes back as a base pointer but keeps its derived class, which is what makes the
    // static_cast below valid.
    EXPECT_TRUE(deep->IsKindOf(KFbxSurfacePhong::ClassId));
    EXPECT_EQ(static_cast<KFbxSurfacePhong*>(deep)->Shininess.GetDoubleValue(), 64.0);
    EXPECT_EQ(phong->Clone(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace QOR::Fbx

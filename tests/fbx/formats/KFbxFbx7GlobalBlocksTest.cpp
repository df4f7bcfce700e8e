// Hand-written ASCII FBX 7 files with the blocks outside the objects: the "SceneInfo" record of
// the header extension, and the legacy global blocks of older files, "Version5" with its
// ambient, fog, shadow, time and renderer settings and the top-level camera "Switcher".
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbx/formats/fbx7/KFbxReaderFbx7.h"
#include "fbx/scene/KFbxCameraSwitcher.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxGlobalCameraSettings.h"
#include "fbx/scene/KFbxGlobalLightSettings.h"
#include "fbx/scene/KFbxGlobalSettings.h"
#include "fbx/scene/KFbxGlobalTimeSettings.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxThumbnail.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;

// The fixture turns text blocks into a minimal ASCII FBX file in its own folder and reads that
// file into a scene. A test passes top-level blocks, header extension records or both to Read,
// then checks the settings objects reached from the returned scene.
class KFbxFbx7GlobalBlocksTest : public Test::FbxTest {
protected:
    // The header text lands inside FBXHeaderExtension, before its closing brace, and the body
    // follows as top-level records. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void, so a failed open is reported and the read is still tried.
    KFbxScene* Read(const std::string& body, const std::string& header = "") {
        const std::string path = dir / "legacy.fbx";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the reader opens it.
        std::ofstream(path) << "; FBX 7.1.0 project file\nFBXHeaderExtension:  {\n"
                               "    FBXHeaderVersion: 1003\n    FBXVersion: 7100\n"
                            << header << "}\n"
                            << body;
        KFbxReaderFbx7 reader(manager, nullptr, 0);
        EXPECT_TRUE(reader.FileOpen(path.c_str()));
        KFbxScene* scene = KFbxScene::Create(manager, "");
        EXPECT_TRUE(reader.Read(scene));
        reader.FileClose();
        return scene;
    }

    TempDir dir;
};

TEST_F(KFbxFbx7GlobalBlocksTest, Version5BlockGivesTheGlobalSettings) {
    // The fog switch is keyed "FlogEnable" in this block, and that spelling is what turns fog on
    // here, so keep it as it stands.
    KFbxScene* scene = Read(R"(
Version5:  {
    AmbientRenderSettings:  {
        AmbientLightColor: 0.1,0.2,0.3,1
    }
    FogOptions:  {
        FlogEnable: 1
        FogMode: 2
        FogDensity: 0.5
        FogStart: 2000
        FogEnd: 3000
        FogColor: 1,0,0,1
    }
    ShadowPlanes:  {
        Count: 2
        Plane: 0,0,0, 0,1,0, 1
        Plane: 1,2,3, 0,0,1, 0
        UseShadow: 1
        ShadowIntensity: 500
    }
    Settings:  {
        FrameRate: "0.0"
        TimeLineStartTime: 0
        TimeLineStopTime: 92372316000
        TimeMarker: "Marker::Start" {
            Time: 0
        }
        TimeMarker: "Marker::End" {
            Time: 46186158000
            Loop: 1
        }
        ReferenceTimeIndex: 1
    }
    RendererSetting:  {
        DefaultCamera: "Model::Producer Front"
        DefaultViewingMode: 2
    }
}
)");
    const KFbxGlobalSettings& global = *scene->GetGlobalSettings();
    EXPECT_EQ(global.GetAmbientColor().mGreen, 0.2);
    const KFbxGlobalLightSettings& light = *scene->GetGlobalLightSettings();
    EXPECT_TRUE(light.GetFogEnable());
    EXPECT_EQ(light.GetFogMode(), 2);
    // FogStart comes before FogEnd in the record, when the end is still its default of 1000, so
    // 2000 is cut to 1000. The later FogEnd of 3000 does not bring the start back up, which makes
    // the result depend on the order of reading.
    EXPECT_EQ(light.GetFogStart(), 1000.0) << "the start stays below the end of that moment";
    EXPECT_EQ(light.GetFogEnd(), 3000.0);
    EXPECT_EQ(light.GetFogColor().mGreen, 0.0);
    ASSERT_EQ(light.GetShadowPlaneCount(), 2);
    // A Plane record holds seven numbers: three for the origin, three for the normal, then the
    // enable flag. The second plane, 1,2,3, 0,0,1, 0, thus has an origin z of 3 and is disabled.
    EXPECT_EQ(const_cast<KFbxGlobalLightSettings&>(light).GetShadowPlane(1)->mOrigin[2], 3.0);
    EXPECT_FALSE(const_cast<KFbxGlobalLightSettings&>(light).GetShadowPlane(1)->mEnable);
    EXPECT_TRUE(light.GetShadowEnable());
    // The record asks for 500, and the stored intensity stops at 300.
    EXPECT_EQ(light.GetShadowIntensity(), 300.0);
    const KFbxGlobalTimeSettings& time = *scene->GetGlobalTimeSettings();
    ASSERT_EQ(time.GetTimeMarkerCount(), 2);
    // The part up to "::" is dropped, so "Marker::End" gives the name "End"; the default camera
    // below loses its "Model::" in the same way.
    EXPECT_EQ(const_cast<KFbxGlobalTimeSettings&>(time).GetTimeMarker(1)->mName, KString("End"));
    EXPECT_TRUE(const_cast<KFbxGlobalTimeSettings&>(time).GetTimeMarker(1)->mLoop);
    EXPECT_EQ(time.GetReferenceTimeIndex(), 1);
    EXPECT_EQ(time.GetTimelineDefaultTimeSpan().GetStop().Get(), 92372316000);
    EXPECT_EQ(global.GetDefaultCamera(), KString("Producer Front"));
    EXPECT_EQ(scene->GetGlobalCameraSettings()->GetDefaultViewingMode(), 2);
}

TEST_F(KFbxFbx7GlobalBlocksTest, AbsentBlocksLeaveTheRestoredDefaults) {
    KFbxScene* scene = Read(R"(
Version5:  {
    ShadowPlanes:  {
        UseShadow: 1
        ShadowIntensity: 50
    }
}
)");
    const KFbxGlobalLightSettings& light = *scene->GetGlobalLightSettings();
    EXPECT_FALSE(light.GetFogEnable());
    // This default end is the limit that cuts the fog start in the test above.
    EXPECT_EQ(light.GetFogEnd(), 1000.0);
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);
    EXPECT_FALSE(light.GetShadowEnable()) << "without planes the shadow fields are not read";
    EXPECT_EQ(scene->GetGlobalTimeSettings()->GetReferenceTimeIndex(), -1);
}

TEST_F(KFbxFbx7GlobalBlocksTest, SwitcherBlockNamesTheCameras) {
    KFbxScene* scene = Read(R"(
Definitions:  {
    ObjectType: "NodeAttribute" {
        Count: 1
    }
}
Objects:  {
    NodeAttribute: 5, "NodeAttribute::Camera Switcher", "CameraSwitcher" {
    }
}
Switcher:  {
    CameraId: 2
    CameraIndexName: "Model::Left", "Model::Right"
}
)");
    KFbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings()->GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    // CameraId arrives as written, while GetCameraName counts from 0, so name 1 is the second
    // entry of CameraIndexName.
    EXPECT_EQ(switcher->GetCameraIndex(), 2);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(1), "Right");
}

TEST_F(KFbxFbx7GlobalBlocksTest, SceneInfoNeedsItsTypeAndARawThumbnail) {
    const std::string metadata = "MetaData:  {\nVersion: 100\nTitle: \"T\"\nAuthor: \"A\"\n}\n";
    // The image data has three values whatever size is asked for, so a size of 64 also shows how a
    // short image is filled up.
    const auto thumbnail = [](int size, int encoding) {
        return "Thumbnail:  {\nFormat: 0\nSize: " + std::to_string(size) +
               "\nImageEncoding: " + std::to_string(encoding) +
               "\nImageData: *3 {\na: 1,2,3\n}\n}\n";
    };
    // Only the Type field inside the record decides whether there is document info, and its case
    // does not matter: "userdata" passes. A zero size or a nonzero encoding loses just the
    // thumbnail, and the info stays.
    const struct {
        const char* name;
        std::string record;
        bool info;
        bool thumbnail;
    } cases[] = {
        {"user data", "Type: \"userdata\"\n" + metadata + thumbnail(64, 0), true, true},
        {"other type", "Type: \"Other\"\n" + metadata, false, false},
        {"no size", "Type: \"UserData\"\n" + metadata + thumbnail(0, 0), true, false},
        {"encoded", "Type: \"UserData\"\n" + metadata + thumbnail(64, 1), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KFbxScene* scene =
            Read("", "SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n" + c.record + "}\n");
        const KFbxDocumentInfo* info = scene->GetDocumentInfo();
        ASSERT_EQ(info != nullptr, c.info);
        // A case that expects no info ends here, since the line above has already confirmed that
        // its absence is right.
        if (!info) continue;
        EXPECT_EQ(info->mTitle, KString("T"));
        EXPECT_EQ(info->mKeywords, KString("")) << "absent: empty";
        const KFbxThumbnail* image = info->GetSceneThumbnail();
        ASSERT_EQ(image != nullptr, c.thumbnail);
        if (!image) continue;
        EXPECT_EQ(image->GetThumbnailImage()[2], 3);
        // Values were given for indices 0 to 2, so index 3 is the first one the file leaves out.
        EXPECT_EQ(image->GetThumbnailImage()[3], 0) << "the rest of the image is zero";
    }
}

}  // namespace
}  // namespace QOR::Fbx

// The keywords of LightWave scene text, numbered from 0 in list order (0 stands for no
// keyword); LightWaveSceneImporter::KeywordOf looks them up exactly, case-sensitive.
#pragma once

#include <cstdint>

// X(identifier, text)
#define QOR_LWS_KEYWORDS(X)                        \
    X(NO_TOKEN, "no token")                        \
    X(LWSC, "LWSC")                                \
    X(SHOW_OBJECT, "ShowObject")                   \
    X(LOAD_OBJECT_LAYER, "LoadObjectLayer")        \
    X(ADD_LIGHT, "AddLight")                       \
    X(LIGHT_NAME, "LightName")                     \
    X(LIGHT_MOTION, "LightMotion")                 \
    X(NUM_CHANNELS, "NumChannels")                 \
    X(CHANNEL, "Channel")                          \
    X(OPEN_BRACE, "{")                             \
    X(CLOSE_BRACE, "}")                            \
    X(ENVELOPE, "Envelope")                        \
    X(KEY, "Key")                                  \
    X(BEHAVIORS, "Behaviors")                      \
    X(LIGHT_COLOR, "LightColor")                   \
    X(LIGHT_INTENSITY, "LightIntensity")           \
    X(LIGHT_TYPE, "LightType")                     \
    X(AMBIENT_COLOR, "AmbientColor")               \
    X(AMBIENT_INTENSITY, "AmbientIntensity")       \
    X(ADD_CAMERA, "AddCamera")                     \
    X(CAMERA_NAME, "CameraName")                   \
    X(CAMERA_MOTION, "CameraMotion")               \
    X(ZOOM_FACTOR, "ZoomFactor")                   \
    X(FRAME_SIZE, "FrameSize")                     \
    X(PIXEL_ASPECT, "PixelAspect")                 \
    X(APERTURE_HEIGHT, "ApertureHeight")           \
    X(PREVIEW_FIRST_FRAME, "PreviewFirstFrame")    \
    X(PREVIEW_LAST_FRAME, "PreviewLastFrame")      \
    X(PREVIEW_FRAME_STEP, "PreviewFrameStep")      \
    X(FRAMES_PER_SECOND, "FramesPerSecond")        \
    X(OBJECT_MOTION, "ObjectMotion")               \
    X(LIGHT_FALLOFF_TYPE, "LightFalloffType")      \
    X(LIGHT_RANGE, "LightRange")                   \
    X(LIGHT_CONE_ANGLE, "LightConeAngle")          \
    X(LIGHT_EDGE_ANGLE, "LightEdgeAngle")          \
    X(VOLUMETRIC_LIGHTING, "VolumetricLighting")   \
    X(SHADOW_TYPE, "ShadowType")                   \
    X(SHADOW_COLOR, "ShadowColor")                 \
    X(SHADOW_OPTIONS, "ShadowOptions")             \
    X(ADD_NULL_OBJECT, "AddNullObject")            \
    X(PARENT_ITEM, "ParentItem")                   \
    X(FOG_TYPE, "FogType")                         \
    X(FOG_MIN_DISTANCE, "FogMinDistance")          \
    X(FOG_MAX_DISTANCE, "FogMaxDistance")          \
    X(FOG_MIN_AMOUNT, "FogMinAmount")              \
    X(FOG_MAX_AMOUNT, "FogMaxAmount")              \
    X(FOG_COLOR, "FogColor")                       \
    X(TARGET_ITEM, "TargetItem")                   \
    X(PATH_ALIGN_LOOK_AHEAD, "PathAlignLookAhead") \
    X(H_CONTROLLER, "HController")                 \
    X(P_CONTROLLER, "PController")                 \
    X(AFFECT_SPECULAR, "AffectSpecular")           \
    X(MORPH_AMOUNT, "MorphAmount")                 \
    X(MORPH_TARGET, "MorphTarget")                 \
    X(MORPH_SURFACES, "MorphSurfaces")             \
    X(COMMENT, "//")                               \
    X(BONE_FALLOFF_TYPE, "BoneFalloffType")        \
    X(FASTER_BONES, "FasterBones")                 \
    X(ADD_BONE, "AddBone")                         \
    X(BONE_NAME, "BoneName")                       \
    X(SHOW_BONE, "ShowBone")                       \
    X(BONE_ACTIVE, "BoneActive")                   \
    X(BONE_REST_POSITION, "BoneRestPosition")      \
    X(BONE_REST_DIRECTION, "BoneRestDirection")    \
    X(BONE_REST_LENGTH, "BoneRestLength")          \
    X(BONE_WEIGHT_MAP_NAME, "BoneWeightMapName")   \
    X(BONE_WEIGHT_MAP_ONLY, "BoneWeightMapOnly")   \
    X(BONE_NORMALIZATION, "BoneNormalization")     \
    X(BONE_STRENGTH, "BoneStrength")               \
    X(SCALE_BONE_STRENGTH, "ScaleBoneStrength")    \
    X(BONE_MOTION, "BoneMotion")                   \
    X(USE_BONES_FROM, "UseBonesFrom")              \
    X(CHANNEL_HANDLER, "ChannelHandler")

namespace QOR::LightWaveSceneKeyword {

// The type is unscoped, so an enumerator converts to int32_t without a cast and is reached through
// the namespace, as LightWaveSceneKeyword::LWSC. Each value is the row's place in the list: LWSC
// is 1, SHOW_OBJECT 2 and CHANNEL_HANDLER, the last row, 72. A row put in the middle raises the
// value of each row after it, so numbers written out by hand would no longer match; a row appended
// at the end leaves the earlier values as they are.
enum : int32_t {
// Keeps the identifier of a row and drops its text, so X(KEY, "Key") becomes the enumerator KEY
// and a comma. Another macro passed to the same list can keep the texts instead, in the same
// order, so that a value is also the index of its text. It is undefined right after its one use
// and does not reach the files that include this header.
#define QOR_LWS_KEYWORD_ID(id, text) id,
    // The expansion ends in a comma, which lets KEYWORD_QUANTITY follow as one more enumerator. It
    // equals the number of rows, NO_TOKEN included, so real keywords run from 1 to
    // KEYWORD_QUANTITY - 1.
    QOR_LWS_KEYWORDS(QOR_LWS_KEYWORD_ID)
#undef QOR_LWS_KEYWORD_ID
    KEYWORD_QUANTITY
};
// Stops the build when a row is added or removed without a change here: 73 rows give the values 0
// to 72. Only the number is checked, so two rows that trade places still pass although their
// values change.
static_assert(KEYWORD_QUANTITY == 73);

}  // namespace QOR::LightWaveSceneKeyword

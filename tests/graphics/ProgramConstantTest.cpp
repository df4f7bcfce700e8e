// Program constants: the type ids and their names, the 76-byte record and the name map.
#include "graphics/ProgramConstant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "object/Stream.h"
#include "support/EffectTestSupport.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"

namespace QOR {
namespace {

// An object whose record is one program constant.
class ConstantHolder : public Object {
    QOR_DECLARE_RTTI
public:
    ProgramConstant Constant;
    static Object* Factory(Stream& stream) {
        auto* holder = new ConstantHolder;
        holder->Load(stream, stream.CreateLink(holder));
        return holder;
    }
    void Load(Stream& stream, StreamLink* link) override {
        Object::Load(stream, link);
        if (!stream.HasFailed()) Constant.Load(stream);
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        Constant.Save(stream);
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + ProgramConstant::DISK_SIZE;
    }
};
QOR_IMPLEMENT_RTTI(ConstantHolder, "QOR.ConstantHolder", Object)

QOR_STREAM_SAMPLE(ConstantHolder) {
    object.SetName("holder");
    object.Constant = ProgramConstant(ProgramConstant::MATERIAL_DIFFUSE, 3, 2);
    for (int i = 0; i < ProgramConstant::DATA_SIZE; ++i) object.Constant.Data[i] = float(i) / 4;
}

TEST(ProgramConstant, NamesFollowTheIdRules) {
    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{0, "WMatrix"},
                          {5, "WVPMatrix"},
                          {6, "WMatrixT"},
                          {23, "WVPMatrixIT"},
                          {24, "MaterialEmissive"},
                          {27, "MaterialSpecular"},
                          {34, "CameraWorldUp"},
                          {43, "ProjectorWorldRight"},
                          {44, "ProjectorMatrix"},
                          {45, "Light0ModelPosition"},
                          {78, "Light3Specular"},
                          {116, "Light7Attenuation"},
                          {117, "MAX_TYPES"},
                          {118, ""},
                          {255, ""}};
    for (const Case& c : cases) {
        ASSERT_NE(ProgramConstant::GetTypeName(c.id), nullptr) << c.id;
        EXPECT_STREQ(ProgramConstant::GetTypeName(c.id), c.name) << c.id;
    }
    EXPECT_EQ(ProgramConstant::GetTypeName(-1), nullptr);
    EXPECT_EQ(ProgramConstant::GetTypeName(256), nullptr);

    // Every name is built from its id's decomposition.
    const char* matrices[] = {"W", "V", "P", "WV", "VP", "WVP"};
    const char* forms[] = {"", "T", "I", "IT"};
    for (int form = 0; form < 4; ++form) {
        for (int m = 0; m < 6; ++m) {
            EXPECT_EQ(
                std::string(ProgramConstant::GetTypeName(ProgramConstant::MatrixType(m, form))),
                std::string(matrices[m]) + "Matrix" + forms[form]);
        }
    }
    const char* groups[] = {"CameraModel", "CameraWorld", "ProjectorModel", "ProjectorWorld"};
    const char* components[] = {"Position", "Direction", "Up", "Right"};
    for (int g = 0; g < 4; ++g) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(std::string(ProgramConstant::GetTypeName(ProgramConstant::FrameType(g, c))),
                      std::string(groups[g]) + components[c]);
        }
    }
    const char* properties[] = {"ModelPosition",  "ModelDirection", "WorldPosition",
                                "WorldDirection", "Ambient",        "Diffuse",
                                "Specular",       "SpotCutoff",     "Attenuation"};
    for (int light = 0; light < 8; ++light) {
        for (int p = 0; p < 9; ++p) {
            EXPECT_EQ(
                std::string(ProgramConstant::GetTypeName(ProgramConstant::LightType(light, p))),
                "Light" + std::to_string(light) + properties[p]);
        }
    }
}

TEST(ProgramConstant, ConstructionAndRecordRoundTrip) {
    const ProgramConstant built(5, 0, 4);
    EXPECT_STREQ(ProgramConstant::GetTypeName(built.Type), "WVPMatrix");
    EXPECT_EQ(built.BaseRegister, 0);
    EXPECT_EQ(built.RegisterQuantity, 4);
    for (float v : built.Data) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(ProgramConstant().BaseRegister, -1);

    ProgramConstant original(200, -7, 3);
    for (int i = 0; i < 16; ++i) original.Data[i] = float(i) * 0.5f - 2.0f;
    original.Data[3] = std::numeric_limits<float>::infinity();
    original.Data[9] = -std::numeric_limits<float>::infinity();
    uint32_t nanBits = 0x7FC01234u;
    std::memcpy(&original.Data[12], &nanBits, 4);

    QOR::Test::EnsureEffectsStarted();
    Object::InsertFactory("ConstantHolder", &ConstantHolder::Factory);
    ObjectPointer<ConstantHolder> holder = new ConstantHolder;
    holder->Constant = original;
    const std::string bytes = QOR::Test::SaveRecords({holder.Get()});
    ASSERT_GE(bytes.size(), size_t(ProgramConstant::DISK_SIZE));
    // The record is the last 76 bytes: three integers, then the 16 floats bit for bit.
    const char* record = bytes.data() + bytes.size() - ProgramConstant::DISK_SIZE;
    int32_t head[3];
    std::memcpy(head, record, 12);
    EXPECT_EQ(head[0], 200);
    EXPECT_EQ(head[1], -7);
    EXPECT_EQ(head[2], 3);
    EXPECT_EQ(std::memcmp(record + 12, original.Data, 64), 0);

    QOR::Test::RecordLoader loader;
    auto* loaded = DynamicCast<ConstantHolder>(loader.Load(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Constant.Type, 200);
    EXPECT_EQ(loaded->Constant.BaseRegister, -7);
    EXPECT_EQ(loaded->Constant.RegisterQuantity, 3);
    EXPECT_EQ(std::memcmp(loaded->Constant.Data, original.Data, 64), 0);

    // A record cut short fails the load.
    QOR::Test::RecordLoader shortLoader;
    EXPECT_EQ(shortLoader.Load(bytes.substr(0, bytes.size() - 5)), nullptr);
}

TEST(ProgramConstant, NameMapHoldsTheNamesAndTheEmptyName) {
    ProgramConstant::InitializeNameMap();
    const auto* map = ProgramConstant::GetNameMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), 119u);
    EXPECT_EQ(map->at(""), 118);
    EXPECT_EQ(ProgramConstant::FindType("Light3Specular"), 78);
    EXPECT_EQ(ProgramConstant::FindType("MAX_TYPES"), 117);
    EXPECT_EQ(ProgramConstant::FindType("NoSuchType"), -1);
}

}  // namespace
}  // namespace QOR

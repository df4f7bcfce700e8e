// Feeds arbitrary bytes to the native object reader with the program, shader, effect and
// light classes registered. Input that starts with a valid label is read as a file of that
// version (label skipped); anything else as the records of a current-version stream. Every
// loaded light must have one of the four types; every loaded object of these classes must
// print its string tree and save, load and save again into the same bytes; a loaded shader
// effect must survive resolving its programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/LightingEffect.h"
#include "graphics/Program.h"
#include "graphics/Shader.h"
#include "graphics/ShaderEffect.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "scene/Light.h"
#include "system/System.h"

namespace {

int Quiet(const char*, ...) { return 0; }

bool SaveAlone(QOR::Object* object, std::string& bytes) {
    QOR::Stream saver(true);
    saver.Insert(object);
    char* buffer = nullptr;
    uint32_t length = 0;
    if (!saver.Save(buffer, length)) return false;
    bytes.assign(buffer, length);
    delete[] buffer;
    return true;
}

bool IsChecked(const QOR::Object& object) {
    using namespace QOR;
    return object.IsDerived(Light::TYPE) || object.IsDerived(Program::TYPE) ||
           object.IsDerived(Shader::TYPE) || object.IsDerived(Effect::TYPE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &Quiet;
    if (!QOR::Object::FindFactory("ShaderEffect")) QOR::Main::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    QOR::Stream stream;
    const QOR::StreamVersion version = QOR::StreamVersion::FromHeader(bytes, size);
    bool loaded;
    if (version.IsValid()) {
        stream.SetVersion(version);
        const uint32_t skip = QOR::StreamVersion::LABEL_LENGTH;
        loaded = stream.Load(bytes + skip, uint32_t(size - skip));
    } else {
        loaded = stream.Load(bytes, uint32_t(size));
    }
    if (!loaded) return 0;

    std::vector<QOR::ObjectPointer<QOR::Object>> held;
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i) held.emplace_back(stream.GetOrderedObject(i));
    for (const auto& object : held) object->DetachAllControllers();

    for (const auto& object : held) {
        if (!IsChecked(*object)) continue;
        if (auto* light = QOR::DynamicCast<QOR::Light>(object.Get())) {
            if (!QOR::Light::IsValidType(light->Type)) std::abort();
        }
        (void)object->SaveStrings()->ToText();
        std::string saved;
        if (!SaveAlone(object, saved)) std::abort();
        QOR::Stream reloader;
        if (!reloader.Load(saved.data(), uint32_t(saved.size())) || reloader.GetObjectCount() != 1) std::abort();
        std::string again;
        if (!SaveAlone(reloader.GetObjectAt(0), again) || again != saved) std::abort();
        if (auto* effect = QOR::DynamicCast<QOR::ShaderEffect>(object.Get())) {
            for (int pass = 0; pass < effect->GetPassQuantity(); ++pass) effect->LoadPrograms(pass, 4, 8, 4, 16);
            QOR::ObjectPointer<QOR::Object> clone;
            QOR::Object::Clone(effect, clone);
        }
    }
    return 0;
}

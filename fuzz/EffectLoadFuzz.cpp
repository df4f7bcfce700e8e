// Feeds arbitrary bytes to the native object reader with the program, shader, effect and
// light classes registered. Input that starts with a valid label is read as a file of that
// version (label skipped); anything else as the records of a current-version stream. Every
// loaded light must have one of the four types; every loaded object of these classes must
// print its string tree and save, load and save again into the same bytes; a loaded shader
// effect must survive resolving its programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/LightingEffect.h"
#include "graphics/Program.h"
#include "graphics/Shader.h"
#include "graphics/ShaderEffect.h"
#include "object/Main.h"
#include "scene/Light.h"
#include "system/System.h"

namespace {

bool IsChecked(const QOR::Object& object) {
    using namespace QOR;
    return object.IsDerived(Light::TYPE) || object.IsDerived(Program::TYPE) ||
           object.IsDerived(Shader::TYPE) || object.IsDerived(Effect::TYPE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("ShaderEffect");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        if (!IsChecked(*object)) continue;
        if (auto* light = QOR::DynamicCast<QOR::Light>(object.Get())) {
            if (!QOR::Light::IsValidType(light->Type)) std::abort();
        }
        QOR::Fuzz::CheckPrintAndRoundTrip(object);
        if (auto* effect = QOR::DynamicCast<QOR::ShaderEffect>(object.Get())) {
            for (int pass = 0; pass < effect->GetPassQuantity(); ++pass)
                effect->LoadPrograms(pass, 4, 8, 4, 16);
            QOR::ObjectPointer<QOR::Object> clone;
            QOR::Object::Clone(effect, clone);
        }
    }
    return 0;
}

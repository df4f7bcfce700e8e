// Feeds arbitrary bytes to the native object reader with the global-state classes
// registered. Input that starts with a valid label is read as a file of that version (label
// skipped); anything else as the records of a current-version stream. Every loaded state
// must hold only values of its enumerated families, print its string tree, and save, load and
// save again into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/StencilState.h"
#include "graphics/ZBufferState.h"
#include "object/Main.h"
#include "object/Stream.h"
#include "object/StringTree.h"
#include "system/System.h"

namespace {

int Quiet(const char*, ...) { return 0; }

bool InFamilies(const QOR::GlobalState& state) {
    using namespace QOR;
    if (auto* a = DynamicCast<AlphaState>(&state)) {
        return AlphaState::SRC_BLEND.Contains(a->SrcBlend) && AlphaState::DST_BLEND.Contains(a->DstBlend) &&
               AlphaState::TEST.Contains(a->Test);
    }
    if (auto* c = DynamicCast<CullState>(&state)) {
        return CullState::FRONT_FACE.Contains(c->FrontFace) && CullState::CULL_FACE.Contains(c->CullFace);
    }
    if (auto* s = DynamicCast<StencilState>(&state)) {
        return StencilState::COMPARE.Contains(s->Compare) && StencilState::OPERATION.Contains(s->OnFail) &&
               StencilState::OPERATION.Contains(s->OnZFail) && StencilState::OPERATION.Contains(s->OnZPass);
    }
    if (auto* z = DynamicCast<ZBufferState>(&state)) return ZBufferState::COMPARE.Contains(z->Compare);
    return true;
}

// The record bytes of one object saved alone.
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::System::LogFunction = &Quiet;
    if (!QOR::Object::FindFactory("AlphaState")) QOR::Main::Initialize();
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
    // Records of other classes may link objects into cycles; states hold no references.
    for (const auto& object : held) object->DetachAllControllers();

    for (const auto& object : held) {
        auto* state = QOR::DynamicCast<QOR::GlobalState>(object.Get());
        if (!state) continue;
        if (!InFamilies(*state)) std::abort();
        (void)state->SaveStrings()->ToText();

        std::string saved;
        if (!SaveAlone(state, saved)) std::abort();
        QOR::Stream reloader;
        if (!reloader.Load(saved.data(), uint32_t(saved.size())) || reloader.GetObjectCount() != 1) std::abort();
        std::string again;
        if (!SaveAlone(reloader.GetObjectAt(0), again) || again != saved) std::abort();
    }
    return 0;
}

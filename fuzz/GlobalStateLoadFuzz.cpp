// Feeds arbitrary bytes to the native object reader with the global-state classes
// registered. Input that starts with a valid label is read as a file of that version (label
// skipped); anything else as the records of a current-version stream. Every loaded state
// must hold only values of its enumerated families, print its string tree, and save, load and
// save again into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "graphics/AlphaState.h"
#include "graphics/CullState.h"
#include "graphics/StencilState.h"
#include "graphics/ZBufferState.h"
#include "object/Main.h"
#include "system/System.h"

namespace {

bool InFamilies(const QOR::GlobalState& state) {
    using namespace QOR;
    if (auto* a = DynamicCast<AlphaState>(&state)) {
        return AlphaState::SRC_BLEND.Contains(a->SrcBlend) &&
               AlphaState::DST_BLEND.Contains(a->DstBlend) && AlphaState::TEST.Contains(a->Test);
    }
    if (auto* c = DynamicCast<CullState>(&state)) {
        return CullState::FRONT_FACE.Contains(c->FrontFace) &&
               CullState::CULL_FACE.Contains(c->CullFace);
    }
    if (auto* s = DynamicCast<StencilState>(&state)) {
        return StencilState::COMPARE.Contains(s->Compare) &&
               StencilState::OPERATION.Contains(s->OnFail) &&
               StencilState::OPERATION.Contains(s->OnZFail) &&
               StencilState::OPERATION.Contains(s->OnZPass);
    }
    if (auto* z = DynamicCast<ZBufferState>(&state))
        return ZBufferState::COMPARE.Contains(z->Compare);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("AlphaState");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Records of other classes may link objects into cycles; states hold no references.
    const auto held = QOR::Fuzz::LoadAndHold(data, size);
    for (const auto& object : held) {
        auto* state = QOR::DynamicCast<QOR::GlobalState>(object.Get());
        if (!state) continue;
        if (!InFamilies(*state)) std::abort();
        QOR::Fuzz::CheckPrintAndRoundTrip(state);
    }
    return 0;
}

// Feeds arbitrary bytes to the native object reader with the shading atoms registered.
// Input that starts with a valid label is read as a file of that version (label skipped);
// anything else as the records of a current-version stream. Every loaded atom must print its
// string tree and save, load and save again into the same bytes; then the loaded atoms, with
// whatever settings the bytes gave them (wrap modes, filters, alter-material sources, blend
// modes and cube-map profiles out of their ranges), go into a core effect without a
// geometry whose program generator must run to its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "object/Main.h"
#include "shading/AlterMaterialAtom.h"
#include "shading/CoreEffect.h"
#include "shading/ShadingAtom.h"
#include "shading/TextureAtom.h"
#include "system/System.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOR::Fuzz::StartQuietly("TextureAtom");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QOR;
    const auto held = Fuzz::LoadAndHold(data, size);
    ObjectPointer<CoreEffect> effect = new CoreEffect("fuzz", nullptr);
    for (const auto& object : held) {
        auto* atom = DynamicCast<ShadingAtom>(object.Get());
        if (!atom) continue;
        Fuzz::CheckPrintAndRoundTrip(atom);
        if (auto* texture = DynamicCast<TextureAtom>(atom)) {
            for (int axis = -2; axis < 4; ++axis) (void)texture->GetWrap(axis);
        }
        if (auto* alter = DynamicCast<AlterMaterialAtom>(atom)) {
            for (int target = -1; target < 4; ++target) (void)alter->GetAlterSource(target);
        }
        effect->AddAtom(atom);
    }
    effect->Compile(nullptr);
    return 0;
}

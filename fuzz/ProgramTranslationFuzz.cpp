// Program translation: the first byte chooses the kind and the context flags, the rest is
// the program text. A translation is refused or gives a text that starts with its profile,
// ends with no empty line and stays within a bound of its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "renderer/d3d9/Dx9ProgramTranslator.h"

using namespace QOR;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    const std::uint8_t flags = data[0];
    TranslationContext context;
    context.IsVertex = flags & 1;
    context.Fence = flags & 2;
    context.NeedsScreenPosition = flags & 4;
    context.DepthAdjust = flags & 8;
    context.VertexShader11Only = flags & 16;
    context.VertexExtended = flags & 32;
    context.PixelExtended = flags & 64;
    if (flags & 128) {
        context.EffectLocalIndices = {0, 1, 2, 10};
        context.EffectConstants = {ProgramConstant(40, 1, 1), ProgramConstant(41, 10, 4)};
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TranslationResult result;
    if (!Dx9ProgramTranslator::Translate(context, text, result)) {
        if (!result.Text.empty() || result.Refusal.empty()) std::abort();
        return 0;
    }
    if (result.Text.compare(0, 3, context.IsVertex ? "vs_" : "ps_") != 0) std::abort();
    if (result.Text.find("\n\n") != std::string::npos) std::abort();
    if (result.Text.size() > 16 * size + 4096) std::abort();
    for (const ProgramConstant& constant : result.Constants) {
        if (constant.BaseRegister < 0 || constant.RegisterQuantity < 1) std::abort();
        // The translator's own groups leave c5 free; the effect's constants take the
        // registers of their local parameters as they are.
        if (context.IsVertex && context.DepthAdjust && context.EffectConstants.empty() &&
            constant.BaseRegister <= 5 && constant.BaseRegister + constant.RegisterQuantity > 5)
            std::abort();
    }
    return 0;
}

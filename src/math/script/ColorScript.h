// ColorScript: the script classes QOR.ColorRGB and QOR.ColorRGBA. Other script classes
// (materials, lights, styles, the renderer) move colours across with ScriptValue<ColorRGB>
// and ScriptValue<ColorRGBA>; every crossing copies.
#pragma once

#include "math/ColorRGB.h"
#include "math/ColorRGBA.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition ColorRGBScriptClass;
extern const ScriptClassDefinition ColorRGBAScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<ColorRGB>() {
    return ColorRGBScriptClass;
}
template <> inline const ScriptClassDefinition& ScriptClassOf<ColorRGBA>() {
    return ColorRGBAScriptClass;
}

}  // namespace QOR

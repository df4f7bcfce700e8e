// RectangleScript: the script class QOR.Rectangle. The toolkit's script classes (windows,
// views, controls) and the renderer's scissor and drawing calls move rectangles across with
// ScriptValue<Rectangle>; every crossing copies the four integers.
#pragma once

#include "math/Rectangle.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition RectangleScriptClass;

template <> inline const ScriptClassDefinition& ScriptClassOf<Rectangle>() {
    return RectangleScriptClass;
}

}  // namespace QOR

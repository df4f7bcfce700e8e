// The line script classes QOR.Line3f and QOR.Line3d, with the properties Origin and
// Direction (vectors). Rays have the same script shape, written once in
// PrimitiveScriptSupport.h.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

using PrimitiveScript::ORIGIN_DIRECTION_METHODS;
using PrimitiveScript::OriginDirectionClass;

constinit const ScriptClassDefinition Line3fScriptClass{"Line3f", sizeof(Line3f),
                                                        ORIGIN_DIRECTION_METHODS<Line3f>,
                                                        &OriginDirectionClass<Line3f>::Construct};
constinit const ScriptClassDefinition Line3dScriptClass{"Line3d", sizeof(Line3d),
                                                        ORIGIN_DIRECTION_METHODS<Line3d>,
                                                        &OriginDirectionClass<Line3d>::Construct};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Line3fScriptClass) && AddValueType(Line3dScriptClass);
}  // namespace

}  // namespace QOR

// The ray script classes QOR.Ray3f and QOR.Ray3d, with the properties Origin and
// Direction (vectors). Lines have the same script shape, written once in
// PrimitiveScriptSupport.h.
#include "math/script/PrimitiveScriptSupport.h"

namespace QOR {

using PrimitiveScript::ORIGIN_DIRECTION_METHODS;
using PrimitiveScript::OriginDirectionClass;

constinit const ScriptClassDefinition Ray3fScriptClass{"Ray3f", sizeof(Ray3f),
                                                       ORIGIN_DIRECTION_METHODS<Ray3f>,
                                                       &OriginDirectionClass<Ray3f>::Construct};
constinit const ScriptClassDefinition Ray3dScriptClass{"Ray3d", sizeof(Ray3d),
                                                       ORIGIN_DIRECTION_METHODS<Ray3d>,
                                                       &OriginDirectionClass<Ray3d>::Construct};

namespace {
[[maybe_unused]] const bool registered =
    AddValueType(Ray3fScriptClass) && AddValueType(Ray3dScriptClass);
}  // namespace

}  // namespace QOR

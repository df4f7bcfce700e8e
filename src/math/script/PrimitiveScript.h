// PrimitiveScript: the script classes of the geometric primitives, a float and a double
// class each: QOR.Triangle3f/d, Plane3f/d, Box3f/d, Sphere3f/d, Ray3f/d, Segment3f/d and
// Line3f/d. Other script classes (bounding volumes, meshes, the navigator, Transformation)
// move primitives across with ScriptValue<Plane3f> and so on; every crossing copies.
#pragma once

#include "math/Box3.h"
#include "math/Line3.h"
#include "math/Plane3.h"
#include "math/Ray3.h"
#include "math/Segment3.h"
#include "math/Sphere3.h"
#include "math/Triangle3.h"
#include "math/script/ValueTypeBinding.h"

namespace QOR {

extern const ScriptClassDefinition Triangle3fScriptClass;
extern const ScriptClassDefinition Triangle3dScriptClass;
extern const ScriptClassDefinition Plane3fScriptClass;
extern const ScriptClassDefinition Plane3dScriptClass;
extern const ScriptClassDefinition Box3fScriptClass;
extern const ScriptClassDefinition Box3dScriptClass;
extern const ScriptClassDefinition Sphere3fScriptClass;
extern const ScriptClassDefinition Sphere3dScriptClass;
extern const ScriptClassDefinition Ray3fScriptClass;
extern const ScriptClassDefinition Ray3dScriptClass;
extern const ScriptClassDefinition Segment3fScriptClass;
extern const ScriptClassDefinition Segment3dScriptClass;
extern const ScriptClassDefinition Line3fScriptClass;
extern const ScriptClassDefinition Line3dScriptClass;

#define QOR_PRIMITIVE_SCRIPT_CLASS(Type)                                    \
    template <> inline const ScriptClassDefinition& ScriptClassOf<Type>() { \
        return Type##ScriptClass;                                           \
    }
QOR_PRIMITIVE_SCRIPT_CLASS(Triangle3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Triangle3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Plane3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Plane3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Box3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Box3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Sphere3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Sphere3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Ray3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Ray3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Segment3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Segment3d)
QOR_PRIMITIVE_SCRIPT_CLASS(Line3f)
QOR_PRIMITIVE_SCRIPT_CLASS(Line3d)
#undef QOR_PRIMITIVE_SCRIPT_CLASS

}  // namespace QOR

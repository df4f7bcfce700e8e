// BoundingVolumeScript: the instance methods that QOR.BoxBV and QOR.SphereBV share, in the
// order of their method tables. Each kind lists them around its own two methods ("Box" and
// "GetBox", or "Sphere" and "GetSphere").
//
// A bound argument of the other kind is refused with the method's message, naming the kind
// the method expects and the class it received ("... does not receive a valid BoxBV
// (SphereBV)"): no script operation mixes the two kinds.
#pragma once

#include "scene/BoundingVolume.h"

struct lua_State;

namespace QOR::BoundingVolumeScript {

int GetBVType(BoundingVolume& bound, lua_State* L);
int SetCenter(BoundingVolume& bound, lua_State* L);
int GetCenter(BoundingVolume& bound, lua_State* L);
int SetRadius(BoundingVolume& bound, lua_State* L);
int GetRadius(BoundingVolume& bound, lua_State* L);
int TransformBy(BoundingVolume& bound, lua_State* L);
int WhichSide(BoundingVolume& bound, lua_State* L);
int TestIntersection(BoundingVolume& bound, lua_State* L);
int CopyFrom(BoundingVolume& bound, lua_State* L);
int GrowToContain(BoundingVolume& bound, lua_State* L);
int Contains(BoundingVolume& bound, lua_State* L);

}  // namespace QOR::BoundingVolumeScript

// The shared entries before and after the kind's own two methods.
#define QOR_BOUND_METHODS_HEAD(classname)                                            \
    QOR_SCRIPT_INDEX_METHODS(classname),                                             \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::GetBVType>("GetBVType"), \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::SetCenter>("SetCenter"), \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::GetCenter>("GetCenter"), \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::SetRadius>("SetRadius"), \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::GetRadius>("GetRadius")
#define QOR_BOUND_METHODS_TAIL                                                                     \
    ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::TransformBy>("TransformBy"),               \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::WhichSide>("WhichSide"),               \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::TestIntersection>("TestIntersection"), \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::CopyFrom>("CopyFrom"),                 \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::GrowToContain>("GrowToContain"),       \
        ::QOR::ObjectMethodOf<&::QOR::BoundingVolumeScript::Contains>("Contains")

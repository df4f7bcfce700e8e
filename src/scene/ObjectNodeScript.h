// ObjectNodeScript: the script methods of the nodes that carry one object (QOR.CameraNode,
// QOR.LightNode): the constructor QOR.X() or QOR.X(object), "Set<Object>", which refuses
// anything but an object of the class (nil included, so that a script cannot clear it), and
// "Get<Object>". Kind describes the class:
//   using Node = ...; using Held = ...;
//   static constexpr const char* NODE, *OBJECT, *ARGUMENT   ("CameraNode", "Camera", "camera")
//   static void Set(Node&, Held*); static Held* Get(const Node&);
#pragma once

#include "math/script/ScriptBinding.h"
#include "object/QualifiedName.h"
#include "scripting/ObjectScript.h"

extern "C" {
#include <lua.h>
}

namespace QOR {

template <class Kind> struct ObjectNodeScript {
    using Node = typename Kind::Node;
    using Held = typename Kind::Held;

    static int Set(Node& node, lua_State* L) {
        Held* object = Held::FromLua(L, 1);
        if (!object) {
            return ScriptErrorf(L, "%s:Set%s does not receive a valid %s (%s)",
                                node.GetQualifiedName(QN_LOG).c_str(), Kind::OBJECT, Kind::OBJECT,
                                ScriptTypeName(L, 1));
        }
        Kind::Set(node, object);
        return 0;
    }

    static int Get(Node& node, lua_State* L) {
        Held* object = Kind::Get(node);
        return object ? PushObject(L, object) : 0;
    }

    // QOR.X([object]): argument 1 is the class table.
    static int Construct(lua_State* L) {
        const int arguments = lua_gettop(L) - 1;
        Held* object = arguments == 1 ? Held::FromLua(L, 2) : nullptr;
        if (arguments > 1 || (arguments == 1 && !object)) {
            return ScriptErrorf(L, "Invalid call to %s(%d parameters): either %s() or %s(%s)",
                                Kind::NODE, arguments, Kind::NODE, Kind::NODE, Kind::ARGUMENT);
        }
        return PushObject(L, new Node(object), true);
    }
};

}  // namespace QOR

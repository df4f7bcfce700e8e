// TransformationScript: the script class QOR.Transformation. Unlike the value types, a
// transformation is not copied into scripts: its box holds the address of the native object,
// so a script acts on the object itself (a scene object's Local and World properties push
// its own transformations, not owned). Transformations that a script constructs, or that
// Inverse makes, belong to their box and are deleted when it is collected.
//
// Each machine keeps the boxes in the weak table QOR.Transformation.__objects, keyed by the
// object's address. Every box ever made is also listed natively until it is collected, so a
// dying transformation empties its boxes in every machine.
//
// QOR.Transformation.IDENTITY is the box of the process-wide Transformation::IDENTITY,
// which native code copies: the setters refuse to change it.
#pragma once

struct lua_State;

namespace QOR {

class Transformation;
class VirtualMachine;

namespace TransformationScript {

// Creates the class in the state once (1 when it exists already); the state must belong to
// a machine for IDENTITY to get its box. Always 1.
int RegisterClass(lua_State* state);
// Pushes QOR.Transformation and answers its index, or 0 with nothing pushed.
int GetClassTable(lua_State* state);
// The transformation boxed at the index, or null (another value, a dead box).
Transformation* FromLua(lua_State* state, int index);

}  // namespace TransformationScript

}  // namespace QOR

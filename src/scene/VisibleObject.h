// VisibleObject: one entry of a visible set, as the culler fills it and effects draw from
// it. A geometry entry has an object and no effect; the opening bracket of a global effect
// has both (the node and its effect); the closing bracket has neither.
#pragma once

namespace QOR {

class Effect;
class Spatial;

struct VisibleObject {
    Spatial* Object = nullptr;
    Effect* GlobalEffect = nullptr;
};

}  // namespace QOR

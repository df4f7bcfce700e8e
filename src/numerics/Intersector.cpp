/*
 * Gives the four query forms a default answer of false, so derived classes override just those
 * they support.
 */
#include "numerics/Intersector.h"

namespace QOR {

bool Intersector::Test(float, const Vector3f&, const Vector3f&) { return false; }

bool Intersector::Test() { return false; }

bool Intersector::Find(float, const Vector3f&, const Vector3f&) { return false; }

bool Intersector::Find() { return false; }

}  // namespace QOR

/*
 * Clips the float range of the line's parameter against the box for both queries, so Test and Find
 * agree.
 */
#include "numerics/IntrLine3Box3.h"

#include <cfloat>

namespace QOR {

bool IntrLine3Box3::Test() { return Meets(m_line.Origin, m_line.Direction, -FLT_MAX, FLT_MAX); }

bool IntrLine3Box3::Find() {
    return DoClipping(-FLT_MAX, FLT_MAX, m_line.Origin, m_line.Direction, m_box, true, m_quantity,
                      m_point, m_intersectionType);
}

}  // namespace QOR

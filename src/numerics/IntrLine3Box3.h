// IntrLine3Box3: a whole line against a solid oriented box.
//
// Find clips [-FLT_MAX, FLT_MAX]; Test answers whether that leaves anything of the box.
#pragma once

#include "math/Line3.h"
#include "numerics/IntrLinearBox3.h"

namespace QOR {

class IntrLine3Box3 : public IntrLinearBox3 {
public:
    IntrLine3Box3(const Line3f& line, const Box3f& box) : IntrLinearBox3(box), m_line(line) {}

    const Line3f& GetLine() const { return m_line; }
    const Box3f& GetBox() const { return m_box; }

    using Intersector::Find;
    using Intersector::Test;
    bool Test() override;
    bool Find() override;

private:
    const Line3f& m_line;
};

}  // namespace QOR

-- QOR.BoundingVolume, QOR.BoxBV and QOR.SphereBV: constructors, class functions, the
-- shared methods, and the refusal of a bound of the other kind.

local V = QOR.Vector3f

test("class functions and constants", function()
    check_equal(QOR.BoundingVolume.BV_BOX, 1)
    check_equal(QOR.BoxBV.BV_BOX, 1)
    local b = QOR.BoundingVolume.Create()
    check_equal(b:GetBVType(), 1)
    check_equal(b:GetRadius(), 1)
    check_equal(QOR.BoxBV.CreateSphere():GetBVType(), 0)
    check_refused("Invalid call to BoundingVolume.CreateBox(cont): cont is not a boolean (number)",
        QOR.BoundingVolume.CreateBox, 1)
    check_refused("Invalid call to BoxBV(2 parameters): either BoxBV() or BoxBV(align) or BoxBV(box3f) or BoxBV(box3f,align)",
        QOR.BoxBV, QOR.Box3f(), 3)
    check_refused("Invalid call to SphereBV(1 parameters): either SphereBV() or SphereBV.New(sphere3f)",
        QOR.SphereBV, 1)
end)

test("tests through the scripts", function()
    local box = QOR.BoxBV()
    check_equal(box:TestIntersection(V(5, 0, 0), V(-1, 0, 0)), true)
    check_equal(box:TestIntersection(V(5, 0, 0), V(1, 0, 0)), false)
    check_equal(box:TestIntersection(V(5, 0, 0), V(1, 0, 0), -3.4028235e38), true)
    check_equal(box:TestIntersection(V(5, 0, 0), V(-1, 0, 0), 0, 3.5), false)
    check_equal(box:WhichSide(QOR.Plane3f(V(1, 0, 0), 5)), -1)
    check_refused(box:GetQualifiedName() .. ":WhichSide does not receive a valid Plane3 (number)", box.WhichSide, box, 5)
    local other = QOR.BoxBV()
    other:SetCenter(V(4, 0, 0))
    box:GrowToContain(other)
    check_equal(box:Contains(V(4.9, 0, 0)), true)
end)

test("the kinds are never mixed", function()
    local box, sphere = QOR.BoxBV(), QOR.SphereBV(QOR.Sphere3f(V(0, 0, 0), 2))
    local who = box:GetQualifiedName()
    check_refused(who .. ":CopyFrom does not receive a valid BoxBV (SphereBV)", box.CopyFrom, box, sphere)
    check_refused(who .. ":GrowToContain does not receive a valid BoxBV (SphereBV)", box.GrowToContain, box, sphere)
    check_refused(who .. ":TestIntersection does not receive a valid (origin,direction) Vector3f tuple nor a BoxBV (SphereBV)",
        box.TestIntersection, box, sphere)
    check_refused(who .. ":TransformBy does not receive a valid Transformation plus BoxBV (userdata,SphereBV)",
        box.TransformBy, box, QOR.Transformation(), sphere)
    check_refused(sphere:GetQualifiedName() .. ":CopyFrom does not receive a valid SphereBV (BoxBV)", sphere.CopyFrom, sphere, box)
    check_equal(box:GetRadius(), 1, "unchanged")
    check_equal(sphere:GetRadius(), 2, "unchanged")
    check_refused(who .. ":CopyFrom does not receive a valid BoundingVolume (number)", box.CopyFrom, box, 1)
end)

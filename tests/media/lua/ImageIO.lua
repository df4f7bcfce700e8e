-- QOR.ImageIO: the class table and the list of importable image types.

test("the class table and its type list", function()
    check_equal(tostring(QOR.ImageIO), "class QOR.ImageIO")
    local types = QOR.ImageIO.GetSupportedFileTypes()
    check_equal(#types, 22)
    check_equal(types[1], ".qori")
    check_equal(types[22], ".sgi")
    check_equal(getmetatable(types).__mode, "kv")
end)

-- QOR.Icon: the forms its constructor chooses, bounds, explicit bounds and the refusals.

test("the constructor's forms", function()
    add_image("pic", 16, 8)
    for _, icon in ipairs({ QOR.Icon("pic"), QOR.Icon("pic", true, false), QOR.Icon("pic", 1) }) do
        check(icon:GetStyle() ~= nil, "image form")
        check_equal(icon:GetTexture(), nil)
        check_numbers(pack(icon:GetBounds()), { 16, 8 })
    end
    local textured = QOR.Icon("pic", false)
    check_equal(textured:GetStyle(), nil)
    check(textured:GetTexture() ~= nil, "texture form")
    check_numbers(pack(textured:GetBounds()), { 16, 8 })
    local around = QOR.Icon(textured:GetTexture())
    check_equal(around:GetTexture(), textured:GetTexture())
    check_equal(around:GetName(), "")
    check(string.find(textured:GetName(), "^Icon") ~= nil, "named after its address")
    check_refused("Invalid call to QOR.Icon(Texture): no valid Texture (table)", QOR.Icon, {})
end)

test("explicit bounds", function()
    local icon = QOR.Icon("pic")
    check_numbers(pack(icon:GetExplicitBounds()), { -1, -1 })
    check_equal(icon:SetExplicitBounds(3.7, "2"), nil)
    check_numbers(pack(icon:GetExplicitBounds()), { 3, 2 })
    check_refused("Invalid call to SetExplicitBounds(width,height): width or height are not numbers. (string,nil)",
        icon.SetExplicitBounds, icon, "a", nil)
    check_numbers(pack(icon:GetExplicitBounds()), { 3, 2 })
end)

test("the defaults of the scheme", function()
    local icon = QOR.Icon("pic")
    check_refused("Icon indexing receives invalid string", function() return icon[""] end)
    check_refused("Icon new indexing receives invalid string", function() icon[""] = 1 end)
    icon.note = "kept"
    check_equal(icon.note, "kept")
    check_equal(tostring(QOR.Icon), "class QOR.Icon")
    check_raises("can only be concatenated with a string", function() return icon .. {} end)
    check_raises("Icon expected, got table", QOR.Icon.GetBounds, {})
end)

-- QOR.Effect and QOR.ShaderEffect: the class tables, the pass quantity, each pass's
-- blending state and the refusals of GetBlending; a lighting effect is a ShaderEffect.

local function id_text(o)
    return string.format("%u", o:GetID())
end

test("class tables and inheritance", function()
    check_equal(tostring(QOR.Effect), "class QOR.Effect")
    check_equal(tostring(QOR.ShaderEffect), "class QOR.ShaderEffect")
    local e = new_effect("base")
    local s = new_shader_effect(2, "fx")
    check(e:IsDerived(QOR.Object), "an Effect is an Object")
    check(s:IsDerived(QOR.Effect), "a ShaderEffect is an Effect")
    check_equal(s:GetType(), QOR.ShaderEffect)
    check_equal(tostring(s), "ShaderEffect \"fx\" (" .. id_text(s) .. ")")
    check_equal(s:GetName(), "fx", "Object's methods reach shader effects")
end)

test("a lighting effect is seen as a ShaderEffect", function()
    local l = new_lighting_effect("lit")
    check_equal(getmetatable(l), QOR.ShaderEffect)
    check_equal(l:GetPassQuantity(), 1)
end)

test("pass quantity and blending", function()
    local s = new_shader_effect(2, "fx")
    check_equal(s:GetPassQuantity(), 2)
    local first = s:GetBlending(0)
    local second = s:GetBlending(1)
    check(first ~= nil and second ~= nil, "both passes have blending")
    check_equal(first.BlendEnabled, true)
    check_equal(first.SrcBlend, QOR.AlphaState.SBF_SRC_ALPHA)
    check_equal(second.SrcBlend, QOR.AlphaState.SBF_DST_COLOR)
    check_equal(second.DstBlend, QOR.AlphaState.DBF_ZERO)
    check_equal(s:GetBlending("1"), second, "numeric text names a pass")
end)

test("GetBlending refusals", function()
    local s = new_shader_effect(2, "fx")
    local who = s:GetQualifiedName()
    for_cases({
        { 2, who .. ":GetBlending(2) cannot access out-of-0-2 range pass" },
        { -1, who .. ":GetBlending(-1) cannot access out-of-0-2 range pass" },
        { "two", who .. ":GetBlending does not receive a valid number (string)" },
        { nil, who .. ":GetBlending does not receive a valid number (nil)" },
    }, function(row)
        check_refused(row[2], s.GetBlending, s, row[1])
    end)
end)

test("indexing", function()
    local s = new_shader_effect(1, "fx")
    s.custom = 5
    check_equal(s.custom, 5, "scripts keep their own fields on a box")
    check_equal(s.NoSuchField, nil)
    check_refused("ShaderEffect indexing receives invalid string", function() return s[""] end)
    local e = new_effect("e")
    check_refused("Effect new indexing receives invalid string", function() e[""] = 1 end)
end)

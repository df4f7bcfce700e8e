-- The script classes of the shading atoms: constructors and their refusals, constants, the
-- texture atom's settings, the alter-material sources, the bump atom's parallax, projectors,
-- the shadow-map sizes, the Enabled property, and the refusals with their messages.

test("texture atom", function()
    local T = QOR.TextureAtom
    for_cases({
        { "BM_REPLACE", 0 }, { "BM_MULTIPLY", 1 }, { "BM_ADD", 2 }, { "CP_NONE", 0 },
        { "CP_POSITION", 1 }, { "CP_NORMAL", 2 }, { "CP_EYENORMAL", 3 },
    }, function(row) check_equal(T[row[1]], row[2], row[1]) end)
    local a = T("stone", "stone.png", 2)
    check_equal(a:GetCoordUnit(), 2)
    check_equal(a:GetImageName(), "stone.png")
    check_equal(T("plain", 7):GetCoordUnit(), -1)
    check_equal(T("plain", 7):GetImageName(), "7")
    check_refused("Invalid call to TextureAtom(1 parameters): either TextureAtom(name,imagename) " ..
        "or TextureAtom(name,imagename,unit)", T, "stone")
    a:SetBlendMode(T.BM_ADD)
    check_equal(a:GetBlendMode(), 2)
    a:SetCubemapProfile(T.CP_NORMAL)
    check_equal(a:GetCubemapProfile(), 2)
    a:SetFilter(3)
    check_equal(a:GetFilter(), 3)
    a:SetAnisotropy(4)
    check_equal(a:GetAnisotropy(), 4)
    a:SetBorderColor(QOR.ColorRGBA(0.5, 0.25, 1, 1))
    check_numbers({ a:GetBorderColor()[1], a:GetBorderColor()[2] }, { 0.5, 0.25 })
    local who = a:GetQualifiedName()
    for_cases({
        { "SetImageName does not receive a valid string (table)", "SetImageName", {} },
        { "SetCoordUnit does not receive a valid number (string)", "SetCoordUnit", "x" },
        { "SetBlendMode does not receive a valid number (nil)", "SetBlendMode" },
        { "SetCubemapProfile does not receive a valid number (boolean)", "SetCubemapProfile", true },
        { "SetFilter does not receive a valid number (string)", "SetFilter", "x" },
        { "SetAnisotropy does not receive a valid number (table)", "SetAnisotropy", {} },
        { "SetBorderColor does not receive a valid ColorRGBA (number)", "SetBorderColor", 1 },
    }, function(row)
        check_refused(who .. ":" .. row[1], a[row[2]], a, row[3])
    end)
end)

test("wrap modes", function()
    local a = QOR.TextureAtom("w", "w.png")
    a:SetWrap(2)
    check_equal(a:GetWrap(), 2)
    check_equal(a:GetWrap(0), 2)
    a:SetWrap(3, 2)
    check_equal(a:GetWrap(), 5, "the axes differ")
    check_equal(a:GetWrap(2), 3)
    check_equal(a:GetWrap(1), 2)
    local who = a:GetQualifiedName()
    check_refused(who .. ":SetWrap does not receive a valid number (string)", a.SetWrap, a, "x")
    -- Axes are 1 to 3 (0 or none for all three); others are refused, and change nothing.
    check_refused(who .. ":SetWrap does not receive a valid coordinate (number)", a.SetWrap, a, 1, 4)
    check_refused(who .. ":SetWrap does not receive a valid coordinate (number)", a.SetWrap, a, 1, -1)
    check_refused(who .. ":GetWrap does not receive a valid coordinate (number)", a.GetWrap, a, 4)
    check_refused(who .. ":GetWrap does not receive a valid coordinate (string)", a.GetWrap, a, "x")
    check_equal(a:GetWrap(2), 3)
end)

test("alter-material sources", function()
    local A = QOR.AlterMaterialAtom
    for_cases({
        { "AT_SPECULAR", 0 }, { "AT_SHININESS", 1 }, { "AS_NONE", 0 }, { "AS_R", 1 }, { "AS_G", 2 },
        { "AS_B", 3 }, { "AS_A", 4 }, { "AS_RGB", 5 },
    }, function(row) check_equal(A[row[1]], row[2], row[1]) end)
    local a = A("alter", "gloss.png")
    check_equal(a:GetAlterSource(A.AT_SPECULAR), A.AS_NONE)
    a:SetAlterSource(A.AS_A)
    check_equal(a:GetAlterSource(A.AT_SPECULAR), A.AS_A)
    check_equal(a:GetAlterSource(A.AT_SHININESS), A.AS_A)
    a:SetAlterSource(A.AS_RGB)
    check_equal(a:GetAlterSource(A.AT_SPECULAR), A.AS_RGB)
    check_equal(a:GetAlterSource(A.AT_SHININESS), A.AS_A, "RGB is no shininess source")
    a:SetAlterSource(A.AS_G, A.AT_SHININESS)
    check_equal(a:GetAlterSource(A.AT_SHININESS), A.AS_G)
    check_equal(a:GetAlterSource(A.AT_SPECULAR), A.AS_RGB)
    local who = a:GetQualifiedName()
    -- Targets and sources outside their ranges are refused and change nothing.
    check_refused(who .. ":GetAlterSource does not receive a valid number (number)", a.GetAlterSource, a, 2)
    check_refused(who .. ":GetAlterSource does not receive a valid number (string)", a.GetAlterSource, a, "x")
    check_refused(who .. ":SetAlterSource does not receive a valid number (number)", a.SetAlterSource, a, 1, 9)
    check_refused(who .. ":SetAlterSource does not receive a valid number (number)", a.SetAlterSource, a, 6)
    check_refused(who .. ":SetAlterSource does not receive a valid number (no value)", a.SetAlterSource, a)
    check_equal(a:GetAlterSource(A.AT_SHININESS), A.AS_G)
    check_refused("Invalid call to AlterMaterialAtom(3 parameters): expected AlterMaterialAtom(name,imagename)",
        A, "a", "b", 1)
end)

test("bump atom", function()
    new_image("flat.png", false)
    new_image("height.png", true)
    local flat = QOR.BumpAtom("flat", "flat.png")
    flat:SetParallaxRatio(0.25)
    check_equal(flat:GetParallaxRatio(), 0, "no alpha, no height")
    local tall = QOR.BumpAtom("tall", "height.png")
    tall:SetParallaxRatio(0.25)
    check_equal(tall:GetParallaxRatio(), 0.25)
    check_equal(tall:GetBumpStrength(), 1)
    tall:SetBumpStrength(2)
    check_equal(tall:GetBumpStrength(), 2)
    local who = tall:GetQualifiedName()
    check_refused(who .. ":SetParallaxRatio does not receive a valid number (string)", tall.SetParallaxRatio, tall, "x")
    check_refused(who .. ":SetBumpStrength does not receive a valid number (no value)", tall.SetBumpStrength, tall)
    check_refused("Invalid call to BumpAtom(1 parameters): expected BumpAtom(name,imagename)", QOR.BumpAtom, "b")
end)

test("lighting atom", function()
    local light = QOR.Light()
    local a = QOR.LightingAtom("lamp", light)
    check(rawequal(a:GetLight(), light), "the atom's light")
    check_equal(select("#", a:GetProjection()), 0)
    check_equal(select("#", a:GetProjectionCamera()), 0)
    check_equal(a.RemoveBackProjection, false)
    a.RemoveBackProjection = true
    check_equal(a.RemoveBackProjection, true)
    a.SaveDiffuse = 0.5
    check_equal(a.SaveDiffuse, 0.5)
    local camera = QOR.Camera()
    a:SetProjection(camera, "slide.png")
    check_equal(a:GetProjection():GetImageName(), "slide.png")
    check(rawequal(a:GetProjectionCamera(), camera), "the projection camera")
    a:SetProjection(camera)
    check_equal(a:GetProjection():GetImageName(), "")
    local who = a:GetQualifiedName()
    check_refused(who .. ":SetProjection does not receive a valid Camera (number)", a.SetProjection, a, 1)
    refused_assignment(who .. ":SaveDiffuse does not receive a valid number (table)",
        function() a.SaveDiffuse = {} end)
    refused_assignment(who .. ":RemoveBackProjection does not receive a valid boolean (number)",
        function() a.RemoveBackProjection = 1 end)
    check_equal(a.SaveDiffuse, 0.5)
    check_refused("Invalid call to LightingAtom(1 parameters): expected LightingAtom(name,light)",
        QOR.LightingAtom, "lamp")
    check_refused("Invalid call to LightingAtom(2 parameters): expected LightingAtom(name,light)",
        QOR.LightingAtom, "lamp", camera)
end)

test("shadow-lighting atom", function()
    local S = QOR.ShadowLightingAtom
    for_cases({
        { "NO_FACES", 0 }, { "POSITIVE_X", 1 }, { "NEGATIVE_X", 2 }, { "POSITIVE_Y", 4 },
        { "NEGATIVE_Y", 8 }, { "POSITIVE_Z", 16 }, { "NEGATIVE_Z", 32 }, { "ALL_FACES", 63 },
    }, function(row) check_equal(S[row[1]], row[2], row[1]) end)
    local s = S("sun", QOR.Light())
    check_equal(s:HasShadow(), false, "no scene yet")
    local who = s:GetQualifiedName()
    clear_log()
    s:SetWidth(0)
    check_equal(last_log(), "", "a size of 0 changes nothing, silently")
    check_refused(who .. ":SetWidth does not receive a valid integer", s.SetWidth, s, "x")
    check_refused(who .. ":SetBounds does not receive a valid pair of integer", s.SetBounds, s, 1)
    check_refused(who .. ":SetCubic does not receive a valid boolean", s.SetCubic, s, 1)
    s.PCFilter = true
    check_equal(s.PCFilter, true)
    refused_assignment(who .. ":UpdateMask does not receive a valid number (boolean)",
        function() s.UpdateMask = true end)
    check_refused("Invalid call to ShadowLightingAtom(0 parameters): expected ShadowLightingAtom(name,light)", S)
end)

test("Enabled, text and concatenation", function()
    local a = QOR.TextureAtom("t", "t.png")
    check_equal(a.Enabled, true)
    a.Enabled = false
    check_equal(a.Enabled, false)
    refused_assignment(a:GetQualifiedName() .. ".Enabled does not receive a valid boolean! (number)",
        function() a.Enabled = 1 end)
    check_equal(a.Enabled, false)
    check_equal("x" .. a, "x" .. tostring(a))
    check_raises("can only be concatenated with a string!", function() return a .. {} end)
    check_equal(tostring(QOR.ShadingAtom), "class QOR.ShadingAtom")
    check_equal(tostring(QOR.CoreEffect), "class QOR.CoreEffect")
    check_refused("TextureAtom indexing receives invalid string", function() return a[""] end)
    check_refused("TextureAtom new indexing receives invalid string", function() a[""] = 1 end)
end)

-- QOR.Renderer: the class table and its constants, the text of renderers and of the class,
-- concatenation, the class table that constructs nothing, and boxes of dead renderers.
-- The runner publishes `renderer` (a live renderer pushed twice as `renderer` and `again`)
-- and `dead` (the box of a renderer destroyed since).

test("constants", function()
    local R = QOR.Renderer
    for_cases({
        { "RFT_TEXTURE", 0 }, { "RFT_VECTOR", 1 }, { "VFRM_OUTLINE", 0 }, { "VFRM_POLYGON", 1 },
        { "RV_UNKNOWN", 0 }, { "RV_ATI", 1 }, { "RV_INTEL", 2 }, { "RV_NVIDIA", 3 },
        { "AT_UNKNOWN", 0 }, { "AT_NONE", 1 }, { "AT_BASIC", 2 }, { "AT_MINIMAL", 3 },
        { "AT_PARTIAL", 4 }, { "AT_FULL", 5 }, { "AT_FULL_HDR", 6 }, { "AT_FULL_HDR_MS", 7 },
        { "AT_QUANTITY", 8 }, { "RA_UNKNOWN", 0 }, { "RA_OPENGL", 1 }, { "RA_D3D", 2 },
        { "RA_QUANTITY", 3 },
    }, function(row)
        check_equal(R[row[1]], row[2], row[1])
    end)
    check_equal(R.__class, "Renderer")
end)

test("text and concatenation", function()
    local text = tostring(renderer)
    check(string.match(text, "^QOR%.Renderer%(0?x?%x+%)$") ~= nil, text)
    check_equal(tostring(QOR.Renderer), "class QOR.Renderer")
    check_equal("x" .. renderer, "x" .. text)
    check_equal(renderer .. "y", text .. "y")
    check_equal("see " .. QOR.Renderer, "see class QOR.Renderer")
    check_raises("can only be concatenated with a string!", function() return renderer .. {} end)
    check_raises("class QOR.Renderer can only be concatened with strings!",
        function() return QOR.Renderer .. 1 end)
end)

test("boxes", function()
    check(rawequal(renderer, again), "a renderer pushed twice has one box")
    check_equal(select("#", QOR.Renderer()), 0, "scripts cannot make renderers")
    check_equal(getmetatable(renderer), QOR.Renderer)
    -- A dead renderer's box is no renderer any more.
    clear_log()
    local shown = tostring(dead)
    check_equal(shown, nil)
    check(string.find(last_log(), "Renderer.__tostring does not receive a valid Renderer instance",
        1, true) ~= nil, last_log())
end)

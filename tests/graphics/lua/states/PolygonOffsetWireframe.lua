-- QOR.PolygonOffsetState and QOR.WireframeState.

test("polygon offset", function()
    local s = QOR.PolygonOffsetState()
    for_cases({
        { "FillEnabled", "boolean", false, true, true, 1 },
        { "LineEnabled", "boolean", false, true, true, "yes" },
        { "PointEnabled", "boolean", false, true, true, nil },
        { "Scale", "number", 0, -1.5, -1.5, "much" },
        { "Bias", "number", 0, "2.5", 2.5, false },
    }, function(row) check_property(s, row) end)
end)

test("wireframe", function()
    local s = QOR.WireframeState()
    check_property(s, { "Enabled", "boolean", false, true, true, 1 })
end)

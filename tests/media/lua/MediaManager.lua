-- QOR.MediaManager: the class table and the typed reads of the application's preferences,
-- which a window's machine reaches too, with the refusals of a bad name.

local M = QOR.MediaManager

test("the class table prints and joins strings", function()
    check_equal(tostring(M), "class QOR.MediaManager")
    check_equal("x" .. M, "xclass QOR.MediaManager")
    check_equal(M .. "!", "class QOR.MediaManager!")
    check_raises("class QOR.MediaManager can only be concatened with strings!", function()
        return M .. {}
    end)
end)

test("reads go to the application machine", function()
    check_equal(QOR.__prefs, nil)  -- this machine holds none
    check_equal(M.GetPref("ASSIMP_HANDLE_RAZUZORO"), true)
    check_equal(M.GetPrefNumber("ASSIMP_SMOOTHING_ANGLE"), 45)
    check_equal(M.GetPrefString("ASSIMP_SMOOTHING_ANGLE"), "45")
    check_equal(M.GetPref("SCRIPT_ONLY_KEY"), false)
    check_equal(M.GetPrefString("SCRIPT_ONLY_KEY"), "")
    check_equal(M.GetPrefNumber("SCRIPT_ONLY_KEY"), 0)
end)

test("a name must be a non-empty string", function()
    for_cases({
        { "GetPref", "no value" },
        { "GetPrefNumber", "number", 5 },
        { "GetPrefString", "string", "" },
        { "GetPref", "table", {} },
    }, function(row)
        local name, typeName = row[1], row[2]
        check_refused("MediaManager." .. name .. " does not receive a valid preference (" .. typeName .. ")",
            M[name], unpack(row, 3))
    end)
end)

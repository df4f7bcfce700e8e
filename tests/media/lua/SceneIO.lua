-- QOR.SceneIO: imports from files and memory blocks with the scene and its camera, native
-- export, the extension list and the refusals of bad arguments.

local S = QOR.SceneIO

test("the class table prints", function()
    check_equal(tostring(S), "class QOR.SceneIO")
end)

test("a file import gives the scene, and the camera when the stream holds one", function()
    local scene, camera = S.Import(scene_file("lonely"))
    check_equal(scene:GetName(), "lonely")
    check_equal(camera, nil)
    scene, camera = S.Import(scene_file("room", "eye"))
    check_equal(scene:GetName(), "room")
    check_equal(camera:GetName(), "eye")
    check_equal(select("#", S.Import(temp_path("missing.qors"))), 0)
end)

test("a memory import reads the block it is given", function()
    local file = io.open(scene_file("block", "view"), "rb")
    local bytes = file:read("*a")
    file:close()
    local scene, camera = S.Import("block.qors", bytes, #bytes)
    check_equal(scene:GetName(), "block")
    check_equal(camera:GetName(), "view")
    check_equal(select("#", S.Import("block.qors", bytes, 21)), 0)  -- the label alone
end)

test("refusals name the argument's type", function()
    for_cases({
        { "SceneIO.Import does not receive a valid filename (no value)" },
        { "SceneIO.Import does not receive a valid filename (string)", "" },
        { "SceneIO.Import does not receive a valid filename (number)", 7 },
        { "SceneIO.Import does not receive a valid memory block (string)", "a.qors", "" },
        { "SceneIO.Import does not receive a valid memory block size (no value)", "a.qors", "abc" },
        { "SceneIO.Import does not receive a valid memory block size (number)", "a.qors", "abc", 0 },
        { "SceneIO.Import does not receive a valid memory block size (number)", "a.qors", "abc", 4 },
        { "SceneIO.Import does not receive a valid memory block size (string)", "a.qors", "abc", "x" },
    }, function(row)
        check_refused(row[1], S.Import, unpack(row, 2))
    end)
    local scene = S.Import(scene_file("target"))
    check_refused("SceneIO.Export does not receive a valid Spatial object (string)", S.Export, "x", "y.qors")
    check_refused("SceneIO.Export does not receive a valid filename (no value)", S.Export, scene)
    check_refused("SceneIO.Export does not receive a valid filename (string)", S.Export, scene, "")
end)

test("export writes a native stream that imports again", function()
    local scene = S.Import(scene_file("exported"))
    local path = temp_path("copy.qors")
    check_equal(S.Export(scene, path), true)
    check_equal(S.Import(path):GetName(), "exported")
    check_equal(S.Export(scene, temp_path("copy.qorsz")), false)
    check_equal(S.Export(scene, temp_path("copy.txt")), false)
end)

test("the supported file types are sorted in a weak table", function()
    local types = S.GetSupportedFileTypes()
    check_equal(getmetatable(types).__mode, "kv")
    local found = {}
    for i = 1, #types do
        found[types[i]] = true
        if i > 1 then
            check(types[i - 1] < types[i], "sorted at " .. i)
        end
    end
    check(found[".qors"] and found[".qorz"] and found[".qorsz"] and found[".lws"], "the native and LightWave types")
end)

-- The opened state: globals, print and tostring, LuaSocket's preloaded cores.

test("globals", function()
    check(type(QOR.System) == "table")
    check(type(QOR.Vector2f) == "table" and type(QOR.Vector2d) == "table")
    check(type(package.preload["socket.core"]) == "function")
    check(type(package.preload["mime.core"]) == "function")
    for _, name in ipairs({ "string", "table", "math", "io", "os", "debug", "package" }) do
        check(type(_G[name]) == "table", name)
    end
end)

test("require finds the socket cores without a search", function()
    local savedPath, savedCPath = package.path, package.cpath
    package.path, package.cpath = "", ""
    local ok, core = pcall(require, "socket.core")
    check(ok and type(core) == "table", tostring(core))
    local okMime, mime = pcall(require, "mime.core")
    check(okMime and type(mime) == "table", tostring(mime))
    package.path, package.cpath = savedPath, savedCPath
end)

test("tostring shows numbers with six significant digits", function()
    for_cases({
        { 1, "1" }, { 1.5, "1.5" }, { 1 / 3, "0.333333" }, { 1e20, "1e+20" }, { -0.000012345678, "-1.23457e-05" },
        { 123456789, "1.23457e+08" }, { "text", "text" }, { true, "true" }, { nil, "nil" },
    }, function(row)
        check_equal(tostring(row[1]), row[2])
    end)
    check_equal("" .. 1 / 3, "0.33333333333333", "concatenation keeps Lua's own format")
end)

test("print writes one log entry", function()
    print("a", 1, nil, 1 / 3)
    check_equal(last_log(), "a\t1\tnil\t0.333333")
    print()
    check_equal(last_log(), "")
    local long = string.rep("x", 5000)
    print(long, long)
    check_equal(last_log(), long .. "\t" .. long, "a long line is written whole")
end)

test("print uses the global tostring", function()
    local saved = tostring
    tostring = function(v) return "<" .. type(v) .. ">" end
    print(1, "a")
    tostring = saved
    check_equal(last_log(), "<number>\t<string>")
end)

test("print refuses a tostring result that is not a string", function()
    local odd = setmetatable({}, { __tostring = function() return {} end })
    check_raises("'tostring' must return a string to 'print'", print, odd)
end)

-- The machinery every value-type class shares, seen through QOR.Vector2f: class tables,
-- class-level text and concatenation, instance checks, the error convention.

local V = QOR.Vector2f

test("namespace and class texts", function()
    check_equal(tostring(QOR), "namespace QOR")
    check_equal(tostring(V), "class QOR.Vector2f")
    check_equal(getmetatable(V(1, 2)), V, "an instance's metatable reads as its class table")
end)

test("class table concatenation", function()
    check_equal("x" .. V, "xclass QOR.Vector2f")
    check_equal(V .. 1, "class QOR.Vector2f1")
    check_raises("class QOR.Vector2f can only be concatened with strings!", function() return V .. {} end)
    local v = V(1, 2)
    check_raises("Instance of class QOR.Vector2f @ ", function() return V .. v end)
end)

test("refusals answer nil and the message after the script position", function()
    clear_log()
    local r, err = V(1, 2):Dot("x")
    check_equal(r, nil)
    check_equal(err, "Binding.lua:" .. (debug.getinfo(1, "l").currentline - 2)
        .. ": Invalid call to Vector2.Dot(op): op is not a vector (string)")
    check_equal(last_log(), err, "the same text reaches the log")
end)

test("a method on something else raises the argument error", function()
    check_raises("bad argument #1 to 'Dot' (Vector2f expected, got number)", function() return V.Dot(5, V(1, 2)) end)
    check_raises("Vector2f expected, got no value", function() return V.Length() end)
end)

test("a metamethod reached without an instance refuses", function()
    local add = debug.getmetatable(V(1, 2)).__add
    local r = add(1, 2)
    check_equal(r, nil)
    check(string.find(last_log(), "no instance of the class", 1, true) ~= nil, last_log())
end)

test("a removed class table is rebuilt at the next push", function()
    local v = V(1, 2)
    local old = QOR.Vector2f
    QOR.Vector2f = nil
    check_equal(v.Length, nil, "names find no class table")
    local w = v + v -- pushes a Vector2f, which registers the class again
    check(type(QOR.Vector2f) == "table" and QOR.Vector2f ~= old, "a new class table")
    check_equal(getmetatable(w), QOR.Vector2f)
    check_equal(v:Length(), w:Length() / 2, "old instances work again")
    QOR.Vector2f = old
end)

test("a namespace that is not a table is replaced", function()
    local saved = QOR
    QOR = 5
    local v = saved.Vector2f(1, 2) * 2 -- the push looks the namespace up again
    check(type(QOR) == "table", "a fresh namespace table")
    check_equal(tostring(QOR), "namespace QOR")
    check(type(QOR.Vector2f) == "table")
    check_equal(v[2], 4)
    QOR = saved
end)

test("values survive the collector", function()
    local kept = {}
    for i = 1, 200 do
        kept[i] = V(i, -i) + V(0, 0)
    end
    collectgarbage("collect")
    for i = 1, 200 do
        check_equal(kept[i][1], i)
    end
    check(V(1, 2):Normalize() > 0, "a temporary stays alive through its method")
end)

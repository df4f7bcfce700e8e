-- Every constructor, method and operator of the vector and matrix classes (and the row
-- proxies) called with hostile arguments: missing values, NaN, huge numbers, strings,
-- tables, functions and instances of the wrong class. Each call must come back without
-- raising a Lua error (refusals answer nil and a message), and ASan and UBSan watch the
-- native side.

local CLASSES = { "Vector3f", "Vector3d", "Vector4f", "Vector4d", "Matrix2f", "Matrix2d",
    "Matrix3f", "Matrix3d", "Matrix4f", "Matrix4d" }

-- The pool of arguments; it holds nil, so it is walked by its count.
local pool = { n = 0 }
local function add(value)
    pool.n = pool.n + 1
    pool[pool.n] = value
end
for _, value in ipairs({ 0 / 0, 1e300, -1e300, 2 ^ 31, -0.5, 2.5, "3", "x", {}, true, print }) do
    add(value)
end
add(nil)
for _, name in ipairs(CLASSES) do
    local instance = QOR[name]()
    add(instance)
    if string.find(name, "Matrix") then
        instance[1][1] = 0 / 0
        add(instance[2])
    end
end

local reported = 0
local function expect_no_error(what, ok, err)
    if not ok and reported < 10 then
        reported = reported + 1
        check(false, what .. " raised: " .. tostring(err))
    end
end

test("constructors", function()
    for _, name in ipairs(CLASSES) do
        local class = QOR[name]
        for i = 1, pool.n do
            local a = pool[i]
            for j = 1, pool.n do
                local b = pool[j]
                for _, count in ipairs({ 1, 2, 3, 4, 9, 16 }) do
                    local args = { a }
                    for k = 2, count do
                        args[k] = b
                    end
                    expect_no_error(name .. " constructor", pcall(class, unpack(args, 1, count)))
                end
            end
            clear_log()
        end
    end
end)

-- An instance holding NaN and a huge entry, so that methods also run on hostile values.
local function hostile(name)
    local instance = QOR[name]()
    if string.find(name, "Matrix") then
        instance[1][1] = 0 / 0
        instance[2][2] = 1e300
    else
        instance[1] = 0 / 0
        instance[2] = 1e300
    end
    return instance
end

test("methods", function()
    for _, name in ipairs(CLASSES) do
        for method, fn in pairs(QOR[name]) do
            if type(fn) == "function" then
                for i = 1, pool.n do
                    for j = 1, pool.n do
                        local self = (i + j) % 2 == 0 and QOR[name]() or hostile(name)
                        expect_no_error(name .. "." .. method, pcall(fn, self, pool[i], pool[j], pool[j], pool[j]))
                    end
                    clear_log()
                end
            end
        end
    end
end)

local BINARY = {
    function(a, b) return a + b end,
    function(a, b) return a - b end,
    function(a, b) return a * b end,
    function(a, b) return a / b end,
    function(a, b) return a % b end,
    function(a, b) return a ^ b end,
    function(a, b) return a .. b end,
    function(a, b) return a[b] end,
    function(a, b) a[b] = b end,
    function(a, b) a[1] = b end,
}

test("operators and indices", function()
    for i = 1, pool.n do
        local target = pool[i]
        if type(target) == "userdata" then
            local ok, err = pcall(function() return -target end)
            if not ok and not string.find(tostring(err), "attempt to", 1, true) then
                expect_no_error("unary minus", ok, err)
            end
            for j = 1, pool.n do
                for k, op in ipairs(BINARY) do
                    ok, err = pcall(op, target, pool[j])
                    -- Only Lua's own errors may appear: ^ on a class without it, a proxy
                    -- in arithmetic, or concatenating two proxies.
                    if not ok and not string.find(tostring(err), "attempt to", 1, true) then
                        expect_no_error("operator " .. k, ok, err)
                    end
                    if k <= 7 then
                        ok, err = pcall(op, pool[j], target)
                        if not ok and not string.find(tostring(err), "attempt to", 1, true) then
                            expect_no_error("operator " .. k .. " on the right", ok, err)
                        end
                    end
                end
            end
            clear_log()
        end
    end
end)

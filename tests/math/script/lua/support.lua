-- Assertions for the script tests. The runner (tests/support/LuaTestRunner.h) loads this
-- file into every state before the test file; each failure is recorded with the script
-- position of the failing check and reported by the runner.
--
--   test(name, function() ... end)       one case; an error inside it fails the case only
--   check(condition, message)
--   check_equal(actual, expected, message)
--   check_refused(message, fn, ...)       fn(...) answers nil and ends its message with
--                                         `message` (returned, or logged by an operator)
--   check_raises(text, fn, ...)           fn(...) raises an error containing `text`
--   for_cases(rows, function(row) ... end)  one run per row; failures name the row
--   last_log()                            the last log entry, without its newline
--   clear_log()
--
-- and helpers of the value-type scripts:
--
--   check_numbers(actual, expected, message)   two lists of numbers, equal entry by entry
--                                         (so -0 equals 0)
--   check_matrix(m, n, expected, message)  the n x n entries of m, row after row, read
--                                         through its row proxies
--   check_components(v, n, expected, message)   v[1] .. v[n]
--   near(a, b, tolerance)                 |a - b| <= tolerance (default 1e-12)
--   same_vector(v, x, y, z, tolerance)    v[1] .. v[3] are x, y, z (exactly, or within tolerance)
--   pack(...)                             the values as a list with their count n
--   NEGATIVE_ZERO                         -0, computed at run time (the compiler would merge a
--                                         constant -0 with 0)

failures = {}
local context = {}

local function where(level)
    local info = debug.getinfo(level + 1, "Sl")
    if not info then
        return "?"
    end
    return string.format("%s:%d", info.short_src, info.currentline or 0)
end

-- The position of the first caller outside this file.
local function caller()
    local level = 2
    while true do
        local info = debug.getinfo(level, "S")
        if not info then
            return where(2)
        end
        if not string.find(info.short_src, "support.lua", 1, true) then
            return where(level)
        end
        level = level + 1
    end
end

local function fail(message)
    local prefix = caller()
    if #context > 0 then
        prefix = prefix .. " [" .. table.concat(context, " / ") .. "]"
    end
    failures[#failures + 1] = prefix .. ": " .. message
end

local function show(value)
    if type(value) == "string" then
        return string.format("%q", value)
    end
    return tostring(value) .. " (" .. type(value) .. ")"
end

function test(name, fn)
    context[#context + 1] = name
    local ok, err = pcall(fn)
    if not ok then
        failures[#failures + 1] = "[" .. table.concat(context, " / ") .. "] raised: " .. tostring(err)
    end
    context[#context] = nil
end

function for_cases(rows, fn)
    for i, row in ipairs(rows) do
        context[#context + 1] = "case " .. i
        local ok, err = pcall(fn, row)
        if not ok then
            fail("raised: " .. tostring(err))
        end
        context[#context] = nil
    end
end

function check(condition, message)
    if not condition then
        fail(message or "check failed")
    end
    return condition
end

function check_equal(actual, expected, message)
    if actual ~= expected and not (actual ~= actual and expected ~= expected) then
        fail((message and (message .. ": ") or "") .. "expected " .. show(expected) .. ", got " .. show(actual))
        return false
    end
    return true
end

local function ends_with(text, suffix)
    return type(text) == "string" and string.sub(text, -#suffix) == suffix
end

function check_refused(message, fn, ...)
    clear_log()
    local results = { pcall(fn, ...) }
    if not results[1] then
        fail("expected a refusal, got the error " .. show(results[2]))
        return
    end
    if results[2] ~= nil then
        fail("expected nil, got " .. show(results[2]))
    end
    local reported = results[3]
    if reported ~= nil and not ends_with(reported, message) then
        fail("returned message " .. show(reported) .. " does not end with " .. show(message))
    end
    if not ends_with(last_log(), message) then
        fail("logged " .. show(last_log()) .. ", expected it to end with " .. show(message))
    end
end

function check_numbers(actual, expected, message)
    local same = #actual == #expected
    for i = 1, #expected do
        same = same and actual[i] == expected[i]
    end
    return check(same, (message or "numbers") .. ": expected " .. table.concat(expected, ",")
        .. ", got " .. table.concat(actual, ","))
end

function check_matrix(m, n, expected, message)
    if check(m ~= nil, (message or "") .. ": no matrix") then
        local entries = {}
        for r = 1, n do
            for c = 1, n do
                entries[#entries + 1] = m[r][c]
            end
        end
        check_numbers(entries, expected, message)
    end
end

function check_components(v, n, expected, message)
    if check(v ~= nil, (message or "") .. ": no vector") then
        local components = {}
        for i = 1, n do
            components[i] = v[i]
        end
        check_numbers(components, expected, message)
    end
end

function near(a, b, tolerance)
    return math.abs(a - b) <= (tolerance or 1e-12)
end

function same_vector(v, x, y, z, tolerance)
    if v == nil then
        return false
    end
    if tolerance == nil then
        return v[1] == x and v[2] == y and v[3] == z
    end
    return near(v[1], x, tolerance) and near(v[2], y, tolerance) and near(v[3], z, tolerance)
end

function pack(...)
    return { n = select("#", ...), ... }
end

local zero = 0
NEGATIVE_ZERO = -zero

function check_raises(text, fn, ...)
    local ok, err = pcall(fn, ...)
    if ok then
        fail("expected an error containing " .. show(text))
    elseif not string.find(tostring(err), text, 1, true) then
        fail("error " .. show(err) .. " does not contain " .. show(text))
    end
end

-- A refused property assignment: it raises nothing and logs a line that ends with message.
function refused_assignment(message, fn)
    clear_log()
    pcall(fn)
    local logged = last_log()
    check(string.sub(logged, -#message) == message,
        "logged " .. tostring(logged) .. ", expected it to end with " .. message)
end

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

function check_raises(text, fn, ...)
    local ok, err = pcall(fn, ...)
    if ok then
        fail("expected an error containing " .. show(text))
    elseif not string.find(tostring(err), text, 1, true) then
        fail("error " .. show(err) .. " does not contain " .. show(text))
    end
end

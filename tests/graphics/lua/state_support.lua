-- Helpers of the global-state scripts in states/, loaded after the shared assertions.
--
--   check_property(state, row)   row = { name, kind, default, value, read, bad }: the property
--                                reads default (also through the method "_name"), stores value
--                                and reads it back as read, then refuses bad with the
--                                "does not receive a valid <kind>" text and keeps read.
--   property_text(state, name, kind, value)   that refusal text for a value

function property_text(s, name, kind, value)
    return string.format("%s:%s does not receive a valid %s (%s)", tostring(s), name, kind, type(value))
end

function check_property(s, row)
    local name, kind, default, value, read, bad = row[1], row[2], row[3], row[4], row[5], row[6]
    check_equal(s[name], default, name .. " default")
    check_equal(s["_" .. name](s), default, name .. " read as a method")
    s[name] = value
    check_equal(s[name], read, name .. " after writing")
    check_refused(property_text(s, name, kind, bad), function() s[name] = bad end)
    check_equal(s[name], read, name .. " kept after a refusal")
    s["_" .. name](s, default)
    check_equal(s[name], default, name .. " written as a method")
end

-- The refusal of an enumerated value outside its family; text is the value as Lua's ".."
-- prints it (the value itself when it prints the same through tostring).
function range_text(s, name, prefix, value, text)
    return string.format("%s:%s does not receive a valid %s value (%s)", tostring(s), name, prefix, text or tostring(value))
end

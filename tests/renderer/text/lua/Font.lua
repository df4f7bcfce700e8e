-- QOR.Font: constants, texts, the class table that constructs nothing, the methods and their
-- refusals. `font` is the renderer's texture font (DejaVu Sans 12), `vfont` its vector font.

test("class", function()
    check_equal(QOR.Font.FT_TEXTURE, 0)
    check_equal(QOR.Font.FT_VECTOR, 1)
    check_equal(tostring(QOR.Font), "class QOR.Font")
    check(string.match(tostring(font), "^QOR%.Font%(0?x?%x+%)$") ~= nil, tostring(font))
    check_equal(QOR.Font(), nil)
    check_raises("Font expected", function() return QOR.Font.GetSize({}) end)
end)

test("description", function()
    check_equal(font:GetFaceName(), "DejaVu Sans")
    check_equal(font:GetBold(), false)
    check_equal(font:GetItalic(), false)
    check_equal(font:GetSize(), 12)
    check_equal(font:GetType(), 0)
    check_equal(vfont:GetType(), 1)
    check_equal(font:GetMap(), 1970170211)
    check(font:GetMapQuantity() > 1)
    check_equal(select("#", font:GetMapList()), 0)
end)

test("sizes and maps", function()
    check_equal(font:SetSize(13.5), true)
    check_equal(font:GetSize(), 14)
    check_equal(font:SetSize(12.5), true)
    check_equal(font:GetSize(), 12)
    check_equal(font:SetSize(0), false)
    check_refused("Invalid call to Font.SetSize(size): size is not a number (string)",
        font.SetSize, font, "big")
    local line = debug.getinfo(1, "l").currentline + 1
    local _, message = font:SetSize("big")
    check_equal(message, "Font.lua:" .. line ..
        ": Invalid call to Font.SetSize(size): size is not a number (string)")
    check_equal(font:SetMap(99), false)
    check_refused("Invalid call to Font.SetMap(index): index is not a number (nil)",
        font.SetMap, font, nil)
end)

test("advance", function()
    local extent = font:GetAdvance("Hello")
    check(extent[1] > 20 and extent[2] > 5, tostring(extent))
    check_refused("Invalid call to Font.GetAdvance(string): string is not a valid string (table)",
        font.GetAdvance, font, {})
end)

test("ids", function()
    check_equal(font:GetID("Tahoma", 12.9, false, true), "Tahoma,12,false,true")
    for_cases({
        { { "Tahoma", 12, false }, "Invalid call to GetID(3 parameters): expected GetID(name,size,bold,italic)" },
        { { {}, 12, false, true }, "Invalid call to Font.GetID(name,size,bold,italic): string is not a valid string (table)" },
        { { "T", "x", false, true }, "Invalid call to Font.GetID(name,size,bold,italic): size is not a number! (string)" },
        { { "T", 1, 1, true }, "Invalid call to Font.GetID(name,size,bold,italic): bold is not a boolean! (number)" },
        { { "T", 1, true, "no" }, "Invalid call to Font.GetID(name,size,bold,italic): italic is not a boolean! (string)" },
    }, function(row)
        check_refused(row[2], font.GetID, font, unpack(row[1]))
    end)
end)

-- QOR.ImageIO: the class table and the list of importable image types.

test("the class table and its type list", function()
    check_equal(tostring(QOR.ImageIO), "class QOR.ImageIO")
    local types = QOR.ImageIO.GetSupportedFileTypes()
    check_equal(#types, 22)
    check_equal(types[1], ".qori")
    check_equal(types[22], ".sgi")
    check_equal(getmetatable(types).__mode, "kv")
end)

test("files and blocks import as catalog images owned by the script", function()
    local image = QOR.ImageIO.Import(sample_path("rgb.png"))
    check_equal(image:GetName(), "rgb.png")
    check_equal(QOR.ImageIO.Import(sample_path("grey.png"), false, "named"):GetName(), "named")
    local file = io.open(sample_path("rgba.tga"), "rb")
    local bytes = file:read("*a")
    file:close()
    check_equal(QOR.ImageIO.Import("block.tga", bytes, #bytes, false):GetName(), "block.tga")
    check_equal(select("#", QOR.ImageIO.Import(temp_path("missing.png"))), 0)
    check_equal(select("#", QOR.ImageIO.Import("cut.png", bytes, 10)), 0)
end)

test("export answers whether the file was written", function()
    local image = QOR.ImageIO.Import(sample_path("rgb.png"))
    check_equal(QOR.ImageIO.Export(image, temp_path("copy.bmp")), true)
    check_equal(QOR.ImageIO.Export(image, temp_path("copy.png"), false), true)
    check_equal(QOR.ImageIO.Import(temp_path("copy.bmp")):GetName(), "copy.bmp")
    check_equal(QOR.ImageIO.Export(image, temp_path("copy.pict")), false)
end)

test("refusals name the argument's type", function()
    local I = QOR.ImageIO
    for_cases({
        { "ImageIO.Import does not receive a valid path (no value)" },
        { "ImageIO.Import does not receive a valid path (string)", "" },
        { "ImageIO.Import does not receive a valid path (table)", {} },
        { "ImageIO.Import does not receive a valid filename (string)", "a.png", true, "" },
        { "ImageIO.Import does not receive a valid memory block (string)", "a.png", "" },
        { "ImageIO.Import does not receive a valid memory block size (no value)", "a.png", "abc" },
        { "ImageIO.Import does not receive a valid memory block size (number)", "a.png", "abc", 4 },
        { "ImageIO.Import does not receive a valid invert boolean (number)", "a.png", "abc", 3, 1 },
    }, function(row)
        check_refused(row[1], I.Import, unpack(row, 2))
    end)
    local image = I.Import(sample_path("rgb.png"))
    check_refused("ImageIO.Export does not receive a valid Image object (string)\n", I.Export, "x", "y.png")
    check_refused("ImageIO.Export does not receive a valid string second parameter for the filename (no value)",
                  I.Export, image)
    check_refused("ImageIO.Export does not receive a valid boolean third parameter for the Y invert flag (string)",
                  I.Export, image, "y.png", "yes")
end)

-- QOR.MovieIO: movies into textures, with a movie made by the ffmpeg command.

local function make_movie(name)
    local path = temp_path(name)
    local made = os.execute("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=25 "
        .. "-frames:v 5 -pix_fmt yuv420p -c:v mpeg4 '" .. path .. "'")
    check_equal(made, 0)
    return path
end

test("the class table and its type list", function()
    check_equal(tostring(QOR.MovieIO), "class QOR.MovieIO")
    local types = QOR.MovieIO.GetSupportedFileTypes()
    check_equal(#types, 12)
    check_equal(types[1], ".mov")
    check_equal(types[12], ".avi")
end)

test("an imported movie plays and stops", function()
    local movie = QOR.MovieIO.Import(make_movie("clip.mp4"))
    check_equal(movie:GetName(), "clip.mp4")
    check_equal(QOR.MovieIO.IsPlaying(movie), false)
    QOR.MovieIO.Play(movie)
    update_movies()
    check_equal(QOR.MovieIO.IsPlaying(movie), true)
    QOR.MovieIO.Stop(movie)
    check_equal(QOR.MovieIO.IsPlaying(movie), false)
    check_equal(select("#", QOR.MovieIO.Import(temp_path("missing.mov"))), 0)
    check_equal(select("#", QOR.MovieIO.Import(make_movie("once.avi"), false)), 1)
end)

test("refusals name the argument's type", function()
    local M = QOR.MovieIO
    for_cases({
        { "MovieIO.Import does not receive a valid filename (no value)", M.Import },
        { "MovieIO.Import does not receive a valid filename (string)", M.Import, "" },
        { "MovieIO.Import does not receive a valid boolean second parameter for the looping state (number)",
          M.Import, "a.mov", 1 },
        { "MovieIO.IsPlaying does not receive a valid Texture object (number)\n", M.IsPlaying, 5 },
        { "MovieIO.Play does not receive a valid Texture object (string)\n", M.Play, "a" },
        { "MovieIO.Stop does not receive a valid Texture object (table)\n", M.Stop, {} },
    }, function(row)
        check_refused(row[1], row[2], unpack(row, 3))
    end)
end)

test("export functions refuse what is no renderer", function()
    local M = QOR.MovieIO
    for_cases({
        { "MovieIO.BeginExport does not receive a valid Renderer object (string)\n", M.BeginExport, "r", "a.mp4" },
        { "MovieIO.GetExportFrameRate does not receive a valid Renderer object (no value)\n", M.GetExportFrameRate },
        { "MovieIO.DoExport does not receive a valid Renderer object (number)\n", M.DoExport, 1 },
        { "MovieIO.EndExport does not receive a valid Renderer object (table)\n", M.EndExport, {} },
    }, function(row)
        check_refused(row[1], row[2], unpack(row, 3))
    end)
end)

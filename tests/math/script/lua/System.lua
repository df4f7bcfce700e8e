-- QOR.System: the library table, its constants, search directories, paths, files and the
-- refusal of every malformed argument. SCRATCH is a fresh folder for this run.

local S = QOR.System

local function count(...)
    return select("#", ...)
end

local function write(name, text)
    local path = SCRATCH .. "/" .. name
    local file = assert(io.open(path, "wb"))
    file:write(text)
    file:close()
    return path
end

test("class table", function()
    check_equal(tostring(S), "class QOR.System")
    check_equal("x" .. S, "xclass QOR.System")
    check_equal(S .. 1, "class QOR.System1")
    check_raises("class QOR.System can only be concatened with strings!", function() return S .. {} end)
    check_equal(S.NoSuchFunction, nil)
end)

test("constants", function()
    for_cases({
        { "PLATFORM_WINDOWS", 0 }, { "PLATFORM_MACINTOSH", 1 }, { "SM_READ", 0 }, { "SM_WRITE", 1 },
        { "SM_READ_WRITE", 2 }, { "OSV_APPLE", 0 }, { "OSV_MICROSOFT", 1 }, { "OSV_UNKNOWN", 2 },
        { "VER_OSX_PANTHER_OR_BELOW", 0 }, { "VER_OSX_TIGER", 1 }, { "VER_OSX_LEOPARD", 2 },
        { "VER_WINDOWS_95", 4 }, { "VER_WINDOWS_98", 5 }, { "VER_WINDOWS_ME", 6 }, { "VER_WINDOWS_NT", 7 },
        { "VER_WINDOWS_2000", 8 }, { "VER_WINDOWS_XP", 9 }, { "VER_WINDOWS_2003", 10 },
        { "VER_WINDOWS_VISTA", 11 }, { "VER_UNKNOWN", 13 },
    }, function(row)
        check_equal(S[row[1]], row[2], row[1])
    end)
end)

test("operating system", function()
    check_equal(S.GetPlatform(), 0)
    check_equal(S.GetOSVendor(), S.OSV_UNKNOWN, "a Linux host has the unknown vendor")
    check_equal(S.GetOSVersion(), S.VER_UNKNOWN)
    check_equal(type(S.GetOSVersionName()), "string")
    check_equal(S.GetVersion(), 0)
    check(S.GetTime() >= 0)
end)

test("search directories", function()
    S.RemoveAllDirectories()
    check_equal(S.GetDirectoryQuantity(), 0)
    check(S.InsertDirectory(SCRATCH .. "/a"))
    check(S.InsertDirectory(SCRATCH .. "/b"))
    check_equal(S.InsertDirectory(SCRATCH .. "/b"), false, "an entry is listed once")
    check_equal(S.GetDirectoryQuantity(), 2)
    check_equal(S.GetDirectory(1), SCRATCH .. "/b/", "the newest entry comes first")
    check_equal(S.GetDirectory("2"), SCRATCH .. "/a/", "a numeric text is an index")
    for_cases({ { 1.5, "/b/" }, { 1.99, "/b/" }, { 2.7, "/a/" }, { "2.9", "/a/" } }, function(row)
        check_equal(S.GetDirectory(row[1]), SCRATCH .. row[2], "an index is truncated toward zero")
    end)
    for_cases({ { 0 }, { 0.9 }, { -0.5 }, { 3 }, { 3.5 }, { -1 }, { 1e300 }, { -1e300 }, { 0 / 0 } }, function(row)
        check_equal(count(S.GetDirectory(row[1])), 0, "no value for index " .. tostring(row[1]))
    end)
    check_equal(S.GetDirectory(SCRATCH .. "/a"), 2, "the position of a listed folder")
    check_equal(S.GetDirectory(SCRATCH .. "/c"), 0)
    check(S.RemoveDirectory(SCRATCH .. "/b"))
    check_equal(S.GetDirectoryQuantity(), 1)
    S.RemoveAllDirectories()
    check_equal(S.GetDirectoryQuantity(), 0)
end)

test("GetPath finds a file on the search directories", function()
    write("found.txt", "x")
    S.RemoveAllDirectories()
    S.InsertDirectory(SCRATCH)
    check_equal(S.GetPath("found.txt"), SCRATCH .. "/found.txt")
    check_equal(S.GetPath("found.txt", S.SM_READ_WRITE), SCRATCH .. "/found.txt")
    check_equal(count(S.GetPath("missing.txt")), 0)
    S.RemoveAllDirectories()
end)

test("paths", function()
    check_equal(S.NormalizePath("a\\b"), "a/b")
    check_equal(S.NormalizePath("a/b", true), "a/b/")
    local name, folder = S.ParsePath("a/b/c.txt")
    check_equal(name, "c.txt")
    check_equal(folder, "a/b/")
    local base, extension = S.ParseExtension("a/B.TXT", true)
    check_equal(extension, ".txt")
    check(base ~= nil)
    check_equal(S.GetLastComponent("a/b/c"), "c")
    check_equal(S.RemoveLastComponent("a/b/c"), "a/b")
    check(S.IsHTTP("http://x.org/a"))
    check(S.IsFTP("ftp://x.org/a"))
    check(S.IsAbsolutePath("/a"))
    check(not S.IsAbsolutePath("a"))
    check(S.IsArchivePath("pack.zip/a.txt"))
    check_equal(S.GetArchivePath("a.txt"), "")
    check_equal(S.IsFile(5), false, "a number is a text")
end)

test("files and folders", function()
    local empty = write("empty.bin", "")
    local full = write("full.bin", "12345")
    check(S.IsFile(full) and not S.IsDirectory(full))
    check(S.FileExists(full))
    check_equal(S.FileLength(full), 5)
    check_equal(count(S.FileLength(empty)), 0, "an empty file gives no value")
    check(S.FileTime(full) > 0 and S.LastFileTime(full) > 0)
    check(S.FileTime(full, true) > 0)
    check(S.MakePath(SCRATCH .. "/x/y"))
    check(S.IsDirectory(SCRATCH .. "/x/y"))
    check(S.FileCopy(full, SCRATCH .. "/x/copy.bin"))
    check_equal(S.FileLength(SCRATCH .. "/x/copy.bin"), 5)
    local listed = {}
    for _, entry in ipairs(S.GetDirectoryContents(SCRATCH .. "/x")) do
        listed[entry] = true
    end
    check(listed["."] and listed[".."] and listed["y"] and listed["copy.bin"])
end)

test("result tables keep their entries", function()
    local tokens = S.ParseTokens("one two three")
    collectgarbage("collect")
    check_equal(#tokens, 3)
    check_equal(tokens[3], "three")
    check_equal(count(S.ParseTokens("")), 0)
end)

test("current directory", function()
    local saved = S.GetCurrDirectory()
    check(S.SetCurrDirectory(SCRATCH))
    check_equal(S.GetCurrDirectory(), SCRATCH)
    check(S.SetCurrDirectory(saved))
end)

test("dialogs and messages do not block", function()
    check_equal(count(S.OpenFileRequest("Open", { ".qors", 5, {} })), 0, "cancelled")
    check_equal(count(S.SaveFileRequest("Save")), 0, "cancelled")
    S.DisplayMessage("hello from a script")
    check(string.find(last_log(), "hello from a script", 1, true) ~= nil)
end)

test("refused arguments", function()
    local file = write("f.txt", "x")
    for_cases({
        { "NativePath", {}, "System.NativePath does not receive a valid string (no value)\n" },
        { "GetLastComponent", { {} }, "System.GetLastComponent does not receive a valid string (table)\n" },
        { "RemoveLastComponent", { true }, "System.RemoveLastComponent does not receive a valid string (boolean)\n" },
        { "LocateComponent", { nil, "a" }, "System.LocateComponent does not receive a valid path string (nil)\n" },
        { "LocateComponent", { "a" }, "System.LocateComponent does not receive a valid component string (no value)\n" },
        { "SetCurrDirectory", { {} }, "System.SetCurrDirectory does not receive a valid string (table)\n" },
        { "IsFile", { {} }, "System.IsFile does not receive a valid string (table)\n" },
        { "IsDirectory", { {} }, "System.IsDirectory does not receive a valid string (table)\n" },
        { "MakeDirectory", { {} }, "System.MakeDirectory does not receive a valid string (table)\n" },
        { "MakePath", { {} }, "System.MakePath does not receive a valid string (table)\n" },
        { "FileCopy", { {}, "b" }, "System.FileCopy does not receive a valid source path string (table)\n" },
        { "FileCopy", { "a" }, "System.FileCopy does not receive a valid destination path string (no value)\n" },
        { "SaveFileRequest", { {} }, "System.SaveFileRequest does not receive a valid string (table)\n" },
        { "IsFTP", { {} }, "System.IsFTP does not receive a valid string (table)\n" },
        { "IsHTTP", { {} }, "System.IsHTTP does not receive a valid string (table)\n" },
        { "DisplayMessage", { {} }, "System.DisplayMessage does not receive a valid string (table)\n" },
        { "DisplayFatalMessage", { {} }, "System.DisplayFatalMessage does not receive a valid string (table)\n" },
        { "OpenURL", { {} }, "System.OpenURL does not receive a valid string (table)\n" },
        { "NormalizePath", { {} }, "System.NormalizePath does not receive a valid string (table)\n" },
        { "NormalizePath", { "a", 1 }, "System.NormalizePath does not receive a valid boolean as the second parameter (number)\n" },
        { "NormalizePath", { "a", nil }, "System.NormalizePath does not receive a valid boolean as the second parameter (nil)\n" },
        { "AbsolutePath", { {} }, "System.AbsolutePath does not receive a valid string (table)\n" },
        { "ParsePath", { {} }, "System.ParsePath does not receive a valid string (table)\n" },
        { "ParseExtension", { {} }, "System.ParseExtension does not receive a valid string (table)\n" },
        { "ParseExtension", { "a", "yes" }, "System.ParseExtension does not receive a valid boolean as the second parameter (string)\n" },
        { "IsLocal", { {} }, "System.IsLocal does not receive a valid string (table)\n" },
        { "IsAbsolutePath", { {} }, "System.IsAbsolutePath does not receive a valid string (table)\n" },
        { "IsArchivePath", { {} }, "System.IsArchivePath does not receive a valid string (table)\n" },
        { "GetArchivePath", { {} }, "System.GetArchivePath does not receive a valid string (table)\n" },
        { "FileExists", { {} }, "System.FileExists does not receive a valid string (table)\n" },
        { "GetDirectory", { {} }, "System.GetDirectory does not receive a valid index nor a valid string (table)\n" },
        { "GetPath", { {} }, "System.GetPath does not receive a valid string (table)\n" },
        { "GetPath", { "a", "x" }, "System.GetPath does not receive a valid integer as the second parameter (string)\n" },
        { "FileLength", { {} }, "System.FileLength does not receive a valid string (table)\n" },
        { "FileLength", { SCRATCH }, "System.FileLength does not receive a valid file (" .. SCRATCH .. ")\n" },
        { "FileLength", { "pack.qorz/a.txt" }, "System.FileLength does not receive a valid file (pack.qorz/a.txt)\n" },
        { "FileTime", { {} }, "System.FileTime(file[,changed]) does not receive a valid filename string (table)\n" },
        { "FileTime", { file, 1 }, "System.FileTime(file,changed) does not receive a valid boolean change flag (number)\n" },
        { "LastFileTime", { {} }, "System.LastFileTime(file) does not receive a valid filename string (table)\n" },
        { "InsertDirectory", { {} }, "System.InsertDirectory does not receive a valid string (table)\n" },
        { "RemoveDirectory", { {} }, "System.RemoveDirectory does not receive a valid string (table)\n" },
        { "GetDirectoryContents", { {} }, "System.GetDirectoryContents does not receive a valid string (table)\n" },
        { "GetDirectoryContents", { file }, "System.GetDirectoryContents does not receive a valid directory (" .. file .. ")\n" },
        { "OpenFileRequest", { {}, { ".x" } }, "System.OpenFileRequest does not receive a valid string (table)\n" },
        { "OpenFileRequest", { "t", 5 }, "System.OpenFileRequest does not receive a valid table (number)" },
        { "OpenFileRequest", { "t", {} }, "System.OpenFileRequest received an invalid table (table)" },
        { "ParseTokens", { {} }, "System.ParseTokens does not receive a valid string (table)\n" },
    }, function(row)
        local args = row[2]
        -- An explicit nil counts as an argument: pass exactly as many as the row lists.
        local n = table.maxn(args)
        if row[1] == "NormalizePath" and row[3]:find("(nil)", 1, true) then
            n = 2
        end
        check_refused(row[3], S[row[1]], unpack(args, 1, n))
    end)
end)

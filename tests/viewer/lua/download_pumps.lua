-- Pumps for script-driven downloads over LuaSocket: DownloadPumps.Http and DownloadPumps.Ftp
-- build a download table for a window and start it. Every 10 ms tick the window calls the
-- table's pump, which takes whatever has arrived on its sockets (never waiting for more) and
-- hands the body to window:DoDownload. When the transfer ends the pump keeps the bytes in
-- download.data, ends the download and calls options.done(download); on failure
-- download.error says why. options: target (name), deadline (seconds for the whole
-- transfer, 60 by default), connectTimeout (seconds, 5), progress(held, total) after every
-- tick that brought bytes, done(download).
DownloadPumps = {}

local BLOCK = 65536
local TICK_BUDGET = 16 * 1048576 -- bytes one tick takes at most, so the interface stays live

local function finish(d, ok, why)
    if d.finished then return end
    d.finished = true
    for _, s in ipairs({ d.data_socket, d.socket }) do
        if s then s:close() end
    end
    if ok then
        d.data, d.size = d.window:GetDownload(d)
    else
        d.error = why
    end
    d.ok = ok
    d.window:EndDownload(d)
    if d.options.done then d.options.done(d) end
end

local function start(window, options, pump)
    local d = {
        target = options.target or "download",
        window = window,
        options = options,
        held = 0,
        started = socket.gettime(),
        pump = pump,
    }
    local timer, message = window:StartDownload(d)
    if not timer then return nil, message end
    return d
end

local function overdue(d)
    return socket.gettime() - d.started > (d.options.deadline or 60)
end

local function connect(host, port, options)
    local s = socket.tcp()
    s:settimeout(options.connectTimeout or 5)
    local ok, message = s:connect(host, port)
    if not ok then
        s:close()
        return nil, message
    end
    s:settimeout(0)
    return s
end

-- Sends the whole text on a socket that never blocks (a short wait for a full buffer).
local function send(s, text)
    s:settimeout(5)
    local ok, message = s:send(text)
    s:settimeout(0)
    return ok, message
end

-- Moves what arrived on the socket into the download: the bytes taken, and whether the
-- peer closed (or the error that ended the socket).
local function drain(d, s)
    local taken = 0
    while taken < TICK_BUDGET do
        local chunk, status, partial = s:receive(BLOCK)
        local piece = chunk or partial
        if piece and #piece > 0 then
            d.held = d.window:DoDownload(d, piece, #piece)
            taken = taken + #piece
        end
        if not chunk then
            if status == "timeout" then return taken, nil end
            return taken, status
        end
    end
    return taken, nil
end

local function report(d, taken, total)
    if taken > 0 and d.options.progress then d.options.progress(d.held, total) end
end

-- HTTP GET of one address: a 2xx status, and all of the announced length when the server
-- gave one; anything else fails.
function DownloadPumps.Http(window, address, options)
    local parsed = socket.url.parse(address)
    if not parsed or parsed.scheme ~= "http" or not parsed.host then
        return nil, "not an http address: " .. tostring(address)
    end
    local function pump(d)
        if d.finished then return end
        if overdue(d) then return finish(d, false, "deadline passed") end
        if not d.socket then
            local s, message = connect(parsed.host, tonumber(parsed.port) or 80, options)
            if not s then return finish(d, false, "cannot connect: " .. tostring(message)) end
            d.socket = s
            local path = parsed.path or "/"
            if parsed.query then path = path .. "?" .. parsed.query end
            local ok, why = send(s, "GET " .. path .. " HTTP/1.0\r\nHost: " .. parsed.host ..
                "\r\nConnection: close\r\n\r\n")
            if not ok then return finish(d, false, "cannot send: " .. tostring(why)) end
            d.head = ""
        end
        if d.head then
            -- The head is short: collect it as text until the empty line.
            while true do
                local chunk, status, partial = d.socket:receive(1024)
                d.head = d.head .. (chunk or partial or "")
                local stop = d.head:find("\r\n\r\n", 1, true)
                if stop then
                    local code = tonumber(d.head:match("^HTTP/%d%.%d (%d%d%d)"))
                    if not code or code < 200 or code > 299 then
                        return finish(d, false, "HTTP status " .. tostring(code))
                    end
                    d.total = tonumber(d.head:match("\r\n[Cc]ontent%-[Ll]ength:%s*(%d+)"))
                    local rest = d.head:sub(stop + 4)
                    d.head = nil
                    if #rest > 0 then d.held = d.window:DoDownload(d, rest, #rest) end
                    report(d, #rest, d.total)
                    break
                end
                if #d.head > 65536 then return finish(d, false, "HTTP head too long") end
                if not chunk then
                    if status == "timeout" then return end
                    return finish(d, false, "connection " .. tostring(status) .. " in the head")
                end
            end
        end
        local taken, ended = drain(d, d.socket)
        report(d, taken, d.total)
        if ended then
            if ended ~= "closed" then return finish(d, false, "connection " .. ended) end
            if d.total and d.held ~= d.total then
                return finish(d, false, "truncated: " .. d.held .. " of " .. d.total .. " bytes")
            end
            return finish(d, true)
        end
    end
    return start(window, options, pump)
end

-- Anonymous FTP RETR of one file in passive mode: a small state machine over the control
-- connection's replies; the file's bytes come on the data connection.
function DownloadPumps.Ftp(window, address, options)
    local parsed = socket.url.parse(address)
    if not parsed or parsed.scheme ~= "ftp" or not parsed.host or not parsed.path then
        return nil, "not an ftp address: " .. tostring(address)
    end
    local user = parsed.user or "anonymous"
    local password = parsed.password or "anonymous@"

    -- The next complete reply (code and text) from the control connection, or nil.
    local function reply(d)
        local chunk, status, partial = d.socket:receive(4096)
        d.replies = d.replies .. (chunk or partial or "")
        if not chunk and status ~= "timeout" then d.control_closed = status end
        while true do
            local line_end = d.replies:find("\r\n", 1, true)
            if not line_end then return nil end
            local line = d.replies:sub(1, line_end - 1)
            d.replies = d.replies:sub(line_end + 2)
            local code, more = line:match("^(%d%d%d)(.?)")
            if code and more ~= "-" and (not d.multi or d.multi == code) then
                d.multi = nil
                return tonumber(code), line
            end
            if code and more == "-" then d.multi = d.multi or code end
        end
    end

    -- What each state sends once its expected reply came, and the state that follows.
    local steps = {
        greeting = { expect = { [220] = true }, send = function() return "USER " .. user end,
            next = "user" },
        user = { expect = { [230] = "type", [331] = "password" } },
        password = { expect = { [230] = true }, next = "type" },
        type = { expect = { [200] = true }, next = "passive" },
        passive = { expect = { [227] = true }, next = "retrieve" },
        retrieve = { expect = { [125] = true, [150] = true }, next = "transfer" },
        transfer = { expect = { [226] = true, [250] = true }, next = "complete" },
    }
    local commands = {
        password = function() return "PASS " .. password end,
        type = function() return "TYPE I" end,
        passive = function() return "PASV" end,
    }

    local function pump(d)
        if d.finished then return end
        if overdue(d) then return finish(d, false, "deadline passed") end
        if not d.socket then
            local s, message = connect(parsed.host, tonumber(parsed.port) or 21, options)
            if not s then return finish(d, false, "cannot connect: " .. tostring(message)) end
            d.socket, d.replies, d.state = s, "", "greeting"
        end
        local taken = 0
        if d.data_socket and not d.data_closed then
            local ended
            taken, ended = drain(d, d.data_socket)
            if ended then d.data_closed = true end
            report(d, taken, d.total)
        end
        while true do
            local code, line = reply(d)
            if not code then break end
            local step = steps[d.state]
            if not step then break end
            local outcome = step.expect[code]
            if not outcome then return finish(d, false, "FTP " .. d.state .. ": " .. line) end
            local nextState = type(outcome) == "string" and outcome or step.next
            if d.state == "greeting" then
                send(d.socket, step.send() .. "\r\n")
            elseif d.state == "passive" then
                local a, b, c, e, p1, p2 = line:match("(%d+),(%d+),(%d+),(%d+),(%d+),(%d+)")
                if not a then return finish(d, false, "FTP passive reply: " .. line) end
                local s, message = connect(a .. "." .. b .. "." .. c .. "." .. e,
                    tonumber(p1) * 256 + tonumber(p2), options)
                if not s then return finish(d, false, "FTP data: " .. tostring(message)) end
                d.data_socket = s
                send(d.socket, "RETR " .. parsed.path .. "\r\n")
            elseif d.state == "retrieve" then
                d.total = tonumber(line:match("%((%d+) bytes%)"))
            end
            if commands[nextState] then send(d.socket, commands[nextState]() .. "\r\n") end
            d.state = nextState
        end
        if d.state == "complete" and d.data_closed then
            if d.total and d.held ~= d.total then
                return finish(d, false, "truncated: " .. d.held .. " of " .. d.total .. " bytes")
            end
            return finish(d, true)
        end
        if d.control_closed then return finish(d, false, "FTP control " .. d.control_closed) end
    end
    return start(window, options, pump)
end

-- QOR.Sound: sounds made by sox, on whatever output the machine has (sound may be off).

local function make_tone(name, channels)
    local path = temp_path(name)
    check_equal(os.execute("sox -n -r 44100 -c " .. channels .. " -b 16 '" .. path
        .. "' synth 0.2 sine 440 vol 0.5"), 0)
    return path
end

test("the class table and its type list", function()
    check_equal(tostring(QOR.Sound), "class QOR.Sound")
    local types = QOR.Sound.GetSupportedFileTypes()
    check_equal(#types, 11)
    check_equal(types[1], ".wav")
    check_equal(types[11], ".aac")
end)

test("an imported sound keeps its flags and its source", function()
    local sound = QOR.Sound.Import(make_tone("tone.wav", 2), false, false)
    check_equal(sound:GetName(), "tone.wav")
    check_equal(sound:IsLooping(), false)
    check_equal(sound:IsSpatial(), false)
    sound:SetLoop(true)
    sound:SetLoop("no")
    check_equal(sound:GetLoop(), true)
    check_equal(sound:GetSource(), nil)
    local node = QOR.Node()
    sound:SetSource(node)
    check_equal(sound:GetSource() == node, true)
    local spatial = QOR.Sound.Import(make_tone("mono.wav", 1))
    check_equal(spatial:IsLooping(), true)
    check_equal(spatial:IsSpatial(), true)
    check_equal(select("#", QOR.Sound.Import(temp_path("missing.wav"))), 0)
    QOR.Sound.HaltAll()
    QOR.Sound.ResumeAll()
    QOR.Sound.SetListener(node)
    QOR.Sound.UpdateListener()
end)

test("refusals name the argument's type", function()
    local S = QOR.Sound
    for_cases({
        { "Sound.Import does not receive a valid filename (no value)", S.Import },
        { "Sound.Import does not receive a valid filename (string)", S.Import, "" },
        { "Sound.Import does not receive a valid boolean second parameter for the looping state (number)",
          S.Import, "a.wav", 1 },
        { "Sound.Import does not receive a valid boolean third parameter for the spatiality (string)",
          S.Import, "a.wav", true, "x" },
        { "Sound.SetListener does not receive a valid Camera or Spatial object (number)\n", S.SetListener, 3 },
    }, function(row)
        check_refused(row[1], row[2], unpack(row, 3))
    end)
    local sound = S.Import(make_tone("tone.wav", 2))
    check_refused(sound:GetQualifiedName() .. ":SetSource does not receive a valid Spatial object (string)\n",
                  sound.SetSource, sound, "x")
end)

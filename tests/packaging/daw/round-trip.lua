-- One Sonavex instance through an Ardour session, run by ardour7-lua (no display):
-- create a session, add a stereo track fed by the Dummy backend's sine, insert the plug-in, set a
-- frequency, a filter type and the output gain, check the level change, record a few seconds,
-- save, reopen, and check Ardour's view of each parameter and the level again.
-- Usage: ardour7-lua -- round-trip.lua <create|reopen> <VST3|LV2> <session-folder> <session-name> <lv2-uri>
-- "create" makes and saves the session, "reopen" loads it in a new process. Prints "level ..." and
-- "view <when> <parameter> <value>" lines, "FAIL: ..." for each failed check and "<phase>: ok"
-- when all passed; the exit status is 0 only then.

local phase, format, folder, name, lv2Uri = arg[1], arg[2], arg[3], arg[4], arg[5]
local failures = 0

local function fail (message)
    print ("FAIL: " .. message)
    failures = failures + 1
end

local function abort (message)
    print ("FAIL: " .. message)
    if Session then close_session () end
    os.exit (1)
end

-- The three parameters: the value to set and the default as each format shows them. VST3: the
-- normalised value (each range is linear: frequency 20 Hz .. 20 kHz, output 0 .. 2, type the index
-- of 12 choices). LV2: the control port's value, in the port's unit (Hz, the type's index, the
-- output in dB). index: the parameter's position among the plug-in's parameters (and among the
-- LV2's control ports).
local function normalisedFrequency (hz) return (hz - 20) / 19980 end
local parameters = {
    { id = "Low Mids-frequency", index = 12,
      lv2 = 700, normalised = normalisedFrequency (700), lv2Default = 500, normalisedDefault = normalisedFrequency (500) },
    { id = "Lowest-type", index = 1,                                -- All Pass, default High Pass
      lv2 = 5, normalised = 5 / 11, lv2Default = 1, normalisedDefault = 1 / 11 },
    { id = "output", index = 0,                                     -- 0.5, -6.02 dB
      lv2 = 20 * math.log (0.5, 10), normalised = 0.25, lv2Default = 0, normalisedDefault = 0.5 },
}
local expectedGainDb = 20 * math.log (0.5, 10)
local levelToleranceDb = 0.2

local function decibels (value) return string.format ("%.2f", value) end

local function meterLevel (track)
    -- The peak of the steady tone on the left channel (the Dummy backend's sine there is
    -- about 21 Hz, slower than a process cycle): the meter's maximum over a second, started
    -- after a change of settings has had time to reach it.
    local meter = track:peak_meter ()
    sleep (0.5)
    meter:reset_max ()
    sleep (1)
    return meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
end

local function findPluginInfo ()
    local wanted = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == wanted and info.name == "Sonavex" then return info end
    end
    return nil
end

-- Ardour's control of a parameter: a VST3 parameter or an LV2 control port, the nth of the plug-in.
local function control (processor, parameter)
    local automatable = processor:to_automatable ()
    local plugin = processor:to_insert ():plugin (0)
    local id = plugin:nth_parameter (parameter.index, false)
    return automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, id), false)
end

local function expectedView (parameter, when)
    if when == "inserted" then
        return format == "VST3" and parameter.normalisedDefault or parameter.lv2Default
    end
    return format == "VST3" and parameter.normalised or parameter.lv2
end

local function checkViews (processor, when, mustMatch)
    for _, parameter in ipairs (parameters) do
        local c = control (processor, parameter)
        if c == nil or c:isnil () then
            fail (when .. ": Ardour has no control for " .. parameter.id)
        else
            local value, expected = c:get_value (), expectedView (parameter, when)
            print (string.format ("view %s %s %.6g (plug-in: %.6g)", when, parameter.id, value, expected))
            if mustMatch and math.abs (value - expected) > 1e-4 * math.max (1, math.abs (expected)) then
                fail (string.format ("%s: Ardour shows %s = %.6g, expected %.6g", when, parameter.id, value, expected))
            end
        end
    end
end

-- LV2: every control port as Ardour shows it, in the ports' order: the defaults (port units:
-- the output and band gains in dB, the types' indices, frequencies in Hz, active 1) and, once set,
-- the three values above in their places.
local lv2PortDefaults = { 0 }
for _, band in ipairs ({ { 1, 20 }, { 3, 250 }, { 8, 500 }, { 8, 1000 }, { 9, 5000 }, { 11, 12000 } }) do
    -- type, frequency, quality, gain (1.0001, the parameters' grid, is +0.0008 dB), active
    for _, value in ipairs ({ band[1], band[2], 0.707, 0.000831, 1 }) do table.insert (lv2PortDefaults, value) end
end

local function checkEveryLv2Port (processor, when)
    local expected = {}
    for i, value in ipairs (lv2PortDefaults) do expected[i] = value end
    if when ~= "inserted" then
        for _, parameter in ipairs (parameters) do expected[parameter.index + 1] = parameter.lv2 end
    end
    local wrong = 0
    for index = 0, #expected - 1 do
        local c = control (processor, { index = index })
        local value = (c ~= nil and not c:isnil ()) and c:get_value () or nil
        if value == nil or math.abs (value - expected[index + 1]) > math.max (1e-3, 1e-4 * math.abs (expected[index + 1])) then
            fail (string.format ("%s: Ardour shows control port %d as %s, expected %.6g", when, index, tostring (value), expected[index + 1]))
            wrong = wrong + 1
        end
    end
    print (string.format ("view %s: %d of %d control ports as expected", when, #expected - wrong, #expected))
end

local function findTrack ()
    for route in Session:get_routes ():iter () do
        if route:name () == "Tone" then return route:to_track () end
    end
    return nil
end

local function findSonavex (track)
    for i = 0, 8 do
        local processor = track:nth_plugin (i)
        if processor:isnil () then break end
        if processor:display_name () == "Sonavex" then return processor end
    end
    return nil
end

-- The engine: the Dummy backend with a sine on its capture ports.
AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Sine Wave")
AudioEngine:set_sample_rate (48000)
if AudioEngine:start (false) ~= 0 then abort ("the Dummy audio backend did not start") end

local function create ()
    local info = findPluginInfo ()
    if info == nil then abort ("Ardour did not find the Sonavex " .. format .. " (search path " .. (os.getenv (format .. "_PATH") or "") .. ")") end

    if create_session (folder, name, 48000) == nil then abort ("cannot create a session in " .. folder) end

    local tracks = Session:new_audio_track (2, 2, nil, 1, "Tone", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
    if tracks:size () ~= 1 then abort ("cannot add a stereo track") end
    local track = tracks:front ()
    track:input ():audio (0):connect ("system:capture_1")
    track:input ():audio (1):connect ("system:capture_2")
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

    local dry = meterLevel (track)
    print ("level dry " .. decibels (dry))
    if dry < -60 then abort ("no tone on the track (" .. decibels (dry) .. " dB)") end

    local processor = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
    if processor:isnil () then abort ("Ardour cannot instantiate the Sonavex " .. format) end
    if track:add_processor_by_index (processor, 0, nil, true) ~= 0 then abort ("cannot insert Sonavex on the track") end

    -- At its defaults the lowest band is a 20 Hz high pass, which lowers the 21 Hz tone: reported only.
    print ("level inserted " .. decibels (meterLevel (track)))
    checkViews (processor, "inserted", true)
    if format == "LV2" then checkEveryLv2Port (processor, "inserted") end

    for _, parameter in ipairs (parameters) do
        local c = control (processor, parameter)
        if c == nil or c:isnil () then abort ("Ardour has no control for " .. parameter.id) end
        c:set_value (expectedView (parameter, "set"), PBD.GroupControlDisposition.NoGroup)
    end

    local wet = meterLevel (track)
    print ("level wet " .. decibels (wet))
    if math.abs (wet - dry - expectedGainDb) > levelToleranceDb then
        -- The lowest band as an all pass leaves the tone's level alone.
        fail (string.format ("the settings change the level by %s dB, expected %s dB", decibels (wet - dry), decibels (expectedGainDb)))
    end
    checkViews (processor, "set", true)
    if format == "LV2" then checkEveryLv2Port (processor, "set") end

    -- Record the tone through the track for the export.
    print ("recording")
    track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    Session:maybe_enable_record (false)
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    sleep (3)
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    sleep (1)
    track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
    Session:disable_record (false, false)
    -- The export plays the recording back from disk. Real-time controls take effect in the
    -- next process cycle.
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorAuto, PBD.GroupControlDisposition.NoGroup)
    sleep (0.5)

    print ("saving")
    Session:save_state ("", false, false, false, false, false)
    print ("closing")
    close_session ()
end

local function reopen ()
    if load_session (folder, name) == nil then abort ("cannot reopen the session") end
    local track = findTrack ()
    if track == nil then abort ("the reopened session has no track \"Tone\"") end
    local processor = findSonavex (track)
    if processor == nil then abort ("the reopened session's track has no Sonavex") end
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

    local reopened = meterLevel (track)
    processor:deactivate ()
    local dry = meterLevel (track)
    processor:activate ()
    print ("level reopened " .. decibels (reopened) .. " (deactivated " .. decibels (dry) .. ")")
    if math.abs (reopened - dry - expectedGainDb) > levelToleranceDb then
        fail (string.format ("after reopening the level changes by %s dB, expected %s dB", decibels (reopened - dry), decibels (expectedGainDb)))
    end
    checkViews (processor, "reopened", true)
    if format == "LV2" then checkEveryLv2Port (processor, "reopened") end
    close_session ()
end

if phase == "create" then create () elseif phase == "reopen" then reopen () else abort ("unknown phase " .. tostring (phase)) end
if failures == 0 then print (phase .. ": ok") end
os.exit (failures == 0 and 0 or 1)

-- Ardour finds and loads the installed plug-ins: run by ardour7-lua with VST3_PATH and LV2_PATH
-- pointed at the unpacked package. Inserts each format on a track fed by the Dummy backend's
-- sine and checks that it processes.
-- Usage: ardour7-lua -- load-in-ardour.lua <session-folder>
-- Prints "loaded <format> ..." per format, "FAIL: ..." per failed check, and "load: ok".

local folder = arg[1]
local failures = 0
local function fail (message) print ("FAIL: " .. message); failures = failures + 1 end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Sine Wave")
AudioEngine:set_sample_rate (48000)
if AudioEngine:start (false) ~= 0 then print ("FAIL: the Dummy audio backend did not start"); os.exit (1) end
if create_session (folder, "load", 48000) == nil then print ("FAIL: cannot create a session"); os.exit (1) end

local function find (type)
    for info in ARDOUR.LuaAPI.list_plugins ():iter () do
        if info.type == type and info.name == "Sonavex" then return info end
    end
    return nil
end

for _, format in ipairs ({ { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }) do
    local name, type = format[1], format[2]
    local info = find (type)
    if info == nil then
        fail ("Ardour did not find the Sonavex " .. name)
    else
        local track = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
        track:input ():audio (0):connect ("system:capture_1")
        track:input ():audio (1):connect ("system:capture_2")
        track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
        local processor = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, type, "")
        if processor:isnil () then
            fail ("Ardour cannot instantiate the Sonavex " .. name)
        elseif track:add_processor_by_index (processor, 0, nil, true) ~= 0 then
            fail ("Ardour cannot insert the Sonavex " .. name)
        else
            local meter = track:peak_meter ()
            sleep (0.5)
            meter:reset_max ()
            sleep (1)
            local level = meter:meter_level (0, ARDOUR.MeterType.MeterMaxPeak)
            local plugin = processor:to_insert ():plugin (0)
            print (string.format ("loaded %s %s by %s (%s), level %.2f dB", name, plugin:name (), plugin:maker (), info.unique_id, level))
            if plugin:maker () ~= "Calverin" then fail (name .. ": maker " .. plugin:maker ()) end
            if not (level > -40) then fail (name .. ": no audio through the plug-in (" .. level .. " dB)") end
        end
    end
end

close_session ()
if failures == 0 then print ("load: ok") end
os.exit (failures == 0 and 0 or 1)

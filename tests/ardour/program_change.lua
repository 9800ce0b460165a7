-- Run by program_change.sh through ardour7-lua: the VST3 module as the
-- instrument of a MIDI track in a headless session (dummy backend, transport
-- stopped); programs picked from Ardour's list of them and a MIDI program
-- change written into the track's input, each time the sound the module
-- holds saved through Ardour until it names the preset the program asks for.
-- KIV_PROGRAMS lists "number=name" pairs, program 0 last.
io.stdout:setvbuf ("no")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
AudioEngine:start (false)
assert (create_session (os.getenv ("KIV_SESSION_DIR"), "kiv", 48000), "no session")

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true,
                                       ARDOUR.PluginInfo (), nil, nil, 1, "kiv",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
local proc = ARDOUR.LuaAPI.new_plugin (Session, "KIV-Q5R", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "the module was not found")
assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "the module was not added")
local plug = proc:to_insert ():plugin (0)
local midi = track:to_track ():to_midi_track ()

local presets = os.getenv ("HOME") .. "/.vst3/presets/Wembrook/KIV-Q5R/"
local function holds (label, name)
	assert (plug:save_preset (label).valid, "preset not saved")
	local file = assert (io.open (presets .. label .. ".vstpreset", "rb"))
	local text = file:read ("a")
	file:close ()
	return string.find (text, 'programname="' .. name .. '"', 1, true) ~= nil
end

-- Until the module has loaded `name`: the load runs on the module's message
-- thread after the block that carried the change; the script's own bound
-- ends a run where it never does.
local function await (label, name)
	while not holds (label, name) do
		ARDOUR.LuaAPI.usleep (100000)
	end
end

-- Program n in Ardour's own list of the module's programs: Ardour sets the
-- program-change parameter to n, as it does for a MIDI program change n.
local programs = {}
for number, name in string.gmatch (os.getenv ("KIV_PROGRAMS"), "(%d+)=([^;]+)") do
	programs[#programs + 1] = { number = number, name = name }
end
for _, p in ipairs (programs) do
	if p.number ~= "0" then
		assert (not holds ("before" .. p.number, p.name), "the module already holds " .. p.name)
		local program = plug:preset_by_label (p.name)
		assert (program ~= nil, "program " .. p.number .. " (" .. p.name .. ") is not in Ardour's list")
		assert (plug:load_preset (program), "program " .. p.number .. " did not load")
		await ("after" .. p.number, p.name)
		print ("program " .. p.number .. " from the list loaded " .. p.name)
	end
end

-- A MIDI program change into the track's input. Ardour 7.3 hands every
-- program change to the module as program 0 (it reads a third byte, which a
-- program change does not have), so 0 is the number it can show.
local parser = ARDOUR.RawMidiParser ()
for _, p in ipairs (programs) do
	if p.number == "0" then
		assert (not holds ("before" .. p.number, p.name), "the module already holds " .. p.name)
		assert (parser:process_byte (0xc0) == false)
		assert (parser:process_byte (0), "no program change parsed")
		midi:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
		await ("after" .. p.number, p.name)
		print ("program change 0 loaded " .. p.name)
	end
end

close_session ()
print ("closed")

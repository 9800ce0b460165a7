-- Run by preset_round_trip.sh through ardour7-lua: the VST3 module on a
-- headless session's master bus (dummy backend), a preset saved through
-- Ardour, a parameter changed and saved again, then the first preset picked
-- from Ardour's own list and the sound saved once more. Ardour 7.3 froze in
-- the load when the module called back into it from inside the state call.
io.stdout:setvbuf ("no")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
AudioEngine:start (false)
assert (create_session (os.getenv ("KIV_SESSION_DIR"), "kiv", 48000), "no session")

local proc = ARDOUR.LuaAPI.new_plugin (Session, "KIV-Q5R", ARDOUR.PluginType.VST3, "")
assert (not proc:isnil (), "the module was not found")
assert (Session:master_out ():add_processor_by_index (proc, 0, nil, true) == 0, "the module was not added")
local plug = proc:to_insert ():plugin (0)

-- A parameter set through Ardour reaches the module with the next blocks:
-- waits until the engine has run whole cycles after the call, however long a
-- loaded machine takes for them (the script's own bound ends a stalled engine).
local function after_next_blocks ()
	local target = AudioEngine:processed_samples () + 3 * Session:get_block_size ()
	while AudioEngine:processed_samples () < target do
		ARDOUR.LuaAPI.usleep (10000)
	end
end

ARDOUR.LuaAPI.set_processor_param (proc, 1, 0.25)
after_next_blocks ()
assert (plug:save_preset ("first").valid, "first preset not saved")
ARDOUR.LuaAPI.set_processor_param (proc, 1, 0.75)
after_next_blocks ()
assert (plug:save_preset ("changed").valid, "second preset not saved")

assert (plug:load_preset (plug:preset_by_label ("first")), "the preset did not load")
print ("loaded")
assert (plug:save_preset ("reloaded").valid, "third preset not saved")
close_session ()
print ("closed")

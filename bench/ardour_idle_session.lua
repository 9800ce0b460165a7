-- Run by ardour_idle_editors.sh through ardour7-lua: a session of
-- KIV_INSTANCES MIDI tracks, each with the VST3 module as its instrument,
-- saved in KIV_SESSION_DIR for Ardour's GUI to open.
io.stdout:setvbuf ("no")
assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
AudioEngine:start (false)
assert (create_session (os.getenv ("KIV_SESSION_DIR"), "idle", 48000), "no session")
for i = 1, tonumber (os.getenv ("KIV_INSTANCES")) do
	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true,
	                                       ARDOUR.PluginInfo (), nil, nil, 1, "kiv" .. i,
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local proc = ARDOUR.LuaAPI.new_plugin (Session, "KIV-Q5R", ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "the module was not found")
	assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "the module was not added")
end
Session:save_state ("", false, false, false, false, false)
print ("saved")
close_session ()

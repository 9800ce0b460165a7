# Sourced by the Ardour scripts: a private home in which Ardour 7.3 finds the
# VST3 module, and a WORK folder removed at exit.
#   . ardour_home.sh MODULE.vst3/Contents/x86_64-linux/MODULE.so
# Sets BUNDLE, WORK and HOME.

BUNDLE=$(dirname "$(dirname "$(dirname "$1")")")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home"
mkdir -p "$HOME/.vst3"
cp -r "$BUNDLE" "$HOME/.vst3/"
# Ardour keeps a scan only for a module whose time stamp is the cache's to the
# second; a copy's fraction of a second made it scan again, and miss, now and then.
find "$HOME/.vst3" -exec touch -d "@$(( $(date +%s) - 60 ))" {} +

# Ardour finds a VST3 once its scanner has written it into the cache of a
# home where Ardour has run before.
echo 'print ("ready")' >"$WORK/init.lua"
timeout 300 ardour7-lua "$WORK/init.lua" >"$WORK/init.log" 2>&1 || { cat "$WORK/init.log"; echo "ardour7-lua did not run"; exit 1; }
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$HOME/.vst3/$(basename "$BUNDLE")" >"$WORK/scan.log" 2>&1 || true
grep -q "Found Plugin" "$WORK/scan.log" || { cat "$WORK/scan.log"; echo "Ardour's scanner did not find the module"; exit 1; }

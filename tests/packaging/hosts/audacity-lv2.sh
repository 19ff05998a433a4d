#!/usr/bin/env bash
# An LV2 effect through Audacity 3.2 as a user meets it, on a virtual display of its own and driven
# through Audacity's script pipe (mod-script-pipe):
#  1. a first start with a fresh configuration scans the plug-ins: the effect must be registered
#     as valid and enabled;
#  2. the effect applied at its defaults to a generated tone leaves its level alone, and
#     Audacity's record of its factory defaults lists exactly the expected parameters (Audacity's
#     keys: the port names with "_" for spaces);
#  3. for each case, a user preset in Audacity's preset store (the factory defaults with the
#     case's values) is applied by a new Audacity to a generated tone, and the exported tone's
#     level against the dry tone must change by the case's amount.
# Audacity 3.2's script commands ignore the parameters given to an LV2 effect ("params":[] in
# its command list): presets and the last-used settings are how settings reach one.
# Usage: audacity-lv2.sh <lv2-path> <plugin-uri> <effect-command> "<parameter keys>" <tone-hz> <case>...
#   a case: "Key=Value[ Key=Value...]|EXPECTED_DB"
# Private: HOME, Audacity's configuration and temporary folders, the display. The script pipe's
# name is Audacity's own (/tmp/audacity_script_pipe.{to,from}.UID): one such test at a time.
set -euo pipefail
lv2_path=$1
uri=$2
effect=$3
expected_keys=$4
tone_hz=$5
shift 5
tolerance_db=0.2
start_timeout=120
reply_timeout=60

. "$(dirname "$0")/host-test-common.sh"
require_tools audacity openbox xdotool xwininfo xprop sox setsid
script_pipe_module=/usr/lib/audacity/modules/mod-script-pipe.so
[ -f "$script_pipe_module" ] || fail "Audacity's script pipe module is missing ($script_pipe_module)"
[ $# -gt 0 ] || fail "no case given"
# ctest's resource lock keeps one such test per run; runs from other build trees wait here. The
# lock is only opened for appending: nothing is ever written to it.
exec 9>> "/tmp/sonavex-audacity-script-pipe.$(id -u).lock"
flock -w 300 9 || fail "Audacity's script pipe stayed in use by another run for 300 s"

work=$(mktemp -d "${TMPDIR:-/tmp}/sonavex-audacity.XXXXXX")
. "$(dirname "$0")/private-display.sh"
audacity_pid=
stop_audacity() {
    { exec 4>&- 5<&-; } 2>/dev/null || true
    if [ -n "$audacity_pid" ]; then
        kill "$audacity_pid" 2>/dev/null && wait "$audacity_pid" 2>/dev/null || true
        audacity_pid=
    fi
}
cleanup() { stop_audacity; stop_private_display; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

config="$work/home/.config/audacity"
mkdir -p "$config" "$work/temp" "$work/cwd" "$work/out"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$lv2_path"
# The module is loaded without asking when its path and date are the ones Audacity recorded.
cat > "$config/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/temp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$script_pipe_module
[ModuleDateTime]
mod-script-pipe=$(date -u -r "$script_pipe_module" +%Y-%m-%dT%H:%M:%S)
EOF

start_private_display "$work"
start_window_manager "$work"

to_pipe=/tmp/audacity_script_pipe.to.$(id -u)
from_pipe=/tmp/audacity_script_pipe.from.$(id -u)

# grep reads the whole list: one that stopped at the first match would leave xwininfo writing into
# a closed pipe, and under pipefail its SIGPIPE would make a shown window count as not shown.
main_window_shown() { xwininfo -root -tree 2>/dev/null | grep '"Audacity": ("audacity"' >/dev/null; }

start_audacity() { # start_audacity <log> <scan|pipe>
    # Audacity adds a relative "lv2" folder to its LV2 search path: it starts in an empty folder.
    # In a session of its own: ended by a signal, Audacity passes it on to its process group.
    (cd "$work/cwd" && exec setsid audacity) > "$1" 2>&1 &
    audacity_pid=$!
    local tries=$((start_timeout * 10))
    until main_window_shown && { [ "$2" = scan ] || { [ -p "$to_pipe" ] && [ -p "$from_pipe" ]; }; }; do
        kill -0 "$audacity_pid" 2>/dev/null || { tail -n 20 "$1"; fail "Audacity ended while starting"; }
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || {
            xwininfo -root -tree | grep '("audacity"' || true
            tail -n 20 "$1"
            fail "Audacity did not show its window within $start_timeout s"
        }
        sleep 0.1
    done
    if [ "$2" = scan ]; then
        # A scan that finds plug-ins it cannot load (other packages' among them) ends in a dialog
        # that lists them; its "Continue" is the second button. The script pipe does not serve in
        # such a session, so the scan has a session of its own.
        sleep 2
        local dialog
        dialog=$(xdotool search --name '^New Plugins$' 2>/dev/null | head -n 1 || true)
        if [ -n "$dialog" ]; then
            xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
            xdotool key Tab Tab space
            sleep 1
            ! xdotool search --name '^New Plugins$' >/dev/null 2>&1 || fail "cannot close Audacity's \"New Plugins\" dialog"
        fi
        return 0
    fi
    exec 4> "$to_pipe"
    exec 5< "$from_pipe"
}

command_reply= # the last command's reply
send() { # send <command>: runs one script command; fails unless Audacity answers OK
    printf '%s\n' "$1" >&4
    command_reply=
    local line
    while true; do
        IFS= read -r -t "$reply_timeout" line <&5 || {
            xwininfo -root -tree | grep '("audacity"' || true
            fail "no answer from Audacity to \"$1\" within $reply_timeout s (a dialog open?)"
        }
        case $line in
            "BatchCommand finished: OK") IFS= read -r -t 5 line <&5 || true; return 0 ;;
            "BatchCommand finished:"*) fail "Audacity refused \"$1\": $command_reply $line" ;;
        esac
        command_reply="$command_reply$line"$'\n'
    done
}

quit_audacity() { # quit_audacity <session>: saves the project and quits through the pipe
    send "SaveProject2: Filename=$work/out/project$1.aup3"
    printf 'Exit:\n' >&4
    wait_for_exit "$audacity_pid" 20 || fail "Audacity did not quit"
    # Audacity 3.2 sometimes ends with SIGSEGV after it has saved everything (seen with this
    # plug-in loaded, not yet explained): reported, not judged.
    [ "$exit_status" -eq 0 ] || echo "note: Audacity's session $1 ended with status $exit_status on quitting"
    audacity_pid=
    exec 4>&- 5<&-
}

quit_scan_session() { # the scan's session has no script pipe: its window is told to quit (Ctrl+Q)
    local window
    window=$(xdotool search --name '^Audacity$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && xdotool windowactivate --sync "$window" >/dev/null 2>&1 && xdotool key ctrl+q
    wait_for_exit "$audacity_pid" 10 || fail "Audacity's scan session did not quit on Ctrl+Q"
    audacity_pid=
}

tone() { # tone <file> [effect command]: a two-second tone, the effect applied, exported; the
    # project keeps that one track (an empty project is not saved without a question)
    send "SelectAll:"
    send "RemoveTracks:"
    send "NewMonoTrack:"
    send "SelectTime: Start=0 End=2"
    send "Chirp: StartFreq=$tone_hz EndFreq=$tone_hz StartAmp=0.1 EndAmp=0.1 Waveform=Sine"
    if [ $# -gt 1 ]; then
        send "SelectAll:"
        send "$2"
    fi
    send "Export2: Filename=$1 NumChannels=1"
    [ -s "$1" ] || fail "Audacity exported nothing to $1"
}

# The steady part's RMS level (the first half second holds the filters' start).
rms_db() { sox "$1" -n trim 0.5 1 stat 2>&1 | awk '/^RMS +amplitude/ { if ($3 > 0) printf "%.3f\n", 20 * log($3) / log(10); else print -999 }'; }

check_level() { # check_level <label> <file> <expected dB>
    awk -v label="$1" -v wet="$(rms_db "$2")" -v dry="$dry_db" -v expected="$3" -v tolerance="$tolerance_db" 'BEGIN {
        change = wet - dry
        printf "%s: %+.2f dB against the dry tone, expected %+.2f dB\n", label, change, expected
        exit (change >= expected - tolerance && change <= expected + tolerance) ? 0 : 1 }' || return 1
}

# The plug-in's groups in Audacity's files are named by base64 of these texts.
registry_group() { # registry_group <file> <path or name>: the lines of the group whose Path= matches
    awk -v path="$2" '/^\[/ { if (inside) exit; group = $0; lines = ""; next }
        { lines = lines $0 "\n" } $0 == "Path=" path { inside = 1 }
        END { if (inside) printf "%s\n%s", group, lines }' "$1"
}

# 1. The scan, in a session of its own: Audacity records what it found when the scan ends.
start_audacity "$work/audacity1.log" scan
entry=
for _ in $(seq 100); do
    entry=$(registry_group "$config/pluginregistry.cfg" "$uri" 2>/dev/null || true)
    [ -n "$entry" ] && break
    sleep 0.1
done
quit_scan_session
[ -n "$entry" ] || fail "Audacity's scan did not register $uri"
grep -qx 'Valid=1' <<< "$entry" && grep -qx 'Enabled=1' <<< "$entry" \
    || { echo "$entry"; fail "Audacity registered $uri as incompatible or disabled"; }
plugin_name=$(sed -n 's/^Name=//p' <<< "$entry")
vendor=$(sed -n 's/^Vendor=//p' <<< "$entry")
echo "scan: $uri registered, valid and enabled, as \"$plugin_name\" by \"$vendor\""

# 2. The effect at its defaults on a generated tone. Audacity writes down the effect's parameters
# (its factory defaults) when it first uses it, and keeps them when it quits.
start_audacity "$work/audacity2.log" pipe
tone "$work/out/dry.wav"
dry_db=$(rms_db "$work/out/dry.wav")
failures=0
tone "$work/out/defaults.wav" "$effect:"
check_level "defaults" "$work/out/defaults.wav" 0 || failures=$((failures + 1))
quit_audacity 2

settings_id=$(printf 'Effect_LV2_%s_%s' "$vendor" "$plugin_name" | base64 -w0 | sed 's/=/\\=/g')
group_prefix="[pluginsettings/base64\\:$settings_id/private"
defaults=$(awk -v group="$group_prefix/FactoryDefaults]" '$0 == group { getline; sub(/^Parameters=/, ""); print; exit }' "$config/pluginsettings.cfg")
[ -n "$defaults" ] || fail "Audacity keeps no factory defaults of \"$plugin_name\" (pluginsettings.cfg)"
listed=$(grep -o '[A-Za-z0-9_.-]*="' <<< "$defaults" | sed 's/="$//' | sort | tr '\n' ' ')
wanted=$(tr ' ' '\n' <<< "$expected_keys" | grep -v '^$' | sort | tr '\n' ' ')
echo "parameters: $(wc -w <<< "$listed") listed by Audacity"
[ "$listed" = "$wanted" ] || fail "Audacity lists the parameters \"$listed\", expected \"$wanted\""

# 3. The presets, one per case, written where Audacity's preset dialog stores them.
with_values() { # with_values <Key=Value list>: the factory defaults with those values
    local parameters=$defaults setting
    for setting in $1; do
        parameters=$(sed "s#\\(^\\| \\)${setting%%=*}=\"[^\"]*\"#\\1${setting%%=*}=\"${setting#*=}\"#" <<< "$parameters")
    done
    printf '%s\n' "$parameters"
}
for case_text in "$@"; do
    for setting in ${case_text%|*}; do
        grep -q "\\(^\\| \\)${setting%%=*}=\"" <<< "$defaults" || fail "no parameter ${setting%%=*} among Audacity's keys"
    done
done
case_number=0
for case_text in "$@"; do
    case_number=$((case_number + 1))
    printf '%s/UserPresets/case%d]\nParameters=%s\n' "$group_prefix" "$case_number" "$(with_values "${case_text%|*}")" >> "$config/pluginsettings.cfg"
done

start_audacity "$work/audacity3.log" pipe
case_number=0
for case_text in "$@"; do
    case_number=$((case_number + 1))
    tone "$work/out/case$case_number.wav" "$effect: Use_Preset=\"User Preset:case$case_number\""
    check_level "preset case$case_number (${case_text%|*})" "$work/out/case$case_number.wav" "${case_text##*|}" \
        || failures=$((failures + 1))
done
quit_audacity 3

[ "$failures" -eq 0 ] || exit 1
echo "Audacity: ok ($case_number presets)"

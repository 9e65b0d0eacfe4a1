#!/usr/bin/env bash
# Starts the built tray program on the current X display; scripts/run.sh builds it first.
#
# The program runs in a working folder of its own, QUORVEL_RUN_DIR (build/run by default),
# with a "log" folder, so its log is written; QUORVEL_CONFIG names a config.dat to copy
# into its Settings/Config first. Without QUORVEL_SERIAL_DIR the program would probe every
# serial port of the machine, so unless QUORVEL_REAL_PORTS=1 asks for the real ports it gets
# a port map folder of its own whose COM1 is a pseudo-terminal. On its other end runs a
# simulated newer-family display (tools/simulated_display.cpp), or, with
# QUORVEL_ATTACH_DISPLAY=1, whatever the user attaches there before the program starts:
# the program looks for its display once, at start. While either runs, the run folder is
# this run's: another start on it says so and ends.
#
# The program's data folder (its XDG_DATA_HOME, which holds the list) is QUORVEL_DATA_DIR
# when that is set. Otherwise it is the run folder's "data" with the simulated display,
# where a first start finds a demo list, and the user's own with any other display.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$top/build}"
run="${QUORVEL_RUN_DIR:-$build/run}"

if [ -z "${DISPLAY:-}" ]; then
    echo "quorvel-assistant needs an X display: set DISPLAY (or run this under xvfb-run)." >&2
    exit 1
fi

mkdir -p "$run/log"
run="$(cd "$run" && pwd)"
# Held until this script ends; the programs it starts get no copy of it (9>&-), so that
# nothing they leave running keeps the folder taken.
exec 9>"$run/in-use.lock"
if ! flock -n 9; then
    echo "The run folder $run is in use by another run; end that one, or give this one a" \
         "folder of its own with QUORVEL_RUN_DIR." >&2
    exit 1
fi

# The display the program gets: the ports named, one attached by the user, or the simulated one.
if [ -n "${QUORVEL_SERIAL_DIR:-}" ] || [ "${QUORVEL_REAL_PORTS:-0}" = 1 ]; then
    display=ports
elif [ "${QUORVEL_ATTACH_DISPLAY:-0}" = 1 ]; then
    display=attached
else
    display=simulated
fi

# A name or path as the list file writes it: a "|" before "=", ",", "#", "|" and "\",
# line ends as "|n" and "|r".
record_text() {
    local s=$1 bar='|' bs='\'
    s=${s//"$bar"/"$bar$bar"}
    s=${s//"$bs"/"$bar$bs"}
    s=${s//=/"$bar="}
    s=${s//,/"$bar,"}
    s=${s//#/"$bar#"}
    s=${s//$'\n'/"${bar}n"}
    s=${s//$'\r'/"${bar}r"}
    printf '%s' "$s"
}

# The demo list, in the list folder of either interface language that has no list yet: a
# folder of the run and a program that the run command installs, so that there is a list
# to sync and entries for the display to open.
write_demo_lists() {
    local data=$1 entries=("Log folder" "$run/log" "Pixel tool" /usr/lib/qt5/bin/pixeltool)
    local title folder i index
    for title in "Quorvel assistant" "Quorvel助手"; do
        folder="$data/$title"
        [ ! -e "$folder/Records.ini" ] || continue
        mkdir -p "$folder"
        index=0
        for ((i = 0; i < ${#entries[@]}; i += 2)); do
            [ -e "${entries[i + 1]}" ] || continue
            printf 'APP[%d]=%s#%s\n' "$index" "$(record_text "${entries[i]}")" \
                "$(record_text "${entries[i + 1]}")"
            index=$((index + 1))
        done > "$folder/Records.ini.new"
        mv "$folder/Records.ini.new" "$folder/Records.ini"
    done
}

data="${QUORVEL_DATA_DIR:-}"
if [ -z "$data" ] && [ "$display" = simulated ]; then
    data="$run/data"
    write_demo_lists "$data"
fi
if [ -n "$data" ]; then
    mkdir -p "$data"
    data="$(cd "$data" && pwd)"
    export XDG_DATA_HOME="$data"
    echo "Data folder: $XDG_DATA_HOME"
else
    echo "Data folder: your own, ${XDG_DATA_HOME:-$HOME/.local/share}"
fi

if [ -n "${QUORVEL_CONFIG:-}" ]; then
    mkdir -p "$run/Settings/Config"
    cp "$QUORVEL_CONFIG" "$run/Settings/Config/config.dat"
fi
echo "Working folder: $run (log: $run/log/pcv_log.txt)"
cd "$run"
if [ "$display" = ports ]; then
    # No pipe, no run data: the folder is not kept, and the program takes this script's place.
    exec "$build/quorvel-assistant" "$@" 9>&-
fi

ports=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-ports.XXXXXX")
helper_pid=
trap '[ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null; rm -rf "$ports"' EXIT
if [ "$display" = attached ]; then
    socat pty,raw,echo=0,link="$ports/COM1" pty,raw,echo=0,link="$ports/display" 9>&- &
    helper_pid=$!
    for _ in $(seq 50); do [ -e "$ports/display" ] && break; sleep 0.1; done
    echo "COM1 is a pseudo-terminal; attach the display to its other end, $ports/display,"
    echo "then press Enter to start the program."
    read -r _ || true
else
    commands="$run/display-commands"
    [ -p "$commands" ] || { rm -f "$commands"; mkfifo "$commands"; }
    # Its commands come from this terminal (a background job reads no terminal unless told).
    "$build/tools/quorvel-display" "$ports" "$commands" 0<&0 9>&- &
    helper_pid=$!
    for _ in $(seq 100); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
    echo "Display commands: type them here, or: echo 'open Pixel tool' > $commands"
fi
QUORVEL_SERIAL_DIR="$ports" "$build/quorvel-assistant" "$@" 9>&-

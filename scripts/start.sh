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
# the program looks for its display once, at start.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVEL_BUILD_DIR:-$top/build}"
run="${QUORVEL_RUN_DIR:-$build/run}"

if [ -z "${DISPLAY:-}" ]; then
    echo "quorvel-assistant needs an X display: set DISPLAY (or run this under xvfb-run)." >&2
    exit 1
fi

mkdir -p "$run/log"
if [ -n "${QUORVEL_CONFIG:-}" ]; then
    mkdir -p "$run/Settings/Config"
    cp "$QUORVEL_CONFIG" "$run/Settings/Config/config.dat"
fi
echo "Working folder: $run (log: $run/log/pcv_log.txt)"
cd "$run"
if [ -n "${QUORVEL_SERIAL_DIR:-}" ] || [ "${QUORVEL_REAL_PORTS:-0}" = 1 ]; then
    exec "$build/quorvel-assistant" "$@"
fi

ports=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-ports.XXXXXX")
helper_pid=
trap '[ -z "$helper_pid" ] || kill "$helper_pid" 2>/dev/null; rm -rf "$ports"' EXIT
if [ "${QUORVEL_ATTACH_DISPLAY:-0}" = 1 ]; then
    socat pty,raw,echo=0,link="$ports/COM1" pty,raw,echo=0,link="$ports/display" &
    helper_pid=$!
    for _ in $(seq 50); do [ -e "$ports/display" ] && break; sleep 0.1; done
    echo "COM1 is a pseudo-terminal; attach the display to its other end, $ports/display,"
    echo "then press Enter to start the program."
    read -r _ || true
else
    commands="$run/display-commands"
    [ -p "$commands" ] || { rm -f "$commands"; mkfifo "$commands"; }
    # Its commands come from this terminal (a background job reads no terminal unless told).
    "$build/tools/quorvel-display" "$ports" "$commands" 0<&0 &
    helper_pid=$!
    for _ in $(seq 100); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
    echo "Display commands: type them here, or: echo 'open NAME' > $commands"
fi
QUORVEL_SERIAL_DIR="$ports" "$build/quorvel-assistant" "$@"

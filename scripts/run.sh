#!/usr/bin/env bash
# Builds the project and starts the tray program on the current X display.
#
# Without QUORVEL_SERIAL_DIR the program would probe every serial port of the machine. So
# unless QUORVEL_REAL_PORTS=1 asks for the real ports, the script gives it a port map folder
# of its own: COM1 is a pseudo-terminal whose other end (printed below) plays the display.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project

if [ -z "${DISPLAY:-}" ]; then
    echo "quorvel-assistant needs an X display: set DISPLAY (or run this under xvfb-run)." >&2
    exit 1
fi

cd "$top"
if [ -n "${QUORVEL_SERIAL_DIR:-}" ] || [ "${QUORVEL_REAL_PORTS:-0}" = 1 ]; then
    exec "$top/build/quorvel-assistant" "$@"
fi

ports=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-ports.XXXXXX")
socat pty,raw,echo=0,link="$ports/COM1" pty,raw,echo=0,link="$ports/display" &
socat_pid=$!
trap 'kill "$socat_pid" 2>/dev/null; rm -rf "$ports"' EXIT
for _ in $(seq 50); do [ -e "$ports/COM1" ] && break; sleep 0.1; done
echo "Ports: $ports (COM1; the display's end is $ports/display)"
QUORVEL_SERIAL_DIR="$ports" "$top/build/quorvel-assistant" "$@"

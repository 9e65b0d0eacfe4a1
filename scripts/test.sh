#!/usr/bin/env bash
# Builds the project and runs every test, one per processor at a time: most of them spend
# their time waiting out the protocol's pauses. Tests that need an X server get one from
# xvfb-run and take turns on it; the others run on the offscreen platform (set per test
# in CMake).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
cd "$top/build"
exec xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 600 -j "$(nproc)" "$@"

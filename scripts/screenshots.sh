#!/usr/bin/env bash
# Builds the project and redraws the pictures in docs/ under a virtual X server: the main
# window, a prompt and the upload progress (captured from the screen, as the virtual
# server shows the mask and the progress dialog without a compositing manager).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
mkdir -p "$top/docs"
xvfb-run -a -s "-screen 0 1920x1080x24" "$top/build/tools/quorvel-screenshots" "$top/docs"
# The large layout needs a real ratio 3: a screen of 288 dots per inch, three times 96.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 288" "$top/build/tools/quorvel-screenshots" "$top/docs"

#!/usr/bin/env bash
# Builds the project and starts the tray program on the current X display (scripts/start.sh
# says how it is run).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
exec bash "$top/scripts/start.sh" "$@"

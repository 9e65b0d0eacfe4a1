#!/usr/bin/env bash
# Builds the project and starts the tray program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
build_project
if [ ! -x "$top/build/quorvel-assistant" ]; then
    echo "The program quorvel-assistant is not part of the build yet; only the libraries and tests are." >&2
    exit 1
fi
cd "$top"
exec "$top/build/quorvel-assistant" "$@"

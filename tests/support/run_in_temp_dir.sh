#!/usr/bin/env bash
# Runs a test binary inside a fresh temporary working directory, removed afterwards.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-test.XXXXXX")
cd "$dir" || exit 1
"$@"
rc=$?
cd / && rm -rf "$dir"
exit $rc

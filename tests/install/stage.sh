#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# stage.sh BUILD_DIR STAGE: installs BUILD_DIR into an empty STAGE/usr, as a package would.
set -euo pipefail
rm -rf "$2"
cmake --install "$1" --prefix "$2/usr" >/dev/null

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# minbase.sh SUITE CACHE: makes the minimal Debian SUITE in CACHE, once, for the roots to copy.
set -euo pipefail
source "$(dirname "$0")/roots.sh"
minbase "$1" "$2"

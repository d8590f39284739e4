#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Формулон №1 and starts it.
#
# Usage: scripts/run.sh
# Exit status: the program's (README.md), or non-zero when installing or building failed
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib.sh
. scripts/lib.sh
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target formulon -j"$(nproc)"
exec build/app/formulon

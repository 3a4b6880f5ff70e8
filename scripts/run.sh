#!/usr/bin/env bash
# Sets up, builds and starts the standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh --target Tonquil_Standalone Tonquil_VST3
exec build/Tonquil_artefacts/Release/Standalone/Tonquil "$@"

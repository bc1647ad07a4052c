#!/bin/sh
# Sets up, builds and runs the main job: the appliance programs in a
# sandboxed simulated appliance host.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
echo "No appliance program is built yet; nothing to start."

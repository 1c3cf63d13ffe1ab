#!/bin/sh
# The platform layer is the floor: no file under src/platform may include a
# header of the modules above it (src/xml, src/catalog, src/plugin). Prints
# each offending line and fails when there is one.
here=$(cd "$(dirname "$0")/.." && pwd)
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(\.\./)*(xml|catalog|plugin)/' "$here/src/platform")
if [ -n "$found" ]; then
    echo "src/platform includes a module header; pass what the platform needs in as an argument instead:"
    echo "$found"
    exit 1
fi

#!/usr/bin/env bash
# Makes lanfeed-windows-x64.zip from the Windows build (tools/build-windows.sh):
# the program, both language libraries and a short README.txt, in one folder
# "lanfeed" that runs wherever it is unpacked.
#   tools/package-windows.sh [build-dir]     default build-win; the zip lands there
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win}
for file in lanfeed.exe vizize_ze.dll vizize_de.dll; do
    if [ ! -f "$dir/bin/$file" ]; then
        echo "error: $dir/bin/$file is missing; run tools/build-windows.sh first" >&2
        exit 1
    fi
done
stage=$(mktemp -d "${TMPDIR:-/tmp}/lanfeed-zip.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/lanfeed"
cp "$dir/bin/lanfeed.exe" "$dir/bin/vizize_ze.dll" "$dir/bin/vizize_de.dll" "$stage/lanfeed/"
# Notepad shows CR LF text best.
sed 's/$/\r/' tools/windows/README.txt >"$stage/lanfeed/README.txt"
zip_path=$(realpath "$dir")/lanfeed-windows-x64.zip
rm -f "$zip_path"
(cd "$stage" && TZ=UTC zip -q -X -r "$zip_path" lanfeed)
echo "$zip_path: $(stat -c %s "$zip_path") bytes"
unzip -l "$zip_path"

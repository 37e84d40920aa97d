#!/usr/bin/env bash
# Puts lanfeed into the desktop's application menu for the current user: a
# freedesktop.org desktop entry that starts this checkout's build/bin/lanfeed,
# and the program's icon in the user's icon theme.
#   tools/install-desktop-entry.sh                    install (build first)
#   tools/install-desktop-entry.sh --remove           remove what install wrote
#   tools/install-desktop-entry.sh --build-dir DIR    use DIR instead of build/
# Writes ${XDG_DATA_HOME:-~/.local/share}/applications/lanfeed.desktop and
# .../icons/hicolor/<size>/apps/lanfeed.png; nothing else is touched (desktops
# watch these folders, no cache needs a refresh). The entry follows version 1.4
# of the freedesktop Desktop Entry format, the newest that Debian 12's
# desktop-file-validate knows; it uses nothing of 1.5.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
remove=0
while [ $# -gt 0 ]; do
    case "$1" in
        --remove) remove=1 ;;
        --build-dir)
            [ $# -ge 2 ] || { echo "$0: --build-dir needs a directory" >&2; exit 2; }
            build=$2
            shift ;;
        *) echo "usage: $0 [--remove] [--build-dir DIR]" >&2; exit 2 ;;
    esac
    shift
done

data="${XDG_DATA_HOME:-${HOME:?HOME is not set}/.local/share}"
entry="$data/applications/lanfeed.desktop"
sizes=(16x16 32x32 48x48)

if [ "$remove" = 1 ]; then
    rm -f "$entry"
    for size in "${sizes[@]}"; do
        rm -f "$data/icons/hicolor/$size/apps/lanfeed.png"
        # The size's folders go too once nothing else is in them.
        rmdir "$data/icons/hicolor/$size/apps" "$data/icons/hicolor/$size" 2>/dev/null || true
    done
    echo "Removed the desktop entry $entry and its icons."
    exit 0
fi

build=$(cd "$build" 2>/dev/null && pwd) || { echo "$0: no build directory $build; run tools/build.sh first" >&2; exit 1; }
program="$build/bin/lanfeed"
if [ ! -x "$program" ]; then
    echo "$0: $program is not built; run tools/build.sh first" >&2
    exit 1
fi
for size in "${sizes[@]}"; do
    if [ ! -f "$build/icons/hicolor/$size/apps/lanfeed.png" ]; then
        echo "$0: the icon $build/icons/hicolor/$size/apps/lanfeed.png is not built; run tools/build.sh first" >&2
        exit 1
    fi
done

# A value of a desktop entry: backslash, newline, tab and carriage return
# escaped (the "string" type of the freedesktop Desktop Entry format).
escape_value() {
    local value=$1
    value=${value//\\/\\\\}
    value=${value//$'\n'/\\n}
    value=${value//$'\t'/\\t}
    value=${value//$'\r'/\\r}
    printf '%s' "$value"
}

# The program for the Exec key: always quoted, so that no character of the
# path counts as reserved; inside the quotes '"', '`', '$' and '\' take a
# backslash, '%' is doubled; then the whole is escaped once more as a string
# value (so a backslash of the path becomes four).
exec_argument() {
    local path=$1
    path=${path//\\/\\\\}
    path=${path//\"/\\\"}
    path=${path//\`/\\\`}
    path=${path//\$/\\\$}
    path=${path//%/%%}
    escape_value "\"$path\""
}

mkdir -p "$data/applications"
for size in "${sizes[@]}"; do
    mkdir -p "$data/icons/hicolor/$size/apps"
    install -m 0644 "$build/icons/hicolor/$size/apps/lanfeed.png" "$data/icons/hicolor/$size/apps/lanfeed.png"
done

temporary=$(mktemp "$data/applications/.lanfeed.desktop.XXXXXX")
trap 'rm -f "$temporary"' EXIT
cat >"$temporary" <<DESKTOP
[Desktop Entry]
Type=Application
Version=1.4
Name=Veltrona TFTP Server
GenericName=TFTP Server
GenericName[de]=TFTP-Server
Comment=Serves files of one folder to network devices over TFTP and records their notifications
Comment[de]=Sendet die Dateien eines Ordners per TFTP an Geräte im Netz und zeichnet ihre Meldungen auf
Icon=lanfeed
TryExec=$(escape_value "$program")
Exec=$(exec_argument "$program")
Path=$(escape_value "$build/bin")
Terminal=false
Categories=Network;FileTransfer;
Keywords=TFTP;firmware;netboot;
StartupNotify=false
DESKTOP
chmod 0644 "$temporary"
mv -f "$temporary" "$entry"
trap - EXIT
echo "Installed the desktop entry $entry (starts $program)."

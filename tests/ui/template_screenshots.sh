#!/usr/bin/env bash
# Screenshots of the installer's dialog templates 102 and 131 as Wine draws
# them inside a virtual desktop; run on a display (scripts/with_display.sh):
#   template_screenshots.sh <template_preview.exe> <output folder>
set -eu
preview=$1
out=$2
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine_env.sh"
mkdir -p "$out"
ready_folder=$(mktemp -d)
trap 'rm -rf "$ready_folder"' EXIT
for template in 102 131; do
    ready=$ready_folder/ready-$template
    "$VELA_WINE" explorer /desktop=vela,640x480 "$preview" "$template" "$(winepath -w "$ready" 2>/dev/null)" &
    wine_pid=$!
    for _ in $(seq 600); do
        [ -e "$ready" ] && break
        sleep 0.1
    done
    [ -e "$ready" ] || { echo "template $template did not show" >&2; kill "$wine_pid"; exit 1; }
    import -window root -crop 640x480+0+0 +repage "$out/template_$template.png"
    rm -f "$ready"
    wait "$wine_pid" || true
    echo "$out/template_$template.png"
done

#!/usr/bin/env bash
# Draws the installer's two icons with ImageMagick: a sailing boat, white main
# sail and orange fore sail over a dark blue hull, on a transparent ground.
# Drawn without anti-aliasing, the boat has eight colours and hard edges, so the
# icons are stored with a 16-colour palette and a transparency mask: a quarter
# of what 32-bit colour takes, in every installer.
#   setup_large.ico  32x32 and 16x16 (icon 128, the application icon)
#   setup_small.ico  16x16 (icon 133, the window's small icon)
# Run it from anywhere; it rewrites both files beside itself. The output is the
# same on every run, so the .ico files are kept in the repository.
set -eu
cd "$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

draw() {  # size, then one drawing per argument, into $work/<size>.png
    local size=$1; shift
    local args=()
    for d in "$@"; do args+=(-draw "$d"); done
    convert -size "${size}x${size}" xc:none +antialias -strokewidth 1 "${args[@]}" \
        -define png:exclude-chunks=date,time "PNG32:$work/$size.png"
}

draw 32 \
    "fill #2b6cb0 stroke none polygon 2,29 30,29 30,31 2,31" \
    "fill #1a237e stroke #0d1442 polygon 3,22 29,22 25,28 7,28" \
    "fill none stroke #5d4037 line 16,3 16,22" \
    "fill #ffffff stroke #1a237e polygon 17,3 17,20 28,20" \
    "fill #ff9800 stroke #b35c00 polygon 15,7 15,20 6,20"
draw 16 \
    "fill #1a237e stroke none polygon 1,11 15,11 12,15 4,15" \
    "fill none stroke #5d4037 line 8,1 8,11" \
    "fill #ffffff stroke #1a237e polygon 9,1 9,10 15,10" \
    "fill #ff9800 stroke #b35c00 polygon 7,3 7,10 2,10"

convert "$work/32.png" "$work/16.png" -colors 16 setup_large.ico
convert "$work/16.png" -colors 16 setup_small.ico

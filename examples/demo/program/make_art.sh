#!/usr/bin/env bash
# Draws the demo product's pictures with ImageMagick:
#   ../logo.bmp     the installer's logo: a lighthouse beam over the sea at dusk,
#                   with the product's name (110x200, 24-bit BMP)
#   vela_demo.ico   the program's icon: a green leaf on a round white ground
#   document.ico    its documents' icon: a page with the same leaf
# Run it from anywhere; it rewrites the three files. The output is the same on
# every run, so the files are kept in the repository.
set -eu
cd "$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png() { convert "${@:1:$#-1}" -define png:exclude-chunks=date,time "${@: -1}"; }

# The logo: sky and sea in bands, a lighthouse, its beam, the name.
png -size 110x200 gradient:'#1b2a49'-'#f08a4b' \
    -fill '#0e3b5c' -draw "rectangle 0,140 110,200" \
    -fill '#2f6f8f' -draw "rectangle 0,140 110,143" \
    -fill '#ffe9a8' -draw "polygon 60,58 110,38 110,70" \
    -fill '#f4f4f4' -draw "polygon 52,60 60,60 64,140 48,140" \
    -fill '#c62828' -draw "rectangle 50,85 62,95" -draw "rectangle 49,112 63,122" \
    -fill '#263238' -draw "rectangle 50,52 62,60" \
    -fill '#ffeb3b' -draw "rectangle 53,54 59,59" \
    -fill white -font DejaVu-Sans-Bold -pointsize 15 -draw "text 10,175 'Vela'" \
    -font DejaVu-Sans -pointsize 11 -draw "text 10,190 'Demo'" \
    "PNG24:$work/logo.png"
convert "$work/logo.png" -type TrueColor "BMP3:../logo.bmp"

leaf() {  # size, drawn into $work/leaf-<size>.png
    local s=$1
    png -size "${s}x${s}" xc:none \
        -fill white -stroke '#1b5e20' -strokewidth 1 -draw "circle $((s/2)),$((s/2)) $((s/2)),1" \
        -fill '#43a047' -stroke '#1b5e20' \
        -draw "polygon $((s/4)),$((s*3/4)) $((s/4)),$((s/3)) $((s/2)),$((s/6)) $((s*3/4)),$((s/4)) $((s*3/4)),$((s/2)) $((s/2)),$((s*3/4))" \
        -stroke '#1b5e20' -draw "line $((s/4)),$((s*3/4)) $((s*2/3)),$((s/3))" \
        "PNG32:$work/leaf-$s.png"
}
page() {  # size
    local s=$1
    png -size "${s}x${s}" xc:none \
        -fill white -stroke '#37474f' -strokewidth 1 \
        -draw "polygon $((s/6)),1 $((s*2/3)),1 $((s*5/6)),$((s/6)) $((s*5/6)),$((s-2)) $((s/6)),$((s-2))" \
        -fill '#43a047' -stroke '#1b5e20' \
        -draw "polygon $((s/3)),$((s*3/4)) $((s/3)),$((s/2)) $((s/2)),$((s/3)) $((s*2/3)),$((s*3/8)) $((s*2/3)),$((s*9/16)) $((s/2)),$((s*3/4))" \
        "PNG32:$work/page-$s.png"
}
for s in 48 32 16; do leaf $s; page $s; done
convert "$work/leaf-48.png" "$work/leaf-32.png" "$work/leaf-16.png" vela_demo.ico
convert "$work/page-48.png" "$work/page-32.png" "$work/page-16.png" document.ico

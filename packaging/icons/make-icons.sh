#!/usr/bin/env bash
# Regenerates the committed icon rasters from the SVG sources, so a build never
# needs these tools: run it after editing folvane.svg or folvane-16.svg.
# Needs rsvg-convert (Debian librsvg2-bin) and ImageMagick's convert (imagemagick).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app_id=io.github.ombrial.Folvane
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 16 px gets its own pixel-aligned drawing; scaled down, the large one blurs
# the mark into a smudge.
render() {
  local size=$1 source=folvane.svg
  [ "$size" -le 16 ] && source=folvane-16.svg
  rsvg-convert --width "$size" --height "$size" "$here/$source" --output "$work/raw.png"
  # No timestamps or text chunks, so regenerating unchanged sources changes no bytes.
  convert "$work/raw.png" -strip -define png:exclude-chunks=date,time "PNG32:$2"
}

for size in 16 22 24 32 48 64 128 256 512; do
  dir="$here/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  render "$size" "$dir/$app_id.png"
done

ico_layers=()
for size in 16 24 32 48 64 128 256; do
  render "$size" "$work/$size.png"
  ico_layers+=("$work/$size.png")
done
convert "${ico_layers[@]}" -strip "$root/assets/Folvane.ico"

#!/usr/bin/env bash
# The screen gallery: every screen the screen walk reaches (the layout
# check's walk, tests/screens), drawn with the OpenGL renderer into
# BUILD/gallery as NNN-name.png, with index.html (thumbnails) and, through
# ImageMagick's montage, contact-sheet.png. Without a display a private Xvfb
# is started for the run. Usage: tools/screen-gallery.sh [BUILD] (default
# build-test; configured as a Debug build when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build "$build" -j "${JOBS:-3}"
gallery="$(cd "$build" && pwd)/gallery"

xvfb_pid=""
display_file=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$display_file" ]; then rm -f "$display_file"; fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  display_file=$(mktemp)
  source tools/private-xvfb.sh
  start_private_xvfb "$display_file" || { echo "Xvfb did not start"; exit 1; }
fi

# The walk also checks the layout; its findings do not stop the gallery.
if ! LARK_SCREEN_GALLERY="$gallery" "$build/bin/tests_screens" --gtest_filter='ScreenWalkTest.*' \
     >"$build/screen-gallery.log" 2>&1; then
  echo "the layout check failed (see $build/screen-gallery.log); the gallery is written all the same"
fi
count=$(find "$gallery" -maxdepth 1 -name '[0-9]*.png' | wc -l)
if [ "$count" -eq 0 ]; then
  echo "no screen was drawn: see $build/screen-gallery.log"
  exit 1
fi
if command -v montage >/dev/null 2>&1; then
  montage "$gallery"/[0-9]*.png -label '%t' -pointsize 11 -tile 8x -geometry 256x192+6+6 \
    -background '#222222' -fill '#dddddd' "$gallery/contact-sheet.png"
fi
echo "$count screens in $gallery: index.html$( [ -f "$gallery/contact-sheet.png" ] && echo ", contact-sheet.png")"

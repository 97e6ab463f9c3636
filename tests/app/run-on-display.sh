#!/bin/sh
# Runs a test program on a display of its own: an X server in memory (Xvfb) on a free display
# number, the program on Qt's xcb platform. Exit status 77 tells CTest that it was skipped.
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v xauth >/dev/null 2>&1; then
  if [ "$CI" = true ]; then
    echo "xvfb-run or xauth is not installed" >&2
    exit 1
  fi
  echo "skipped: xvfb-run or xauth is not installed (scripts/install-deps.sh installs them)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb "$@"

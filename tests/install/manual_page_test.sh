#!/usr/bin/env bash
# Holds a manual page against its program: every option of `PROGRAM --help` has an entry under
# OPTIONS (the line after a .TP) and no entry names an option the program lacks; the page
# renders without a warning from man and groff.
#   manual_page_test.sh PROGRAM PAGE
set -uo pipefail
export LC_ALL=C
program=$1 page=$2
source "$(dirname "$0")/help_options.sh"

page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p;}' |
    sed 's/\\-/-/g' | grep -o -e '--\{0,1\}[A-Za-z][-A-Za-z0-9]*' | sort -u)
listed=$(help_options "$program") || { echo "'$program --help' failed"; exit 1; }
[[ -n $listed ]] || { echo "no options found in '$program --help'"; exit 1; }
compare_options "$(basename "$program")" "$listed" "$(basename "$page")" "$page_options"
failed=$?

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
    echo "$(basename "$page") renders with warnings:"
    echo "$warnings"
    failed=1
fi
exit $failed

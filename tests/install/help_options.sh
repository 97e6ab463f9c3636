# Sourced by the tests that hold a list of a program's options against its --help.

# The options that `PROGRAM --help` lists, one a line, sorted: the words beginning with '-' in the
# option column (up to the first run of two blanks, or a note such as "Excludes: --dirs") of each
# indented line that starts with '-'.
help_options()
{
    "$1" --help | sed -n 's/^ \{1,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//; s/ [A-Z][a-z]*:.*//' |
        tr ', ' '\n\n' | grep -e '^-' | sort -u
}

# Compares two sorted lists of options, LISTED (from --help) and HELD (from FILE); names every
# option that one has and the other lacks, and fails if there is any.
compare_options()
{
    local program=$1 listed=$2 file=$3 held=$4 failed=0 option
    for option in $(comm -23 <(printf '%s\n' "$listed") <(printf '%s\n' "$held")); do
        echo "$file lacks $option, which '$program --help' lists"
        failed=1
    done
    for option in $(comm -13 <(printf '%s\n' "$listed") <(printf '%s\n' "$held")); do
        echo "$file has $option, which '$program --help' does not list"
        failed=1
    done
    return $failed
}

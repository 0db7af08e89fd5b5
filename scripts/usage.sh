#!/usr/bin/env bash
# Sourced by the scripts: a script's usage is its opening comment, and a bad command line
# ends it with exit code 2, as every other bad value it is given does.
#
# Usage: . scripts/usage.sh, in a script of this folder; usage.sh run on its own does nothing
# but answer --help.

# Prints the opening comment of the script $1 without its comment signs: from its second line
# to the first line that is no comment.
print_usage() {
  sed -n '2,/^[^#]\|^$/s/^# \{0,1\}//p' "$1"
}

# Ends the script $1 with exit code 2 after a line that says what was wrong ($2).
refuse_usage() {
  echo "$(basename "$1"): $2; --help prints the usage" >&2
  exit 2
}

# For a script ($1) that takes no argument: --help prints its usage and ends it; any other
# argument ($2 ...) is refused.
take_no_arguments() {
  local script=$1
  shift
  case "${1-}" in
    "") ;;
    -h | --help) print_usage "$script"; exit 0 ;;
    *) refuse_usage "$script" "takes no argument \"$1\"" ;;
  esac
}

# Run on its own instead of sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1-}" in
    -h | --help) print_usage "$0"; exit 0 ;;
    -*) refuse_usage "$0" "has no option $1" ;;
    *) refuse_usage "$0" "is sourced by the scripts, not run" ;;
  esac
fi

#!/bin/sh
# The README names every option that each program's --help prints.
# usage: check_readme_options.sh README PROGRAM...
readme=$1
shift
fail=0
for bin in "$@"; do
  name=$(basename "$bin")
  for option in $("$bin" --help 2>&1 | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" "$readme" || { echo "FAIL: README lacks $name $option"; fail=1; }
  done
done
exit $fail

#!/bin/sh
# Runs a validator: it passes when it succeeds and prints nothing but a success line.
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
# The success line's mark is a check mark, or a stand-in for it outside a UTF-8 locale.
printf '%s\n' "$output" | grep -v -e '^$' -e '^[^ ]* Validation was successful\.$' >/dev/null && exit 1
exit 0

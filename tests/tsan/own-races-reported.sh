#!/bin/sh
# Passes when the program of OwnRacesReported.cpp ($1) ran to its end and
# ThreadSanitizer reported both races of the functor it posts through Qt, on
# the int and on the string (Qt's slot object, made on one thread and freed on
# the other, brings reports of its own, not counted).
out=$("$1" 2>&1)
n=$(printf '%s\n' "$out" | awk '/WARNING: ThreadSanitizer: data race/ { r++ }
  /ReadHandedOver\(/ && !(r in seen) { seen[r]; n++ } END { print n + 0 }')
printf '%s\n' "$out" | grep -q '^7 46$' && [ "$n" = 2 ] && exit 0
printf '%s\n%s races reported in ReadHandedOver, 2 expected\n' "$out" "$n"
exit 1

#!/bin/sh
# Runs `tessaly ARGS...` as the first instance on the display for the side-by-side harness's
# "cold" shape, which stops the process it started by its PID after every run. A picker with
# no instance starts the instance as a process of its own, which would outlive that stop and
# serve the next run warm; this ends it too, and waits until it is gone.
#   measure.sh --subject "tessaly-first:cold:bench/first-instance.sh BIN --dmenu:bench/first-instance.sh BIN" ...
bin=$1
shift
exec 3<&0
"$bin" "$@" <&3 3<&- &
child=$!
exec 3<&-
stop() {
    kill "$child" 2>/dev/null
    "$bin" --quit >/dev/null 2>&1
    exit 0
}
trap stop TERM INT
wait "$child"
# The picker ended by itself (a pick); its instance must not serve the next run.
"$bin" --quit >/dev/null 2>&1

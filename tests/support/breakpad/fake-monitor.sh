#!/bin/sh
# Stands in for the monitor program beside the suites that start it: the suite's own
# server plays the monitor's socket; this only notes each start and its arguments.
if [ -n "$ZUBB_FAKE_MONITOR_LOG" ]; then
    echo "$$ $*" >> "$ZUBB_FAKE_MONITOR_LOG"
fi
exit 0

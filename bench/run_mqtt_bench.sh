#!/bin/sh
# Runs quabrix-bench-mqtt against a private mosquitto on 127.0.0.1 with a
# free port, and stops the broker afterwards. Arguments go to the bench.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\nset_tcp_nodelay true\n' "$port" > "$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" > "$work/broker.log" 2>&1 &
broker=$!
trap 'kill $broker 2>/dev/null; wait $broker 2>/dev/null; rm -rf "$work"' EXIT
sleep 0.5
"$repo/build/bench/bin/quabrix-bench-mqtt" --port "$port" "$@"

#!/usr/bin/env bash
# A local KNX bus with the simulated gateway on it, for running etshost over knxd on this
# machine (nothing leaves it: knxd gets a dummy line and a local socket only).
#   scripts/knx-bus.sh start DIR [ADDRESS] [LINE.json]   prints the --bus argument for etshost
#   scripts/knx-bus.sh stop DIR
# ADDRESS is the gateway's individual address (default 1.1.1, the address of `etshost new`).
# DALI_GATEWAY_SIM names the simulator program (default build/sim/dali-gateway-sim).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command=${1:-} dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || { sed -n '2,8p' "$0"; exit 2; }
sim=${DALI_GATEWAY_SIM:-$root/build/sim/dali-gateway-sim}

case $command in
start)
  address=${3:-1.1.1} line=${4:-$root/sim/lines/mixed-10.json}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  sed -e "s|@SOCKET@|$dir/knx|" -e "s|@GATEWAY@|$address|" "$root/sim/knxd/local-bus.ini" \
    >"$dir/knxd.ini"
  knxd "$dir/knxd.ini" >"$dir/knxd.log" 2>&1 &
  echo $! >"$dir/knxd.pid"
  for _ in $(seq 1 400); do [ -S "$dir/knx" ] && break; sleep 0.05; done
  [ -S "$dir/knx" ] || { echo "knx-bus: knxd did not start:" >&2; cat "$dir/knxd.log" >&2; exit 1; }
  "$sim" --bus "knxd:local:$dir/knx" --address "$address" --line "$line" --trace \
    >"$dir/gateway.log" 2>&1 &
  echo $! >"$dir/gateway.pid"
  for _ in $(seq 1 400); do grep -qx ready "$dir/gateway.log" 2>/dev/null && break; sleep 0.05; done
  grep -qx ready "$dir/gateway.log" || { echo "knx-bus: the gateway did not start:" >&2
    cat "$dir/gateway.log" >&2; exit 1; }
  echo "knxd:local:$dir/knx"
  ;;
stop)
  # The gateway first, so that it ends on the signal (and says what it did), then knxd.
  for name in gateway knxd; do
    if [ -f "$dir/$name.pid" ]; then
      pid=$(cat "$dir/$name.pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
      rm -f "$dir/$name.pid"
    fi
  done
  ;;
*)
  sed -n '2,8p' "$0"; exit 2 ;;
esac

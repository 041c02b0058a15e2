#!/bin/bash
# Capacity of one room daemon (rooms of 30 boards, each teacher drawing 10
# commands a second), side by side with another build of the daemon: every
# scenario runs once per build, the two alternating, so that both see the same
# machine. Prints one table line per run: besides the whole relay, the p99 of
# its part until the kernel stamped the relayed frame for the board (sock99,
# the daemon's) and of the part after (board99, loopback and load generator),
# how late the teachers' timers fired (late99), the host's steal (steal%, 100 =
# one CPU) and the longest time and total time in stalls of 5 ms or more in
# which nothing on the machine ran (stall_ms, stalled), and the p99 of the
# relays that no such stall overlapped (out99) beside the share it leaves out
# (in_st%).
#
#   bench/server/capacity-scan.sh BUILD_DIR OTHER_ROOMD [SCENARIOS] [SECONDS]
#   bench/server/capacity-scan.sh build /work/base-bin/slatix-roomd 50x30,100x30,200x30 5
#
# BENCH_ARGS passes more options to bench_server_load (--board-threads=2).
#
# As root the runs get a scheduling group of their own at nice -15: with
# autogroup scheduling, nice alone ranks a process only within its own session,
# so it would do nothing against the builds of other sessions.
set -euo pipefail

if [ $# -lt 2 ]; then
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
if [ -z "${CAPACITY_SCAN_GROUP:-}" ]; then
    export CAPACITY_SCAN_GROUP=1
    exec setsid -w "$0" "$@"
fi
echo -15 > /proc/self/autogroup 2> /dev/null || echo "(scheduling group not raised: not root?)" >&2
renice -n -15 $$ > /dev/null 2>&1 || true

build=$1
other=$2
scenarios=${3:-25x30,50x30,100x30,150x30,200x30,300x30}
seconds=${4:-5}
bench="$build/bin/bench_server_load"
ours="$build/bin/slatix-roomd"
for program in "$bench" "$ours" "$other"; do
    [ -x "$program" ] || { echo "missing: $program" >&2; exit 1; }
done

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %-8s %9s %7s %8s %8s %8s %8s %8s %7s %8s %8s %8s %8s %6s %8s %7s %8s %6s\n' build scenario relays/s p50_us p99_us sock99 board99 late99 max_us missing daemon_% us/relay boards_% softirq% steal% stall_ms stalled out99 in_st%
IFS=, read -r -a list <<< "$scenarios"
for scenario in "${list[@]}"; do
    for which in other ours; do
        roomd=$ours
        [ "$which" = other ] && roomd=$other
        "$bench" --scenarios="$scenario" --seconds="$seconds" --roomd="$roomd" ${BENCH_ARGS:-} --benchmark_format=json 2> /dev/null |
            python3 -c '
import json, sys
which, scenario = sys.argv[1], sys.argv[2]
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("error_occurred"):
        print("%-8s %-8s %s" % (which, scenario, b.get("error_message", "failed")))
        continue
    print("%-8s %-8s %9.0f %7.0f %8.0f %8.0f %8.0f %8.0f %8.0f %7.0f %8.1f %8.1f %8.1f %8.1f %6.1f %8.0f %7.0f %8.0f %6.1f" % (
        which, scenario, b["relayed_per_s"], b["p50_us"], b["p99_us"], b["p99_to_socket_us"], b["p99_board_us"],
        b["p99_tick_late_us"], b["max_us"], b["missing"],
        b["server_cpu_pct"], b["server_us_per_relay"], b["boards_cpu_pct"], b["ksoftirqd_cpu_pct"],
        b["steal_pct"], b["stall_longest_ms"], b["stalled_ms"], b["p99_outside_stalls_us"], b["in_stalls_pct"]))
' "$which" "$scenario"
    done
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

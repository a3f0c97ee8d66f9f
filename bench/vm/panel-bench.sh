#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# The real panel on a real kernel, measured against bare reference programs on the same device,
# run inside the VM by run-in-vm.sh (ctest -R e2e.bench, or `bash bench/run-vm.sh` alone). In one
# boot, with udev, our rule, the seat's user and Xvfb as for the panel tests:
#   1. absorption: the virtual generator floods input reports, as fast as it can (a rate of
#      100 000/s asked, for about STREAM_SECONDS); the bare hidapi read loop, the floor program
#      (tivolan-bench-floor: the panel's input thread and blocking hand-over in a bare
#      QCoreApplication whose main thread does nothing with the reports) and the panel take turns
#      as the reader, ABSORB_RUNS times each. A reader's figure is the reports it took in a
#      second, from its first report to its last. Then one stream each at PACED_RATE, one report
#      a millisecond, the pace of a full-speed USB device's interrupt endpoint: the share of the
#      reports each reader takes in where the device, not the reader, sets the pace.
#   2. plug and unplug: the panel and a bare udev watcher run side by side through PLUG_CYCLES
#      unplugs and re-plugs, each timed from the generator's log's UNPLUG or PLUG (the kernel's
#      uhid destroy or create) to the panel's label painting red or lime, and to the watcher's
#      GONE or OPENED.
#   3. tivolanctl set, CTL_RUNS times, taking turns with a bare writer (tivolan-bench-raw-write:
#      open the node, write the same report), while the generator streams at PACED_RATE as a
#      real device would: from just before the exec (the launching shell's clock) to the output
#      report at the generator (its log's OUT), split at the node's first open (its log's OPEN).
#      A third turn, set --other-defaults --timeout 1, is the same set with its wait for the
#      generator's report cut to a millisecond: what the rest of the tool costs.
#   4. a tivolanctl sweep of SWEEP_STEPS steps at SWEEP_DWELL_MS, the generator answering each
#      step and streaming nothing, as the native sweep benchmark runs it: how late each step's
#      write began against its schedule (its --json lines' time_s and scheduled_s).
# Prints one table of medians, the panel's beside the reference's from the same runs, also kept
# in <work>/bench-table.md. It fails only when something does not work (no report absorbed, the
# label never changes), never on a time.
# Usage (guest side):
#   panel-bench.sh <tivolan-bench-panel> <tivolan-bench-raw-hid> <tivolan-virtual-generator> <rule>
#                  <tivolan-bench-floor> <tivolanctl> <tivolan-bench-raw-write>
set -euo pipefail
# shellcheck source=../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

panel=$(realpath "$1")
raw=$(realpath "$2")
generator=$(realpath "$3")
rule=$(realpath "$4")
floor=$(realpath "$5")
ctl=$(realpath "$6")
raw_write=$(realpath "$7")

GEN_VENDOR=1234
GEN_PRODUCT=0003
# TIVOLAN_E2E_BENCH_RUNS, where set, takes the place of every repetition count below (CI sets 1:
# each measurement runs once, a check that it runs, not a figure).
ABSORB_RUNS=${TIVOLAN_E2E_BENCH_RUNS:-3}
# The generator's highest rate. Under emulation it sends far fewer: it catches up on late timer
# wake-ups, so it sends without pause, and in ever longer bursts between which it reads no command.
# So a stream is given a count rather than stopped: the rate the generator reached in the last
# run of the same reader (at first, alone) times STREAM_SECONDS.
STREAM_RATE=100000
STREAM_SECONDS=4
CALIBRATION_COUNT=10000
MIN_STREAM_COUNT=5000
PACED_RATE=1000
PACED_COUNT=3000
# A reader's window closes at the end of the stream; this is only its upper bound.
ABSORB_LIMIT_S=60
PLUG_CYCLES=${TIVOLAN_E2E_BENCH_RUNS:-10}
# Lets udevd finish the other events of a plug or unplug before the next one.
PLUG_PAUSE_S=0.2
CTL_RUNS=${TIVOLAN_E2E_BENCH_RUNS:-5}
# The frequency the timed sets give generator 1 (Hz), and the sweep's.
CTL_FREQ=1234.5
SWEEP_STEPS=200
SWEEP_DWELL_MS=10
TABLE=$TIVOLAN_E2E_WORK/bench-table.md

if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: the panel benchmark needs Xvfb (Debian package xvfb)"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
fi

started=$(e2e_now)
# Per run or cycle, in order; the table pairs the panel's i-th with the reference's i-th.
raw_rates=() panel_rates=() raw_cpu=() panel_cpu=() raw_gen_rates=() panel_gen_rates=()
raw_shares=() panel_shares=() panel_thread_cpu=() panel_paints=()
floor_rates=() floor_cpu=() floor_gen_rates=() floor_shares=() floor_thread_cpu=()
ctl_ms=() write_ms=() ctl_open_ms=() write_open_ms=() ctl_after_open_ms=() write_after_open_ms=()
nowait_ms=() nowait_after_open_ms=()
sweep_late_us=()
plug_panel_ms=() plug_raw_ms=() unplug_panel_ms=() unplug_raw_ms=()

# bench_mark <file>: its line count now.
bench_mark() {
  local -a lines
  mapfile -t lines <"$1"
  echo "${#lines[@]}"
}
# bench_line_after <file> <mark> <regex>: the first line after the mark that matches.
bench_line_after() {
  local line
  local -a lines
  mapfile -t -s "$2" lines <"$1"
  for line in "${lines[@]}"; do
    if [[ $line =~ $3 ]]; then
      echo "$line"
      return 0
    fi
  done
  return 1
}
# bench_wait_line <seconds> <what> <file> <mark> <regex>: waits for such a line and prints it.
bench_wait_line() {
  e2e_wait_for "$1" "$2" bench_line_after "$3" "$4" "$5"
  bench_line_after "$3" "$4" "$5"
}
# bench_figure <file> <mark> <name>: the value of the first "<name> <value>" line after the mark.
bench_figure() {
  local line
  line=$(bench_line_after "$1" "$2" "^$3 ") || e2e_fail "no $3 in $1: $(<"$1")"
  echo "${line#* }"
}

# bench_cpu_ticks <pid>: the process's CPU time so far (user + system, clock ticks).
bench_cpu_ticks() {
  local stat
  read -r stat <"/proc/$1/stat" || return 1
  local -a fields
  read -r -a fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}
# bench_wait_quiet <pid> <what>: waits until the process spends at most a tenth of a CPU over half
# a second, so that the tail of a reader's start-up (a fresh panel paints, loads glyphs, ...) is
# not taken for the cost of the reports. Logs and goes on if it never gets quiet.
bench_wait_quiet() {
  local pid=$1 what=$2 before after deadline_us
  deadline_us=$(e2e_deadline_us 20)
  before=$(bench_cpu_ticks "$pid") || return 0
  for (( ; ; )); do
    e2e_sleep 0.5
    after=$(bench_cpu_ticks "$pid") || return 0
    ((after - before <= 5)) && return 0
    if e2e_past_us "$deadline_us"; then
      e2e_log "$what still busy ($((after - before)) ticks in 0.5 s): measured anyway"
      return 0
    fi
    before=$after
  done
}
# bench_end_panel: ends the panel as e2e_end_process does, and when it has not ended a while after
# SIGTERM, first logs where its threads are, to tell a hang from a slow machine.
bench_end_panel() {
  local waited=0 task
  kill -TERM "$PANEL_PID" 2>/dev/null || true
  while e2e_running "$PANEL_PID" && ((waited++ < 200)); do
    e2e_sleep 0.05
  done
  if e2e_running "$PANEL_PID"; then
    # It may end meanwhile: what it has left behind is read without failing.
    e2e_log "the panel has not ended 10 s after SIGTERM; its threads:"
    for task in /proc/"$PANEL_PID"/task/*; do
      echo "  $(cat "$task/comm" "$task/wchan" 2>/dev/null | tr '\n' ' ')" \
        "$(cut -d' ' -f3,14,15 "$task/stat" 2>/dev/null)"
    done
    if command -v gdb >/dev/null && e2e_running "$PANEL_PID"; then
      timeout 120 gdb -p "$PANEL_PID" -batch -nx -ex 'thread apply all bt 12' 2>&1 |
        grep -E '^(Thread|#)' || true
    fi
  fi
  e2e_end_process "$PANEL_PID" 30
}

panel_set_up "$rule" "$generator"
# Under emulation the clock source weighs on every reader that reads the time often.
e2e_log "guest clock source: $(</sys/devices/system/clocksource/clocksource0/current_clocksource)"

# absorb_run <raw|floor|panel> <name> <rate> <count>: one stream of <count> reports asked at
# <rate>, one reader. The bare loop and the floor are new processes each time; the panel is
# started when PANEL_PID is empty
# and kept, with its output in PANEL_OUT, as it measures each stream apart. Sets RUN_RATE, RUN_CPU,
# RUN_THREAD_CPU, RUN_PAINTS (the panel's), RUN_TAKEN of RUN_SENT reports, RUN_SHARE (% of those
# sent) and RUN_GEN_RATE.
absorb_run() {
  local reader=$1 name=$2 rate=$3 count=$4 out pid=
  local after=0 # the reader's figures come after this line of its output
  if [[ $reader == raw ]]; then
    out=$TIVOLAN_E2E_WORK/raw-absorb-$name.txt
    e2e_spawn_as_user "$out" "$raw" absorb "$GEN_VENDOR" "$GEN_PRODUCT" "$ABSORB_LIMIT_S"
    pid=$E2E_SPAWNED_PID
    bench_wait_line 30 "the read loop to open the generator" "$out" 0 ' OPENED ' >/dev/null
    bench_wait_quiet "$pid" "the read loop"
  elif [[ $reader == floor ]]; then
    out=$TIVOLAN_E2E_WORK/floor-absorb-$name.txt
    e2e_spawn_as_user "$out" "$floor" "$GEN_VENDOR" "$GEN_PRODUCT" "$ABSORB_LIMIT_S"
    pid=$E2E_SPAWNED_PID
    bench_wait_line 60 "the floor to open the generator" "$out" 0 ' OPENED ' >/dev/null
    bench_wait_quiet "$pid" "the floor"
  else
    if [[ -z ${PANEL_PID:-} ]]; then
      PANEL_OUT=$TIVOLAN_E2E_WORK/panel-$name.txt
      QT_QPA_PLATFORM=xcb e2e_spawn_as_user "$PANEL_OUT" "$panel" "$ABSORB_LIMIT_S"
      PANEL_PID=$E2E_SPAWNED_PID
      # The window binds the generator while it is first shown, before its first paint.
      bench_wait_line 120 "the panel's label to paint lime" "$PANEL_OUT" 0 ' LABEL lime$' >/dev/null
    fi
    bench_wait_quiet "$PANEL_PID" "the panel"
    out=$PANEL_OUT
    after=$(bench_mark "$out")
  fi
  local mark from to
  mark=$(e2e_generator_mark gen)
  e2e_generator gen "stream $rate $count"
  from=$(e2e_wait_generator_event gen "$mark" 30 'STREAM .*')
  to=$(e2e_wait_generator_event gen "$mark" $((ABSORB_LIMIT_S + 30)) 'STREAM-END .*')
  bench_wait_line 30 "the $reader reader's figures" "$out" "$after" '^absorb_reports_per_s ' \
    >/dev/null

  local reports sent not_plugged stream_ms
  reports=$(bench_figure "$out" "$after" absorb_reports)
  RUN_RATE=$(bench_figure "$out" "$after" absorb_reports_per_s)
  RUN_CPU=$(bench_figure "$out" "$after" absorb_cpu_us_per_report)
  RUN_THREAD_CPU=$(bench_figure "$out" "$after" absorb_reader_thread_cpu_us_per_report)
  RUN_PAINTS=
  [[ $reader != panel ]] || RUN_PAINTS=$(bench_figure "$out" "$after" absorb_paints)
  ((reports > 0)) || e2e_fail "$name: the $reader reader absorbed no input report: $(<"$out")"
  [[ $(bench_figure "$out" "$after" absorb_ended_by_limit) == 0 ]] ||
    e2e_log "$name: the $reader reader's window reached its $ABSORB_LIMIT_S s before the stream ended"
  [[ $to =~ sent=([0-9]+)\ not-plugged=([0-9]+) ]] || e2e_fail "unreadable stream end: $to"
  sent=${BASH_REMATCH[1]} not_plugged=${BASH_REMATCH[2]}
  stream_ms=$(e2e_ms_between "${from%% *}" "${to%% *}")
  RUN_GEN_RATE=$((sent * 1000 / (stream_ms > 0 ? stream_ms : 1)))
  # The report that opened the window was taken in too.
  RUN_TAKEN=$((reports + 1)) RUN_SENT=$sent
  RUN_SHARE=$((RUN_TAKEN * 100 / (sent > 0 ? sent : 1)))
  e2e_log "$name, $reader: took in $RUN_TAKEN of $sent reports ($RUN_SHARE %); $reports in" \
    "$(bench_figure "$out" "$after" absorb_seconds) s: $RUN_RATE/s, $RUN_CPU µs of CPU each;" \
    "the generator sent $RUN_GEN_RATE/s for $stream_ms ms ($not_plugged not plugged)"
  if [[ -n $pid ]]; then
    wait "$pid" || e2e_fail "the $reader reader ended with status $?: $(<"$out")"
  fi
}

# flood_count <raw|floor|panel>: the count that keeps the generator flooding for about STREAM_SECONDS.
flood_count() {
  local count=$((FLOOD_GEN_RATE[$1] * STREAM_SECONDS))
  echo $((count >= MIN_STREAM_COUNT ? count : MIN_STREAM_COUNT))
}

e2e_log "== 1. absorption: $ABSORB_RUNS floods for each reader, taking turns, about $STREAM_SECONDS s each"
mark=$(e2e_generator_mark gen)
e2e_generator gen "stream $STREAM_RATE $CALIBRATION_COUNT"
from=$(e2e_wait_generator_event gen "$mark" 30 'STREAM .*')
to=$(e2e_wait_generator_event gen "$mark" 60 'STREAM-END .*')
alone_ms=$(e2e_ms_between "${from%% *}" "${to%% *}")
alone_rate=$((CALIBRATION_COUNT * 1000 / (alone_ms > 0 ? alone_ms : 1)))
e2e_log "the generator alone, nobody reading: $CALIBRATION_COUNT reports in $alone_ms ms, $alone_rate/s"
# A reader costs the generator some of its pace; the first run of each starts from three quarters.
declare -A FLOOD_GEN_RATE=([raw]=$((alone_rate * 3 / 4)) [floor]=$((alone_rate * 3 / 4))
  [panel]=$((alone_rate * 3 / 4)))

for ((run = 1; run <= ABSORB_RUNS; run++)); do
  absorb_run raw "flood-$run" "$STREAM_RATE" "$(flood_count raw)"
  FLOOD_GEN_RATE[raw]=$RUN_GEN_RATE
  raw_rates+=("$RUN_RATE") raw_cpu+=("$RUN_CPU") raw_gen_rates+=("$RUN_GEN_RATE")
  raw_shares+=("$RUN_SHARE")
  if ((run == ABSORB_RUNS)); then
    # While no panel runs: every reader of the node gets every report, so none may read beside.
    e2e_log "== 1b. the loop at $PACED_RATE reports/s (the panel's turn follows its last flood)"
    absorb_run raw paced "$PACED_RATE" "$PACED_COUNT"
    paced_raw_taken=$RUN_TAKEN paced_raw_sent=$RUN_SENT
  fi

  absorb_run floor "flood-$run" "$STREAM_RATE" "$(flood_count floor)"
  FLOOD_GEN_RATE[floor]=$RUN_GEN_RATE
  floor_rates+=("$RUN_RATE") floor_cpu+=("$RUN_CPU") floor_gen_rates+=("$RUN_GEN_RATE")
  floor_shares+=("$RUN_SHARE") floor_thread_cpu+=("$RUN_THREAD_CPU")

  absorb_run panel "flood-$run" "$STREAM_RATE" "$(flood_count panel)"
  FLOOD_GEN_RATE[panel]=$RUN_GEN_RATE
  panel_rates+=("$RUN_RATE") panel_cpu+=("$RUN_CPU") panel_gen_rates+=("$RUN_GEN_RATE")
  panel_shares+=("$RUN_SHARE") panel_thread_cpu+=("$RUN_THREAD_CPU") panel_paints+=("$RUN_PAINTS")
  # A new panel each run, but the last: it goes on to the paced stream and to the plugs.
  if ((run < ABSORB_RUNS)); then
    bench_end_panel || e2e_fail "the panel ended with status $?: $(<"$PANEL_OUT")"
    PANEL_PID=
  fi
done

e2e_log "== 1b. the panel at $PACED_RATE reports/s"
absorb_run panel paced "$PACED_RATE" "$PACED_COUNT"
paced_panel_taken=$RUN_TAKEN paced_panel_sent=$RUN_SENT

e2e_log "== 2. plug and unplug: the panel and the bare watcher side by side, $PLUG_CYCLES cycles"
watch_out=$TIVOLAN_E2E_WORK/raw-watch.txt
e2e_spawn_as_user "$watch_out" "$raw" watch "$GEN_VENDOR" "$GEN_PRODUCT"
watch_pid=$E2E_SPAWNED_PID
bench_wait_line 30 "the watcher to open the generator" "$watch_out" 0 ' OPENED ' >/dev/null

# plug_step <unplug|plug> <log regex> <panel's colour> <watcher's event>: sets STEP_PANEL_MS and
# STEP_RAW_MS, the times from the generator's log line to the panel's and the watcher's.
plug_step() {
  local gen_mark panel_mark watch_mark at panel_line watch_line
  gen_mark=$(e2e_generator_mark gen)
  panel_mark=$(bench_mark "$PANEL_OUT")
  watch_mark=$(bench_mark "$watch_out")
  e2e_generator gen "$1"
  at=$(e2e_wait_generator_event gen "$gen_mark" 10 "$2")
  panel_line=$(bench_wait_line 30 "the panel's label to paint $3 after the $1" "$PANEL_OUT" \
    "$panel_mark" " LABEL $3\$")
  watch_line=$(bench_wait_line 30 "the watcher's $4 after the $1" "$watch_out" "$watch_mark" \
    " $4 ")
  STEP_PANEL_MS=$(e2e_ms_between "${at%% *}" "${panel_line%% *}")
  STEP_RAW_MS=$(e2e_ms_between "${at%% *}" "${watch_line%% *}")
  e2e_sleep "$PLUG_PAUSE_S"
}

for ((cycle = 1; cycle <= PLUG_CYCLES; cycle++)); do
  plug_step unplug 'UNPLUG' red GONE
  unplug_panel_ms+=("$STEP_PANEL_MS") unplug_raw_ms+=("$STEP_RAW_MS")
  plug_step plug 'PLUG .*' lime OPENED
  plug_panel_ms+=("$STEP_PANEL_MS") plug_raw_ms+=("$STEP_RAW_MS")
  e2e_log "cycle $cycle: unplug to red ${unplug_panel_ms[-1]} ms (watcher's GONE" \
    "${unplug_raw_ms[-1]} ms), plug to lime ${plug_panel_ms[-1]} ms (watcher's OPENED" \
    "${plug_raw_ms[-1]} ms)"
done

e2e_end_process "$watch_pid" 10 || e2e_fail "the watcher ended with status $?: $(<"$watch_out")"
status=0
bench_end_panel || status=$?
e2e_expect_eq "SIGTERM closes the panel's window and ends it: its exit status" "$status" 0

# bench_us_between <from> <to>: microseconds between two "<seconds>.<microseconds>" times.
bench_us_between() {
  local from=${1/./} to=${2/./}
  echo $((10#$to - 10#$from))
}
# bench_ms <µs>: milliseconds with one decimal, as the table takes them.
bench_ms() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }

# ctl_time <command...>: runs the command as the seat's user, its launching shell printing its
# clock just before the exec; sets STEP_US (exec to the report at the generator), STEP_OPEN_US
# (exec to the node's first open) and STEP_AFTER_OPEN_US (that open to the report).
ctl_time() {
  local out=$TIVOLAN_E2E_WORK/ctl-run.txt mark start opened wrote status=0
  mark=$(e2e_generator_mark gen)
  # shellcheck disable=SC2016 # expanded by the user's shell, at the exec
  e2e_as_user bash -c 'echo "$EPOCHREALTIME" && exec "$@"' launch "$@" >"$out" 2>&1 || status=$?
  ((status == 0)) || e2e_fail "$* ended with status $status: $(<"$out")"
  read -r start <"$out"
  opened=$(e2e_wait_generator_event gen "$mark" 10 'OPEN')
  wrote=$(e2e_wait_generator_event gen "$mark" 10 'OUT .*')
  STEP_US=$(bench_us_between "$start" "${wrote%% *}")
  STEP_OPEN_US=$(bench_us_between "$start" "${opened%% *}")
  STEP_AFTER_OPEN_US=$(bench_us_between "${opened%% *}" "${wrote%% *}")
}

e2e_log "== 3. tivolanctl set and the bare writer, $CTL_RUNS runs each, the generator streaming" \
  "$PACED_RATE reports/s"
node=$(e2e_hidraw_node "$GEN_VENDOR" "$GEN_PRODUCT")
[[ -n $node ]] || e2e_fail "no hidraw node for the generator after the plugs"
e2e_generator gen "stream $PACED_RATE"
set_args=(set --gen 1 --freq "$CTL_FREQ")
# Generator 2 as the panel starts it, and generator 1 but for its frequency, so that the set
# without its wait (--other-defaults, which gives the other generator those settings) sends the
# same report as the set that waits. These first runs also load the program's pages into the
# guest's cache, as the bare writer's first run does below.
ctl_time "$ctl" set --gen 2 --on --wave sine --freq 1000 --timeout 5000
ctl_time "$ctl" set --gen 1 --on --wave sine --timeout 5000
ctl_time "$ctl" "${set_args[@]}" --timeout 5000
report=$(e2e_generator_last gen OUT)
ctl_time "$raw_write" "$node" "$report"
# ctl_expect_report <who>: the last report at the generator is the one every turn sends.
ctl_expect_report() {
  local got
  got=$(e2e_generator_last gen OUT)
  [[ $got == "$report" ]] || e2e_fail "$1 sent [$got], not [$report]"
}
ctl_expect_report "the bare writer"
for ((run = 1; run <= CTL_RUNS; run++)); do
  ctl_time "$ctl" "${set_args[@]}" --timeout 5000
  ctl_ms+=("$(bench_ms "$STEP_US")") ctl_open_ms+=("$(bench_ms "$STEP_OPEN_US")")
  ctl_after_open_ms+=("$(bench_ms "$STEP_AFTER_OPEN_US")")
  ctl_expect_report "tivolanctl set"
  ctl_time "$raw_write" "$node" "$report"
  write_ms+=("$(bench_ms "$STEP_US")") write_open_ms+=("$(bench_ms "$STEP_OPEN_US")")
  write_after_open_ms+=("$(bench_ms "$STEP_AFTER_OPEN_US")")
  ctl_expect_report "the bare writer"
  ctl_time "$ctl" "${set_args[@]}" --other-defaults --timeout 1
  nowait_ms+=("$(bench_ms "$STEP_US")") nowait_after_open_ms+=("$(bench_ms "$STEP_AFTER_OPEN_US")")
  ctl_expect_report "tivolanctl set --other-defaults --timeout 1"
  e2e_log "set run $run: tivolanctl ${ctl_ms[-1]} ms (open at ${ctl_open_ms[-1]} ms), bare" \
    "writer ${write_ms[-1]} ms (open at ${write_open_ms[-1]} ms), tivolanctl without the wait" \
    "${nowait_ms[-1]} ms"
done
e2e_generator gen stop

e2e_log "== 4. a tivolanctl sweep of $SWEEP_STEPS steps at $SWEEP_DWELL_MS ms, the generator" \
  "answering each step"
sweep_out=$TIVOLAN_E2E_WORK/ctl-sweep.txt
# As the native benchmark: the other generator as the panel starts it, no wait for a first report.
e2e_as_user "$ctl" sweep --gen 1 --from 100 --to 5000 --steps "$SWEEP_STEPS" \
  --dwell "$SWEEP_DWELL_MS" --other-defaults --timeout 1 --json >"$sweep_out" 2>&1 ||
  e2e_fail "tivolanctl sweep ended with status $?: $(<"$sweep_out")"
mapfile -t sweep_late_us < <(sed -nE \
  's/.*"time_s":([0-9.e-]+),"scheduled_s":([0-9.e-]+).*/\1 \2/p' "$sweep_out" |
  awk '{ printf "%d\n", ($1 - $2) * 1e6 }')
((${#sweep_late_us[@]} == SWEEP_STEPS)) ||
  e2e_fail "the sweep printed ${#sweep_late_us[@]} steps of $SWEEP_STEPS: $(<"$sweep_out")"
e2e_stop_generator gen

# --- the table -----------------------------------------------------------------------------------
# Medians as bench/ takes them (the nearest rank below the middle), ratios as the median of the
# per-run ratios, so that a slow moment of the shared machine weighs on both sides of a pair.
{
  echo "runs $ABSORB_RUNS"
  echo "cycles $PLUG_CYCLES"
  echo "raw_rates ${raw_rates[*]}"
  echo "panel_rates ${panel_rates[*]}"
  echo "raw_cpu ${raw_cpu[*]}"
  echo "panel_cpu ${panel_cpu[*]}"
  echo "raw_gen ${raw_gen_rates[*]}"
  echo "panel_gen ${panel_gen_rates[*]}"
  echo "raw_share ${raw_shares[*]}"
  echo "panel_share ${panel_shares[*]}"
  echo "panel_thread_cpu ${panel_thread_cpu[*]}"
  echo "panel_paints ${panel_paints[*]}"
  echo "paced $paced_panel_taken $paced_panel_sent $paced_raw_taken $paced_raw_sent"
  echo "plug_panel ${plug_panel_ms[*]}"
  echo "plug_raw ${plug_raw_ms[*]}"
  echo "unplug_panel ${unplug_panel_ms[*]}"
  echo "unplug_raw ${unplug_raw_ms[*]}"
  echo "floor_rates ${floor_rates[*]}"
  echo "floor_cpu ${floor_cpu[*]}"
  echo "floor_gen ${floor_gen_rates[*]}"
  echo "floor_share ${floor_shares[*]}"
  echo "floor_thread_cpu ${floor_thread_cpu[*]}"
  echo "ctl_runs $CTL_RUNS"
  echo "ctl ${ctl_ms[*]}"
  echo "write ${write_ms[*]}"
  echo "ctl_open ${ctl_open_ms[*]}"
  echo "write_open ${write_open_ms[*]}"
  echo "ctl_after_open ${ctl_after_open_ms[*]}"
  echo "write_after_open ${write_after_open_ms[*]}"
  echo "nowait ${nowait_ms[*]}"
  echo "nowait_after_open ${nowait_after_open_ms[*]}"
  echo "sweep_dwell $SWEEP_DWELL_MS"
  echo "sweep_late ${sweep_late_us[*]}"
} >"$TIVOLAN_E2E_WORK/bench-samples.txt"

awk -v rate="$STREAM_RATE" -v seconds="$STREAM_SECONDS" -v alone="$alone_rate" \
  -v paced="$PACED_RATE" '
  # The samples of one row, into a[1..n]; gives n.
  function load(name, a,   i) {
    for (i = 1; i <= size[name]; i++) a[i] = v[name, i]
    return size[name]
  }
  function sort_n(a, n,   i, j, t) {
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  }
  function percentile(name, fraction,   a, n) {
    n = load(name, a); sort_n(a, n); return a[int(fraction * (n - 1)) + 1]
  }
  function median(name) { return percentile(name, 0.5) }
  function lowest(name,   a, n) { n = load(name, a); sort_n(a, n); return a[1] }
  function highest(name,   a, n) { n = load(name, a); sort_n(a, n); return a[n] }
  function ratio_median(x, y,   a, i, n) {
    n = size[x]
    for (i = 1; i <= n; i++) a[i] = v[y, i] != 0 ? v[x, i] / v[y, i] : 0
    sort_n(a, n)
    return a[int(0.5 * (n - 1)) + 1]
  }
  # Thousands in groups, as tivolan_bench_all prints them.
  function grouped(x, decimals,   text, whole, rest, out, sign) {
    text = sprintf("%." decimals "f", x)
    sign = ""
    if (substr(text, 1, 1) == "-") { sign = "-"; text = substr(text, 2) }
    whole = text; rest = ""
    if (index(text, ".")) { whole = substr(text, 1, index(text, ".") - 1); rest = substr(text, index(text, ".")) }
    out = ""
    while (length(whole) > 3) { out = " " substr(whole, length(whole) - 2) out; whole = substr(whole, 1, length(whole) - 3) }
    return sign whole out rest
  }
  function cell(name, decimals) {
    return grouped(median(name), decimals) " (" grouped(lowest(name), decimals) "–" grouped(highest(name), decimals) ")"
  }
  {
    size[$1] = NF - 1
    for (i = 2; i <= NF; i++) v[$1, i - 1] = $i
  }
  END {
    absorb = ratio_median("panel_rates", "floor_rates")
    floor_to_loop = ratio_median("floor_rates", "raw_rates")
    panel_to_loop = ratio_median("panel_rates", "raw_rates")
    ctl = ratio_median("ctl", "write")
    nowait = ratio_median("nowait", "write")
    plug = ratio_median("plug_panel", "plug_raw")
    unplug = ratio_median("unplug_panel", "unplug_raw")
    printf "Real kernel: Linux in QEMU without KVM (emulated, 10-20x slower than the machine itself).\n"
    printf "%d absorption runs of each reader, %d unplug/plug cycles, %d runs of each setter. Medians (lowest-highest); each ratio\n", v["runs", 1], v["cycles", 1], v["ctl_runs", 1]
    printf "is the median of the per-run ratios of the panel to the reference of the same run or cycle.\n\n"
    printf "| Figure | Panel | Reference (same run) | Reference | Ratio | Target | Met |\n"
    printf "|---|---:|---|---:|---:|---|---|\n"
    printf "| Input reports absorbed while the generator floods (reports/s) | %s | floor: the panel%ss input thread and blocking hand-over in a bare QCoreApplication, nothing done with the report | %s | %.2f× | ≥ 0.8× the floor | %s |\n",
      cell("panel_rates", 0), "\047", cell("floor_rates", 0), absorb, (absorb >= 0.8 ? "yes" : "**no**")
    printf "| The floor%ss reports/s, beside the bare loop | %s | bare hidapi read loop (hid_read_timeout) | %s | %.2f× | — (two thread switches a report) | |\n",
      "\047", cell("floor_rates", 0), cell("raw_rates", 0), floor_to_loop
    printf "| The panel%ss reports/s, beside the bare loop | %s | the same loop | %s | %.2f× | — | |\n",
      "\047", cell("panel_rates", 0), cell("raw_rates", 0), panel_to_loop
    printf "| Input reports taken in at %s/s, one a millisecond (one run) | %s of %s | the same loop | %s of %s | %.2f× | — | |\n",
      grouped(paced, 0), grouped(v["paced", 1], 0), grouped(v["paced", 2], 0), grouped(v["paced", 3], 0),
      grouped(v["paced", 4], 0), (v["paced", 3] ? (v["paced", 1] / v["paced", 2]) / (v["paced", 3] / v["paced", 4]) : 0)
    printf "| Kernel plug (uhid create) to label lime (ms) | %s | udev monitor + hid_enumerate + hid_open_path | %s | %.2f× | ≤ 100 ms | %s |\n",
      cell("plug_panel", 0), cell("plug_raw", 0), plug, (median("plug_panel") <= 100 ? "yes" : "**no** (emulated)")
    printf "| Kernel unplug (uhid destroy) to label red (ms) | %s | the same watcher: its node removed | %s | %.2f× | ≤ 100 ms | %s |\n",
      cell("unplug_panel", 0), cell("unplug_raw", 0), unplug, (median("unplug_panel") <= 100 ? "yes" : "**no** (emulated)")
    printf "| tivolanctl set, exec to the report at the generator, which streams %s/s (ms) | %s | bare writer: open the node, write the prepared report | %s | %.2f× | ≤ 1.5× | %s |\n",
      grouped(paced, 0), cell("ctl", 1), cell("write", 1), ctl, (ctl <= 1.5 ? "yes" : "**no**")
    printf "| the same set without its wait for a report (--other-defaults --timeout 1, same report) (ms) | %s | the same writer | %s | %.2f× | — | |\n",
      cell("nowait", 1), cell("write", 1), nowait
    printf "| tivolanctl sweep at %d ms dwell: write after its scheduled time, median (µs) | %s | the schedule | 0 | — | — | |\n",
      v["sweep_dwell", 1], grouped(median("sweep_late"), 0)
    printf "| the same, p99 of %d steps (µs) | %s | the schedule | 0 | — | ≤ 1 ms natively (bench/run.sh) | — (emulated) |\n",
      size["sweep_late"], grouped(percentile("sweep_late", 0.99), 0)
    for (i = 1; i <= size["plug_panel"]; i++) {
      v["plug_extra", i] = v["plug_panel", i] - v["plug_raw", i]
      v["unplug_extra", i] = v["unplug_panel", i] - v["unplug_raw", i]
    }
    size["plug_extra"] = size["unplug_extra"] = size["plug_panel"]
    printf "\nWhere the time goes (medians, lowest-highest):\n"
    printf "- the generator, asked for %s reports/s for about %d s a run, sent %s/s while the loop read, %s/s while the panel read (%s/s with no reader)\n",
      grouped(rate, 0), seconds, cell("raw_gen", 0), cell("panel_gen", 0), grouped(alone, 0)
    printf "- the generator sent %s/s while the floor read\n", cell("floor_gen", 0)
    printf "- share of the reports sent that the reader took in (%%; the rest overflowed the 64 reports hidraw buffers for it): loop %s, floor %s, panel %s\n",
      cell("raw_share", 0), cell("floor_share", 0), cell("panel_share", 0)
    printf "- CPU per absorbed report, whole process, emulated (µs): loop %s, floor %s (its input thread %s), panel %s (its input thread %s)\n",
      cell("raw_cpu", 1), cell("floor_cpu", 1), cell("floor_thread_cpu", 1), cell("panel_cpu", 1), cell("panel_thread_cpu", 1)
    printf "- paints of the panel%ss widgets in a run (the stream repeats one state): %s\n",
      "\047", cell("panel_paints", 0)
    printf "- the panel after the watcher, same cycle (ms): plug %s, unplug %s\n",
      cell("plug_extra", 0), cell("unplug_extra", 0)
    printf "- exec to the node%ss first open (ms): tivolanctl %s, bare writer %s; that open to the report at the generator: tivolanctl %s (it waits for an input report first, one a millisecond at this pace), without the wait %s, bare writer %s\n",
      "\047", cell("ctl_open", 1), cell("write_open", 1), cell("ctl_after_open", 1), cell("nowait_after_open", 1), cell("write_after_open", 1)
  }' "$TIVOLAN_E2E_WORK/bench-samples.txt" >"$TABLE"

echo "=== bench table ==="
cat "$TABLE"
echo "=== end of bench table ==="
e2e_log "benchmark $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

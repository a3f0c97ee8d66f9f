#!/usr/bin/env bash
# The real panel through a storm of unplugs and plugs of a streaming generator, run inside the VM
# by run-in-vm.sh: the virtual generator sends 1000 input reports a second the whole time and is
# pulled and plugged again a few hundred times at random intervals, some shorter than udev takes
# to announce the last change. Every 50 cycles, and after the storm, the panel must show the
# generator, hold exactly its node open, run no more threads and files than before, and send
# exactly what is typed; it must send nothing else, show no dialog, and end cleanly.
# Usage (guest side): storm.sh <tivolan> <tivolan-virtual-generator> <tivolan-e2e-screen> <rule>
# TIVOLAN_E2E_STORM_CYCLES (default 300) and TIVOLAN_E2E_STORM_SEED (default: random, printed)
# repeat a run; TIVOLAN_E2E_STORM_RSS_GROWTH_MIB (default 16) bounds the panel's growth.
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

panel=$(realpath "$1")
generator=$(realpath "$2")
panel_use_screen_tool "$(realpath "$3")"
rule=$(realpath "$4")
started=$(e2e_now)
cycles=${TIVOLAN_E2E_STORM_CYCLES:-300}
seed=${TIVOLAN_E2E_STORM_SEED:-$((${EPOCHREALTIME/./} % 32768))}
checkpoint_every=50
stream_rate=1000
# Pauses after an unplug or a plug, in seconds: none at all, shorter than udev's announcement of
# the change in the guest (0.1-0.4 s), and long enough for the panel to bind in between.
pauses=(0 0 0.02 0.05 0.1 0.2 0.4 0.8)
# Every tenth plug is waited for: the panel must open the generator then, however far udev has
# fallen behind, so every run exercises at least cycles/10 opens by construction. How many of
# the other plugs it sees in time depends on the machine's speed: printed, not asserted.
opened_every=10
# Memory the panel may gain over the whole storm; a device object or connection kept per cycle
# would exceed it. A build under AddressSanitizer keeps freed memory in quarantine and needs more
# (TIVOLAN_E2E_STORM_RSS_GROWTH_MIB).
rss_growth_limit_kib=$((${TIVOLAN_E2E_STORM_RSS_GROWTH_MIB:-16} * 1024))
# Generator 2 is left at its start-up state throughout.
gen2=(on sine 10000)

# The hidraw nodes the panel holds open (a read and a write handle each), "(deleted)" after those
# whose device has gone.
panel_open_nodes() {
  find /proc/"$E2E_PANEL_PID"/fd -lname '/dev/hidraw*' -printf '%l\n' | sort -u
}
panel_holds_nothing() { [[ -z $(panel_open_nodes) ]]; }
panel_holds_only() { [[ $(panel_open_nodes) == "$1" ]]; }
panel_threads() { find /proc/"$E2E_PANEL_PID"/task -mindepth 1 -maxdepth 1 | wc -l; }
panel_files() { find /proc/"$E2E_PANEL_PID"/fd -mindepth 1 -maxdepth 1 | wc -l; }
# The status file is read in one go: bash's read takes a file line by line, seeking back after
# each line, and the kernel makes the file anew at every read, so a line that changed length in
# between (the state flips between "R (running)" and "S (sleeping)" a thousand times a second
# here) shifts every later line and "VmRSS:" can be read cut.
panel_rss_kib() {
  local status
  status=$(<"/proc/$E2E_PANEL_PID/status")
  [[ $status =~ (^|$'\n')VmRSS:[[:space:]]+([0-9]+)\ kB ]] ||
    e2e_fail "no VmRSS in the panel's status: [$status]"
  echo "${BASH_REMATCH[2]}"
}
panel_alive() {
  e2e_running "$E2E_PANEL_PID" && return 0
  local status=0
  wait "$E2E_PANEL_PID" || status=$?
  e2e_fail "$1: the panel is no longer running (exit status $status); its output:" \
    "$(tail -n 40 "$TIVOLAN_E2E_WORK/panel.log")"$'\n'"the kernel's last words: $(dmesg | tail -n 5)"
}

# wait_for_open_after <generator log mark> <what>: waits, with a patient bound, until the panel has
# opened the generator plugged after the mark; a panel that died meanwhile fails at once, with
# its last words.
wait_for_open_after() {
  local deadline_us
  deadline_us=$(e2e_deadline_us 120)
  until e2e_generator_event_after gen "$1" OPEN >/dev/null; do
    panel_alive "$2: waiting for the panel to open the generator"
    if e2e_past_us "$deadline_us"; then
      e2e_fail "$2: the panel did not open the generator in $(e2e_patient_s 120) s"
    fi
    e2e_sleep 0.05
  done
}

# What the panel and the system were doing when a check failed.
e2e_on_fail() {
  if [[ ! -d /proc/$E2E_PANEL_PID ]]; then
    echo "== the panel is not running; its output, last lines"
    tail -n 60 "$TIVOLAN_E2E_WORK/panel.log"
    return 0
  fi
  echo "== the panel's threads (name, state, kernel wait)"
  local task
  for task in /proc/"$E2E_PANEL_PID"/task/*; do
    echo "$(<"$task/comm") $(cut -d' ' -f3 "$task/stat") $(<"$task/wchan")"
  done
  echo "== the hidraw nodes the panel holds: [$(panel_open_nodes | tr '\n' ' ')]"
  echo "== hidraw nodes and udev's record of them"
  local node
  for node in /sys/class/hidraw/*; do
    [[ -e $node ]] || continue
    echo "${node##*/}: $(udevadm info --query=property --path="$node" 2>&1 | grep -E 'USEC_INITIALIZED|DEVNAME|TAGS' | tr '\n' ' ')"
  done
  echo "== the generator's log, last lines"
  tail -n 8 "$(e2e_generator_log gen)"
  echo "== the panel's output, last lines"
  tail -n 20 "$TIVOLAN_E2E_WORK/panel.log"
  if command -v gdb >/dev/null; then
    echo "== the panel's threads' stacks"
    timeout 120 gdb -p "$E2E_PANEL_PID" -batch -ex "thread apply all bt 30" 2>&1 |
      grep -E '^(Thread|#)' | head -n 200
  fi
}

# checkpoint <what>: the generator plugged and the panel settled: bound, the node held, no thread
# or file more than at the start, no dialog; a digit typed into generator 1's selected frequency
# field goes out as that frequency, generator 2 unchanged. Each checkpoint types another digit
# than the one before, so that the field's text changes.
typed_digit=0
checkpoint() {
  local what=$1 digit=$((typed_digit % 9 + 1))
  panel_alive "$what"
  # Under emulation udev falls behind a storm by many seconds: the panel hears of the last plug
  # only once udev has worked through the events queued before it.
  e2e_settle
  panel_wait_state 30 "$what: label lime, the controls enabled" lime on sine "${gen2[0]}" "${gen2[1]}"
  local node
  node=$(e2e_hidraw_node 1234 0003) || e2e_fail "$what: no generator node"
  panel_holds_only "$node" ||
    e2e_wait_for 20 "$what: the panel to hold $node alone (it holds [$(panel_open_nodes)])" \
      panel_holds_only "$node"
  e2e_expect_eq "$what: the panel's threads" "$(panel_threads)" "$threads_bound"
  e2e_expect_eq "$what: the panel's open files" "$(panel_files)" "$files_bound"
  panel_expect_no_dialog "$what"
  panel_click freq 1 >/dev/null
  local mark
  mark=$(e2e_generator_mark gen)
  panel_screen key ctrl+a type "$digit" >/dev/null
  panel_expect_outs "$what: $digit typed into generator 1's frequency" gen "$mark" \
    "$(panel_report on sine $((digit * 10)) "${gen2[@]}")"
  typed_digit=$digit
}

panel_set_up "$rule" "$generator"

e2e_log "== the panel with the generator streaming $stream_rate input reports a second"
panel_start "$panel"
panel_wait_state 60 "detected" lime on sine "${gen2[0]}" "${gen2[1]}"
panel_generator_do gen "stream $stream_rate" "STREAM .*"
e2e_sleep 1
threads_bound=$(panel_threads)
files_bound=$(panel_files)
rss_before=$(panel_rss_kib)
e2e_log "bound and streaming: $threads_bound threads, $files_bound open files, RSS $rss_before KiB"
checkpoint "before the storm"

e2e_log "== $cycles unplugs and plugs while it streams (seed $seed)"
RANDOM=$seed
waited_opens=0
storm_started=$(e2e_now)
for ((cycle = 1; cycle <= cycles; cycle++)); do
  e2e_generator gen unplug
  e2e_sleep "${pauses[RANDOM % ${#pauses[@]}]}"
  plug_mark=$(e2e_generator_mark gen)
  e2e_generator gen plug
  if ((cycle % opened_every == 0)); then
    wait_for_open_after "$plug_mark" "cycle $cycle"
    ((++waited_opens))
  fi
  e2e_sleep "${pauses[RANDOM % ${#pauses[@]}]}"
  if ((cycle % checkpoint_every == 0)); then
    checkpoint "after cycle $cycle"
  fi
done
storm_s=$(e2e_seconds_between "$storm_started" "$(e2e_now)")
plugs=$(grep -c ' PLUG' "$(e2e_generator_log gen)")
opens=$(grep -c ' OPEN' "$(e2e_generator_log gen)")
e2e_log "$cycles cycles in $storm_s s; the generator was plugged $plugs times, opened $opens times"
e2e_pass "the panel opened the generator after each of the $waited_opens plugs that were waited for"

e2e_log "== after the storm"
panel_generator_do gen stop "STREAM-END .*"
checkpoint "after the storm"
rss_after=$(panel_rss_kib)
e2e_log "RSS $rss_before KiB before the storm, $rss_after KiB after"
((rss_after - rss_before <= rss_growth_limit_kib)) ||
  e2e_fail "the panel grew by $((rss_after - rss_before)) KiB over the storm"
e2e_pass "the panel's memory grew by $((rss_after - rss_before)) KiB over $cycles cycles"

panel_generator_do gen unplug UNPLUG
panel_wait_state 20 "unplugged: label red, the controls disabled" \
  red disabled sine disabled "${gen2[1]}"
e2e_wait_for 20 "the panel to close the generator's node" panel_holds_nothing
e2e_pass "unplugged: the panel holds no node"
panel_generator_do gen plug "PLUG.*"
checkpoint "plugged once more"

panel_expect_no_dialog "the end"
# Plugs, unplugs and the stream send nothing: only the typed digits went out.
panel_expect_no_other_outs gen
panel_close
e2e_stop_generator gen
e2e_log "storm test $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

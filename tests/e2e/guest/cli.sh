#!/usr/bin/env bash
# tivolanctl end to end with the virtual generator, run inside the VM by run-in-vm.sh: the tool
# as a user runs it (hidapi on hidraw, udev's monitor, an unprivileged seat user), each report
# checked byte for byte in the generator's log against the layout written out in panel-lib.sh.
#   1. list, for the seat's user (who may open the node) and for another user (who may not);
#   2. set: refused without a report, --other-defaults, merged with the generator's report; get
#      from a generator that does not stream, by GET_REPORT, and refused without it;
#   3. get after a set, by waiting for the stream (GET_REPORT refused); 4. watch across an unplug and a re-plug; 5. a 50-step sweep, every step's
#   bytes; 6. the panel, running beside the tool, mirrors a set (440.0 Hz, Carré on generator 2);
#   7. a second generator with a serial number: --serial lists, sets and gets it alone, and the
#   first is not opened.
# Usage (guest side): cli.sh <tivolanctl> <tivolan> <tivolan-virtual-generator>
#                            <tivolan-e2e-screen> <udev rule file>
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

ctl=$(realpath "$1")
panel=$(realpath "$2")
generator=$(realpath "$3")
panel_use_screen_tool "$(realpath "$4")"
rule=$(realpath "$5")
started=$(e2e_now)

# cli_run <output variable> <status variable> <user runner> <arguments...>: runs the tool,
# keeping its standard output, its standard error (in <output variable>_err) and its exit status.
cli_run() {
  local -n out_ref=$1 status_ref=$2
  local -n err_ref="${1}_err"
  local runner=$3
  shift 3
  local err_file=$TIVOLAN_E2E_WORK/ctl.err
  status_ref=0
  out_ref=$("$runner" "$ctl" "$@" 2>"$err_file") || status_ref=$?
  err_ref=$(<"$err_file")
  e2e_log "\$ tivolanctl $* -> $status_ref"
  [[ -z $out_ref ]] || printf '%s\n' "$out_ref"
  [[ -z $err_ref ]] || printf '%s\n' "$err_ref"
}

# cli_expect_outs_after <what> <mark> <report...>: as panel_expect_outs, for the generator "gen".
cli_expect_outs_after() {
  local what=$1 mark=$2
  shift 2
  panel_expect_outs "$what" gen "$mark" "$@"
}

# cli_wait_line <seconds> <file> <regex>: waits until a line of the file matches.
cli_has_line() { grep -Eq -- "$2" "$1"; }
cli_wait_line() {
  e2e_wait_for "$1" "a line matching $3 in $(basename "$2")" cli_has_line "$2" "$3"
}

panel_set_up "$rule" "$generator"
node=$(e2e_hidraw_node 1234 0003)

e2e_log "== 1. list"
cli_run out status e2e_as_user list
e2e_expect_eq "list for the seat's user: exit status" "$status" 0
[[ $out == "$node  \"Quorvel Tivolan DDS Generator\"  generator  can be opened" ]] ||
  e2e_fail "list for the seat's user: [$out]"
e2e_pass "list: $node, its product string, the product word, can be opened"
cli_run out status e2e_as_user list --json
[[ $out == *"\"node\":\"$node\""*"\"matches_product_word\":true,\"openable\":true"* ]] ||
  e2e_fail "list --json: [$out]"
e2e_pass "list --json: the node, the product word and openable"
cli_run out status e2e_as_other_user list
e2e_expect_eq "list for a user at no seat: exit status" "$status" 0
# In the panel's own words for the same situation.
[[ $out == "$node  \"Quorvel Tivolan DDS Generator\"  generator  cannot be opened: Générateur trouvé sur $node, accès refusé : installez la règle udev (voir README)"* ]] ||
  e2e_fail "list for a user at no seat: [$out]"
e2e_pass "list for a user at no seat: cannot be opened, and why, as the panel says it"
cli_run out status e2e_as_other_user set --gen 1 --on
e2e_expect_eq "set for a user at no seat: exit status" "$status" 1
[[ $out_err == "tivolanctl: cannot open $node: "* ]] || e2e_fail "set for a user at no seat: [$out_err]"
e2e_pass "set for a user at no seat fails: cannot open $node"

e2e_log "== 2. set"
# The generator reports only when asked or streaming. Told to refuse GET_REPORT, as a device
# without it does, and without a stream, set hears nothing.
panel_generator_do gen "getreport off" "GETREPORT off"
mark=$(e2e_generator_mark gen)
cli_run out status e2e_as_user set --gen 2 --freq 440 --timeout 500
e2e_expect_eq "set without a report: exit status" "$status" 1
[[ $out_err == "tivolanctl: no report from the generator within 500 ms"*"--other-defaults"* ]] ||
  e2e_fail "set without a report: [$out_err]"
panel_expect_no_outs "set without a report refuses" gen "$mark"

mark=$(e2e_generator_mark gen)
cli_run out status e2e_as_user set --gen 1 --wave triangle --freq 2500.5 --timeout 500 \
  --other-defaults
e2e_expect_eq "set --other-defaults: exit status" "$status" 0
cli_expect_outs_after "set --gen 1 --wave triangle --freq 2500.5 --other-defaults" "$mark" \
  "$(panel_report on triangle 25005 on sine 10000)"

e2e_log "== 2a. get from a generator that does not stream: asked (GET_REPORT), or refused"
cli_run out status e2e_as_user get --timeout 500
e2e_expect_eq "get, GET_REPORT refused and no stream: exit status" "$status" 1
[[ $out_err == "tivolanctl: no report from the generator within 500 ms" ]] ||
  e2e_fail "get, GET_REPORT refused and no stream: [$out_err]"
panel_generator_do gen "getreport on" "GETREPORT on"
mark=$(e2e_generator_mark gen)
get_started=$(e2e_now)
cli_run out status e2e_as_user get --timeout 60000
get_ms=$(e2e_ms_between "$get_started" "$(e2e_now)")
e2e_expect_eq "get, GET_REPORT answered: exit status" "$status" 0
e2e_generator_event_after gen "$mark" "GET_REPORT type=input number=0" >/dev/null ||
  e2e_fail "get sent no GET_REPORT request"
[[ $out == "generator 1: on, triangle, 2500.500 Hz"*"generator 2: on, sine, 1000.000 Hz"* ]] ||
  e2e_fail "get, GET_REPORT answered: [$out]"
e2e_pass "get answers at once from a silent generator through GET_REPORT ($get_ms ms, exec included)"
# From here on the tool must wait for the stream: the fallback of a device that refuses.
panel_generator_do gen "getreport off" "GETREPORT off"

panel_generator_do gen "stream 10" "STREAM rate=10.*"
mark=$(e2e_generator_mark gen)
cli_run out status e2e_as_user set --gen 2 --off
e2e_expect_eq "set --gen 2 --off: exit status" "$status" 0
cli_expect_outs_after "set --gen 2 --off: generator 1 as reported" "$mark" \
  "$(panel_report on triangle 25005 off sine 10000)"
mark=$(e2e_generator_mark gen)
cli_run out status e2e_as_user set --gen=2 --on --freq 1e3 --wave square
cli_expect_outs_after "set --gen=2 --on --freq 1e3 --wave square" "$mark" \
  "$(panel_report on triangle 25005 on square 10000)"

e2e_log "== 3. get after set (GET_REPORT refused: from the stream)"
cli_run out status e2e_as_user get
e2e_expect_eq "get: exit status" "$status" 0
tw1=$((25005 * 2097152 / 1953125))
expected_get="generator 1: on, triangle, 2500.500 Hz (tuning word $tw1, synthesized 2500.415 Hz)
generator 2: on, square, 1000.000 Hz (tuning word 10737, synthesized 999.961 Hz)"
e2e_expect_eq "get shows what set sent, with the DDS's own frequency" "$out" "$expected_get"
cli_run out status e2e_as_user get --json
[[ $out == *'"generator":1,"on":true,"enable_byte":0,"waveform":"triangle","control_word":8194,"frequency_hz":2500.5,"frequency_millihertz":2500500,"tuning_word":'"$tw1"* ]] ||
  e2e_fail "get --json: [$out]"
e2e_pass "get --json: numbers as numbers, keys with units"

e2e_log "== 4. watch across an unplug and a re-plug"
watch_out=$TIVOLAN_E2E_WORK/watch.jsonl
e2e_spawn_as_user "$watch_out" "$ctl" watch --json
watch_pid=$E2E_SPAWNED_PID
cli_wait_line 30 "$watch_out" '"event":"bound","device":"'"$node"'"'
cli_wait_line 30 "$watch_out" '"event":"report".*"waveform":"triangle".*"waveform":"square"'
panel_generator_do gen unplug "UNPLUG"
cli_wait_line 30 "$watch_out" '"event":"unplug","device":"'"$node"'"'
panel_generator_do gen plug "PLUG .*"
panel_generator_do gen "stream 10" "STREAM rate=10.*"
cli_wait_line 30 "$watch_out" '"event":"plug","device":"/dev/hidraw[0-9]+","product":"Quorvel Tivolan DDS Generator"'
e2e_wait_for 30 "watch to bind the re-plugged generator" \
  bash -c "grep -A9999 '\"event\":\"plug\"' '$watch_out' | grep -q '\"event\":\"bound\"'"
mark_lines=$(wc -l <"$watch_out")
e2e_wait_for 30 "a report after the re-plug" \
  bash -c "tail -n +$((mark_lines + 1)) '$watch_out' | grep -q '\"event\":\"report\"'"
watch_status=0
e2e_end_process "$watch_pid" || watch_status=$?
e2e_expect_eq "watch ends on SIGTERM with status" "$watch_status" 0
grep -Eq '^\{"time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+Z"' "$watch_out" || e2e_fail "no timestamps"
e2e_pass "watch: report, unplug, plug and report lines with timestamps"
node=$(e2e_hidraw_node 1234 0003)
e2e_settle

e2e_log "== 5. a 50-step sweep, every step's bytes at the generator"
mark=$(e2e_generator_mark gen)
cli_run out status e2e_as_user sweep --gen 2 --from 100 --to 5000 --steps 50 --dwell 20 --json
e2e_expect_eq "sweep: exit status" "$status" 0
expected=()
for ((k = 1; k <= 50; k++)); do
  expected+=("$(panel_report on triangle 25005 on square $((k * 1000)))")
done
cli_expect_outs_after "sweep 100 .. 5000 Hz in 50 steps" "$mark" "${expected[@]}"
mapfile -t lateness_us < <(sed -E 's/.*"time_s":([0-9.e-]+),"scheduled_s":([0-9.e-]+).*/\1 \2/' \
  <<<"$out" | awk '{ printf "%d\n", ($1 - $2) * 1e6 }' | sort -n)
e2e_expect_eq "sweep printed a line per step" "${#lateness_us[@]}" 50
e2e_log "sweep write time after its deadline in the VM (TCG): median ${lateness_us[24]} us," \
  "p99 ${lateness_us[49]} us (max of 50)"

e2e_log "== 6. the panel beside the tool mirrors a set"
e2e_wait_xvfb
panel_start "$panel"
panel_wait_state 60 "the panel shows what the generator streams: triangle and square" \
  lime on triangle on square
cli_run out status e2e_as_user set --gen 2 --freq 440 --wave sine
e2e_expect_eq "set while the panel runs: exit status" "$status" 0
panel_wait_state 30 "the panel mirrors set --gen 2 --wave sine" lime on triangle on sine
cli_run out status e2e_as_user set --gen 2 --freq 440 --wave square
e2e_expect_eq "set while the panel runs: exit status" "$status" 0
panel_wait_state 30 "the panel mirrors set --gen 2 --freq 440 --wave square: Carré 2" \
  lime on triangle on square
freq2=$(panel_field_text freq 2)
e2e_expect_eq "generator 2's frequency field" "$freq2" "440.0"
panel_close

e2e_log "== 7. two generators: --serial takes the one of that serial number alone"
# The serial number is the HID device's "uniq", which hidapi reads from sysfs without opening.
e2e_start_generator gen2 "$generator" --serial TV-0043
e2e_wait_for 10 "the second generator's hidraw node" e2e_hidraw_node 1234 0003 TV-0043
node2=$(e2e_hidraw_node 1234 0003 TV-0043)
e2e_settle
cli_run out status e2e_as_user list --serial TV-0043
e2e_expect_eq "list --serial TV-0043: exit status" "$status" 0
e2e_expect_eq "list --serial TV-0043" "$out" \
  "$node2  \"Quorvel Tivolan DDS Generator\"  serial \"TV-0043\"  generator  can be opened"
mark=$(e2e_generator_mark gen)
mark2=$(e2e_generator_mark gen2)
cli_run out status e2e_as_user set --gen 1 --freq 777 --serial TV-0043
e2e_expect_eq "set --serial TV-0043: exit status" "$status" 0
e2e_wait_for 30 "the report at the second generator" \
  e2e_generator_event_after gen2 "$mark2" "OUT .*"
cli_run out status e2e_as_user get --serial TV-0043
e2e_expect_eq "get --serial TV-0043: exit status" "$status" 0
[[ $out == "generator 1: on, sine, 777.000 Hz"* ]] || e2e_fail "get --serial TV-0043: [$out]"
panel_expect_no_outs "set --serial TV-0043" gen "$mark"
if e2e_generator_event_after gen "$mark" "OPEN" >/dev/null; then
  e2e_fail "--serial TV-0043 opened the generator without a serial number"
fi
e2e_pass "--serial TV-0043: listed, set and read back alone; the other generator not opened"
cli_run out status e2e_as_user get --serial TV-9999
e2e_expect_eq "get --serial TV-9999: exit status" "$status" 1
e2e_expect_eq "get --serial TV-9999" "$out_err" "tivolanctl: no generator with serial number TV-9999"
cli_run out status e2e_as_user get --serial TV-0043 --device "$node2"
e2e_expect_eq "--serial beside --device: exit status" "$status" 2
[[ $out_err == "tivolanctl: --device and --serial exclude each other"* ]] ||
  e2e_fail "--serial beside --device: [$out_err]"
e2e_pass "no generator of that serial number: exit 1 in words; beside --device: exit 2"
e2e_stop_generator gen2

e2e_stop_generator gen
e2e_log "cli: all passed in $(e2e_seconds_between "$started" "$(e2e_now)") s"

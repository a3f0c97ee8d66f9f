#!/usr/bin/env bash
# The real panel end to end among several devices, run inside the VM by run-in-vm.sh: a start
# without a generator, a device with other IDs, a device with the generator's IDs whose product
# string lacks the tag, two generators coming and going, and a stream of 1000 input reports a
# second while the user types.
# Usage (guest side): panel-devices.sh <tivolan> <tivolan-virtual-generator>
#                                      <tivolan-e2e-screen> <udev rule>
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
# After the notifications of a device that the panel must leave alone, this long for the panel
# to have done anything wrong: the device's udev event has long been out by then.
ignore_margin_s=2

# panel_open_nodes: the hidraw nodes the panel holds open, "(deleted)" after those whose device
# has gone: the devices it has checked out.
panel_open_nodes() {
  find /proc/"$E2E_PANEL_PID"/fd -lname '/dev/hidraw*' -printf '%l\n' | sort -u
}
panel_holds_no_gone_node() { ! panel_open_nodes | grep -q deleted; }
panel_holds() { panel_open_nodes | grep -qx "$1"; }

# plug_device <name> <serial> [generator options...]: starts a virtual device and waits until
# udev has handled it; DEVICE_NODE is its hidraw node.
plug_device() {
  local name=$1 serial=$2
  shift 2
  e2e_start_generator "$name" "$generator" --serial "$serial" "$@"
  e2e_wait_for 10 "$name's hidraw node" e2e_hidraw_node "${PLUG_IDS[@]}" "$serial"
  DEVICE_NODE=$(e2e_hidraw_node "${PLUG_IDS[@]}" "$serial")
  e2e_settle
}

panel_set_up "$rule"

e2e_log "== a start without any generator"
panel_start "$panel"
panel_wait_state 60 "not detected: label red, the fourteen controls disabled" \
  red disabled sine disabled sine
panel_expect_no_dialog "a start without generator"

e2e_log "== a device with other IDs (product 0x0004, the tag in its name)"
PLUG_IDS=(1234 0004)
plug_device other other --product 0x0004
e2e_sleep "$ignore_margin_s"
panel_expect_state "a device with other IDs is not a generator" red disabled sine disabled sine
panel_holds "$DEVICE_NODE" && e2e_fail "the panel opened the device with other IDs"
e2e_pass "the panel left the device with other IDs closed"

e2e_log "== a device with the generator's IDs whose product string lacks \"quorvel\""
PLUG_IDS=(1234 0003)
plug_device idonly idonly --name "Tivolan DDS Generator"
idonly_node=$DEVICE_NODE
# The fallback by IDs takes it; then, as nothing is bound, it does not count as detected.
e2e_wait_for 20 "the panel to check the ID-only device out" panel_holds "$idonly_node"
e2e_sleep "$ignore_margin_s"
panel_wait_state 10 "the ID-only device is not shown as a generator" red disabled sine disabled sine
mark=$(e2e_generator_mark idonly)
e2e_generator idonly "set 1 0 0x2028 777700"
e2e_wait_generator_event idonly "$mark" 10 "IN .*" >/dev/null
e2e_sleep "$ignore_margin_s"
panel_expect_state "its input report is not shown (square, 777.7 Hz)" red disabled sine disabled sine

e2e_log "== a generator, then a second one"
mark=$(e2e_generator_mark idonly)
panel_watch_label lime plug-g1
plug_device g1 g1
g1_node=$DEVICE_NODE
panel_watched_at plug-g1
e2e_log "kernel plug to label lime: $(e2e_ms_between \
  "$(panel_logged_at g1 0 PLUG.*)" "$PANEL_WATCHED_AT") ms"
panel_wait_state 20 "generator g1 plugged: detected" lime on sine on sine
mark_g1=$(e2e_generator_mark g1)
panel_click triangle 1 >/dev/null
panel_expect_outs "a click reaches g1" g1 "$mark_g1" "$(panel_report on triangle 10000 on sine 10000)"
panel_expect_no_outs "the same click" idonly "$mark"

# Capitals in the tag: the match lowers them first.
plug_device g2 g2 --name "QUORVEL TIVOLAN DDS GENERATOR 2"
g2_node=$DEVICE_NODE
e2e_wait_for 20 "the panel to take g2" panel_holds "$g2_node"
e2e_sleep "$ignore_margin_s"
mark_g1=$(e2e_generator_mark g1)
mark_g2=$(e2e_generator_mark g2)
panel_click square 1 >/dev/null
panel_expect_outs "the generator that came last is bound: a click reaches g2" g2 "$mark_g2" \
  "$(panel_report on square 10000 on sine 10000)"
panel_expect_no_outs "and only g2" g1 "$mark_g1"
panel_holds "$g1_node" || e2e_fail "the panel released g1, which it should keep checked out"
e2e_pass "g1 stays checked out"

mark_g2=$(e2e_generator_mark g2)
e2e_generator g2 "set 2 0 0x2002 5000"
panel_wait_state 20 "g2's input report is shown: generator 2 triangle" lime on square on triangle
e2e_expect_eq "and 5 Hz" "$(panel_field_text freq 2)" "5.0"
mark=$(e2e_generator_mark g1)
e2e_generator g1 "set 2 0 0x2028 9000"
e2e_wait_generator_event g1 "$mark" 10 "IN .*" >/dev/null
e2e_sleep "$ignore_margin_s"
panel_expect_state "an input report of g1, which is not bound, is not shown" \
  lime on square on triangle
panel_expect_no_outs "input reports" g2 "$mark_g2"

e2e_log "== g1, not bound, goes: released, and no read errors in the status bar"
panel_generator_do g1 unplug UNPLUG
e2e_wait_for 20 "the panel to release g1" panel_holds_no_gone_node
mark_g2=$(e2e_generator_mark g2)
panel_click sine 2 >/dev/null
panel_expect_outs "a click still reaches g2" g2 "$mark_g2" \
  "$(panel_report on square 10000 on sine 50)"
status=$(panel_status_digest)
e2e_sleep 1.5
e2e_expect_eq "the change's status text stays: no read error replaces it" \
  "$(panel_status_digest)" "$status"
panel_wait_state 10 "still detected" lime on square on sine

e2e_log "== g1 comes back and is bound; when it goes, g2 is bound again"
mark=$(e2e_generator_mark g1)
e2e_generator g1 plug
e2e_wait_generator_event g1 "$mark" 20 OPEN >/dev/null
e2e_sleep "$ignore_margin_s"
mark_g1=$(e2e_generator_mark g1)
mark_g2=$(e2e_generator_mark g2)
panel_click triangle 2 >/dev/null
panel_expect_outs "the generator that arrived is bound: a click reaches g1" g1 "$mark_g1" \
  "$(panel_report on square 10000 on triangle 50)"
panel_expect_no_outs "and not g2" g2 "$mark_g2"
panel_generator_do g1 unplug UNPLUG
e2e_wait_for 20 "the panel to release g1" panel_holds_no_gone_node
panel_wait_state 10 "g2 is left: detected again" lime on square on triangle
mark_g2=$(e2e_generator_mark g2)
panel_click sine 2 >/dev/null
panel_expect_outs "a click reaches g2 again" g2 "$mark_g2" \
  "$(panel_report on square 10000 on sine 50)"

e2e_log "== 1000 input reports a second for 5 s while the user types"
stream_count=5000
typed=20
panel_click freq 2 key End >/dev/null
mark_g2=$(e2e_generator_mark g2)
e2e_generator g2 "stream 1000 $stream_count"
e2e_wait_generator_event g2 "$mark_g2" 10 "STREAM .*" >/dev/null
e2e_sleep 0.5
mark_typing=$(e2e_generator_mark g2)
output=$(panel_screen --key-delay 100 type "$(printf '1%.0s' $(seq "$typed"))")
mapfile -t keys < <(panel_key_times "$output")
e2e_wait_for 60 "$typed reports at g2" panel_has_outs g2 "$mark_typing" "$typed"
end_line=$(e2e_wait_generator_event g2 "$mark_g2" 30 "STREAM-END .*")
e2e_expect_eq "the generator streamed to the end" "${end_line#* STREAM-END }" \
  "sent=$stream_count not-plugged=0"
mapfile -t outs < <(panel_outs_after g2 "$mark_typing")
e2e_expect_eq "one report a key: none lost" "${#outs[@]}" "$typed"
# Each key appends a digit to generator 2's frequency, so each sends. The streamed reports carry
# the generator's state, which is what the user typed: read back, it reads as the text already
# shown, so the field keeps the typed text and every report carries exactly what was typed:
# 5.01 Hz, then 5.011 Hz and on (5011 mHz once rounded).
expected_block1=$(panel_block on square 10000)
typing_ms=()
for i in "${!outs[@]}"; do
  bytes=${outs[i]#* }
  [[ ${bytes:3:32} == "$expected_block1" ]] ||
    e2e_fail "report $((i + 1)) during the stream: generator 1's block is ${bytes:3:32}"
  read -r -a fields <<<"$bytes"
  milli=$((16#${fields[39]}${fields[38]}${fields[37]}${fields[36]}))
  expected_milli=5011
  ((i == 0)) && expected_milli=5010
  ((milli == expected_milli)) ||
    e2e_fail "report $((i + 1)) during the stream carries $milli mHz for generator 2, typed $expected_milli"
  typing_ms+=("$(e2e_ms_between "${keys[i]}" "${outs[i]%% *}")")
done
e2e_pass "every report during the stream carries generator 1 as it was set and generator 2 as typed"
e2e_log "$(panel_timing_summary "key press to the report at g2 during the stream" \
  "${typing_ms[@]}")"
mark_g2=$(e2e_generator_mark g2)
shown=$(panel_field_text freq 1)
e2e_expect_eq "the window answers after the stream: generator 1's field reads" "$shown" "1000.0"
# Clicking generator 1's field took the focus from generator 2's, which shows its typed text with
# one decimal again: a change of its text, so one report with 5.0 Hz.
panel_expect_outs "generator 2's field formatted as it lost the focus" g2 "$mark_g2" \
  "$(panel_report on square 10000 on sine 50)"
panel_expect_no_dialog "the end"

panel_holds "$idonly_node" || e2e_fail "the ID-only device was released, though still plugged"
e2e_log "== the ID-only device goes: released, and no read errors in the status bar"
panel_generator_do idonly unplug UNPLUG
e2e_wait_for 20 "the panel to release the ID-only device" panel_holds_no_gone_node
panel_screen shot "$TIVOLAN_E2E_WORK/idonly-gone.ppm"
mark_g2=$(e2e_generator_mark g2)
panel_click triangle 2 >/dev/null
panel_expect_outs "a click reaches g2" g2 "$mark_g2" "$(panel_report on square 10000 on triangle 50)"
status=$(panel_status_digest)
e2e_sleep 1.5
e2e_expect_eq "the change's status text stays: no read error replaces it" \
  "$(panel_status_digest)" "$status"
panel_wait_state 10 "g2 still detected" lime on square on triangle

for device in g1 g2 idonly other; do
  panel_expect_no_other_outs "$device" "$([[ $device == g2 ]] && echo "$typed" || echo 0)"
done
panel_close
for device in other idonly g1 g2; do
  e2e_stop_generator "$device"
done
e2e_generator_event_after other 0 OPEN >/dev/null && e2e_fail "the device with other IDs was opened"
e2e_pass "the device with other IDs was never opened"
e2e_log "panel-devices test $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

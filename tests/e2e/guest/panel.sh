#!/usr/bin/env bash
# The real panel end to end with one virtual generator, run inside the VM by run-in-vm.sh: the
# program as a user starts it (hidapi on hidraw, udev's monitor, an unprivileged seat user, X),
# worked with real key presses and clicks, watched through its window's pixels and the
# generator's log of the reports it receives.
#   1. start-up with the generator present; 2. typing, a waveform click and the "Générateur actif"
#   box, each report byte for byte; 3. the generator's input reports shown and not sent back;
#   4. unplug and re-plug, three times; 5. a double click on the label.
# It prints the time from the kernel's plug and unplug to the label's change and from a key press
# or click to the generator's receipt of the report.
# Usage (guest side): panel.sh <tivolan> <tivolan-virtual-generator> <tivolan-e2e-screen> <rule>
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
key_to_report_ms=()
plug_to_label_ms=()
unplug_to_label_ms=()

panel_set_up "$rule" "$generator"

e2e_log "== 1. start-up with the generator present"
panel_start "$panel"
panel_wait_state 60 "detected: label lime, the fourteen controls enabled, sine on both" \
  lime on sine on sine
panel_screen shot "$TIVOLAN_E2E_WORK/startup.ppm"
panel_expect_no_dialog "start-up"
e2e_generator_event_after gen 0 OPEN >/dev/null || e2e_fail "the panel did not open the generator"
e2e_pass "the panel opened the generator"
panel_expect_no_outs "start-up" gen 0

e2e_log "== 2. the change flow, byte for byte as the generator receives it"
# Without answers, what the user types stays as typed (section 3 shows why).
panel_generator_do gen "answer off" "ANSWER off"
panel_click freq 1 >/dev/null
mark=$(e2e_generator_mark gen)
# At about a person's typing pace, so that each key's way to the generator is timed on its own.
output=$(panel_screen --key-delay 250 key ctrl+a type 2500)
mapfile -t keys < <(panel_key_times "$output")
panel_expect_outs "select all of generator 1's frequency, type 2 5 0 0: one report a key" \
  gen "$mark" \
  "$(panel_report on sine 20 on sine 10000)" \
  "$(panel_report on sine 250 on sine 10000)" \
  "$(panel_report on sine 2500 on sine 10000)" \
  "$(panel_report on sine 25000 on sine 10000)"
for i in "${!keys[@]}"; do
  key_to_report_ms+=("$(e2e_ms_between "${keys[i]}" "${PANEL_OUT_TIMES[i]}")")
done

mark=$(e2e_generator_mark gen)
panel_click triangle 1 >/dev/null
# The click takes the focus from the frequency field, which formats "2500" as "2500.0": that is
# a change of its text, so its report goes first, then the button's.
panel_expect_outs "a click on generator 1's Triangle" gen "$mark" \
  "$(panel_report on sine 25000 on sine 10000)" \
  "$(panel_report on triangle 25000 on sine 10000)"

mark=$(e2e_generator_mark gen)
panel_click box 1 >/dev/null
panel_expect_outs "unchecking generator 1's \"Générateur actif\"" gen "$mark" \
  "$(panel_report off triangle 25000 on sine 10000)"
panel_wait_state 10 "generator 1 off: its box enabled, its six controls disabled" \
  lime off triangle on sine
mark=$(e2e_generator_mark gen)
panel_click box 1 >/dev/null
panel_expect_outs "checking it again" gen "$mark" \
  "$(panel_report on triangle 25000 on sine 10000)"
panel_wait_state 10 "generator 1 on again: its six controls enabled" lime on triangle on sine

e2e_log "== 3. the generator's input reports appear in the window and are not sent back"
panel_generator_do gen "answer on" "ANSWER on"
mark=$(e2e_generator_mark gen)
e2e_generator gen "set 2 0 0x2002 1234567"
panel_wait_state 20 "generator 2 reported triangle: its Triangle button checked" \
  lime on triangle on triangle
e2e_expect_eq "generator 2 reported 1 234 567 mHz: its field shows it with one decimal" \
  "$(panel_field_text freq 2)" "1234.6"
e2e_generator gen "set 1 0 0x2028 100"
panel_wait_state 20 "generator 1 reported square: its Square button checked" \
  lime on square on triangle
e2e_expect_eq "generator 1 reported 100 mHz: its field shows it" "$(panel_field_text freq 1)" "0.1"
panel_expect_no_outs "two input reports shown" gen "$mark"
panel_screen shot "$TIVOLAN_E2E_WORK/read-back.ppm"

mark=$(e2e_generator_mark gen)
output=$(panel_click sine 2)
panel_expect_outs "the next change carries the shown frequencies, rounded to 0.1 Hz" gen "$mark" \
  "$(panel_report on square 1 on sine 12346)"
key_to_report_ms+=("$(e2e_ms_between "${output%% *}" "${PANEL_OUT_TIMES[0]}")")

# The generator answers every report with its state. Its answer to a key typed into a frequency
# field reads as the text already typed, so it leaves that text alone: typing 2 5 0 0 at a
# person's pace, each key after the answer to the one before, sends 2, 25, 250 and 2500 Hz.
panel_click freq 1 key ctrl+a >/dev/null
mark=$(e2e_generator_mark gen)
for typed in 2 25 250 2500; do
  answered=$(e2e_generator_mark gen)
  panel_screen key "${typed: -1}" >/dev/null
  e2e_wait_generator_event gen "$answered" 20 "IN .*" >/dev/null
  # Time for the panel to take the answer in before the text is looked at.
  sleep 1
  panel_wait_focused_text 20 "$typed"
done
panel_expect_outs "typing 2 5 0 0 while the generator answers each report" \
  gen "$mark" \
  "$(panel_report on square 20 on sine 12346)" \
  "$(panel_report on square 250 on sine 12346)" \
  "$(panel_report on square 2500 on sine 12346)" \
  "$(panel_report on square 25000 on sine 12346)"

e2e_log "== 4. unplug and plug again, three times"
gen2_waves=(triangle square sine)
wave2=sine
for cycle in 1 2 3; do
  status_before=$(panel_status_digest)
  panel_watch_label red "unplug-$cycle"
  mark=$(e2e_generator_mark gen)
  e2e_generator gen unplug
  panel_watched_at "unplug-$cycle"
  unplug_to_label_ms+=("$(e2e_ms_between "$(panel_logged_at gen "$mark" UNPLUG)" "$PANEL_WATCHED_AT")")
  panel_wait_state 10 "unplug $cycle: label red, the fourteen controls disabled" \
    red disabled square disabled "$wave2"
  panel_expect_no_dialog "unplug $cycle"
  status_red=$(panel_status_digest)
  e2e_sleep 1.5
  e2e_expect_eq "unplug $cycle: the status bar stays as it is once the unplug is handled" \
    "$(panel_status_digest)" "$status_red"
  if [[ $status_red != "$status_before" ]]; then
    panel_screen shot "$TIVOLAN_E2E_WORK/unplugged-$cycle.ppm"
    e2e_log "unplug $cycle: the status bar changed while the unplug was on its way (a read" \
      "error; picture unplugged-$cycle.ppm)"
  fi

  panel_watch_label lime "plug-$cycle"
  mark=$(e2e_generator_mark gen)
  e2e_generator gen plug
  panel_watched_at "plug-$cycle"
  plug_to_label_ms+=("$(e2e_ms_between "$(panel_logged_at gen "$mark" PLUG.*)" "$PANEL_WATCHED_AT")")
  panel_wait_state 10 "plug $cycle: label lime, the fourteen controls enabled" \
    lime on square on "$wave2"
  wave2=${gen2_waves[cycle - 1]}
  mark=$(e2e_generator_mark gen)
  output=$(panel_click "$wave2" 2)
  panel_expect_outs "plug $cycle: a click on generator 2's $wave2 reaches the new device" \
    gen "$mark" "$(panel_report on square 25000 on "$wave2" 12346)"
  key_to_report_ms+=("$(e2e_ms_between "${output%% *}" "${PANEL_OUT_TIMES[0]}")")
done

e2e_log "== 5. a double click on the label: a rebinding pass that keeps the generator, sends nothing"
mark=$(e2e_generator_mark gen)
# shellcheck disable=SC2046,SC2086 # points are "x y" pairs
panel_screen dblclick $(panel_point label) move $PANEL_REST_POINT
e2e_sleep 1
panel_wait_state 10 "still detected after the double click" lime on square on "$wave2"
panel_expect_no_outs "the double click" gen "$mark"

panel_expect_no_dialog "the end"
panel_expect_no_other_outs gen
panel_close
e2e_stop_generator gen
e2e_log "timings (the guest runs under emulation: 10-20 times slower than the machine itself)"
e2e_log "$(panel_timing_summary "kernel plug (uhid create) to label lime" "${plug_to_label_ms[@]}")"
e2e_log "$(panel_timing_summary "kernel unplug (uhid destroy) to label red" "${unplug_to_label_ms[@]}")"
e2e_log "$(panel_timing_summary "key press or click to the report at the generator" \
  "${key_to_report_ms[@]}")"
e2e_log "panel test $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

#!/usr/bin/env bash
# The real panel on a first run, as a user without a seat (SSH, a headless bench PC, a second
# user) who is in the plugdev group, with the generator plugged in before our udev rule is
# installed: its node is root's, 0600.
#   1. the panel cannot open the generator: red label, every control disabled, nothing opened or
#      sent, and one line saying why (the status bar's, also written to the standard error);
#      no busy retrying while it waits;
#   2. the rule is installed and udev triggered, as the README says: the panel takes the
#      generator without a restart; a typed digit reaches it byte for byte and its input report
#      reaches the window.
# It prints the time from udev's trigger to the label turning lime.
# Usage (guest side): panel-access.sh <tivolan> <tivolan-virtual-generator> <tivolan-e2e-screen>
#                     <rule>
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

e2e_on_fail() {
  echo "--- panel.log"
  cat "$TIVOLAN_E2E_WORK/panel.log" 2>/dev/null || true
  [[ -n ${node:-} ]] && ls -l "$node"
}

e2e_log "== set-up: users (the panel's in plugdev), a display, udev WITHOUT our rule, the generator"
e2e_setup_users
# /etc/group is a copy bound over the original: rewritten in place, never replaced.
group_file=$(</etc/group)
group_file=$(sed -E "s/^(plugdev:[^:]*:[^:]*:)(.+)$/\1\2,$E2E_OTHER_USER/; s/^(plugdev:[^:]*:[^:]*:)$/\1$E2E_OTHER_USER/" \
  <<<"$group_file")
printf '%s\n' "$group_file" >/etc/group
id -nG "$E2E_OTHER_USER" | grep -qw plugdev || e2e_fail "$E2E_OTHER_USER is not in plugdev"
e2e_spawn_xvfb
e2e_start_udevd
e2e_load_hid_modules
e2e_start_generator gen "$generator"
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
node=$(e2e_hidraw_node 1234 0003)
e2e_settle
e2e_log "node $node: $(stat -c '%U:%G %a' "$node")"
if e2e_as_other_user test -r "$node" -o -w "$node"; then
  e2e_fail "$E2E_OTHER_USER can use $node before the rule is installed: the test would prove nothing"
fi
e2e_pass "$E2E_OTHER_USER, at no seat, cannot use $node"
e2e_wait_xvfb

e2e_log "== 1. the panel as $E2E_OTHER_USER: the generator is there but cannot be opened"
PANEL_SPAWN=e2e_spawn_as_other_user panel_start "$panel"
panel_wait_state 60 "not detected: label red, the fourteen controls disabled" \
  red disabled sine disabled sine
expected_line="Générateur trouvé sur $node, accès refusé : installez la règle udev (voir README)"
e2e_wait_for 30 "the panel to say why" grep -qF "tivolan: $expected_line" "$TIVOLAN_E2E_WORK/panel.log"
e2e_pass "the panel says: « $expected_line »"
status_refused=$(panel_status_digest)
panel_screen shot "$TIVOLAN_E2E_WORK/refused.ppm"

# Waiting costs nothing: no retry runs without an event, and the line is said once.
# A wake-up is a voluntary context switch (the thread blocks again); a preemption is not one, and
# on a loaded machine the last of the window's first paints can be preempted many times. A busy
# retry wakes it in every window, so the count is taken over up to three windows of 3 s, and a
# start-up that has not yet settled passes in a later one.
mapfile -t tasks < <(ls "/proc/$E2E_PANEL_PID/task")
switches() {
  local task total=0 line
  for task in "${tasks[@]}"; do
    while read -r line; do
      case $line in
        voluntary_ctxt_switches:*) total=$((total + ${line##*:})) ;;
      esac
    done <"/proc/$E2E_PANEL_PID/task/$task/status" 2>/dev/null || true
  done
  echo "$total"
}
for window in 1 2 3; do
  before=$(switches)
  # A program that has drawn its window has switched many times: zero would mean the count is
  # not read.
  ((before > 0)) || e2e_fail "cannot read the panel's context switches"
  e2e_sleep 3
  idle_wakeups=$(($(switches) - before))
  e2e_log "the waiting panel's threads woke $idle_wakeups times in 3 s (window $window of 3)"
  # A retry loop at the input thread's pace (100 ms) alone would wake it 30 times.
  ((idle_wakeups < 30)) && break
done
((idle_wakeups < 30)) || e2e_fail "the panel keeps waking while it waits: $idle_wakeups times in 3 s"
e2e_pass "no busy retrying while the generator cannot be opened"
said=$(grep -cF "$expected_line" "$TIVOLAN_E2E_WORK/panel.log" || true)
e2e_expect_eq "the line is said once" "$said" 1
e2e_generator_event_after gen 0 OPEN >/dev/null && e2e_fail "the generator was opened"
e2e_pass "the generator was never opened"
mark=$(e2e_generator_mark gen)
e2e_sleep 0.5
e2e_expect_eq "the status bar still shows the same line" "$(panel_status_digest)" "$status_refused"
panel_expect_no_outs "while it cannot be opened" gen 0

e2e_log "== 2. the rule installed and applied as the README says: taken without a restart"
cp "$rule" /run/udev/rules.d/
e2e_udevadm control --reload
panel_watch_label lime access
triggered_at=$(e2e_now)
e2e_udevadm trigger --subsystem-match=hidraw
panel_watched_at access
trigger_to_lime_ms=$(e2e_ms_between "$triggered_at" "$PANEL_WATCHED_AT")
opened_at=$(panel_logged_at gen "$mark" OPEN)
trigger_to_open_ms=$(e2e_ms_between "$triggered_at" "$opened_at")
open_to_lime_ms=$(e2e_ms_between "$opened_at" "$PANEL_WATCHED_AT")
e2e_log "node $node now: $(stat -c '%U:%G %a' "$node")"
panel_wait_state 30 "detected: label lime, the fourteen controls enabled" lime on sine on sine
e2e_generator_event_after gen "$mark" OPEN >/dev/null || e2e_fail "the panel did not open the generator"
e2e_pass "the panel opened the generator"
[[ $(panel_status_digest) != "$status_refused" ]] ||
  e2e_fail "the status bar still shows why the generator could not be opened"
e2e_pass "the status bar no longer shows the line"
panel_screen shot "$TIVOLAN_E2E_WORK/taken.ppm"

mark=$(e2e_generator_mark gen)
panel_click freq 1 key ctrl+a type 5 >/dev/null
panel_expect_outs "a digit typed into generator 1's frequency reaches the generator" \
  gen "$mark" "$(panel_report on sine 50 on sine 10000)"
e2e_generator gen "set 2 0 0x2002 1234567"
panel_wait_state 30 "generator 2 reported triangle: its Triangle button checked" \
  lime on sine on triangle
e2e_expect_eq "generator 2 reported 1 234 567 mHz: its field shows it" \
  "$(panel_field_text freq 2)" "1234.6"

panel_expect_no_dialog "the end"
panel_close
e2e_stop_generator gen
e2e_log "udev trigger to label lime: $trigger_to_lime_ms ms (under emulation): to the panel's" \
  "open of the node $trigger_to_open_ms ms (udevd's rule run and event), open to lime" \
  "$open_to_lime_ms ms"
e2e_log "panel-access test $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

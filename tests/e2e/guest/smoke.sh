#!/usr/bin/env bash
# The end-to-end smoke test, run inside the VM by run-in-vm.sh: the virtual generator on the real
# kernel HID stack, reached by an unprivileged user through hidapi as the panel will reach it.
# Usage (guest side): smoke.sh <tivolan-virtual-generator> <tivolan-e2e-probe> <udev rule file>
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"

generator=$(realpath "$1")
probe=$(realpath "$2")
rule=$(realpath "$3")
started=$(e2e_now)

# Generator 1 stopped, triangle, 0.1 Hz; generator 2 running, square, 999 999.9 Hz; byte 0 is the
# report-ID slot, 0 because the generator's reports carry no report ID.
zeros21=$(printf ' 00%.0s' $(seq 21))
block1="FF 02 20 64 00 00 00 01 40 00 40"
block2="00 28 20 9C C9 9A 3B 09 57 8F 42"
changed_data="$block1$zeros21 $block2$zeros21"
changed_report="00 $changed_data"
# The panel's start-up settings: both running, sine, 1000.0 Hz.
startup_block="00 00 20 40 42 0F 00 F1 69 00 40"
startup_data="$startup_block$zeros21 $startup_block$zeros21"
startup_report="00 $startup_data"

e2e_log "== set-up: users, udev with our rule, HID modules"
e2e_setup_users
e2e_start_udevd "$rule"
e2e_load_hid_modules

e2e_log "== plug the virtual generator"
e2e_start_generator gen "$generator"
log=$(e2e_generator_log gen)
plugged_at=$(e2e_now)
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
node=$(e2e_hidraw_node 1234 0003)
node_at=$(e2e_now)
e2e_settle
settled_at=$(e2e_now)
e2e_log "hidraw node $node after $(e2e_seconds_between "$plugged_at" "$node_at") s," \
  "udev done after $(e2e_seconds_between "$plugged_at" "$settled_at") s"

e2e_log "== the udev rule gives the seat's user, and only that user, the node"
tags=$(udevadm info --query=property --property=TAGS --value "$node")
[[ $tags == *:uaccess:* ]] || e2e_fail "udev did not tag $node for uaccess (tags: $tags)"
e2e_pass "udev tagged $node for uaccess"
mode=$(stat -c %a "$node")
[[ $mode == *0 ]] || e2e_fail "$node is open to every user (mode $mode): the test would prove nothing"
e2e_as_user test -r "$node" -a -w "$node" || e2e_fail "$E2E_USER cannot read and write $node"
e2e_pass "$E2E_USER, the seat's user, can read and write $node (mode $mode)"
if e2e_as_other_user test -r "$node" -o -w "$node"; then
  e2e_fail "$E2E_OTHER_USER, at no seat, can use $node"
fi
e2e_pass "$E2E_OTHER_USER, at no seat, cannot use $node"

e2e_log "== hidapi enumerates the generator for the user"
listing=$(e2e_as_user "$probe" list 0x1234 0x0003)
echo "$listing"
mapfile -t listed <<<"$listing"
e2e_expect_eq "one generator enumerated" "${#listed[@]}" 1
[[ $listing == "path=$node vendor=0x1234 product=0x0003 "* ]] ||
  e2e_fail "path and IDs in [$listing]"
e2e_pass "path $node, vendor 0x1234, product 0x0003"
[[ $listing == *product_string=\"*Quorvel*\"* ]] || e2e_fail "no \"Quorvel\" in the product string"
e2e_pass "the product string carries \"Quorvel\""

e2e_log "== a 65-byte output report (byte 0 = 0) and the generator's answer"
exchange=$(e2e_as_user "$probe" exchange "$node" "$changed_report")
echo "$exchange"
e2e_expect_eq "hid_write wrote" "$(e2e_field wrote "$exchange")" 65
e2e_expect_eq "the answer, 64 data bytes without a report ID" \
  "$(e2e_field read "$exchange")" "64 $changed_data"
e2e_expect_eq "the generator received, byte for byte" "$(e2e_generator_last gen OUT)" \
  "$changed_report"
e2e_expect_eq "the generator answered with its new state" "$(e2e_generator_last gen IN)" \
  "$changed_data"
round_trip_us=$(e2e_field round-trip-us "$exchange")

e2e_log "== reports shorter than the declared 64 bytes never reach hidraw"
mark=$(e2e_generator_mark gen)
e2e_as_user "$probe" read "$node" 1 5000 >"$TIVOLAN_E2E_WORK/short-read.txt" &
reader=$!
e2e_wait_generator_event gen "$mark" 10 OPEN >/dev/null
e2e_generator gen "short 10"
e2e_generator gen "state"
wait "$reader" || e2e_fail "no report read: $(cat "$TIVOLAN_E2E_WORK/short-read.txt")"
e2e_expect_eq "the first report read is the whole state report" \
  "$(e2e_field read "$(<"$TIVOLAN_E2E_WORK/short-read.txt")")" "64 $changed_data"

e2e_log "== unplug and plug again"
e2e_generator gen unplug
e2e_wait_for 10 "the node to go" bash -c "! test -e $node"
e2e_pass "$node removed"
e2e_generator gen plug
e2e_wait_for 10 "the node to come back" e2e_hidraw_node 1234 0003
node=$(e2e_hidraw_node 1234 0003)
e2e_settle
e2e_as_user test -r "$node" -a -w "$node" || e2e_fail "$E2E_USER lost access after re-plugging"
e2e_pass "$node back, and the user's again"
exchange=$(e2e_as_user "$probe" exchange "$node" "$startup_report")
e2e_expect_eq "the re-plugged generator answers" "$(e2e_field read "$exchange")" \
  "64 $startup_data"

e2e_log "== a display for the user, as the panel's tests will need"
e2e_start_xvfb
if command -v xdotool >/dev/null; then
  e2e_expect_eq "an X client of the user's sees the screen" \
    "$(e2e_as_user xdotool getdisplaygeometry)" "1024 768"
else
  e2e_log "xdotool is not installed: the display is up, no client tried"
fi

e2e_stop_generator gen
e2e_generator_event_after gen "$(($(e2e_generator_mark gen) - 2))" UNPLUG >/dev/null ||
  e2e_fail "the generator did not remove its device on quit"
e2e_log "generator log: $log"
e2e_log "timings: plug to hidraw node $(e2e_seconds_between "$plugged_at" "$node_at") s," \
  "plug to udev done $(e2e_seconds_between "$plugged_at" "$settled_at") s," \
  "write to answer ${round_trip_us} us, smoke test $(e2e_seconds_between "$started" "$(e2e_now)") s"
e2e_log "PASS"

#!/usr/bin/env bash
# tivolan-scpid end to end, run inside the VM by run-in-vm.sh: the daemon beside the virtual
# generator (hidapi on hidraw, udev's monitor, the seat's unprivileged user), driven by PyVISA
# with its pure-Python backend, the way a bench drives an instrument; each change checked byte for
# byte in the generator's log against the layout written out in panel-lib.sh.
#   1. *IDN?, *RST, both generators set and queried over one held PyVISA connection; then a
#      scope's Bode sweep in the scopes' generator dialect (IDN-SGLT-PRI?, C1:BSWV, C1:OUTP), a
#      refused command among it;
#   2. bad lines: each its SCPI error in the queue, nothing sent to the generator;
#   3. an unplug and a plug while the client stays connected;
#   4. a client that sends 1 MiB without a newline, one that goes mid-command, 200 connections
#      opened and dropped: the daemon keeps serving, and its descriptors and memory come back;
#   5. SIGTERM ends it with status 0;
#   6. with --mdns, avahi-browse finds it as _scpi-raw._tcp where it can be reached, and nowhere
#      else (where an Avahi daemon can run);
#   7. VXI-11: PyVISA's TCPIP::127.0.0.1::INSTR through the port mapper of a daemon that holds
#      CAP_NET_BIND_SERVICE as its systemd unit gives it, each change byte for byte; with Avahi,
#      avahi-browse finds it as _vxi-11._tcp at port 111;
#   8. two generators, one daemon each (--serial): each binds its own, the second waiting for
#      its generator until it is plugged in, and a change reaches that generator alone;
#   9. a scope's Bode sweep over VXI-11 as the scopes send it, replayed by a client written from
#      the protocols (tests/scpid/scope_replay.py): a port mapper query (TCP in one run, UDP in
#      the other), a connection and a link for each command, across a restart of the daemon
#      with its core channel on another port; each step's reports byte for byte.
#  10. a 5-point logarithmic sweep with INIT;*OPC?, every step byte for byte in order, its
#      lateness beside tivolanctl sweep's for the same sweep; *SAV 1, a restart, *RCL 1; a
#      spoiled memories file moved aside.
# Usage (guest side): scpi.sh <tivolan-scpid> <tivolan-virtual-generator> <udev rule file>
#                             <version> [<tivolanctl>]
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

scpid=$(realpath "$1")
generator=$(realpath "$2")
rule=$(realpath "$3")
version=$4
ctl=${5:+$(realpath "$5")}
client="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/scpi_client.py"
started=$(e2e_now)

e2e_on_fail() {
  echo "--- daemon log"
  cat "$TIVOLAN_E2E_WORK/scpid.log" 2>/dev/null || true
  echo "--- client session"
  cat "$TIVOLAN_E2E_WORK/session.out" 2>/dev/null || true
  echo "--- generator log (last 40 lines)"
  tail -n 40 "$(e2e_generator_log gen)" 2>/dev/null || true
}

python3 -c 'import pyvisa, pyvisa_py' 2>/dev/null ||
  e2e_fail "PyVISA and its pure-Python backend are missing: apt-get install python3-pyvisa python3-pyvisa-py"

e2e_log "== set-up: the loopback interface, users, udev with our rule, HID modules, the generator, the daemon"
# The guest's kernel comes up with its loopback interface down: no 127.0.0.1 until it is up.
ip link set lo up || e2e_fail "cannot bring the loopback interface up"
e2e_setup_users
e2e_start_udevd "$rule"
e2e_load_hid_modules
# With a serial number, which the kernel keeps as the HID device's "uniq" and *IDN? tells.
e2e_start_generator gen "$generator" --serial TV-0042
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_settle

daemon_log=$TIVOLAN_E2E_WORK/scpid.log
e2e_spawn_as_user "$daemon_log" "$scpid"
daemon_pid=$E2E_SPAWNED_PID
scpi_logged() { grep -Eq -- "$1" "$daemon_log"; }
e2e_wait_for 30 "the daemon to listen" scpi_logged "listening on 127.0.0.1:5025"
e2e_wait_for 30 "the daemon to bind the generator" scpi_logged "generator bound: /dev/hidraw[0-9]+, serial number TV-0042"

# The held PyVISA connection: commands go in through a FIFO, answers come out one a line.
session_in=/run/e2e-scpi-session.fifo
session_out=$TIVOLAN_E2E_WORK/session.out
mkfifo "$session_in"
e2e_as_user python3 "$client" session <"$session_in" >"$session_out" 2>&1 &
session_pid=$!
exec {session_fd}>"$session_in"
# The session's answers are counted and read with bash alone: a process started every 20 ms
# while waiting costs more than the answer under emulation.
session_read() { mapfile -t SESSION_LINES <"$session_out"; }
session_has_more() {
  session_read
  ((${#SESSION_LINES[@]} > $1))
}
e2e_wait_for 60 "PyVISA to connect" grep -q "^= connected" "$session_out"
# scpi <q|w> <line>: one command over the held connection; SCPI_ANSWER is what came back.
scpi() {
  local before
  session_read
  before=${#SESSION_LINES[@]}
  echo "$1 $2" >&"$session_fd"
  e2e_wait_for 60 "an answer to $2" session_has_more "$before"
  SCPI_ANSWER=${SESSION_LINES[before]#= }
  e2e_log "pyvisa $1 '$2' -> '$SCPI_ANSWER'"
}
# scpi_expect <q|w> <line> <answer>
scpi_expect() {
  scpi "$1" "$2"
  e2e_expect_eq "$2" "$SCPI_ANSWER" "$3"
}
# scpi_sends <line> <report...>: the line (ending in *OPC?) sends exactly these reports.
scpi_sends() {
  local line=$1 mark
  shift
  mark=$(e2e_generator_mark gen)
  scpi_expect q "$line" 1
  panel_expect_outs "$line" gen "$mark" "$@"
}

e2e_log "== 1. set and query both generators over PyVISA"
scpi_expect q "*IDN?" "Quorvel,Tivolan DDS Generator,TV-0042,$version"
scpi_sends "*RST;*OPC?" "$(panel_report on sine 10000 on sine 10000)"
scpi_sends "SOUR1:FREQ 440;*OPC?" "$(panel_report on sine 4400 on sine 10000)"
scpi_sends "source2:function:shape SQUARE;:OUTP2 OFF;*OPC?" \
  "$(panel_report on sine 4400 on square 10000)" "$(panel_report on sine 4400 off square 10000)"
scpi_sends "SOUR2:FREQ:CW 2.5 kHz;:FUNC TRI;*OPC?" \
  "$(panel_report on sine 4400 off square 25000)" "$(panel_report on triangle 4400 off square 25000)"
scpi_sends "OUTP1:STAT 0;:SOUR1:FREQ MAX;*OPC?" \
  "$(panel_report off triangle 4400 off square 25000)" \
  "$(panel_report off triangle 4294967295mHz off square 25000)"
scpi_sends "OUTP ON;FREQ 1e3;*OPC?" \
  "$(panel_report on triangle 4294967295mHz off square 25000)" \
  "$(panel_report on triangle 10000 off square 25000)"
scpi_expect q "FREQ?;FUNC?;OUTP?;:SOUR2:FREQ?;FUNC?;:OUTP2?" "1000.000;TRI;1;2500.000;SQU;0"
scpi_expect q "SOUR1:FREQ:SYNT?;:SOUR2:FREQ:SYNT?" "999.961048;2499.949187"
e2e_generator_event_after gen 0 "GET_REPORT type=input number=0" >/dev/null ||
  e2e_fail "the daemon never asked the generator for its report"
e2e_pass "queries read the generator's state through GET_REPORT"
scpi_expect q "SYST:ERR:COUN?;SYST:VERS?;*ESR?;*STB?" "0;1999.0;0;0"

e2e_log "== 1b. a scope's Bode sweep, in the scopes' generator dialect"
scpi_expect q "IDN-SGLT-PRI?" "IDN-SGLT-PRI SDG0000X"
scpi_sends "C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON;*OPC?" \
  "$(panel_report on sine 150000 off square 25000)" "$(panel_report on sine 150000 off square 25000)"
scpi_expect q "C1:BSWV?" "C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0"
scpi_sends "C1:BSWV FRQ,10;*OPC?" "$(panel_report on sine 100 off square 25000)"
scpi_sends "C1:BSWV FRQ,20;*OPC?" "$(panel_report on sine 200 off square 25000)"
scpi_sends "C1:OUTP OFF;*OPC?" "$(panel_report off sine 200 off square 25000)"
scpi_expect q "C1:OUTP?" "C1:OUTP OFF,LOAD,HZ,PLRT,NOR"
# A refused command sends nothing and leaves the rest of its line to run: back to generator 1's
# settings before the sweep.
scpi_sends "C1:BSWV WVTP,NOISE;BSWV WVTP,RAMP,FRQ,1000;OUTP ON;*OPC?" \
  "$(panel_report off triangle 10000 off square 25000)" \
  "$(panel_report on triangle 10000 off square 25000)"
scpi_expect q "SYST:ERR?;*ESR?" \
  '-224,"Illegal parameter value;WVTP NOISE: the generator makes SINE, SQUARE and RAMP";16'
scpi_logged "C1:BSWV refused, nothing sent: -224" || e2e_fail "the daemon did not log the refused command"
scpi_logged "AMP taken: the generator's level is fixed" || e2e_fail "the daemon did not say the level is fixed"
e2e_pass "a scope's Bode sweep reached the generator, one report a step; the refused command is logged"

e2e_log "== 2. bad lines: their SCPI error, and nothing sent"
mark=$(e2e_generator_mark gen)
bad_lines=(
  "FREQ \$440|-102"
  "FREQ \"440\"|-104"
  "*IDN? NOW|-108"
  "SOUR1:FREQ|-109"
  "SOUR1:VOLT 1|-113"
  "SOUR3:FREQ 1|-114"
  "FREQ 5 MHZ|-222"
  "FUNC COSINE|-224"
)
for row in "${bad_lines[@]}"; do
  line=${row%|*}
  code=${row##*|}
  scpi w "$line"
  scpi q "SYST:ERR?"
  [[ $SCPI_ANSWER == "$code,\""* ]] || e2e_fail "$line: expected error $code, got [$SCPI_ANSWER]"
  e2e_pass "$line: $SCPI_ANSWER"
done
scpi_expect q "SYST:ERR?;*ESR?" "0,\"No error\";48"
panel_expect_no_outs "bad lines" gen "$mark"

e2e_log "== 3. unplug and plug while the client stays connected"
panel_generator_do gen unplug "UNPLUG"
unplugged() {
  scpi w "FREQ 1"
  scpi q "SYST:ERR?"
  [[ $SCPI_ANSWER == '-300,"Device-specific error;the generator was unplugged"' ]]
}
e2e_wait_for 30 "the daemon to see the unplug" unplugged
e2e_pass "unplugged: -300, the generator was unplugged"
panel_generator_do gen plug "PLUG .*"
e2e_wait_for 30 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_wait_for 30 "the daemon to bind the re-plugged generator" \
  bash -c "(( \$(grep -c 'generator bound: ' '$daemon_log') >= 2 ))"
scpi_sends "SOUR2:FREQ 1234.5;*OPC?" "$(panel_report on triangle 10000 off square 12345)"
e2e_pass "the same PyVISA connection drives the re-plugged generator"

e2e_log "== 4. bad clients"
fds_of() { ls "/proc/$1/fd" | wc -l; }
rss_kib_of() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
fds_before=$(fds_of "$daemon_pid")
rss_before=$(rss_kib_of "$daemon_pid")
mapfile -t flood < <(e2e_as_user python3 "$client" flood)
e2e_expect_eq "after 1 MiB without a newline, *OPC?" "${flood[0]:-}" "1"
e2e_expect_eq "after 1 MiB without a newline, SYST:ERR?" "${flood[1]:-}" \
  '-223,"Too much data;line longer than the input bound, dropped"'
e2e_as_user python3 "$client" midcommand
e2e_as_user python3 "$client" churn 200
scpi_expect q "FREQ?;:SOUR2:FREQ?;:SYST:ERR:COUN?" "1000.000;1234.500;0"
e2e_pass "the half command was never run, and the held client is still served"
fds_back() { (($(fds_of "$daemon_pid") == fds_before)); }
e2e_wait_for 30 "the daemon's descriptors to come back to $fds_before" fds_back
rss_after=$(rss_kib_of "$daemon_pid")
e2e_log "daemon memory (VmRSS): $rss_before KiB before the bad clients, $rss_after KiB after"
# The line bound keeps what a client can make the daemon hold to a few KiB: allocator noise
# aside, nothing may stay behind.
((rss_after - rss_before < 1024)) || e2e_fail "the daemon kept $((rss_after - rss_before)) KiB"
e2e_pass "descriptors back to $fds_before, memory within 1 MiB of where it was"

e2e_log "== 5. SIGTERM"
exec {session_fd}>&-
wait "$session_pid" || e2e_fail "the PyVISA session failed"
status=0
e2e_end_process "$daemon_pid" || status=$?
e2e_expect_eq "the daemon ends on SIGTERM with status" "$status" 0
grep -q "stopping on Terminated" "$daemon_log" || e2e_fail "the daemon did not say why it stopped"

e2e_log "== 6. --mdns: announced through Avahi where it can be reached, found by avahi-browse"
# Avahi announces on a multicast interface: a dummy one, with the guest's own system bus and
# Avahi daemon (the guest's /run is its own). Where they cannot run, this part says so.
mdns_ready() {
  command -v avahi-daemon && command -v avahi-browse && command -v dbus-daemon || return 1
  hostname tivolan-e2e
  modprobe dummy && ip link add tivmdns0 type dummy && ip addr add 192.0.2.1/24 dev tivmdns0 &&
    ip link set tivmdns0 multicast on up || return 1
  mkdir -p /run/dbus /run/avahi-daemon
  dbus-daemon --system --fork --nopidfile || return 1
  avahi-daemon --daemonize --no-drop-root --no-chroot --no-rlimits || return 1
  e2e_wait_for 30 "the Avahi daemon" avahi-daemon --check
}
mdns_up=
if mdns_ready >/dev/null 2>&1; then
  mdns_up=1
  # One browser that stays, rather than one a try: each start costs seconds under emulation.
  browsed=$TIVOLAN_E2E_WORK/avahi-browse.out
  avahi-browse --resolve --parsable _scpi-raw._tcp >"$browsed" 2>&1 &
  browse_pid=$!
  # A daemon is announced only where clients can connect to it: one on the loopback address on
  # the loopback interface, one on the bench network's address on that network's interface.
  mdns_log=$TIVOLAN_E2E_WORK/scpid-mdns.log
  e2e_spawn_as_user "$mdns_log" "$scpid" --listen 127.0.0.1:5026 --mdns
  loopback_pid=$E2E_SPAWNED_PID
  bench_log=$TIVOLAN_E2E_WORK/scpid-mdns-bench.log
  e2e_spawn_as_user "$bench_log" "$scpid" --listen 192.0.2.1:5027 --mdns
  bench_pid=$E2E_SPAWNED_PID
  e2e_wait_for 60 "avahi-browse to find the loopback daemon at 127.0.0.1 port 5026 on lo" \
    grep -q '^=;lo;IPv4;.*;127[.]0[.]0[.]1;5026;' "$browsed"
  # A second daemon on the same interface takes the next name ("... #2") rather than none.
  second_log=$TIVOLAN_E2E_WORK/scpid-mdns-second.log
  e2e_spawn_as_user "$second_log" "$scpid" --listen 127.0.0.1:5028 --mdns
  second_pid=$E2E_SPAWNED_PID
  e2e_wait_for 60 "avahi-browse to find the second loopback daemon as '... #2' on port 5028" \
    grep -q '^=;lo;IPv4;[^;]*\\0352;.*;127[.]0[.]0[.]1;5028;' "$browsed"
  e2e_wait_for 60 "avahi-browse to find the bench daemon at 192.0.2.1 port 5027 on tivmdns0" \
    grep -q '^=;tivmdns0;IPv4;.*;192[.]0[.]2[.]1;5027;' "$browsed"
  e2e_log "$(grep '^=;' "$browsed")"
  # An announcement out of scope would show up beside the right ones.
  if grep -q '^=;tivmdns0;.*;5026;' "$browsed"; then
    e2e_fail "the daemon on the loopback address was announced on the network, where nobody can reach it"
  fi
  if grep -q '^=;lo;.*;5027;' "$browsed"; then
    e2e_fail "the daemon on 192.0.2.1 was announced on the loopback interface"
  fi
  grep -q 'advertised as _scpi-raw._tcp on lo only' "$mdns_log" ||
    e2e_fail "the loopback daemon did not say where it is announced: $(cat "$mdns_log")"
  kill "$browse_pid" 2>/dev/null || true
  wait "$browse_pid" 2>/dev/null || true
  for pid in "$loopback_pid" "$bench_pid" "$second_pid"; do
    status=0
    e2e_end_process "$pid" || status=$?
    e2e_expect_eq "an announcing daemon ends on SIGTERM with status" "$status" 0
  done
  e2e_pass "--mdns: avahi-browse finds each daemon as _scpi-raw._tcp where it can be reached, and nowhere else; a second one under the next name"
else
  e2e_log "SKIPPED --mdns: no Avahi daemon could run in this guest (avahi-daemon, dbus-daemon)"
fi

e2e_log "== 7. VXI-11: PyVISA opens TCPIP::127.0.0.1::INSTR through the daemon's port mapper"
# As the systemd unit runs it: the user, with CAP_NET_BIND_SERVICE alone, for port 111.
vxi11_log=$TIVOLAN_E2E_WORK/scpid-vxi11.log
# With Avahi up, the daemon is announced as a VXI-11 instrument too, at its port mapper's port.
mdns_option=()
if [[ -n $mdns_up ]]; then
  mdns_option=(--mdns)
  vxi11_browsed=$TIVOLAN_E2E_WORK/avahi-browse-vxi11.out
  avahi-browse --resolve --parsable _vxi-11._tcp >"$vxi11_browsed" 2>&1 &
  vxi11_browse_pid=$!
fi
setpriv --reuid="$E2E_UID" --regid="$E2E_UID" --init-groups --inh-caps=+net_bind_service \
  --ambient-caps=+net_bind_service "$scpid" --listen 127.0.0.1:5029 "${mdns_option[@]}" \
  >"$vxi11_log" 2>&1 &
vxi11_pid=$!
e2e_wait_for 30 "the daemon's port mapper on port 111" \
  grep -q "port mapper on 127.0.0.1:111 (TCP and UDP)" "$vxi11_log"
if [[ -n $mdns_up ]]; then
  e2e_wait_for 60 "avahi-browse to find the daemon as _vxi-11._tcp at 127.0.0.1 port 111 on lo" \
    grep -q '^=;lo;IPv4;.*;127[.]0[.]0[.]1;111;' "$vxi11_browsed"
  grep -q "advertised VXI-11 as _vxi-11._tcp too" "$vxi11_log" ||
    e2e_fail "the daemon did not say it announces VXI-11: $(cat "$vxi11_log")"
  kill "$vxi11_browse_pid" 2>/dev/null || true
  wait "$vxi11_browse_pid" 2>/dev/null || true
  e2e_pass "--mdns with VXI-11: avahi-browse finds the daemon as _vxi-11._tcp at its port mapper"
else
  e2e_log "SKIPPED the _vxi-11._tcp announcement: no Avahi daemon could run in this guest"
fi
e2e_wait_for 30 "the daemon to bind the generator" grep -q "generator bound: " "$vxi11_log"
mark=$(e2e_generator_mark gen)
mapfile -t answers < <(e2e_as_user python3 "$client" instr "*IDN?" "*RST;*OPC?" \
  "SOUR1:FREQ 440;*OPC?" "FREQ?;:SOUR2:FREQ?")
e2e_expect_eq "*IDN? over VXI-11" "${answers[0]:-}" "Quorvel,Tivolan DDS Generator,TV-0042,$version"
e2e_expect_eq "*RST;*OPC? over VXI-11" "${answers[1]:-}" 1
e2e_expect_eq "SOUR1:FREQ 440;*OPC? over VXI-11" "${answers[2]:-}" 1
e2e_expect_eq "FREQ?;:SOUR2:FREQ? over VXI-11" "${answers[3]:-}" "440.000;1000.000"
panel_expect_outs "*RST and SOUR1:FREQ 440 over VXI-11" gen "$mark" \
  "$(panel_report on sine 10000 on sine 10000)" "$(panel_report on sine 4400 on sine 10000)"
status=0
e2e_end_process "$vxi11_pid" || status=$?
e2e_expect_eq "the VXI-11 daemon ends on SIGTERM with status" "$status" 0
e2e_pass "VXI-11: PyVISA's TCPIP::127.0.0.1::INSTR drives the generator byte for byte"

e2e_log "== 8. two generators, one daemon each: --serial"
# scpi_tcp <port> <line...>: sends the lines on one raw connection; prints the first answer
# (and logs the exchange on standard error, which a command substitution leaves out).
scpi_tcp() {
  local port=$1 fd answer=''
  shift
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\n' "$@" >&"$fd"
  read -r -t 60 answer <&"$fd" || true
  exec {fd}>&-
  e2e_log "tcp $port '$*' -> '$answer'" >&2
  printf '%s\n' "$answer"
}
first_log=$TIVOLAN_E2E_WORK/scpid-serial-first.log
e2e_spawn_as_user "$first_log" "$scpid" --serial TV-0042 --listen 127.0.0.1:5030 --no-vxi11
first_pid=$E2E_SPAWNED_PID
second_log=$TIVOLAN_E2E_WORK/scpid-serial-second.log
e2e_spawn_as_user "$second_log" "$scpid" --serial TV-0043 --listen 127.0.0.1:5031 --no-vxi11
second_pid=$E2E_SPAWNED_PID
e2e_wait_for 30 "the first daemon to bind TV-0042" \
  grep -q "generator bound: /dev/hidraw[0-9]*, serial number TV-0042" "$first_log"
e2e_wait_for 30 "the second daemon to listen" grep -q "listening on 127.0.0.1:5031" "$second_log"
e2e_expect_eq "the second daemon without its generator" \
  "$(scpi_tcp 5031 "FREQ?" "SYST:ERR?")" \
  '-300,"Device-specific error;no generator with serial number TV-0043"'
if grep -q "generator bound" "$second_log"; then
  e2e_fail "the daemon of TV-0043 bound another generator: $(cat "$second_log")"
fi
e2e_start_generator gen2 "$generator" --serial TV-0043
e2e_wait_for 30 "the second daemon to bind TV-0043 as it is plugged in" \
  grep -q "generator bound: /dev/hidraw[0-9]*, serial number TV-0043" "$second_log"
e2e_expect_eq "*IDN? of the first daemon" "$(scpi_tcp 5030 "*IDN?")" \
  "Quorvel,Tivolan DDS Generator,TV-0042,$version"
e2e_expect_eq "*IDN? of the second daemon" "$(scpi_tcp 5031 "*IDN?")" \
  "Quorvel,Tivolan DDS Generator,TV-0043,$version"
mark=$(e2e_generator_mark gen)
mark2=$(e2e_generator_mark gen2)
e2e_expect_eq "SOUR1:FREQ 440 through the second daemon" \
  "$(scpi_tcp 5031 "SOUR1:FREQ 440;*OPC?")" 1
e2e_wait_for 30 "the report at TV-0043" e2e_generator_event_after gen2 "$mark2" "OUT .*"
panel_expect_no_outs "SOUR1:FREQ 440 through the daemon of TV-0043" gen "$mark"
e2e_expect_eq "the first daemon's generator bindings" \
  "$(grep -c "generator bound" "$first_log")" 1
for pid in "$first_pid" "$second_pid"; do
  status=0
  e2e_end_process "$pid" || status=$?
  e2e_expect_eq "a daemon with --serial ends on SIGTERM with status" "$status" 0
done
e2e_stop_generator gen2
e2e_pass "--serial: one daemon for each generator, each bound to its own serial number"

e2e_log "== 9. a scope's Bode sweep over VXI-11: a link a command, across a restart on another port"
replay="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../scpid/scope_replay.py"
bode_out=$TIVOLAN_E2E_WORK/bode-replay.out
e2e_on_fail() {
  echo "--- the Bode sweep's daemon logs"
  cat "$TIVOLAN_E2E_WORK"/scpid-bode-*.log 2>/dev/null || true
  echo "--- the replay client's lines"
  cat "$bode_out" 2>/dev/null || true
  echo "--- generator log (last 40 lines)"
  tail -n 40 "$(e2e_generator_log gen)" 2>/dev/null || true
}
bode_logged() { grep -q -- "$1" "$bode_log"; }
bode_starts=0
# bode_start <core port>: as the systemd unit runs it, with CAP_NET_BIND_SERVICE for port 111;
# each start logs to a file of its own.
bode_start() {
  bode_starts=$((bode_starts + 1))
  bode_log=$TIVOLAN_E2E_WORK/scpid-bode-$bode_starts.log
  # A daemon started mid-sweep must not hold the client's input open: the client ends at its end.
  (
    [[ -z ${bode_fd:-} ]] || exec {bode_fd}>&-
    exec setpriv --reuid="$E2E_UID" --regid="$E2E_UID" --init-groups \
      --inh-caps=+net_bind_service --ambient-caps=+net_bind_service \
      "$scpid" --listen 127.0.0.1:5032 --vxi11-port "$1"
  ) >>"$bode_log" 2>&1 &
  bode_pid=$!
  e2e_wait_for 30 "the daemon's core channel on port $1" \
    bode_logged "VXI-11 core channel on 127.0.0.1:$1"
  e2e_wait_for 30 "the daemon's port mapper on port 111" \
    bode_logged "port mapper on 127.0.0.1:111 (TCP and UDP)"
  e2e_wait_for 30 "the daemon to bind the generator" bode_logged "generator bound: "
}
bode_stop() {
  local status=0
  e2e_end_process "$bode_pid" || status=$?
  e2e_expect_eq "the daemon ends on SIGTERM with status" "$status" 0
}
# The steps: command|answer|generator 1's frequency in each report it sends (tenths of a
# hertz; off: the output off). Generator 2 stays as *RST left it.
bode_steps=(
  "IDN-SGLT-PRI?|IDN-SGLT-PRI SDG0000X|"
  "C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON|-|150000 150000"
  "C1:BSWV?|C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0|"
)
for step in 10:100 20:200 31.6:316 50:500 100:1000 200:2000 501.2:5012 1000:10000 2000:20000 \
  5000:50000 10000:100000 19952.6:199526; do
  bode_steps+=("C1:BSWV FRQ,${step%:*}|-|${step#*:}")
done
bode_steps+=(
  "C1:BSWV?|C1:BSWV WVTP,SINE,FRQ,19952.6HZ,AMP,2.191V,OFST,0V,PHSE,0|"
  "C1:OUTP OFF|-|off:199526"
)
bode_restart_after=8
bode_read() { mapfile -t BODE_LINES <"$bode_out"; }
bode_has_more() {
  bode_read
  ((${#BODE_LINES[@]} > $1))
}
for transport in udp tcp; do
  : >"$bode_out"
  bode_start 5040
  core_port=5040
  sweep_mark=$(e2e_generator_mark gen)
  e2e_expect_eq "*RST before the sweep" "$(scpi_tcp 5032 "*RST;*OPC?")" 1
  panel_expect_outs "*RST before the sweep" gen "$sweep_mark" \
    "$(panel_report on sine 10000 on sine 10000)"
  sweep_mark=$(e2e_generator_mark gen)
  bode_in=/run/e2e-bode-$transport.fifo
  mkfifo "$bode_in"
  e2e_as_user python3 "$replay" "$transport" <"$bode_in" >"$bode_out" 2>&1 &
  bode_client_pid=$!
  exec {bode_fd}>"$bode_in"
  e2e_log "the sweep, port mapper over $transport: each command, the client's line (the core channel's port, the answer), the reports it sent"
  sent=0
  for i in "${!bode_steps[@]}"; do
    if ((i == bode_restart_after)); then
      bode_stop
      bode_start 5041
      core_port=5041
      e2e_log "  (the daemon restarted, its core channel on 5041)"
    fi
    IFS='|' read -r command answer frequencies <<<"${bode_steps[i]}"
    mark=$(e2e_generator_mark gen)
    echo "$command" >&"$bode_fd"
    e2e_wait_for 60 "the client's line for $command" bode_has_more "$i"
    e2e_log "  $command"
    e2e_log "      ${BODE_LINES[i]}"
    e2e_expect_eq "$command over $transport" "${BODE_LINES[i]}" "$core_port $answer"
    reports=()
    for frequency in $frequencies; do
      if [[ $frequency == off:* ]]; then
        reports+=("$(panel_report off sine "${frequency#off:}" on sine 10000)")
      else
        reports+=("$(panel_report on sine "$frequency" on sine 10000)")
      fi
    done
    if ((${#reports[@]} > 0)); then
      panel_expect_outs "$command over $transport" gen "$mark" "${reports[@]}"
      while read -r _ report; do
        e2e_log "      report $report"
      done < <(panel_outs_after gen "$mark")
    fi
    sent=$((sent + ${#reports[@]}))
  done
  exec {bode_fd}>&-
  unset bode_fd
  wait "$bode_client_pid" || e2e_fail "the replay client ended with status $?"
  rm -f "$bode_in"
  bode_stop
  e2e_expect_eq "reports at the generator during the sweep over $transport" \
    "$(panel_out_count gen "$sweep_mark")" "$sent"
  e2e_pass "a scope's Bode sweep over VXI-11 (port mapper over $transport, a link a command, a restart on another port) reached the generator byte for byte"
done
e2e_log "== 10. sweeps and memories: INIT;*OPC?, *SAV, a restart, *RCL"
state_dir=/run/e2e-scpid-state
install -d -o "$E2E_USER" -m 700 "$state_dir"
sweep_log=$TIVOLAN_E2E_WORK/scpid-sweep.log
# sweep_daemon_start: the daemon on port 5032 with the memories in $state_dir.
sweep_daemon_start() {
  e2e_spawn_as_user "$sweep_log" "$scpid" --listen 127.0.0.1:5032 --no-vxi11 \
    --state-dir "$state_dir"
  sweep_pid=$E2E_SPAWNED_PID
  e2e_wait_for 30 "the sweeping daemon to bind the generator" \
    grep -q "generator bound: /dev/hidraw[0-9]*, serial number TV-0042" "$sweep_log"
}
sweep_daemon_stop() {
  local status=0
  e2e_end_process "$sweep_pid" || status=$?
  e2e_expect_eq "the sweeping daemon ends on SIGTERM with status" "$status" 0
}
sweep_daemon_start
e2e_expect_eq "*RST;*OPC?" "$(scpi_tcp 5032 "*RST;*OPC?")" 1
# 100 Hz to 10 kHz in five equal ratios: 100, 316.228, 1000, 3162.278 and 10000 Hz.
sweep_reports=(
  "$(panel_report on sine 1000 on sine 10000)" "$(panel_report on sine 316228mHz on sine 10000)"
  "$(panel_report on sine 10000 on sine 10000)" "$(panel_report on sine 3162278mHz on sine 10000)"
  "$(panel_report on sine 100000 on sine 10000)")
mark=$(e2e_generator_mark gen)
e2e_expect_eq "INIT;*OPC? of a 5-point logarithmic sweep" \
  "$(scpi_tcp 5032 "FREQ:MODE SWE;:SWE:STAR 100;STOP 10 kHz;POIN 5;SPAC LOG;DWEL 0.2" \
    "INIT;*OPC?")" 1
panel_expect_outs "the daemon's 5-point sweep" gen "$mark" "${sweep_reports[@]}"
e2e_expect_eq "FREQ? once the sweep has ended" "$(scpi_tcp 5032 "FREQ?;:FREQ:MODE?")" \
  "10000.000;SWE"
daemon_late=$(scpi_tcp 5032 "SWE:LATE?")
[[ $daemon_late == 5,* ]] || e2e_fail "SWE:LATE? gave [$daemon_late]"
grep -q "SOURce1: run finished after 5 of 5 steps; lateness median" "$sweep_log" ||
  e2e_fail "the daemon's log does not end the run with its lateness"
daemon_late_us=$(awk -F, '{ printf "median %d us, max %d us", $2 * 1e6, $3 * 1e6 }' <<<"$daemon_late")
if [[ -n $ctl ]]; then
  # The same sweep from tivolanctl, beside the daemon, which keeps the generator open.
  mark=$(e2e_generator_mark gen)
  ctl_out=$(e2e_as_user "$ctl" sweep --gen 1 --from 100 --to 10000 --steps 5 --log --dwell 200 \
    --json) || e2e_fail "tivolanctl sweep failed: $ctl_out"
  panel_expect_outs "tivolanctl sweep, the same 5 points" gen "$mark" "${sweep_reports[@]}"
  mapfile -t ctl_late < <(sed -E 's/.*"time_s":([0-9.e-]+),"scheduled_s":([0-9.e-]+).*/\1 \2/' \
    <<<"$ctl_out" | awk '{ printf "%d\n", ($1 - $2) * 1e6 }' | sort -n)
  e2e_expect_eq "tivolanctl sweep printed a line per step" "${#ctl_late[@]}" 5
  e2e_log "lateness of the 5-point sweep in the VM: tivolan-scpid $daemon_late_us;" \
    "tivolanctl sweep median ${ctl_late[2]} us, max ${ctl_late[4]} us"
else
  e2e_log "lateness of the 5-point sweep in the VM: tivolan-scpid $daemon_late_us"
fi

mark=$(e2e_generator_mark gen)
e2e_expect_eq "*SAV 1" "$(scpi_tcp 5032 "SOUR2:FREQ 1234.5;FUNC SQU;*SAV 1;*OPC?")" 1
panel_expect_outs "the settings saved" gen "$mark" \
  "$(panel_report on sine 100000 on sine 12345)" "$(panel_report on sine 100000 on square 12345)"
[[ -s $state_dir/memories ]] || e2e_fail "no memories file in $state_dir"
sweep_daemon_stop
sweep_daemon_start
grep -q "memories read from $state_dir/memories: 1 of 10 hold settings" "$sweep_log" ||
  e2e_fail "the restarted daemon did not read its memories"
e2e_expect_eq "*RST;*OPC? after the restart" "$(scpi_tcp 5032 "*RST;*OPC?")" 1
mark=$(e2e_generator_mark gen)
e2e_expect_eq "*RCL 1;*OPC?" "$(scpi_tcp 5032 "*RCL 1;*OPC?")" 1
panel_expect_outs "*RCL 1 after a restart" gen "$mark" \
  "$(panel_report on sine 100000 on square 12345)"
e2e_expect_eq "the sweep's setup recalled" \
  "$(scpi_tcp 5032 "FREQ:MODE?;:SWE:STAR?;STOP?;POIN?;SPAC?;DWEL?")" \
  "SWE;100.000;10000.000;5;LOG;0.200000"
sweep_daemon_stop
# A memories file another program spoiled: moved aside, and the daemon serves with none.
printf 'tivolan-scpid memories 1\nmemory 1\ngarbage\n' >"$state_dir/memories"
sweep_daemon_start
grep -q "is not a memories file" "$sweep_log" || e2e_fail "the spoiled file was not logged"
compgen -G "$state_dir/memories.bad-*" >/dev/null || e2e_fail "the spoiled file was not moved aside"
mark=$(e2e_generator_mark gen)
e2e_expect_eq "*RCL 1 of the memories moved aside" "$(scpi_tcp 5032 "*RCL 1;*OPC?" "SYST:ERR?")" \
  '-222,"Data out of range;memory 1 is empty"'
panel_expect_no_outs "*RCL of an empty memory" gen "$mark"
sweep_daemon_stop
e2e_pass "sweeps and memories: every step byte for byte, *SAV and *RCL across a restart"

e2e_stop_generator gen
e2e_log "scpi: all passed in $(e2e_seconds_between "$started" "$(e2e_now)") s"

#!/usr/bin/env bash
# tivolanctl response end to end, run inside the VM by run-in-vm.sh: the virtual generator
# renders its sound into snd-aloop's playback side, wired as a bench (generator 1 straight to the
# left input, through a simulated device under test to the right), and tivolanctl, as the seat's
# user, drives generator 1 over hidraw and captures the loopback's other side through ALSA.
#   1. a 9-step log sweep 20 Hz .. 20 kHz of a 1 kHz low-pass with a delay: every step's gain and
#      phase against the device's exact curve (the generator prints it), the measured frequency
#      against the synthesized one, and the CSV, SVG and PNG written;
#   2. --reference right: the same device seen from the other side, its gain and phase negated;
#   3. the errors: no such capture device, a rate the card refuses, no signal on the reference;
#   4. the generator unplugged mid-run: the steps measured so far kept, in the CSV too;
#   5. Ctrl-C mid-run with --restore: the generator sent back as it was;
#   6. the window, tivolan-response, measuring unattended (Qt's offscreen platform) into its CSV
#      and PNG, against the same curve;
#   7. --distortion through a device that bends (curve:A2:A3): its second and third harmonics and
#      THD against the polynomial's exact ones, and the distortion plot written;
#   8. --impedance through a 10-ohm series resistor: an 8-ohm loudspeaker's impedance against its
#      exact one (the generator prints it) within 1 % and 1 degree from 20 Hz to 20 kHz, the .zma
#      written and read back, the plot; an open and a shorted device give their verdicts.
#   9. a device that only delays (delay:1): --delay's slope against the model's exact delay, each
#      step's group delay, the CSV and .frd read back by --replot, and the sweep's time against its
#      floor with --average 1 and 4.
# Usage (guest side): response.sh <tivolanctl> <tivolan-virtual-generator> <udev rule file>
#                                 [<tivolan-response>]
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

ctl=$(realpath "$1")
generator=$(realpath "$2")
rule=$(realpath "$3")
window=${4:+$(realpath "$4")}
started=$(e2e_now)

dut="lowpass:1000,delay:0.25"
playback=hw:Loopback,0,0
capture=hw:Loopback,1,0
# The generator's sound has 100 ms of buffer (under emulation its thread runs late now and then;
# each underrun is a gap the capture must notice and take again), the capture thread's blocks
# are 10 ms: 300 ms of settling covers both.
audio_buffer_ms=100
settle_ms=300
work=$TIVOLAN_E2E_WORK
user_work=$TIVOLAN_E2E_WORK/user

e2e_log "== set-up: users, udev with our rule, HID modules, snd-aloop, the generator with sound"
e2e_setup_users
e2e_start_udevd "$rule"
e2e_load_hid_modules
modprobe snd-aloop || e2e_fail "cannot load snd-aloop"
e2e_wait_for 10 "snd-aloop's capture node" bash -c 'ls /dev/snd/pcmC*D1c >/dev/null 2>&1'
e2e_settle
capture_node=$(ls /dev/snd/pcmC*D1c | head -n 1)
e2e_as_user test -r "$capture_node" -a -w "$capture_node" ||
  e2e_fail "$E2E_USER, the seat's user, cannot use $capture_node (udev's uaccess for sound)"
e2e_pass "$E2E_USER may capture from $capture_node (uaccess, as on a desktop)"

e2e_on_fail() {
  echo "--- the generator's log, but for its reports:"
  grep -v ' IN \| OUT ' "$(e2e_generator_log gen)" | tail -n 20
}
e2e_start_generator gen "$generator" --audio "$playback" --audio-buffer "$audio_buffer_ms" \
  --dut "$dut"
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_settle
grep -q "AUDIO $playback rate=48000 dut=$dut gen=1" "$(e2e_generator_log gen)" ||
  e2e_fail "the generator does not play on $playback: $(cat "$(e2e_generator_log gen)")"
# Reports a few times a second, so response hears the state it starts from.
panel_generator_do gen "stream 10" "STREAM rate=10.*"

# ctl_run <output variable> <status variable> <arguments...>: the tool as the seat's user.
ctl_run() {
  local -n out_ref=$1 status_ref=$2
  local -n err_ref="${1}_err"
  shift 2
  local err_file=$work/ctl.err
  status_ref=0
  out_ref=$(e2e_as_user "$ctl" "$@" 2>"$err_file") || status_ref=$?
  err_ref=$(<"$err_file")
  e2e_log "\$ tivolanctl $* -> $status_ref"
  [[ -z $out_ref ]] || printf '%s\n' "$out_ref"
  [[ -z $err_ref ]] || printf '%s\n' "$err_ref"
}

# json_field <line> <key>: a number (or null) from one JSON line.
json_field() { sed -E "s/.*\"$2\":(-?[0-9.e+-]+|null).*/\\1/" <<<"$1"; }

# check_against_curve <sign> <json lines>: every step within 0.2 dB and 2 degrees of the device's
# exact curve (negated with sign -1), its measured frequency within 0.01 % of the synthesized
# one. Prints the table of what was found. One awk for all steps: processes start slowly here.
check_against_curve() {
  local sign=$1 lines=$2 values list curve report
  values=$(sed -E 's/.*"frequency_hz":([^,]+),"reference_dbfs":([^,]+),.*"gain_db":([^,]+),"phase_deg":([^,]+),"measured_hz":([^}]+)\}.*/\1 \2 \3 \4 \5/' <<<"$lines")
  list=$(awk '{ printf "%s%s", (NR > 1 ? "," : ""), $1 }' <<<"$values")
  curve=$("$generator" --dut "$dut" --dut-response "$list")
  [[ $(wc -l <<<"$curve") == $(wc -l <<<"$values") ]] || e2e_fail "the curve has other steps"
  # Each line: the step's figures, then the curve's "<hz> <gain dB> <phase degrees>".
  report=$(paste -d ' ' <(printf '%s\n' "$values") <(printf '%s\n' "$curve") | awk -v s="$sign" '
    BEGIN { printf "%12s %8s %9s %9s %8s %9s %9s %9s %12s\n", "frequency_hz", "ref_dbfs",
              "gain_db", "expected", "error_db", "phase_deg", "expected", "error_deg", "freq_err_ppm" }
    {
      f = $1; r = $2; g = $3; p = $4; m = $5; eg = s * $7; ep = s * $8
      dg = g - eg
      dp = p - ep; while (dp > 180) dp -= 360; while (dp <= -180) dp += 360
      ppm = (m - f) / f * 1e6
      bad = (NF != 8 || dg > 0.2 || dg < -0.2 || dp > 2 || dp < -2 || ppm > 100 || ppm < -100)
      failures += bad
      printf "%12.3f %8.2f %9.3f %9.3f %8.3f %9.2f %9.2f %9.3f %12.3f %s\n", f, r, g, eg, dg, p, ep,
        dp, ppm, bad ? "OUT" : "ok"
    }
    END { print failures + 0 }')
  sed '$d' <<<"$report"
  local failures
  failures=$(tail -n 1 <<<"$report")
  ((failures == 0)) || e2e_fail "$failures steps outside 0.2 dB, 2 degrees or 0.01 % of the curve"
}

e2e_log "== 1. a 9-step log sweep of $dut, reference left"
ctl_run out status response --gen 1 --from 20 --to 20000 --steps 9 --log --settle "$settle_ms" \
  --input "$capture" --json --csv "$user_work/response.csv" --plot "$user_work/response.svg"
e2e_expect_eq "response: exit status" "$status" 0
mapfile -t steps <<<"$out"
e2e_expect_eq "response printed a JSON line per step" "${#steps[@]}" 9
[[ ${steps[0]} == '{"step":1,"steps":9,"frequency_hz":19.93'*'"reference_dbfs":-6.0'* ]] ||
  e2e_fail "the first step: [${steps[0]}]"
check_against_curve 1 "$out"
e2e_pass "every step within 0.2 dB and 2 degrees of the curve, its frequency within 0.01 %"
# Past the comment lines that say how the steps were measured.
e2e_expect_eq "the CSV: a header and 9 rows" "$(grep -vc '^#' "$user_work/response.csv")" 10
grep -v '^#' "$user_work/response.csv" | head -n 1 | grep -qx \
  'step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz' ||
  e2e_fail "the CSV's header: $(grep -v '^#' "$user_work/response.csv" | head -n 1)"
grep -qx '# measured: 9 of 9 steps' "$user_work/response.csv" ||
  e2e_fail "the CSV does not say it holds 9 of 9 steps"
grep -q '<polyline' "$user_work/response.svg" || e2e_fail "the SVG has no curve"
e2e_pass "the CSV and the SVG plot written"

e2e_log "== 2. --reference right, as a table, with a PNG plot"
ctl_run out status response --gen 1 --from 100 --to 10000 --steps 3 --log --settle "$settle_ms" \
  --input "$capture" --reference right --plot "$user_work/response.png"
e2e_expect_eq "response --reference right: exit status" "$status" 0
mapfile -t rows <<<"$out"
e2e_expect_eq "a header and 3 rows" "${#rows[@]}" 4
[[ ${rows[0]} =~ ^\ +step\ +frequency_hz\ +reference_dbfs\ +dut_dbfs\ +gain_db\ +phase_deg\ +measured_hz$ ]] ||
  e2e_fail "the table's header: [${rows[0]}]"
json_like=$(awk 'NR > 1 { printf "{\"frequency_hz\":%s,\"reference_dbfs\":%s,\"gain_db\":%s,\"phase_deg\":%s,\"measured_hz\":%s}\n", $2, $3, $5, $6, $7 }' <<<"$out")
check_against_curve -1 "$json_like"
[[ $(head -c 8 "$user_work/response.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
  e2e_fail "response.png is no PNG"
e2e_pass "the device seen from the right: its curve negated; the PNG plot written"

e2e_log "== 3. errors"
ctl_run out status response --gen 1 --from 100 --to 1000 --steps 2 --input hw:NoSuchCard
e2e_expect_eq "no such capture device: exit status" "$status" 1
[[ $out_err == 'tivolanctl: cannot open the capture device "hw:NoSuchCard": no such device'* ]] ||
  e2e_fail "no such capture device: [$out_err]"
# snd-aloop's capture side takes the rate its playback side runs at.
ctl_run out status response --gen 1 --from 100 --to 1000 --steps 2 --input "$capture" \
  --rate 44100
e2e_expect_eq "a rate the card refuses: exit status" "$status" 1
[[ $out_err == "tivolanctl: the capture device \"$capture\" cannot be used: it refuses 44100 Hz (it offers 48000 Hz)" ]] ||
  e2e_fail "a rate the card refuses: [$out_err]"
ctl_run out status response --gen 1 --from 100 --to 1000 --steps 2 --rate 48000 --input "$capture" \
  --reference none --settle "$settle_ms" --json
e2e_expect_eq "--reference none: exit status" "$status" 0
[[ $out == *'"reference_dbfs":null,"dut_dbfs":-6.0'*'"gain_db":null,"phase_deg":null'* ]] ||
  e2e_fail "--reference none: [$out]"
e2e_pass "--reference none: the left input's level alone"
# Generator 2 drives nothing in this wiring: the reference stays silent.
ctl_run out status set --gen 1 --off
ctl_run out status response --gen 2 --from 100 --to 1000 --steps 2 --input "$capture" \
  --settle "$settle_ms"
e2e_expect_eq "no signal on the reference: exit status" "$status" 1
[[ $out_err == "tivolanctl: no signal on the reference input (left) at "*" Hz: is the generator's output wired to it?" ]] ||
  e2e_fail "no signal on the reference: [$out_err]"
[[ $out_err != *inf* ]] || e2e_fail "an infinity printed: [$out_err]"
e2e_pass "no such device, a refused rate and a silent reference: each said, status 1"

# run_until_steps <output file> <steps seen> <arguments...>: starts the tool as the seat's user
# and waits until it has printed that many steps. Sets RUN_PID.
run_until_steps() {
  local output=$1 seen=$2
  shift 2
  e2e_spawn_as_user "$output" "$ctl" "$@"
  RUN_PID=$E2E_SPAWNED_PID
  e2e_wait_for 120 "$seen steps measured" \
    bash -c "(( \$(grep -c '^{\"step\"' '$output') >= $seen ))"
}

e2e_log "== 3b. --list-inputs: the loopback's capture devices among ALSA's inputs"
ctl_run out status response --list-inputs
e2e_expect_eq "response --list-inputs: exit status" "$status" 0
grep -q '^hw:CARD=Loopback,DEV=1  "' <<<"$out" || e2e_fail "the loopback's capture side is not listed"
grep -q '^default  ".*"  default$' <<<"$out" || e2e_fail "ALSA's default device is not listed first"
ctl_run out status response --list-inputs --json
[[ $out == '{"inputs":['*'{"device":"hw:CARD=Loopback,DEV=1","description":"'* ]] ||
  e2e_fail "the JSON list: [$out]"
e2e_pass "the loopback's capture device listed, as text and JSON"

e2e_log "== 4. the generator unplugged mid-run"
run_out=$work/unplug.out
run_until_steps "$run_out" 2 response --gen 1 --from 20 --to 20000 --steps 30 --log \
  --settle "$settle_ms" --input "$capture" --json --csv "$user_work/partial.csv"
panel_generator_do gen unplug "UNPLUG"
run_status=0
wait "$RUN_PID" || run_status=$?
cat "$run_out"
e2e_expect_eq "unplugged mid-run: exit status" "$run_status" 1
measured=$(grep -c '^{"step"' "$run_out")
grep -Eq "^tivolanctl: the generator was unplugged after step $measured of 30$" "$run_out" ||
  e2e_fail "unplugged mid-run: no such line in [$(cat "$run_out")]"
e2e_expect_eq "the CSV keeps the $measured steps measured" \
  "$(grep -vc '^#' "$user_work/partial.csv")" $((measured + 1))
grep -qx "# measured: $measured of 30 steps" "$user_work/partial.csv" ||
  e2e_fail "the CSV does not say it holds $measured of 30 steps"
panel_generator_do gen plug "PLUG .*"
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_settle
panel_generator_do gen "stream 10" "STREAM rate=10.*"

e2e_log "== 5. Ctrl-C mid-run with --restore"
ctl_run out status set --gen 1 --on --wave triangle --freq 440
before=$(grep ' OUT ' "$(e2e_generator_log gen)" | tail -n 1)
run_out=$work/interrupt.out
run_until_steps "$run_out" 1 response --gen 1 --from 100 --to 10000 --steps 30 --log \
  --settle "$settle_ms" --input "$capture" --json --restore
kill -INT "$RUN_PID"
run_status=0
wait "$RUN_PID" || run_status=$?
cat "$run_out"
e2e_expect_eq "interrupted: exit status" "$run_status" 1
grep -Eq "^tivolanctl: interrupted after step [0-9]+ of 30$" "$run_out" ||
  e2e_fail "interrupted: no such line in [$(cat "$run_out")]"
last_out=$(grep ' OUT ' "$(e2e_generator_log gen)" | tail -n 1)
[[ ${before#* OUT } == *" 00 02 20 "* && ${last_out#* OUT } == "${before#* OUT }" ]] ||
  e2e_fail "--restore did not send back the state from before: [$before] then [$last_out]"
e2e_pass "interrupted: status 1, and --restore sent back generator 1's triangle at 440 Hz"

if [[ -n $window ]]; then
  e2e_log "== 6. the window, unattended"
  window_status=0
  QT_QPA_PLATFORM=offscreen e2e_as_user "$window" --gen 1 --from 20 --to 20000 --steps 5 \
    --settle "$settle_ms" --input "$capture" --start --csv "$user_work/window.csv" \
    --png "$user_work/window.png" --quit 2>"$work/window.err" || window_status=$?
  cat "$work/window.err"
  e2e_expect_eq "tivolan-response --start --quit: exit status" "$window_status" 0
  e2e_expect_eq "the window's CSV: a header and 5 rows" "$(wc -l <"$user_work/window.csv")" 6
  window_json=$(awk -F, 'NR > 1 { printf "{\"frequency_hz\":%s,\"reference_dbfs\":%s,\"gain_db\":%s,\"phase_deg\":%s,\"measured_hz\":%s}\n", $2, $3, $5, $6, $7 }' "$user_work/window.csv")
  check_against_curve 1 "$window_json"
  [[ $(head -c 8 "$user_work/window.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] ||
    e2e_fail "window.png is no PNG"
  e2e_pass "the window measured every step within 0.2 dB and 2 degrees, and wrote its CSV and PNG"
fi

e2e_stop_generator gen
# A figure to read, not to assert: the gaps in the generator's sound under emulation.
grep 'AUDIO-END' "$(e2e_generator_log gen)" || e2e_fail "the generator's sound did not end"

e2e_log "== 7. a device that distorts, --distortion"
# y = x + A2 x^2 + A3 x^3 on the generator's peak of 0.5 (-6.02 dBFS): a second harmonic of
# A2 A^2 / 2 and a third of A3 A^3 / 4 against a fundamental of A + 3 A3 A^3 / 4.
a2=0.02
a3=0.01
bent="curve:$a2:$a3"
e2e_start_generator bent "$generator" --audio "$playback" --audio-buffer "$audio_buffer_ms" \
  --dut "$bent"
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_settle
panel_generator_do bent "stream 10" "STREAM rate=10.*"
ctl_run out status response --gen 1 --from 100 --to 2000 --steps 3 --log --settle "$settle_ms" \
  --input "$capture" --distortion --json --thd-plot "$user_work/distortion.svg"
e2e_expect_eq "response --distortion: exit status" "$status" 0
mapfile -t steps <<<"$out"
e2e_expect_eq "response --distortion printed a JSON line per step" "${#steps[@]}" 3
# Each step: "<second dBc> <third dBc> <counted> <THD dB>" against the polynomial's.
values=$(sed -E 's/.*"thd_db":([^,]+),.*"harmonics_counted":([0-9]+),"harmonics":\[\{"order":2,"dbc":([^}]+)\},\{"order":3,"dbc":([^}]+)\}.*/\3 \4 \2 \1/' <<<"$out")
report=$(awk -v a2="$a2" -v a3="$a3" '
  BEGIN {
    a = 0.5; h1 = a + 0.75 * a3 * a ^ 3; h2 = a2 * a ^ 2 / 2; h3 = a3 * a ^ 3 / 4
    e2 = 20 * log(h2 / h1) / log(10); e3 = 20 * log(h3 / h1) / log(10)
    et = 10 * log((h2 ^ 2 + h3 ^ 2) / h1 ^ 2) / log(10)
    printf "%9s %9s %9s %9s %8s %9s %9s\n", "h2_dbc", "expected", "h3_dbc", "expected", "counted",
      "thd_db", "expected"
  }
  {
    bad = (NF != 4 || $1 - e2 > 0.5 || e2 - $1 > 0.5 || $2 - e3 > 0.5 || e3 - $2 > 0.5 ||
           $3 < 2 || $4 - et > 0.5 || et - $4 > 0.5)
    failures += bad
    printf "%9.2f %9.2f %9.2f %9.2f %8d %9.2f %9.2f %s\n", $1, e2, $2, e3, $3, $4, et,
      bad ? "OUT" : "ok"
  }
  END { print failures + 0 }' <<<"$values")
sed '$d' <<<"$report"
(($(tail -n 1 <<<"$report") == 0)) ||
  e2e_fail "steps whose harmonics or THD are outside 0.5 dB of the polynomial's"
grep -q '>Harmonic distortion<' "$user_work/distortion.svg" || e2e_fail "no distortion plot"
e2e_pass "the device's second and third harmonics and THD within 0.5 dB at every step, the plot written"
e2e_stop_generator bent

e2e_log "== 8. a loudspeaker behind a series resistor, --impedance"
# Left: the generator's side of the 10-ohm resistor; right: across the driver (Re 6.4 ohm,
# Le 0.5 mH, fs 40 Hz, Qms 5, Qes 0.4), with the card's noise at -80 dBFS.
series_ohms=10
speaker="speaker:$series_ohms:6.4:0.5:40:5:0.4"
# start_device <name> <device>: a generator wired to that device behind the resistor.
start_device() {
  e2e_start_generator "$1" "$generator" --audio "$playback" --audio-buffer "$audio_buffer_ms" \
    --dut "$2,noise:-80"
  e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
  e2e_settle
  panel_generator_do "$1" "stream 10" "STREAM rate=10.*"
}
start_device speaker "$speaker"
ctl_run out status response --gen 1 --from 20 --to 20000 --steps 31 --log --settle "$settle_ms" \
  --input "$capture" --impedance --series-ohms "$series_ohms" --json --zma "$user_work/speaker.zma" \
  --impedance-plot "$user_work/impedance.svg"
e2e_expect_eq "response --impedance: exit status" "$status" 0
mapfile -t steps <<<"$out"
e2e_expect_eq "response --impedance printed a JSON line per step" "${#steps[@]}" 31
# Each step: "<hz> <ohms> <degrees> <verdict>".
values=$(sed -E 's/.*"frequency_hz":([^,]+),.*"impedance_ohm":([^,]+),"impedance_deg":([^,]+),"impedance_verdict":"([a-z]+)".*/\1 \2 \3 \4/' <<<"$out")
list=$(awk '{ printf "%s%s", (NR > 1 ? "," : ""), $1 }' <<<"$values")
exact=$("$generator" --dut "$speaker" --dut-impedance "$list")
[[ $(wc -l <<<"$exact") == 31 ]] || e2e_fail "the exact impedance has other steps: [$exact]"
# Each line: the step's figures, then the exact "<hz> <ohms> <degrees>".
report=$(paste -d ' ' <(printf '%s\n' "$values") <(printf '%s\n' "$exact") | awk '
  BEGIN { printf "%12s %12s %12s %9s %10s %10s %9s\n", "frequency_hz", "ohm", "exact", "error_%",
            "deg", "exact", "error_deg" }
  {
    e = ($2 - $6) / $6 * 100; d = $3 - $7
    bad = (NF != 7 || $4 != "measured" || e > 1 || e < -1 || d > 1 || d < -1)
    failures += bad
    printf "%12.3f %12.4f %12.4f %9.4f %10.3f %10.3f %9.4f %s\n", $1, $2, $6, e, $3, $7, d,
      bad ? "OUT" : "ok"
  }
  END { print failures + 0 }')
sed '$d' <<<"$report"
(($(tail -n 1 <<<"$report") == 0)) ||
  e2e_fail "steps whose impedance is outside 1 % or 1 degree of the driver's exact one"
e2e_pass "the driver's impedance within 1 % and 1 degree at every step from 20 Hz to 20 kHz"
# The .zma read back: a line a step, "<hz> <ohms> <degrees>" as the JSON gave them.
zma_bad=$(paste -d ' ' <(printf '%s\n' "$values") "$user_work/speaker.zma" | awk '
  { bad += (NF != 7 || $1 - $5 > 0.001 || $5 - $1 > 0.001 || $2 - $6 > 1e-5 || $6 - $2 > 1e-5 ||
            $3 - $7 > 0.001 || $7 - $3 > 0.001) }
  END { print bad + 0 }')
e2e_expect_eq "the .zma: a line a step" "$(wc -l <"$user_work/speaker.zma")" 31
e2e_expect_eq "the .zma's lines that differ from the steps" "$zma_bad" 0
grep -q '>Impedance (ohm)<' "$user_work/impedance.svg" || e2e_fail "no impedance plot"
e2e_pass "the .zma written and read back, the impedance plot drawn"
e2e_stop_generator speaker

for verdict in open short; do
  start_device "$verdict" "$verdict"
  ctl_run out status response --gen 1 --from 100 --to 10000 --steps 3 --log \
    --settle "$settle_ms" --input "$capture" --impedance --series-ohms "$series_ohms" --json
  e2e_expect_eq "response --impedance, $verdict: exit status" "$status" 0
  e2e_expect_eq "$verdict: steps with that verdict and no number" \
    "$(grep -c "\"impedance_ohm\":null,\"impedance_deg\":null,\"impedance_verdict\":\"$verdict\"" <<<"$out")" 3
  e2e_stop_generator "$verdict"
done
e2e_pass "an open and a shorted device: each step's verdict, no number"
e2e_log "== 9. a delay, --delay, the files read back, --average"
# delay:1 is 48 whole samples at 48 kHz: exactly 1 ms. 200 Hz steps turn its phase 72 degrees
# each, well inside the half turn unwrapping allows, and 4 turns over the sweep. The tolerance,
# 1 us, is a twentieth of a sample: a fault of one sample (20.8 us) shows at once, while the fit's
# own error at the steps' 0.001 degree accuracy is below a nanosecond.
delay_model_ms=1
e2e_start_generator delayed "$generator" --audio "$playback" --audio-buffer "$audio_buffer_ms" \
  --dut "delay:$delay_model_ms"
e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
e2e_settle
panel_generator_do delayed "stream 10" "STREAM rate=10.*"
delay_steps=20
sweep=(--gen 1 --from 200 --to 4000 --steps "$delay_steps" --settle "$settle_ms" --input "$capture")
before=$(e2e_now)
ctl_run out status response "${sweep[@]}" --delay --phase unwrapped --json \
  --csv "$user_work/delay.csv" --frd "$user_work/delay.frd"
took_1=$(e2e_seconds_between "$before" "$(e2e_now)")
e2e_expect_eq "response --delay: exit status" "$status" 0
mapfile -t lines <<<"$out"
e2e_expect_eq "response --delay printed a JSON line a step and the delay" "${#lines[@]}" \
  $((delay_steps + 1))
measured_delay=$(sed -nE 's/^\{"delay_ms":([^,]+),"steps_fitted":([0-9]+)\}$/\1 \2/p' <<<"${lines[-1]}")
read -r delay_ms fitted <<<"$measured_delay"
e2e_expect_eq "the delay fitted over every step" "$fitted" "$delay_steps"
awk -v d="$delay_ms" -v e="$delay_model_ms" 'BEGIN {
  printf "delay %.7f ms, the model %.3f ms, error %.2e ms\n", d, e, d - e
  exit !(d - e < 0.001 && e - d < 0.001) }' || e2e_fail "the delay is not within 1 us of the model's"
# Every step after the first: its group delay, the same 1 ms.
bad_group=$(printf '%s\n' "${lines[@]:1:$((delay_steps - 1))}" |
  sed -E 's/.*"group_delay_ms":([^,}]+).*/\1/' |
  awk -v e="$delay_model_ms" '{ if ($1 - e > 0.001 || e - $1 > 0.001) n++ } END { print n + 0 }')
e2e_expect_eq "steps whose group delay is off the model's by more than 1 us" "$bad_group" 0
e2e_pass "the delay and every step's group delay within 1 us of the model's $delay_model_ms ms"

ctl_run replayed status response --replot "$user_work/delay.csv" --json \
  --plot "$user_work/delay-again.svg"
e2e_expect_eq "response --replot of the CSV: exit status" "$status" 0
[[ $replayed == "$out" ]] || e2e_fail "the CSV read back does not print what the run printed"
ctl_run replayed status response --replot "$user_work/delay.frd"
e2e_expect_eq "response --replot of the .frd: exit status" "$status" 0
e2e_expect_eq "the .frd read back: a header, a row a step and the delay" \
  "$(wc -l <<<"$replayed")" $((delay_steps + 2))
head -c "$(($(wc -c <"$user_work/delay.csv") - 9))" "$user_work/delay.csv" >"$user_work/cut.csv"
chmod a+r "$user_work/cut.csv"
ctl_run replayed status response --replot "$user_work/cut.csv"
e2e_expect_eq "response --replot of a CSV cut short: exit status" "$status" 1
[[ $replayed_err == *": line "*": the line ends without a newline: the file is cut short" ]] ||
  e2e_fail "the cut-short CSV was not refused at its last line: $replayed_err"
e2e_pass "the CSV and .frd read back as measured; a file cut short refused at its line"

# A figure to read, not to assert: the sweep's time against its floor, settling and the captures
# alone (each a whole number of periods, at least 100 ms), with one capture a step and four.
before=$(e2e_now)
ctl_run out4 status response "${sweep[@]}" --average 4 --json
took_4=$(e2e_seconds_between "$before" "$(e2e_now)")
e2e_expect_eq "response --average 4: exit status" "$status" 0
sweep_time() {
  local captures=$1 took=$2
  awk -v captures="$captures" -v settle="$settle_ms" -v took="$took" '
    /"frequency_hz"/ {
      f = $0; sub(/.*"frequency_hz":/, "", f); sub(/,.*/, "", f)
      periods = int(0.1 * f); if (periods < 0.1 * f - 1e-9) periods++
      floor += settle / 1000 + captures * int(periods * 48000 / f + 0.5) / 48000
    }
    END {
      printf "--average %d: %.2f s against a floor of %.2f s (%.2fx)\n", captures, took, floor,
        took / floor
    }' <<<"$out"
}
sweep_time 1 "$took_1"
sweep_time 4 "$took_4"
e2e_expect_eq "response --average 4 printed a JSON line a step" "$(wc -l <<<"$out4")" "$delay_steps"
e2e_stop_generator delayed
e2e_log "response: all passed in $(e2e_seconds_between "$started" "$(e2e_now)") s"

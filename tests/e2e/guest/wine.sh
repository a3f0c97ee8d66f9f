#!/usr/bin/env bash
# The Windows programs on a real kernel's HID stack, run inside the VM by run-in-vm.sh: Wine's HID
# bus (winebus.sys) takes the virtual generator's hidraw node through udev and gives it to the
# Windows code of tivolanctl.exe and tivolan.exe as Windows gives a USB generator: SetupAPI,
# HidD_*, overlapped reads and writes, and the device-change notifications of a plug and an
# unplug. Each report is checked byte for byte in the generator's log.
#   1. tivolanctl.exe list finds the generator, with its serial number, and set reaches it;
#      response captures the generator's sound through WASAPI (Wine's ALSA driver, snd-aloop's
#      capture side) and measures response.sh's first device on the same tolerances;
#   2. the window binds it (the label turns lime), a frequency typed into it is sent as typed,
#      the label turns red on an unplug and lime again on a plug, and closing the window ends it.
# Wine runs as root here, in a prefix laid over the Windows build's own (read-only in the guest);
# QEMU must leave SMAP and SMEP out of the guest's CPU (tivolan_add_vm_test's CPU), or the guest
# kernel faults on the iretq with which Wine returns from its system calls.
# Usage (guest side): wine.sh <tivolanctl.exe> <tivolan.exe> <Wine prefix>
#                             <tivolan-virtual-generator> <tivolan-e2e-screen> <udev rule file>
set -euo pipefail
# shellcheck source=../../../vm/guest-lib.sh
source "$TIVOLAN_E2E_LIB"
# shellcheck source=../../../vm/panel-lib.sh
source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"

ctl_exe=$(realpath "$1")
panel_exe=$(realpath "$2")
prefix_lower=$(realpath "$3")
generator=$(realpath "$4")
panel_use_screen_tool "$(realpath "$5")"
rule=$(realpath "$6")
started=$(e2e_now)
command -v wine >/dev/null || e2e_fail "Wine is not installed (Debian packages wine, wine64)"

# The bench of response.sh's first step: the generator's sound into snd-aloop's playback side,
# generator 1 straight to the left input and through the device under test to the right.
dut="lowpass:1000,delay:0.25"
modprobe snd-aloop || e2e_fail "cannot load snd-aloop"
e2e_wait_for 10 "snd-aloop's capture node" bash -c 'ls /dev/snd/pcmC*D1c >/dev/null 2>&1'
# With a serial number, which Wine's HID bus takes from the kernel's HID device ("uniq").
panel_set_up "$rule" "$generator" --serial TV-0042 --audio hw:Loopback,0,0 --audio-buffer 100 \
  --dut "$dut"

e2e_log "== Wine: a prefix of its own over the build's, its HID bus on udev"
mkdir -p /run/wine/upper /run/wine/work /run/wine/prefix
mount -t overlay overlay \
  -o "lowerdir=$prefix_lower,upperdir=/run/wine/upper,workdir=/run/wine/work" /run/wine/prefix ||
  e2e_fail "cannot lay a writable prefix over $prefix_lower"
# Wine 8's HID bus starts its udev side only where its SDL side is switched off; without SDL's
# library (not installed here) it would start neither, and list no hidraw device.
sed -i '/^\[System\\\\CurrentControlSet\\\\Services\\\\winebus\] /{n;a "Enable SDL"=dword:00000000
}' /run/wine/prefix/system.reg
grep -q '^"Enable SDL"=dword:00000000' /run/wine/prefix/system.reg ||
  e2e_fail "the prefix has no key for Wine's HID bus"
# The build's tests have Wine draw its windows' frames itself, as windows of no window manager's
# (override-redirect); here the window is a top-level window like any other, for the screen tool.
sed -i 's/^"Managed"="N"$/"Managed"="Y"/' /run/wine/prefix/user.reg
export WINEPREFIX=/run/wine/prefix WINEDEBUG=-all HOME=/root
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wineserver -p
e2e_wait_for 300 "Wine's services (wineboot)" wineboot
e2e_log "Wine is up after $(e2e_seconds_between "$started" "$(e2e_now)") s"
# Wine's audio through ALSA, with the loopback's capture side as a capture endpoint of its own
# (winealsa names it "In: <the ALSA device>").
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers\winealsa.drv' /v ALSAInputDevices /t REG_MULTI_SZ \
  /d plughw:Loopback,1,0 /f >/dev/null 2>&1

# The generator's reports fill Wine's copy of its input report: HidD_GetInputReport answers from
# that copy, where Windows asks the device.
e2e_generator gen "stream 10"

e2e_log "== 1. tivolanctl.exe"
ctl_out=$TIVOLAN_E2E_WORK/ctl.out
# Wine's bus takes the node once its udev side has started: listed within a patient bound.
ctl_lists_generator() {
  wine "$ctl_exe" list >"$ctl_out" 2>&1
  grep -q '"Quorvel Tivolan DDS Generator"  serial "TV-0042"  generator  can be opened' "$ctl_out"
}
e2e_wait_for 120 "tivolanctl.exe list to find the generator" ctl_lists_generator
e2e_log "$(<"$ctl_out")"
mark=$(e2e_generator_mark gen)
status=0
wine "$ctl_exe" set --gen 2 --freq 440 --wave square >"$ctl_out" 2>&1 || status=$?
[[ ! -s $ctl_out ]] || e2e_log "$(<"$ctl_out")"
e2e_expect_eq "tivolanctl.exe set: exit status" "$status" 0
panel_expect_outs "tivolanctl.exe set --gen 2 --freq 440 --wave square" gen "$mark" \
  "$(panel_report on sine 10000 on square 4400)"

e2e_log "== 1b. tivolanctl.exe response: WASAPI through Wine's ALSA driver, from the loopback"
wine "$ctl_exe" response --list-inputs >"$ctl_out" 2>&1 || true
e2e_log "$(grep -v '^ALSA lib' "$ctl_out")"
endpoint="In: plughw:Loopback,1,0"
grep -q "\"$endpoint\"" "$ctl_out" || e2e_fail "Wine gives no capture endpoint \"$endpoint\""
e2e_pass "response --list-inputs lists the loopback's capture side as a WASAPI endpoint"
# wine_response <steps> <response arguments...>: tivolanctl.exe response from the loopback's
# endpoint, every step within 0.2 dB and 2 degrees of the device's exact curve (the generator
# prints it) and its measured frequency within 0.01 % of the synthesized one; the table goes to
# the log.
wine_response() {
  local steps=$1 status=0 values curve report
  shift
  wine "$ctl_exe" response --gen 1 --settle 300 --input "$endpoint" --json --restore "$@" \
    >"$ctl_out" 2>"$TIVOLAN_E2E_WORK/ctl.err" || status=$?
  grep -v '^ALSA lib' "$TIVOLAN_E2E_WORK/ctl.err" >&2 || true
  e2e_expect_eq "tivolanctl.exe response $*: exit status" "$status" 0
  e2e_expect_eq "a JSON line per step" "$(wc -l <"$ctl_out")" "$steps"
  values=$(sed -E 's/.*"frequency_hz":([^,]+),"reference_dbfs":([^,]+),.*"gain_db":([^,]+),"phase_deg":([^,]+),"measured_hz":([^}]+)\}.*/\1 \2 \3 \4 \5/' "$ctl_out")
  curve=$("$generator" --dut "$dut" --dut-response "$(awk '{ printf "%s%s", (NR > 1 ? "," : ""), $1 }' <<<"$values")")
  report=$(paste -d ' ' <(printf '%s\n' "$values") <(printf '%s\n' "$curve") | awk '
    BEGIN { printf "%12s %8s %9s %9s %8s %9s %9s %9s %12s\n", "frequency_hz", "ref_dbfs",
              "gain_db", "expected", "error_db", "phase_deg", "expected", "error_deg", "freq_err_ppm" }
    {
      f = $1; r = $2; g = $3; p = $4; m = $5; eg = $7; ep = $8
      dg = g - eg
      dp = p - ep; while (dp > 180) dp -= 360; while (dp <= -180) dp += 360
      ppm = (m - f) / f * 1e6
      bad = (NF != 8 || dg > 0.2 || dg < -0.2 || dp > 2 || dp < -2 || ppm > 100 || ppm < -100)
      failures += bad
      printf "%12.3f %8.2f %9.3f %9.3f %8.3f %9.2f %9.2f %9.3f %12.3f %s\n", f, r, g, eg, dg, p, ep,
        dp, ppm, bad ? "OUT" : "ok"
    }
    END { print failures + 0 }')
  e2e_log "$(sed '$d' <<<"$report")"
  (($(tail -n 1 <<<"$report") == 0)) ||
    e2e_fail "steps outside 0.2 dB, 2 degrees or 0.01 % of the curve under Wine"
}
wine_response 9 --from 20 --to 20000 --steps 9 --log
e2e_pass "tivolanctl.exe measures the device through WASAPI as tivolanctl does through ALSA"
# The endpoint mixes at the loopback's 48 kHz: at another rate the audio engine converts, both
# channels alike. Wine's driver leaves the conversion to ALSA's plug layer, whose converter here
# (no alsa-plugins: linear interpolation) no longer gives a steady sine towards 10 kHz, for
# tivolanctl on Linux as much (plughw:Loopback,1,0 at 44100 Hz): up to 1 kHz it is exact enough.
wine_response 2 --from 100 --to 1000 --steps 2 --log --rate 44100
e2e_pass "at 44100 Hz, converted from the endpoint's 48000 Hz, the same curve"
status=0
wine "$ctl_exe" response --gen 1 --from 100 --to 1000 --steps 2 --input "No such endpoint" \
  >"$ctl_out" 2>&1 || status=$?
e2e_expect_eq "response from an endpoint that does not exist: exit status" "$status" 1
grep -qF 'tivolanctl: cannot open the capture endpoint "No such endpoint": no active capture endpoint has the name or id "No such endpoint"' \
  "$ctl_out" || e2e_fail "an endpoint that does not exist: [$(grep -v '^ALSA lib' "$ctl_out")]"
panel_generator_do gen stop "STREAM-END .*"
# What the window sends is what it shows: the generator leaves its fields alone (no report back).
panel_generator_do gen "answer off" "ANSWER off"

e2e_log "== 2. tivolan.exe"
mark=$(e2e_generator_mark gen)
panel_log=$TIVOLAN_E2E_WORK/panel.log
wine "$panel_exe" >"$panel_log" 2>&1 &
panel_pid=$!
"$PANEL_SCREEN_TOOL" --name Tivolan --wait-window $(($(e2e_patient_s 120) * 1000)) id size \
  >"$TIVOLAN_E2E_WORK/window.out" ||
  e2e_fail "the window did not show ($(<"$panel_log"))"
read -r -a id <<<"$(grep ' id ' "$TIVOLAN_E2E_WORK/window.out")"
window=${id[2]}
# Wine draws the window's frame, title and menu bar itself: the client area is found from the
# detection label, lime once the window has bound the generator. The fields' digits are lime too
# once binding enables them (client y 170 and below): the label (client y 8 to 33) is looked for
# in the window's top rows, which hold it under any menu bar and frame up to 110 px.
read -r -a window_size <<<"$(grep ' size ' "$TIVOLAN_E2E_WORK/window.out")"
label_band=$((window_size[3] < 150 ? window_size[3] : 150))
label_box=$TIVOLAN_E2E_WORK/label.out
label_found() {
  "$PANEL_SCREEN_TOOL" --window "$window" find 0 0 "${window_size[2]}" "$label_band" "$PANEL_LIME" \
    >"$label_box"
}
e2e_wait_for 60 "the window's label to turn lime: the generator bound" label_found
read -r -a box <<<"$(<"$label_box")"
e2e_expect_eq "the detection label's size" "${box[4]}x${box[5]}" "209x25"
client_x=$((box[2] - 223))
client_y=$((box[3] - 8))
e2e_log "client area at $client_x,$client_y of the window; bound after" \
  "$(e2e_seconds_between "$started" "$(e2e_now)") s"
# wine_screen <actions...>: the screen tool on the window, with client coordinates.
wine_screen() {
  local -a args=()
  while (($#)); do
    case $1 in
      pixel | click | move)
        args+=("$1" "$(($2 + client_x))" "$(($3 + client_y))")
        shift 3
        ;;
      wait)
        args+=("$1" "$(($2 + client_x))" "$(($3 + client_y))" "$4" "$5")
        shift 5
        ;;
      *)
        args+=("$1")
        shift
        ;;
    esac
  done
  "$PANEL_SCREEN_TOOL" --window "$window" "${args[@]}"
}
panel_expect_no_outs "binding sends nothing" gen "$mark"

# The whole text selected, then 4, 4, 0: one report a key, each with what the field reads, and
# generator 2 as the window shows it.
read -r -a freq <<<"${PANEL_CLICK_POINT[freq]}"
wine_screen click "${freq[0]}" "${freq[1]}" key End key shift+Home type 440 >/dev/null
panel_expect_outs "typing 440 into generator 1's frequency" gen "$mark" \
  "$(panel_report on sine 40 on sine 10000)" \
  "$(panel_report on sine 440 on sine 10000)" \
  "$(panel_report on sine 4400 on sine 10000)"

read -r -a label <<<"${PANEL_LOOK_POINT[label]}"
e2e_generator gen unplug
wine_screen wait "${label[0]}" "${label[1]}" "$PANEL_RED" $(($(e2e_patient_s 60) * 1000)) >/dev/null ||
  e2e_fail "the label did not turn red on the unplug"
e2e_pass "an unplug turns the label red (the system's device-change notification)"
e2e_generator gen plug
wine_screen wait "${label[0]}" "${label[1]}" "$PANEL_LIME" $(($(e2e_patient_s 60) * 1000)) >/dev/null ||
  e2e_fail "the label did not turn lime on the plug"
e2e_pass "a plug binds the generator again"
# The unplug disabled the field, which then wrote its text with one decimal: 440.0; a 5 more.
mark=$(e2e_generator_mark gen)
wine_screen click "${freq[0]}" "${freq[1]}" key End type 5 >/dev/null
panel_expect_outs "a key after the plug reaches the generator plugged back" gen "$mark" \
  "$(panel_report on sine 440050mHz on sine 10000)"

wine_screen close >/dev/null
status=0
e2e_wait_for 60 "the program to end after its window's closing" test ! -d "/proc/$panel_pid"
wait "$panel_pid" || status=$?
e2e_expect_eq "closing the window ends tivolan.exe: its exit status" "$status" 0

wineserver -k || true
e2e_stop_generator gen
e2e_log "wine: all passed in $(e2e_seconds_between "$started" "$(e2e_now)") s"

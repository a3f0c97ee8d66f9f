# shellcheck shell=bash
# shellcheck disable=SC2046,SC2086,SC2207 # a point is an "x y" pair, split into two words on purpose
# Helpers for the guest scripts that work the real panel: where its controls are, what they look
# like enabled, disabled, checked and unchecked, the reports the change flow must send, and the
# timing of what the screen shows against what the generator logs. It sits beside guest-lib.sh;
# source it after that:
#   source "$TIVOLAN_E2E_LIB"; source "$(dirname "$TIVOLAN_E2E_LIB")/panel-lib.sh"
# and call panel_use_screen_tool with the tivolan-e2e-screen binary, then panel_set_up, first.
#
# The window has a fixed layout, so its controls are found by position. Positions below are in
# the client area (below the menu bar), which is 441 x 365 pixels, status bar included; the menu
# bar's height is what the window has on top of that.

PANEL_CLIENT_HEIGHT=365
# Generator 2's panel is generator 1's, moved right.
PANEL_GEN2_DX=215

# Points to look at. Each lies where no text or check mark is drawn: the label's background, the
# inside of an indicator, the left end of a field's edit (the text is right-aligned).
declare -A PANEL_LOOK_POINT=(
  [label]="226 10"
  [label_far]="429 30"
  [box]="26 83"
  [sine_ring]="26 118" [triangle_ring]="82 118" [square_ring]="153 118"
  [sine_dot]="30 118" [triangle_dot]="86 118" [square_dot]="157 118"
  [freq]="28 159" [phase]="28 223" [amplitude]="28 287"
)
# Where a person clicks: the middle of an indicator, the middle of a field's edit.
declare -A PANEL_CLICK_POINT=(
  [box]="30 86" [sine]="30 118" [triangle]="86 118" [square]="157 118"
  [freq]="96 174" [phase]="96 238" [amplitude]="96 302"
)
# Between the two generator panels: the pointer rests there, hovering over nothing.
PANEL_REST_POINT="220 200"
# The text of the status bar's message panel (panel 1).
PANEL_STATUS_AREA="60 348 370 14"

# The colours the window's design gives (Fusion style for the check boxes and radio buttons).
PANEL_LIME='#00ff00'
PANEL_RED='#ff0000'
PANEL_FIELD_ENABLED='#000000'  # lime on black
PANEL_FIELD_FOCUSED='#ffffff'  # the system's edit colours while the user types
PANEL_FIELD_DISABLED='#c0c0c0' # silver
PANEL_INDICATOR_ENABLED='#ffffff'
PANEL_INDICATOR_DISABLED='#efefef'
PANEL_DOT_ENABLED='#4b4b4b'
PANEL_DOT_DISABLED='#b6b6b6'

PANEL_WAVEFORMS=(sine triangle square)
PANEL_FIELDS=(freq phase amplitude)

# panel_use_screen_tool <tivolan-e2e-screen>: also makes sure there is an X server to run; a
# machine without Xvfb skips the test (exit 77), except in CI, where that is a failure.
panel_use_screen_tool() {
  PANEL_SCREEN_TOOL=$1
  if ! command -v Xvfb >/dev/null; then
    echo "SKIPPED: the panel tests need Xvfb (Debian package xvfb)"
    [[ ${CI:-} == true ]] && exit 1
    exit 77
  fi
}

# panel_set_up <udev rule> [<tivolan-virtual-generator> [<its options>...]]: the guest as every
# panel script needs it: the seat's user, a display (Xvfb, started first as it comes up slowest),
# udevd with the rule and the HID modules; given the generator's binary, the generator "gen", its
# hidraw node set up by udev. DISPLAY is exported when it returns.
panel_set_up() {
  local rule=$1 generator=${2:-}
  e2e_log "== set-up: users, a display, udev with our rule, HID modules${generator:+, the generator}"
  e2e_setup_users
  e2e_spawn_xvfb
  e2e_start_udevd "$rule"
  e2e_load_hid_modules
  if [[ -n $generator ]]; then
    e2e_start_generator gen "$generator" "${@:3}"
    e2e_wait_for 10 "the generator's hidraw node" e2e_hidraw_node 1234 0003
    e2e_settle
  fi
  e2e_wait_xvfb
}

# panel_start <tivolan binary>: starts the real program as the seat's user (PANEL_SPAWN, the
# e2e_spawn_as_... helper to start it with, says otherwise) on the Xvfb display
# (e2e_start_xvfb or e2e_wait_xvfb first) and waits for its window. Sets E2E_PANEL_PID,
# PANEL_STARTED_AT (when it was started), PANEL_WINDOW (so that a message box, titled like the
# window, is never taken for it) and PANEL_MENU_HEIGHT.
panel_start() {
  [[ -n ${DISPLAY:-} ]] || e2e_fail "panel_start needs a display: e2e_start_xvfb first"
  PANEL_STARTED_AT=$(e2e_now)
  QT_QPA_PLATFORM=xcb "${PANEL_SPAWN:-e2e_spawn_as_user}" "$TIVOLAN_E2E_WORK/panel.log" "$1"
  E2E_PANEL_PID=$E2E_SPAWNED_PID
  local output
  output=$("$PANEL_SCREEN_TOOL" --name Tivolan --wait-window $(($(e2e_patient_s 90) * 1000)) id size) ||
    e2e_fail "the panel's window did not show (panel.log: $(<"$TIVOLAN_E2E_WORK/panel.log"))"
  local -a id words
  read -r -a id <<<"$(grep ' id ' <<<"$output")"
  read -r -a words <<<"$(grep ' size ' <<<"$output")"
  PANEL_WINDOW=${id[2]}
  PANEL_MENU_HEIGHT=$((words[3] - PANEL_CLIENT_HEIGHT))
  e2e_log "the panel's window is up after $(e2e_seconds_between "$PANEL_STARTED_AT" "$(e2e_now)") s" \
    "(${words[2]} x ${words[3]}, menu bar $PANEL_MENU_HEIGHT px)"
}

# panel_close: closes the window as its close button would; the program must end by itself, with
# status 0, its input threads stopped and its devices closed (a failure after a patient 30 s).
panel_close() {
  e2e_running "$E2E_PANEL_PID" || e2e_fail "the panel is no longer running"
  panel_screen close >/dev/null
  local closed_at deadline_us
  closed_at=$(e2e_now)
  deadline_us=$(e2e_deadline_us 30)
  while e2e_running "$E2E_PANEL_PID"; do
    if e2e_past_us "$deadline_us"; then
      # Left running, so that the failure report can show where it hangs; the guest's power-off
      # ends it.
      e2e_fail "the panel did not end within $(e2e_patient_s 30) s of its window's closing"
    fi
    e2e_sleep 0.05
  done
  local ended_at=$EPOCHREALTIME unreaped=
  # Told apart for whoever reads the log: kill -0 took such an unreaped panel for a hung one.
  [[ -d /proc/$E2E_PANEL_PID ]] && unreaped=" (ended, not yet reaped by this shell)"
  e2e_log "the panel ended $(e2e_seconds_between "$closed_at" "$ended_at") s after its window's closing$unreaped"
  local status=0
  wait "$E2E_PANEL_PID" || status=$?
  e2e_expect_eq "closing the window ends the program: its exit status" "$status" 0
}

# panel_screen [options] <actions...>: tivolan-e2e-screen on the panel's window, client
# coordinates turned into the window's. Coordinates are the words right after point actions.
panel_screen() {
  local -a args=()
  while (($#)); do
    case $1 in
      pixel | click | dblclick | move)
        args+=("$1" "$2" "$(($3 + PANEL_MENU_HEIGHT))")
        shift 3
        ;;
      wait)
        args+=("$1" "$2" "$(($3 + PANEL_MENU_HEIGHT))" "$4" "$5")
        shift 5
        ;;
      hash)
        args+=("$1" "$2" "$(($3 + PANEL_MENU_HEIGHT))" "$4" "$5")
        shift 5
        ;;
      *)
        args+=("$1")
        shift
        ;;
    esac
  done
  "$PANEL_SCREEN_TOOL" --window "$PANEL_WINDOW" "${args[@]}"
}

# panel_point <point> [<gen>]: "x y" of a look point of generator gen (1 or 2), or of the label.
panel_point() {
  local -a xy
  read -r -a xy <<<"${PANEL_LOOK_POINT[$1]}"
  if [[ ${2:-1} == 2 ]]; then
    xy[0]=$((xy[0] + PANEL_GEN2_DX))
  fi
  echo "${xy[0]} ${xy[1]}"
}
panel_click_point() {
  local -a xy
  read -r -a xy <<<"${PANEL_CLICK_POINT[$1]}"
  if [[ ${2:-1} == 2 ]]; then
    xy[0]=$((xy[0] + PANEL_GEN2_DX))
  fi
  echo "${xy[0]} ${xy[1]}"
}

# panel_click <control> <gen> [more actions...]: a click on a generator control, then the pointer
# goes back to rest so that no control looks hovered.
panel_click() {
  local control=$1 gen=$2
  shift 2
  panel_screen click $(panel_click_point "$control" "$gen") move $PANEL_REST_POINT "$@"
}

# panel_look: reads every look point in one go into PANEL_SEEN[<point><gen>] (label: [label]).
declare -A PANEL_SEEN=()
panel_look() {
  local -a actions=() keys=()
  local point gen
  for point in label label_far; do
    actions+=(pixel $(panel_point "$point"))
    keys+=("$point")
  done
  for gen in 1 2; do
    for point in box sine_ring triangle_ring square_ring sine_dot triangle_dot square_dot \
      freq phase amplitude; do
      actions+=(pixel $(panel_point "$point" "$gen"))
      keys+=("$point$gen")
    done
  done
  local output line i=0
  output=$(panel_screen "${actions[@]}") || e2e_fail "cannot look at the panel's window"
  PANEL_SEEN=()
  while read -r line; do
    PANEL_SEEN[${keys[i]}]=${line##* }
    i=$((i + 1))
  done <<<"$output"
}

# panel_state_problems <label: lime|red> <gen1: on|off|disabled> <wave1> <gen2: ...> <wave2>:
# what differs between the last panel_look and the state given; nothing when all is as given.
# on: box checked and its six controls enabled; off: box enabled, the six disabled; disabled:
# all seven disabled (no generator detected). wave: the checked waveform button.
panel_state_problems() {
  local label=$1
  local -a gen_state=("" "$2" "$4") gen_wave=("" "$3" "$5")
  local wanted
  wanted=$([[ $label == lime ]] && echo "$PANEL_LIME" || echo "$PANEL_RED")
  local point gen
  for point in label label_far; do
    [[ ${PANEL_SEEN[$point]} == "$wanted" ]] ||
      echo "the detection label is ${PANEL_SEEN[$point]} at $point, not $label"
  done
  for gen in 1 2; do
    local state=${gen_state[gen]} box six
    box=$([[ $state == disabled ]] && echo "$PANEL_INDICATOR_DISABLED" ||
      echo "$PANEL_INDICATOR_ENABLED")
    [[ ${PANEL_SEEN[box$gen]} == "$box" ]] ||
      echo "generator $gen's box looks ${PANEL_SEEN[box$gen]}, not $([[ $box == "$PANEL_INDICATOR_ENABLED" ]] && echo enabled || echo disabled)"
    six=$([[ $state == on ]] && echo enabled || echo disabled)
    local wave ring dot
    for wave in "${PANEL_WAVEFORMS[@]}"; do
      ring=$([[ $six == enabled ]] && echo "$PANEL_INDICATOR_ENABLED" || echo "$PANEL_INDICATOR_DISABLED")
      if [[ $wave == "${gen_wave[gen]}" ]]; then
        dot=$([[ $six == enabled ]] && echo "$PANEL_DOT_ENABLED" || echo "$PANEL_DOT_DISABLED")
      else
        dot=$ring
      fi
      [[ ${PANEL_SEEN[${wave}_ring$gen]} == "$ring" ]] ||
        echo "generator $gen's $wave button looks ${PANEL_SEEN[${wave}_ring$gen]}, not $six"
      [[ ${PANEL_SEEN[${wave}_dot$gen]} == "$dot" ]] ||
        echo "generator $gen's $wave button's dot is ${PANEL_SEEN[${wave}_dot$gen]}, not $dot ($six, $([[ $wave == "${gen_wave[gen]}" ]] && echo checked || echo unchecked))"
    done
    local field seen
    for field in "${PANEL_FIELDS[@]}"; do
      seen=${PANEL_SEEN[$field$gen]}
      if [[ $six == enabled ]]; then
        [[ $seen == "$PANEL_FIELD_ENABLED" || $seen == "$PANEL_FIELD_FOCUSED" ]] ||
          echo "generator $gen's $field field is $seen, not enabled"
      else
        [[ $seen == "$PANEL_FIELD_DISABLED" ]] || echo "generator $gen's $field field is $seen, not disabled"
      fi
    done
  done
}

# panel_expect_state <what> <label> <gen1 state> <wave1> <gen2 state> <wave2>: looks now and
# fails with every difference (see panel_state_problems).
panel_expect_state() {
  local what=$1
  shift
  panel_look
  local problems
  problems=$(panel_state_problems "$@")
  if [[ -n $problems ]]; then
    panel_screen shot "$TIVOLAN_E2E_WORK/failed-look.ppm" || true
    e2e_fail "$what:"$'\n'"$problems"$'\n'"(picture: $TIVOLAN_E2E_WORK/failed-look.ppm)"
  fi
  e2e_pass "$what"
}

# panel_wait_state <seconds> <what> <label> ...: as panel_expect_state, once the window shows it.
panel_wait_state() {
  local limit_s=$1 what=$2
  shift 2
  local deadline_us problems
  deadline_us=$(e2e_deadline_us "$limit_s")
  for (( ; ; )); do
    panel_look
    problems=$(panel_state_problems "$@")
    [[ -z $problems ]] && break
    if e2e_past_us "$deadline_us"; then
      panel_screen shot "$TIVOLAN_E2E_WORK/failed-look.ppm" || true
      e2e_fail "$what, after $(e2e_patient_s "$limit_s") s:"$'\n'"$problems"$'\n'"(picture: $TIVOLAN_E2E_WORK/failed-look.ppm)"
    fi
    e2e_sleep 0.1
  done
  e2e_pass "$what"
}

# panel_wait_focused_text <seconds> <text>: waits until the field that has the focus reads so,
# and leaves its cursor at the end, where the user's typing goes on.
panel_focused_text_is() {
  local output
  output=$(panel_screen key ctrl+a copy key End) || return 1
  [[ $(grep ' clipboard ' <<<"$output") == *" clipboard $1" ]]
}
panel_wait_focused_text() {
  e2e_wait_for "$1" "the focused field to read $2" panel_focused_text_is "$2"
}

# panel_field_text <field> <gen>: the text of a numeric field, as the clipboard gets it when the
# user selects all of it and copies. Clicking the field takes the focus from the control that
# had it; a numeric field that loses the focus formats its text again, which can send a report.
panel_field_text() {
  local output
  output=$(panel_click "$1" "$2" key ctrl+a copy key End) ||
    e2e_fail "cannot copy the text of generator $2's $1 field"
  output=$(grep ' clipboard ' <<<"$output")
  echo "${output#* clipboard }"
}

panel_status_digest() {
  local output
  output=$(panel_screen hash $PANEL_STATUS_AREA) || e2e_fail "cannot look at the status bar"
  echo "${output##* }"
}

# panel_dialogs: the panel's top-level windows other than the main one (a message box would be
# one), as "count names".
panel_dialogs() {
  local output
  output=$("$PANEL_SCREEN_TOOL" toplevels) || e2e_fail "cannot list the top-level windows"
  local -a words
  read -r -a words <<<"$output"
  echo "$((words[2] - 1)) ${words[*]:3}"
}
panel_expect_no_dialog() {
  local dialogs
  dialogs=$(panel_dialogs)
  [[ $dialogs == 0* ]] || e2e_fail "$1: a window besides the panel's is showing: $dialogs"
  e2e_pass "$1: no dialog"
}

# --- watching the label against the generator's log ----------------------------------------------
# panel_watch_label <lime|red> <name>: starts watching the detection label for that colour in the
# background and returns once the watch has begun; panel_watched_at <name> later sets
# PANEL_WATCHED_AT to the time the colour was first seen (the screen tool's clock is the
# generator log's).
declare -A PANEL_WATCH_PID=()
panel_watch_label() {
  local colour file=$TIVOLAN_E2E_WORK/watch-$2.txt
  colour=$([[ $1 == lime ]] && echo "$PANEL_LIME" || echo "$PANEL_RED")
  : >"$file"
  panel_screen wait $(panel_point label) "$colour" $(($(e2e_patient_s 60) * 1000)) >"$file" 2>&1 &
  PANEL_WATCH_PID[$2]=$!
  e2e_wait_for 20 "the label watch to begin" grep -q ' watch ' "$file"
}
panel_watched_at() {
  local file=$TIVOLAN_E2E_WORK/watch-$1.txt
  wait "${PANEL_WATCH_PID[$1]}" || e2e_fail "the label did not turn as expected: $(<"$file")"
  local line
  line=$(grep ' seen ' "$file") || e2e_fail "no colour change seen: $(<"$file")"
  # shellcheck disable=SC2034 # for the calling script
  PANEL_WATCHED_AT=${line%% *}
}

# panel_generator_do <generator> <command> <log regex>: sends the command and waits until the
# generator has carried it out, as its log shows.
panel_generator_do() {
  local mark
  mark=$(e2e_generator_mark "$1")
  e2e_generator "$1" "$2"
  e2e_wait_generator_event "$1" "$mark" 10 "$3" >/dev/null
}

# panel_logged_at <generator> <mark> <event regex>: the time of the first such log line after the
# mark.
panel_logged_at() {
  local line
  line=$(e2e_generator_event_after "$1" "$2" "$3") || e2e_fail "$1 logged no $3"
  echo "${line%% *}"
}

# e2e_ms_between <from> <to>: whole milliseconds between two "<seconds>.<microseconds>" times.
e2e_ms_between() {
  local from=${1/./} to=${2/./}
  echo $(((10#$to - 10#$from) / 1000))
}

# panel_timing_summary <what> <ms values...>: "what: n=3 min 120 ms, median 140 ms, max 300 ms".
panel_timing_summary() {
  local what=$1
  shift
  local -a sorted
  mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
  local n=${#sorted[@]}
  echo "$what: n=$n, min ${sorted[0]} ms, median ${sorted[n / 2]} ms, max ${sorted[n - 1]} ms" \
    "(each: $*)"
}

# --- the reports the change flow must send -------------------------------------------------------
# panel_block <on|off> <sine|triangle|square> <frequency>: a generator block as the generator
# logs it. The frequency is in tenths of a hertz, or in millihertz with "mHz" after the number.
# The report carries the millihertz and the truncated tuning word mHz * 2^28 / 25 000 000 000
# (for k tenths of a hertz: k * 2^21 / 5^9), whose two 14-bit halves go out as FREQ0 register
# words (prefix 0x4000), low half first; all fields low byte first.
panel_block() {
  local enable=00 word milli
  [[ $1 == off ]] && enable=FF
  case $2 in
    sine) word=$((0x2000)) ;;
    triangle) word=$((0x2002)) ;;
    square) word=$((0x2028)) ;;
    *) e2e_fail "panel_block: no waveform $2" ;;
  esac
  if [[ $3 == *mHz ]]; then
    milli=${3%mHz}
  else
    milli=$(($3 * 100))
  fi
  local tuning=$((milli * 268435456 / 25000000000))
  local lsb=$((0x4000 | (tuning & 0x3FFF))) msb=$((0x4000 | ((tuning >> 14) & 0x3FFF)))
  printf '%s %02X %02X %02X %02X %02X %02X %02X %02X %02X %02X' "$enable" \
    $((word & 255)) $((word >> 8)) \
    $((milli & 255)) $((milli >> 8 & 255)) $((milli >> 16 & 255)) $((milli >> 24 & 255)) \
    $((lsb & 255)) $((lsb >> 8)) $((msb & 255)) $((msb >> 8))
}
# panel_report <gen1: on|off wave frequency> <gen2: ...>: the whole 65-byte output
# report, report-ID byte 0 first, each 11-byte block followed by 21 reserved zero bytes.
panel_report() {
  local zeros21
  zeros21=$(printf ' 00%.0s' {1..21})
  echo "00 $(panel_block "$1" "$2" "$3")$zeros21 $(panel_block "$4" "$5" "$6")$zeros21"
}

# panel_outs_after <generator> <mark>: the output reports logged after the mark, one a line,
# "<time> <hex bytes>".
panel_outs_after() {
  local line
  local -a lines
  mapfile -t -s "$2" lines <"$(e2e_generator_log "$1")"
  for line in "${lines[@]}"; do
    if [[ $line == *" OUT "* ]]; then
      echo "${line%% *} ${line#* OUT }"
    fi
  done
}
panel_out_count() {
  local outs
  outs=$(panel_outs_after "$1" "$2")
  if [[ -z $outs ]]; then
    echo 0
  else
    wc -l <<<"$outs"
  fi
}
panel_has_outs() { (($(panel_out_count "$1" "$2") >= $3)); }

# panel_expect_outs <what> <generator> <mark> <report...>: waits for as many output reports as
# given, then checks that exactly these arrived, byte for byte and in order. Sets PANEL_OUT_TIMES
# and counts them for panel_expect_no_other_outs.
declare -A PANEL_EXPECTED_OUTS=()
panel_expect_outs() {
  local what=$1 name=$2 mark=$3
  shift 3
  e2e_wait_for 30 "$# output report(s) at $name ($what)" panel_has_outs "$name" "$mark" "$#"
  local -a outs
  mapfile -t outs < <(panel_outs_after "$name" "$mark")
  PANEL_OUT_TIMES=()
  PANEL_EXPECTED_OUTS[$name]=$((${PANEL_EXPECTED_OUTS[$name]:-0} + $#))
  if ((${#outs[@]} != $#)); then
    e2e_fail "$what: expected $# output report(s) at $name, got ${#outs[@]}:"$'\n'"$(printf '%s\n' "${outs[@]}")"
  fi
  local i=0 expected
  for expected in "$@"; do
    [[ ${outs[i]#* } == "$expected" ]] ||
      e2e_fail "$what: report $((i + 1)) of $#:"$'\n'"expected ${expected}"$'\n'"got      ${outs[i]#* }"
    PANEL_OUT_TIMES+=("${outs[i]%% *}")
    i=$((i + 1))
  done
  e2e_pass "$what: $# report(s), byte for byte"
}

# panel_expect_no_other_outs <generator> [<more>]: the generator received no report beyond those
# that panel_expect_outs checked, plus <more> counted otherwise: none slipped in between checks.
panel_expect_no_other_outs() {
  local expected=$((${PANEL_EXPECTED_OUTS[$1]:-0} + ${2:-0})) count
  count=$(panel_out_count "$1" 0)
  ((count == expected)) ||
    e2e_fail "$1 received $count output reports in all, $expected expected:"$'\n'"$(panel_outs_after "$1" 0)"
  e2e_pass "$1 received the $expected reports expected, and no other"
}

# panel_expect_no_outs <what> <generator> <mark>
panel_expect_no_outs() {
  local count
  count=$(panel_out_count "$2" "$3")
  ((count == 0)) || e2e_fail "$1: $count output report(s) at $2: $(panel_outs_after "$2" "$3")"
  e2e_pass "$1: nothing sent to $2"
}

# panel_key_times <screen output>: the times of its "key" lines other than ctrl/End, one a line.
panel_key_times() {
  local line
  while read -r line; do
    local -a words
    read -r -a words <<<"$line"
    if [[ ${words[1]} == key && ${words[2]} != ctrl+* && ${words[2]} != End ]]; then
      echo "${words[0]}"
    fi
  done <<<"$1"
}

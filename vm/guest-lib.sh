# shellcheck shell=bash
# Helpers for scripts that run-in-vm.sh runs inside the guest (bash, as root). Source it with
#   source "$TIVOLAN_E2E_LIB"
# The guest sees the host's root read-only; /tmp, /run, /var/tmp and /root are tmpfs and
# $TIVOLAN_E2E_WORK is shared read-write with the host.

# The unprivileged user the panel runs as: the active user of seat0, so that udev's uaccess
# gives it the generator's hidraw node. A second user, at no seat, shows that the access comes
# from the seat and not from the node's mode.
E2E_USER=tivuser
E2E_UID=4242
E2E_OTHER_USER=tivother
E2E_OTHER_UID=4243
E2E_DISPLAY=:99

# Process starts are slow under emulation (tenths of a second), so the helpers that run often
# use bash's own clock and reads rather than date, awk and sleep.
e2e_uptime() {
  local up rest
  read -r up rest </proc/uptime
  echo "$up"
}
e2e_now() { echo "$EPOCHREALTIME"; }
# Seconds from $1 to $2 (both e2e_now readings), with millisecond resolution.
e2e_seconds_between() {
  local from=${1/./} to=${2/./}
  local ms=$(((10#$to - 10#$from) / 1000))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}
# e2e_sleep <seconds>: sleeps without starting a process, by waiting on a FIFO nobody writes.
e2e_sleep() {
  if [[ -z ${E2E_SLEEP_FD:-} ]]; then
    [[ -p /run/e2e-sleep.fifo ]] || mkfifo /run/e2e-sleep.fifo
    exec {E2E_SLEEP_FD}<>/run/e2e-sleep.fifo
  fi
  read -r -t "$1" -u "$E2E_SLEEP_FD" || true
}

e2e_log() { echo "[$(e2e_uptime)] $*"; }
# On standard error, so that a failure inside $(...) still reaches the console.
# A script may define e2e_on_fail to print what would explain a failure; it runs once, first.
e2e_fail() {
  echo "[$(e2e_uptime)] FAIL: $*" >&2
  if declare -F e2e_on_fail >/dev/null && [[ -z ${E2E_FAILING:-} ]]; then
    E2E_FAILING=1
    e2e_on_fail >&2 || true
  fi
  exit 1
}
e2e_pass() { echo "[$(e2e_uptime)] ok: $*"; }

# e2e_expect_eq <what> <actual> <expected>
e2e_expect_eq() {
  if [[ $2 != "$3" ]]; then
    e2e_fail "$1: expected [$3], got [$2]"
  fi
  e2e_pass "$1"
}

# A bound on a wait says how long a correct program may take on a slow or busy host, under
# emulation and perhaps instrumented; it is never a figure of speed. Every bound a script gives
# is multiplied by TIVOLAN_E2E_PATIENCE (default 5), so that a loaded machine only makes a test
# slower, never red: figures are printed, not asserted.
E2E_PATIENCE=${TIVOLAN_E2E_PATIENCE:-5}
# e2e_patient_s <seconds>: the bound a script means by <seconds> (whole seconds).
e2e_patient_s() { echo $(($1 * E2E_PATIENCE)); }
# e2e_deadline_us <seconds>: when a wait bounded by <seconds> gives up, in EPOCHREALTIME µs.
e2e_deadline_us() {
  local now=$EPOCHREALTIME
  echo $((${now/./} + $(e2e_patient_s "$1") * 1000000))
}
# e2e_past_us <deadline>: whether that moment has passed.
e2e_past_us() {
  local now=$EPOCHREALTIME
  ((${now/./} > $1))
}

# e2e_wait_for <seconds> <what> <command...>: runs the command every 20 ms until it succeeds.
e2e_wait_for() {
  local limit_s=$1 what=$2
  shift 2
  local deadline_us
  deadline_us=$(e2e_deadline_us "$limit_s")
  until "$@" >/dev/null 2>&1; do
    if e2e_past_us "$deadline_us"; then
      e2e_fail "timed out after $(e2e_patient_s "$limit_s") s waiting for $what"
    fi
    e2e_sleep 0.02
  done
}

# udevadm takes the guest's switched root for a chroot and would ignore its commands without
# SYSTEMD_IGNORE_CHROOT.
e2e_udevadm() { SYSTEMD_IGNORE_CHROOT=1 udevadm "$@"; }

# Whether udevd runs (read from /proc: starting a process is slow under emulation).
e2e_udevd_running() {
  local comm name
  for comm in /proc/[0-9]*/comm; do
    read -r name 2>/dev/null <"$comm" || continue
    [[ $name == systemd-udevd ]] && return 0
  done
  return 1
}

# e2e_settle: waits until udev has worked through every queued event. Under emulation udev falls
# many seconds behind a burst of plugs, more so on a busy host. udevadm settle can also end at
# once with "Failed to wait for daemon to reply: Broken pipe" when udevd drops its control
# connection, which says nothing about the queue: while udevd runs, settling starts again
# within the same bound.
e2e_settle() {
  local limit_s deadline_us now_us left_s out
  limit_s=$(e2e_patient_s 120)
  deadline_us=$(e2e_deadline_us 120)
  left_s=$limit_s
  until out=$(e2e_udevadm settle --timeout="$left_s" 2>&1); do
    out=${out//$'\n'/; }
    e2e_udevd_running || e2e_fail "udevd is not running (udevadm settle: $out)"
    now_us=${EPOCHREALTIME/./}
    left_s=$(((deadline_us - now_us) / 1000000))
    ((left_s > 0)) || e2e_fail "udev did not work through its queued events in $limit_s s ($out)"
    e2e_log "udevadm settle ended early ($out); settling again"
    e2e_sleep 0.1
  done
}

# --- users and seat ----------------------------------------------------------------------------
# /etc stays the host's: the users are added to copies of passwd and group on /run, bound over
# the originals.
e2e_setup_users() {
  local dir=/run/e2e-etc
  mkdir -p "$dir"
  cp /etc/passwd /etc/group "$dir/"
  for uid in $E2E_UID $E2E_OTHER_UID; do
    if getent passwd "$uid" >/dev/null; then
      e2e_fail "uid $uid is taken on this machine; change E2E_UID in guest-lib.sh"
    fi
  done
  echo "$E2E_USER:x:$E2E_UID:$E2E_UID::/tmp/home-$E2E_USER:/bin/bash" >>"$dir/passwd"
  echo "$E2E_OTHER_USER:x:$E2E_OTHER_UID:$E2E_OTHER_UID::/tmp/home-$E2E_OTHER_USER:/bin/bash" \
    >>"$dir/passwd"
  echo "$E2E_USER:x:$E2E_UID:" >>"$dir/group"
  echo "$E2E_OTHER_USER:x:$E2E_OTHER_UID:" >>"$dir/group"
  mount --bind "$dir/passwd" /etc/passwd
  mount --bind "$dir/group" /etc/group
  install -d -o "$E2E_UID" -g "$E2E_UID" -m 0700 "/tmp/home-$E2E_USER"
  install -d -o "$E2E_OTHER_UID" -g "$E2E_OTHER_UID" -m 0700 "/tmp/home-$E2E_OTHER_USER"
  install -d -o "$E2E_UID" -g "$E2E_UID" -m 0700 "/run/user/$E2E_UID"
  # Where the user's programs may leave results for the host (the work directory is root's).
  E2E_USER_WORK=$TIVOLAN_E2E_WORK/user
  install -d -o "$E2E_UID" -g "$E2E_UID" -m 0755 "$E2E_USER_WORK"

  # logind is not running, but udev's uaccess only reads logind's record of the seat: which
  # session is active and whose it is. This is that record, with our user at the seat.
  mkdir -p /run/systemd/seats /run/systemd/sessions /run/systemd/users
  cat >/run/systemd/seats/seat0 <<SEAT
# This file is written by the Tivolan end-to-end tests in place of systemd-logind.
IS_SEAT0=1
CAN_MULTI_SESSION=1
CAN_TTY=1
CAN_GRAPHICAL=1
ACTIVE=e2e1
ACTIVE_UID=$E2E_UID
SESSIONS=e2e1
UIDS=$E2E_UID
SEAT
}

# e2e_as_user <command...>: runs the command as the seat's user, in its home, with a clean
# environment that keeps DISPLAY, the QT_*, TIVOLAN_*, LANG and LC_* variables and the
# sanitizers' settings (ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS).
e2e_as_user() { e2e_as_uid "$E2E_USER" "$E2E_UID" "$@"; }
e2e_as_other_user() { e2e_as_uid "$E2E_OTHER_USER" "$E2E_OTHER_UID" "$@"; }
e2e_as_uid() {
  local name=$1 uid=$2
  shift 2
  local keep=() var
  for var in $(compgen -e); do
    case $var in
      DISPLAY | QT_* | TIVOLAN_* | LANG | LC_* | *SAN_OPTIONS) keep+=("$var=${!var}") ;;
    esac
  done
  setpriv --reuid="$uid" --regid="$uid" --init-groups \
    env -i -C "/tmp/home-$name" PATH="$PATH" HOME="/tmp/home-$name" USER="$name" \
    LOGNAME="$name" XDG_RUNTIME_DIR="/run/user/$uid" "${keep[@]}" "$@"
}

# e2e_spawn_as_user <output file> <command...>: starts the command as the seat's user in the
# background; E2E_SPAWNED_PID is the command's own process (setpriv and env exec into it), so it
# can be signalled and waited for.
e2e_spawn_as_user() {
  local output=$1
  shift
  _e2e_exec_as "$E2E_USER" "$E2E_UID" "$@" >"$output" 2>&1 &
  E2E_SPAWNED_PID=$!
}
# _e2e_exec_as <user> <uid> <command...>: becomes the command, as that user, with the settings
# the tests pass on and nothing else of root's environment.
_e2e_exec_as() {
  local user=$1 uid=$2 keep=() var
  shift 2
  for var in $(compgen -e); do
    case $var in
      DISPLAY | QT_* | TIVOLAN_* | LANG | LC_* | *SAN_OPTIONS) keep+=("$var=${!var}") ;;
    esac
  done
  exec setpriv --reuid="$uid" --regid="$uid" --init-groups \
    env -i -C "/tmp/home-$user" PATH="$PATH" HOME="/tmp/home-$user" USER="$user" \
    LOGNAME="$user" XDG_RUNTIME_DIR="/run/user/$uid" "${keep[@]}" "$@"
}

# e2e_running <pid>: whether the process still runs. kill -0 does not tell: it also succeeds for a
# child of this shell that has ended but is not reaped yet, and the shell reaps its background
# children as it gets to it (once, late in a long storm, not for minutes: the panel had ended, and
# was gone the moment the shell next started a process). So the kernel's state of the process is
# read, without starting a process.
e2e_running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != [ZX] ]]
}

# e2e_end_process <pid> [seconds]: SIGTERM, then SIGKILL if it has not ended in time (default
# 10 s); waits for it. Gives its exit status.
e2e_end_process() {
  local pid=$1 limit_s=${2:-10}
  kill -TERM "$pid" 2>/dev/null || true
  local deadline_us
  deadline_us=$(e2e_deadline_us "$limit_s")
  while e2e_running "$pid"; do
    if e2e_past_us "$deadline_us"; then
      e2e_log "process $pid ignored SIGTERM for $(e2e_patient_s "$limit_s") s: killed"
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    e2e_sleep 0.05
  done
  wait "$pid"
}

# --- udev and the HID modules ------------------------------------------------------------------
# e2e_start_udevd [rule files...]: the rules go to /run/udev/rules.d, which udev reads beside
# the host's own; then udevd starts, so that hidraw nodes get their rules and the "udev" monitor
# source sees events.
e2e_start_udevd() {
  mkdir -p /run/udev/rules.d
  local rule
  for rule in "$@"; do
    cp "$rule" /run/udev/rules.d/
  done
  /lib/systemd/systemd-udevd --daemon || e2e_fail "systemd-udevd did not start"
  # Its control socket is there before udevd serves it: it serves once it answers a ping.
  e2e_wait_for 30 "udevd to answer a ping" e2e_udevadm control --ping --timeout=10
}

e2e_load_hid_modules() {
  modprobe uhid || e2e_fail "cannot load uhid"
  modprobe hid-generic || e2e_fail "cannot load hid-generic"
}

# e2e_hidraw_node <vendor hex4> <product hex4> [serial]: the /dev node of the first matching
# hidraw device, by its HID parent's IDs (uhid devices have no USB parent).
e2e_hidraw_node() {
  local wanted_id wanted_uniq=${3:-} uevent line id uniq
  printf -v wanted_id '0003:%08X:%08X' "0x$1" "0x$2"
  for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
    [[ -e $uevent ]] || continue
    id='' uniq=''
    while read -r line; do
      case $line in
        HID_ID=*) id=${line#HID_ID=} ;;
        HID_UNIQ=*) uniq=${line#HID_UNIQ=} ;;
      esac
    done <"$uevent"
    if [[ $id == "$wanted_id" && (-z $wanted_uniq || $uniq == "$wanted_uniq") ]]; then
      uevent=${uevent%/device/uevent}
      echo "/dev/${uevent##*/}"
      return 0
    fi
  done
  return 1
}

# --- the virtual generator ---------------------------------------------------------------------
# e2e_start_generator <name> <generator binary> [options...]: starts a generator whose commands
# go through a FIFO and whose log is $TIVOLAN_E2E_WORK/<name>.log. e2e_generator <name> <command>
# sends it a command; e2e_stop_generator <name> ends it.
declare -A E2E_GENERATOR_PID=()
declare -A E2E_GENERATOR_FD=()
e2e_start_generator() {
  local name=$1 binary=$2
  shift 2
  local fifo=/run/e2e-generator-$name.fifo
  local log=$TIVOLAN_E2E_WORK/$name.log
  mkfifo "$fifo"
  "$binary" --log "$log" "$@" <"$fifo" &
  E2E_GENERATOR_PID[$name]=$!
  local fd
  exec {fd}>"$fifo"
  E2E_GENERATOR_FD[$name]=$fd
  e2e_wait_for 10 "generator $name to start" test -s "$log"
}

e2e_generator() {
  echo "$2" >&"${E2E_GENERATOR_FD[$1]}"
}

e2e_generator_log() { echo "$TIVOLAN_E2E_WORK/$1.log"; }

# e2e_generator_mark <name>: where the log ends now, for e2e_wait_generator_event.
e2e_generator_mark() {
  local -a lines
  mapfile -t lines <"$(e2e_generator_log "$1")"
  echo "${#lines[@]}"
}
# e2e_generator_event_after <name> <mark> <event regex>: prints the first log line after the
# mark whose event matches the regex ("OPEN", "OUT 00 .*"); fails when there is none.
e2e_generator_event_after() {
  local line
  local -a lines
  mapfile -t -s "$2" lines <"$(e2e_generator_log "$1")"
  for line in "${lines[@]}"; do
    if [[ $line =~ ^[0-9.]+\ ($3)$ ]]; then
      echo "$line"
      return 0
    fi
  done
  return 1
}
# e2e_generator_last <name> <event>: what follows the event's name on its last log line, e.g.
# the bytes of the last output report for "OUT".
e2e_generator_last() {
  local line found=
  local -a lines
  mapfile -t lines <"$(e2e_generator_log "$1")"
  for line in "${lines[@]}"; do
    if [[ $line =~ ^[0-9.]+\ $2\ (.*)$ ]]; then
      found=${BASH_REMATCH[1]}
    fi
  done
  echo "$found"
}
# e2e_field <label> <text>: what follows "<label> " on the text's line that starts with it
# ("e2e_field read "$output"" gives the length and bytes of a probe's read).
e2e_field() {
  local line
  while read -r line; do
    if [[ $line == "$1 "* ]]; then
      echo "${line#"$1 "}"
      return 0
    fi
  done <<<"$2"
  return 1
}
# e2e_wait_generator_event <name> <mark> <seconds> <event regex>: waits for such a line and
# prints it.
e2e_wait_generator_event() {
  e2e_wait_for "$3" "generator $1 to log $4" e2e_generator_event_after "$1" "$2" "$4"
  e2e_generator_event_after "$1" "$2" "$4"
}

e2e_stop_generator() {
  local name=$1
  e2e_generator "$name" quit
  local fd=${E2E_GENERATOR_FD[$name]}
  exec {fd}>&-
  wait "${E2E_GENERATOR_PID[$name]}" || e2e_fail "generator $name exited with status $?"
}

# --- a display for the panel -------------------------------------------------------------------
# e2e_start_xvfb: an X server for the seat's user at $E2E_DISPLAY, exported as DISPLAY; its
# process is E2E_XVFB_PID. Xvfb takes seconds to come up under emulation, so a script may instead
# call e2e_spawn_xvfb early and e2e_wait_xvfb when it needs the display.
e2e_start_xvfb() {
  e2e_spawn_xvfb
  e2e_wait_xvfb
}
e2e_spawn_xvfb() {
  e2e_spawn_as_user "$TIVOLAN_E2E_WORK/xvfb.log" \
    Xvfb "$E2E_DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset
  # shellcheck disable=SC2034 # for the calling script
  E2E_XVFB_PID=$E2E_SPAWNED_PID
}
e2e_wait_xvfb() {
  e2e_wait_for 30 "Xvfb" test -S "/tmp/.X11-unix/X${E2E_DISPLAY#:}"
  export DISPLAY=$E2E_DISPLAY
}

# --- the user at no seat -----------------------------------------------------------------------
# e2e_spawn_as_other_user <output file> <command...>: as e2e_spawn_as_user, as $E2E_OTHER_USER,
# whom udev's uaccess never gives a node; with a runtime directory of its own.
e2e_spawn_as_other_user() {
  local output=$1
  shift
  install -d -o "$E2E_OTHER_UID" -g "$E2E_OTHER_UID" -m 0700 "/run/user/$E2E_OTHER_UID"
  _e2e_exec_as "$E2E_OTHER_USER" "$E2E_OTHER_UID" "$@" >"$output" 2>&1 &
  E2E_SPAWNED_PID=$!
}

#!/usr/bin/env bash
# Prints which folder of the program includes which (one "folder -> included folders" line per
# folder), from the quoted #include lines of the C++ sources, and checks the layers: protocol/
# includes nothing else of ours, device/ nothing of the link or the programs, link/ nothing of
# the panel core or the programs, the panel core nothing of a toolkit's window or the programs,
# the Windows windows (win32/, win32-response/) nothing of the Qt windows or the tool, rpc/ nothing else of ours,
# vxi11/ only rpc/, and no two folders include each other, directly or round a longer loop.
# tests/ and bench/ may include what they test and are left out. Exit status 1 when a rule is
# broken.
# Usage: scripts/include-graph.sh
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A edges=()
while IFS= read -r -d '' file; do
  from=$(dirname "$file")
  while IFS= read -r included; do
    [[ -e $included ]] || continue # a system header in quotes
    to=$(dirname "$included")
    # base/ holds the one result type every layer returns: any folder may include it.
    [[ $to == "$from" || $to == base ]] || edges[$from]+=" $to"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find base protocol device link loop options measure audio plot text response response-session response-window panel app win32 win32-response cli scpi rpc vxi11 scpid tools -name '*.cpp' -print0 -o -name '*.h' -print0 | sort -z)

declare -A graph=()
for from in "${!edges[@]}"; do
  graph[$from]=$(tr ' ' '\n' <<<"${edges[$from]}" | sed '/^$/d' | sort -u | paste -sd ' ')
done

status=0
broken() {
  echo "include-graph: $*" >&2
  status=1
}

for from in $(printf '%s\n' "${!graph[@]}" | sort); do
  echo "$from -> ${graph[$from]// /, }"
  for to in ${graph[$from]}; do
    # base/ (the one Result type) is below every layer.
    [[ $to == base && $from != base ]] && continue
    case $from in
      base) broken "$from includes $to: base/ includes nothing else of ours" ;;
      protocol | protocol/*) broken "$from includes $to: protocol/ includes nothing else of ours" ;;
      device | device/*)
        [[ $to == device/* ]] || broken "$from includes $to: device/ is the HID layer only" ;;
      link | link/*)
        [[ $to == protocol* || $to == device/hid ]] ||
          broken "$from includes $to: link/ builds on protocol/ and the HID layer's core only" ;;
      loop | loop/*)
        [[ $to == device/hid || $to == loop* ]] ||
          broken "$from includes $to: loop/ implements the HID layer's event loop and needs nothing else" ;;
      options | options/*) broken "$from includes $to: options/ is the programs' command-line parser and includes nothing else of ours" ;;
      panel | panel/*)
        [[ $to == protocol* || $to == device/hid || $to == link ]] ||
          broken "$from includes $to: the panel core builds on the link and knows no toolkit" ;;
      measure | measure/*) broken "$from includes $to: measure/ is arithmetic over samples and includes nothing else of ours" ;;
      plot | plot/*)
        [[ $to == measure ]] || broken "$from includes $to: plot/ draws measured points and needs nothing else of ours" ;;
      text | text/*) broken "$from includes $to: text/ writes values as text and includes nothing else of ours" ;;
      response-session | response-session/*)
        [[ $to == protocol* || $to == device/hid || $to == link || $to == measure || $to == audio ||
          $to == response ]] ||
          broken "$from includes $to: the measurement session builds on the link, the capture and the measurement driver and knows no toolkit" ;;
      response-window | response-window/*)
        [[ $to == protocol* || $to == device/* || $to == link || $to == measure || $to == audio ||
          $to == response || $to == response-session || $to == plot ]] ||
          broken "$from includes $to: the response window builds on the link, the capture, the measurement driver and the plots" ;;
      response | response/*)
        [[ $to == measure || $to == protocol || $to == audio || $to == text ]] ||
          broken "$from includes $to: response/ is the measurement over measure/, audio/, protocol/ and text/ only" ;;
      audio | audio/*)
        [[ $to == audio* ]] || broken "$from includes $to: audio/ is the sound-card layer only" ;;
      cli | cli/*)
        [[ $to == protocol* || $to == device/* || $to == link || $to == cli* || $to == measure ||
          $to == audio || $to == plot || $to == response || $to == text || $to == loop || $to == options ]] ||
          broken "$from includes $to: the command-line tool needs no window" ;;
      win32 | win32/*)
        [[ $to != app* && $to != cli* ]] ||
          broken "$from includes $to: the Windows window is a view of the panel core, not of the Qt window" ;;
      win32-response | win32-response/*)
        # The panel's Win32 pieces (message loop, fonts, numbers) are shared; the demo adds the
        # simulated generator and sound card.
        [[ $to == protocol* || $to == device/* || $to == link || $to == measure || $to == audio* ||
          $to == plot || $to == response || $to == response-session || $to == text ||
          $to == options || $to == win32 || $to == win32-response* ]] ||
          broken "$from includes $to: the Windows response window builds on the link, the capture, the measurement driver, the plot, the command-line parser and the panel's Win32 pieces" ;;
      scpi | scpi/*)
        [[ $to == protocol* || $to == scpi* ]] ||
          broken "$from includes $to: SCPI is pure: it builds on the protocol only" ;;
      rpc | rpc/*) broken "$from includes $to: rpc/ is ONC RPC over bytes and includes nothing else of ours" ;;
      vxi11 | vxi11/*)
        [[ $to == rpc ]] || broken "$from includes $to: vxi11/ is VXI-11 over rpc/ and includes nothing else of ours" ;;
      scpid/os)
        [[ $to == loop ]] ||
          broken "$from includes $to: scpid/os/ is the daemon's sockets and timer, under the rest of scpid/" ;;
      scpid | scpid/*)
        # device/hid/sim for --simulate: the daemon over the demos' simulated generator; response/
        # for the one sweep schedule its sweeps and lists keep.
        [[ $to == protocol* || $to == device/hid || $to == device/hid/sim || $to == link ||
          $to == scpi* || $to == loop || $to == options || $to == rpc || $to == vxi11 ||
          $to == response ]] ||
          broken "$from includes $to: the daemon needs no window" ;;
      tools | tools/*)
        [[ $to == protocol* || $to == tools* || $to == options ]] ||
          broken "$from includes $to: the helper programs build on protocol/ and options/ only" ;;
    esac
  done
done

# A loop between folders: a depth-first walk that meets a folder it is still inside.
declare -A state=()
walk() {
  local folder=$1 next
  state[$folder]=open
  for next in ${graph[$folder]:-}; do
    case ${state[$next]:-} in
      open) broken "folders include each other round a loop through $folder and $next" ;;
      done) ;;
      *) walk "$next" ;;
    esac
  done
  state[$folder]=done
}
for folder in "${!graph[@]}"; do
  [[ -n ${state[$folder]:-} ]] || walk "$folder"
done
exit "$status"

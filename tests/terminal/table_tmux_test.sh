#!/usr/bin/env bash
# tarvo-cli monitor --table in a real terminal (tmux on its own socket),
# receiving from tarvo-cli simulate through a socat pair of pseudo-terminals.
# Lines the simulator does not send (a call for help, a name made of escape
# sequences) are written into the simulator's end of the pair as well.
# Checks, from the screen as capture-pane reads it: the header and rows of
# aircraft, the call for help on top and highlighted, radio text unable to
# reach the terminal, a resize followed, the log written meanwhile, a frame
# the station sent with the module's answer, and the terminal as it was after
# Ctrl-C, SIGTERM and q.
#
# usage: table_tmux_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
cli="${1:?usage: table_tmux_test.sh TARVO_CLI WORK_DIR}"
work="${2:?usage: table_tmux_test.sh TARVO_CLI WORK_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
socket="tarvo-table-$$"
# The tmux server of its own socket, and with it the pane's shell.
tarvo_at_exit tmux -L "$socket" kill-server
tarvo_logs=(sim.err mon.err)

screen() {
    tmux -L "$socket" capture-pane -p -t table "$@"
}

on_fail() {
    echo "--- screen"
    screen
}

shows() {
    screen | grep -q -- "$1"
}

pane() {
    tmux -L "$socket" display-message -p -t table "$1"
}

# The two ends of a null-modem cable.
tarvo_start socat pty,raw,echo=0,link="$work/simdev" pty,raw,echo=0,link="$work/mondev" 2>socat.err
cable=$tarvo_pid
await "socat's pseudo-terminals" test -e "$work/mondev" -a -e "$work/simdev"

tarvo_start "$cli" simulate --device "$work/simdev" --seed 3 --rate 4 --transcript sim.T >/dev/null 2>sim.err

# send LINE: one receiver line from the simulator's end, whole in one write.
send() {
    printf '%s\n' "$1" >"$work/simdev"
}

tmux -L "$socket" -f /dev/null new-session -d -s table -c "$work" -x 120 -y 40 "env PS1='$ ' sh" ||
    fail "tmux did not start"
tmux -L "$socket" set-option -t table remain-on-exit on >/dev/null

# start NAME OPTIONS...: the monitor with the table in the pane's shell; its
# pid in NAME.pid, its exit code in NAME.status when it ends.
start() {
    name=$1
    shift
    rm -f "$name.status" "$name.pid"
    tmux -L "$socket" send-keys -t table \
        "sh -c 'echo \$\$ >$name.pid; exec \"\$0\" \"\$@\"' '$cli' monitor --table --log $name.L $* mondev 2>mon.err; echo exit=\$? >$name.status" Enter
    await "$name: the monitor to start" test -s "$name.pid"
    await "$name: the table's header" shows "ADDRESS.*NAME.*TYPE"
    [ "$(pane '#{alternate_on}')" = 1 ] || fail "$name: the table is not on the alternate screen"
}

# restored NAME: the monitor ended with 0 and the terminal is as it was.
restored() {
    await "$1: the monitor to end" test -s "$1.status"
    [ "$(cat "$1.status")" = "exit=0" ] || fail "$1: the monitor ended with $(cat "$1.status")"
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$1: the cursor is still hidden"
    [ "$(pane '#{pane_title}')" != pwned ] || fail "$1: radio text set the window title"
    # Nothing but the shell: no decoded lines written to standard output.
    if screen | grep -q -e 'ADDRESS' -e 'tracking' -e '#FNF'; then fail "$1: table or text output left behind"; fi
    tmux -L "$socket" send-keys -t table "clear" Enter
    await "$1: the screen to be cleared" cleared
}

# Nothing on the screen but the prompt.
cleared() {
    [[ "$(screen | grep -c .)" -eq 1 && "$(screen | grep .)" == '$'* ]]
}

start run1 --station 45.8,6.2

# Rows of aircraft: addresses in the first column, paraglider and the like.
aircraft_rows() {
    [ "$(screen | grep -c -E '^[0-9A-F]{2}:[0-9A-F]{4} .*(paraglider|hangglider|glider|balloon|powered|helicopter|uav|other)')" -ge 3 ]
}
await "run1: three aircraft rows" aircraft_rows
screen | head -n 2 | grep -q ' KM  *BRG  *AGE s' || fail "run1: no distance columns with a station"

# A call for help far away, and a name that tries to clear the screen and
# set the window title. Sent again until both are in the log: the simulator
# writes to the same line, and a line cut by one of its writes is lost.
distress='#FNF FC,1A2B,1,0,7,7,8B4741138D04E1'
# "X" ESC "]2;pwned" BEL ESC "[2J" "Y"
evil='#FNF FC,1A2B,1,0,2,10,581B5D323B70776E6564071B5B324A59'
sent_and_logged() {
    if grep -qx -- "$distress"$'\r' run1.L && grep -qx -- "$evil"$'\r' run1.L; then return 0; fi
    send "$distress"
    send "$evil"
    return 1
}
await "run1: the call for help and the name in the log" sent_and_logged
await "run1: the call for help on the screen" shows '^FC:1A2B.*DISTRESS'
await "run1: the name on the screen" shows '^FC:1A2B X'

screen | sed -n 1p | grep -q 'HELP CALLS: 1' || fail "run1: no alarm in the title"
if ! { screen | sed -n 3p | grep -q -F 'FC:1A2B X?]2;pwned??[2JY' && screen | sed -n 3p | grep -q DISTRESS; }; then
    fail "run1: the call for help is not the first row, with its name made safe"
fi
# Highlighted: white on red from the first column of the row.
screen -e | sed -n 3p | grep -q '41m' || fail "run1: the call for help is not highlighted"
[ "$(pane '#{pane_title}')" != pwned ] || fail "run1: radio text set the window title"

# Resize: the table follows at once.
tmux -L "$socket" resize-window -t table -x 70 -y 18
fits() {
    [ "$(screen | wc -l)" -eq 18 ] || return 1
    screen | awk 'length($0) > 70 { bad = 1 } END { exit bad }' || return 1
    screen | sed -n 18p | grep -q 'q quit'
}
await -t 5 "run1: the table to follow the resize to 70x18" fits
# Read again until the redraw is complete: a capture may fall between the
# new size's first lines and its rows.
help_on_top() { screen | sed -n 3p | grep -q '^FC:1A2B'; }
await -t 5 "run1: the call for help on top after the resize" help_on_top

# a acknowledges it: no more alarm.
tmux -L "$socket" send-keys -t table a
no_alarm() { ! screen | grep -q 'HELP CALLS'; }
await -t 5 "run1: a to acknowledge the call for help" no_alarm

# The log goes on meanwhile.
tmux -L "$socket" resize-window -t table -x 120 -y 40
await "run1: the log to grow" file_size_at_least run1.L $(($(wc -c <run1.L) + 1))

tmux -L "$socket" send-keys -t table C-c
restored run1

# SIGTERM ends it as cleanly; the table without a station has no distances.
# The station's name, broadcast at once through the simulated module, shows
# under SENT with the module's answer.
start run2 --station-name Forclaz
if screen | head -n 2 | grep -q ' KM '; then fail "run2: distance columns without a station"; fi
name_sent() {
    screen | grep -q '^SENT' && screen | grep -q -E '^[0-9]{2}:[0-9]{2}:[0-9]{2}  name: Forclaz  -> accepted \(OK\)'
}
await "run2: the name broadcast under SENT with its answer" name_sent
await "run2: the name in the simulator's transcript" grep -q -a '^#FNT 2,0,0,0,0,7,466F72636C617A' sim.T
kill -TERM "$(cat run2.pid)"
restored run2

# Without a terminal on standard output the table refuses, before it starts.
status=0
"$cli" monitor --table --log run4.L "$work/mondev" >run4.out 2>run4.err </dev/null || status=$?
[[ "$status" -eq 2 ]] || fail "no terminal: exit $status, not 2"
grep -q 'needs a terminal' run4.err || fail "no terminal: no reason given"
[[ ! -s run4.out ]] || fail "no terminal: wrote to standard output"

# The receiver unplugged: the warning shows in the status line, not over the
# table, and reaches standard error once the table is gone. q quits.
start run3
tarvo_stop "$cable" "the cable"
warned() { screen | tail -n 1 | grep -q 'mondev: the receiver is gone.*q quit'; }
await "run3: the warning in the status line" warned
if screen | head -n -1 | grep -q 'receiver is gone'; then fail "run3: the warning was written over the table"; fi
tmux -L "$socket" send-keys -t table q
restored run3
grep -q 'the receiver is gone' mon.err || fail "run3: the warning did not reach standard error"

echo "PASS"

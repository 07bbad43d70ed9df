#!/bin/sh
# tarvo-cli monitor --table in a real terminal (tmux on its own socket),
# receiving from tarvo-cli simulate through a socat pair of pseudo-terminals.
# Lines the simulator does not send (a call for help, a name made of escape
# sequences) are written into the simulator's end of the pair as well.
# Checks, from the screen as capture-pane reads it: the header and rows of
# aircraft, the call for help on top and highlighted, radio text unable to
# reach the terminal, a resize followed, the log written meanwhile, and the
# terminal as it was after Ctrl-C, SIGTERM and q.
#
# usage: table_tmux_test.sh TARVO_CLI WORK_DIR
set -u
cli=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
socket="tarvo-table-$$"

started=""
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null
    for pid in $started; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in $started; do
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 1' INT TERM

screen() {
    tmux -L "$socket" capture-pane -p -t table "$@"
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen" >&2
    screen >&2
    for f in sim.err mon.err; do
        [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
    done
    exit 1
}

# until SECONDS COMMAND...: retries COMMAND every 0.2 s.
until_ok() {
    tries=$(($1 * 5))
    shift
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -le 0 ] && return 1
        sleep 0.2
    done
}

shows() {
    screen | grep -q -- "$1"
}

pane() {
    tmux -L "$socket" display-message -p -t table "$1"
}

# The two ends of a null-modem cable.
socat pty,raw,echo=0,link="$work/simdev" pty,raw,echo=0,link="$work/mondev" 2>socat.err &
cable=$!
started="$started $cable"
until_ok 5 test -e "$work/mondev" || fail "socat made no pseudo-terminals"

"$cli" simulate --device "$work/simdev" --seed 3 --rate 4 --transcript sim.T >/dev/null 2>sim.err &
started="$started $!"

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
    until_ok 10 test -s "$name.pid" || fail "$name: the monitor did not start"
    until_ok 10 shows "ADDRESS.*NAME.*TYPE" || fail "$name: no table header"
    [ "$(pane '#{alternate_on}')" = 1 ] || fail "$name: the table is not on the alternate screen"
}

# restored NAME: the monitor ended with 0 and the terminal is as it was.
restored() {
    until_ok 10 test -s "$1.status" || fail "$1: the monitor did not end"
    [ "$(cat "$1.status")" = "exit=0" ] || fail "$1: the monitor ended with $(cat "$1.status")"
    [ "$(pane '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || fail "$1: the cursor is still hidden"
    [ "$(pane '#{pane_title}')" != pwned ] || fail "$1: radio text set the window title"
    # Nothing but the shell: no decoded lines written to standard output.
    screen | grep -q -e 'ADDRESS' -e 'tracking' -e '#FNF' && fail "$1: table or text output left behind"
    tmux -L "$socket" send-keys -t table "clear" Enter
    sleep 0.3
}

start run1 --station 45.8,6.2

# Rows of aircraft: addresses in the first column, paraglider and the like.
aircraft_rows() {
    [ "$(screen | grep -c -E '^[0-9A-F]{2}:[0-9A-F]{4} .*(paraglider|hangglider|glider|balloon|powered|helicopter|uav|other)')" -ge 3 ]
}
until_ok 30 aircraft_rows || fail "run1: fewer than three aircraft rows"
screen | head -n 2 | grep -q ' KM  *BRG  *AGE s' || fail "run1: no distance columns with a station"

# A call for help far away, and a name that tries to clear the screen and
# set the window title. Sent a few times: the simulator writes to the same
# line, and a line cut by one of its writes is lost.
distress='#FNF FC,1A2B,1,0,7,7,8B4741138D04E1'
# "X" ESC "]2;pwned" BEL ESC "[2J" "Y"
evil='#FNF FC,1A2B,1,0,2,10,581B5D323B70776E6564071B5B324A59'
for _ in 1 2 3; do
    send "$distress"
    send "$evil"
    sleep 0.4
done
until_ok 10 shows '^FC:1A2B' || fail "run1: the call for help is not shown"
screen | sed -n 1p | grep -q 'HELP CALLS: 1' || fail "run1: no alarm in the title"
if ! { screen | sed -n 3p | grep -q -F 'FC:1A2B X?]2;pwned??[2JY' && screen | sed -n 3p | grep -q DISTRESS; }; then
    fail "run1: the call for help is not the first row, with its name made safe"
fi
# Highlighted: white on red from the first column of the row.
screen -e | sed -n 3p | grep -q '41m' || fail "run1: the call for help is not highlighted"
[ "$(pane '#{pane_title}')" != pwned ] || fail "run1: radio text set the window title"

# The log goes on: the injected lines are in it already.
grep -q "^$distress" run1.L || fail "run1: the call for help is not in the log"

# Resize: the table follows at once.
tmux -L "$socket" resize-window -t table -x 70 -y 18
fits() {
    [ "$(screen | wc -l)" -eq 18 ] || return 1
    screen | awk 'length($0) > 70 { bad = 1 } END { exit bad }' || return 1
    screen | sed -n 18p | grep -q 'q quit'
}
until_ok 5 fits || fail "run1: the table did not follow the resize to 70x18"
# Read again until the redraw is complete: a capture may fall between the
# new size's first lines and its rows.
help_on_top() { screen | sed -n 3p | grep -q '^FC:1A2B'; }
until_ok 5 help_on_top || fail "run1: the call for help is not on top after the resize"

# a acknowledges it: no more alarm.
tmux -L "$socket" send-keys -t table a
until_ok 5 sh -c "! tmux -L '$socket' capture-pane -p -t table | grep -q 'HELP CALLS'" ||
    fail "run1: a did not acknowledge the call for help"

tmux -L "$socket" resize-window -t table -x 120 -y 40
sleep 0.5
cp run1.L run1.L.before
sleep 1.5
[ "$(wc -c <run1.L)" -gt "$(wc -c <run1.L.before)" ] || fail "run1: the log stopped growing"

tmux -L "$socket" send-keys -t table C-c
restored run1

# SIGTERM ends it as cleanly; the table without a station has no distances.
start run2
screen | head -n 2 | grep -q ' KM ' && fail "run2: distance columns without a station"
kill -TERM "$(cat run2.pid)"
restored run2

# Without a terminal on standard output the table refuses, before it starts.
"$cli" monitor --table --log run4.L "$work/mondev" >run4.out 2>run4.err </dev/null
status=$?
[ "$status" -eq 2 ] || fail "no terminal: exit $status, not 2"
grep -q 'needs a terminal' run4.err || fail "no terminal: no reason given"
[ -s run4.out ] && fail "no terminal: wrote to standard output"

# The receiver unplugged: the warning shows in the status line, not over the
# table, and reaches standard error once the table is gone. q quits.
start run3
kill -TERM "$cable"
wait "$cable" 2>/dev/null
until_ok 10 sh -c "tmux -L '$socket' capture-pane -p -t table | tail -n 1 | grep -q 'mondev: the receiver is gone.*q quit'" ||
    fail "run3: the warning is not in the status line"
screen | head -n -1 | grep -q 'receiver is gone' && fail "run3: the warning was written over the table"
tmux -L "$socket" send-keys -t table q
restored run3
grep -q 'the receiver is gone' mon.err || fail "run3: the warning did not reach standard error"

echo "PASS"

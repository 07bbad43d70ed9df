# shellcheck shell=bash
# shellcheck disable=SC2154 # tarvo_pid: set by tarvo_start (scripts/lib/processes.sh)
# Mosquitto brokers and clients for the MQTT process tests, on 127.0.0.1
# only, each broker with its own configuration and port; every process is
# started through the harness (scripts/lib/processes.sh) and ended by pid.
#   broker NAME [CONFIG-LINE...]   a broker; its port in $port, pid in $broker_pid
#   subscribe NAME FILE [ARGS...]  mosquitto_sub -v on tarvo/# into FILE, once it
#                                  is subscribed; pid in $sub_pid
#   stop_subscriber, stop_broker
#   make_ca NAME                   NAME.key and NAME.pem, a CA for the tests
#   make_journal FILE N STEP_MS    a journal of N tracking records STEP_MS apart,
#                                  from now on

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

broker() {
  local name="$1" auth="allow_anonymous true"
  shift
  port=$(free_port)
  if printf '%s\n' "$@" | grep -q '^password_file '; then auth="allow_anonymous false"; fi
  # Started by root, the broker would become the user "mosquitto", who may
  # not read this folder: it stays who we are.
  {
    echo "user $(id -un)"
    echo "listener $port 127.0.0.1"
    echo "$auth"
    echo "log_dest file $PWD/$name.broker.log"
    printf '%s\n' "$@"
  } >"$name.conf"
  tarvo_start mosquitto -c "$PWD/$name.conf" 2>"$name.broker.err"
  broker_pid=$tarvo_pid
  tarvo_logs+=("$name.broker.log")
  await "the broker $name on port $port" tcp_listening "$port"
}

stop_broker() { tarvo_stop "$broker_pid" "the broker"; }

# The subscription is in place once a probe published after it shows.
subscribed() {
  mosquitto_pub -h 127.0.0.1 -p "$port" "${sub_args[@]}" -t tarvo/probe/status -m probe 2>/dev/null || return 1
  grep -q '^tarvo/probe/status probe$' "$sub_file"
}

subscribe() {
  local name="$1"
  sub_file="$2"
  shift 2
  sub_args=("$@")
  tarvo_start mosquitto_sub -h 127.0.0.1 -p "$port" "$@" -q 1 -t 'tarvo/#' -v >"$sub_file" 2>"$name.sub.err"
  sub_pid=$tarvo_pid
  await "mosquitto_sub on $name" subscribed
}

stop_subscriber() { tarvo_stop "$sub_pid" "mosquitto_sub"; }

make_ca() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tarvo test $1" -keyout "$1.key" -out "$1.pem" \
    2>/dev/null
}

make_journal() {
  python3 - "$@" <<'PY'
import datetime, json, sys
path, n, step = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
with open(path, "w") as f:
    for i in range(n):
        t = now + datetime.timedelta(milliseconds=i * step)
        line = "#FNF 11,%X,1,0,1,B,601A43330F06B91100008C" % (i + 1)
        f.write(json.dumps({"time": t.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (t.microsecond // 1000),
                            "line": line}) + "\n")
PY
}

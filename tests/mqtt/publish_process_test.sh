#!/usr/bin/env bash
# tarvo-cli publishing to a Mosquitto broker of the test's own (its own
# configuration, a free port on 127.0.0.1), read back by Mosquitto's own
# mosquitto_sub and checked strictly by check_mqtt.py:
#  1. two stations, each tarvo-cli simulate on a pseudo-terminal and
#     monitor --mqtt: every record, valid JSON, in order; the retained
#     status online, offline after a stop, and the last will when a station
#     is killed;
#  2. mqtts:// with --mqtt-ca (a CA made here with openssl), and a broker
#     whose certificate another CA signed, refused with the reason;
#  3. a broker with passwords: --mqtt-credentials, the environment, and a
#     wrong password refused with the reason.
# usage: publish_process_test.sh TARVO_CLI WORK_DIR
set -euo pipefail
usage="usage: publish_process_test.sh TARVO_CLI WORK_DIR"
cli="${1:?$usage}"
work="${2:?$usage}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/processes.sh
source "$here/../../scripts/lib/processes.sh"
# shellcheck source=broker.sh
source "$here/broker.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
check() { python3 "$here/check_mqtt.py" "$@"; }

# 1. Two stations publishing what their receivers send.
broker plain
subscribe plain sub.out
tarvo_logs+=(alpha.err beta.err)
start_simulator "$cli" alpha.T --seed 21 --rate 200 --count 400 2>alpha.sim.err
tarvo_start "$cli" monitor --log alpha.L --mqtt "mqtt://127.0.0.1:$port" --station-id alpha \
  --station 46.5,7.25,1200 "$sim_pty" >/dev/null 2>alpha.err
alpha=$tarvo_pid
alpha_sim=$sim_pid
start_simulator "$cli" beta.T --seed 22 --rate 200 --count 300 2>beta.sim.err
tarvo_start "$cli" monitor --log beta.L --mqtt "mqtt://127.0.0.1:$port" --station-id beta "$sim_pty" \
  >/dev/null 2>beta.err
beta=$tarvo_pid
tarvo_wait -t 120 "$alpha_sim" "alpha's simulator"
tarvo_wait -t 120 "$sim_pid" "beta's simulator"
await_log_of alpha.T alpha.L
await_log_of beta.T beta.L
await "alpha's records at the broker" check count sub.out alpha "$(grep -c '^#' alpha.T)"
await "beta's records at the broker" check count sub.out beta "$(grep -c '^#' beta.T)"
check records sub.out alpha alpha.T || fail "alpha's published records"
check records sub.out beta beta.T || fail "beta's published records"
check status sub.out alpha online lat lon alt_m version uptime_s records frames published dropped queued ||
  fail "alpha's status"
grep -q "publishing the records of station alpha to mqtt://127.0.0.1:$port (tarvo/alpha/records)" alpha.err ||
  fail "alpha does not say where it publishes"

# A clean stop says offline itself; a station that vanishes leaves its last will.
tarvo_stop "$alpha" "alpha, on SIGTERM,"
((tarvo_status == 0)) || fail "alpha exited with $tarvo_status"
await "alpha offline" check status sub.out alpha offline records published
tarvo_stop -KILL "$beta" "beta, killed,"
await "beta's last will" check status sub.out beta offline version
stop_subscriber

# 2. TLS: a CA of this test's own signs the broker's certificate for 127.0.0.1.
make_ca ca
make_ca other
openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -out server.pem \
  -extfile <(printf 'subjectAltName=IP:127.0.0.1\n') 2>/dev/null
broker tls "cafile $work/ca.pem" "certfile $work/server.pem" "keyfile $work/server.key"
subscribe tls tls.out --cafile ca.pem
make_journal tls.jsonl 30 100
"$cli" replay --speed 0 tls.jsonl --mqtt "mqtts://127.0.0.1:$port" --mqtt-ca ca.pem --station-id secure \
  >/dev/null 2>tls.err || fail "replay over TLS failed"
await "the records over TLS" check count tls.out secure 30
check records tls.out secure tls.jsonl || fail "the records over TLS"

tarvo_logs+=(wrong-ca.err)
make_journal slow.jsonl 600 100
tarvo_start "$cli" replay slow.jsonl --mqtt "mqtts://127.0.0.1:$port" --mqtt-ca other.pem --station-id doubtful \
  >/dev/null 2>wrong-ca.err
await "the other CA refused" file_has wrong-ca.err "cannot connect to mqtts://127.0.0.1:$port: .*certificate verify failed"
tarvo_stop "$tarvo_pid" "the replay with the wrong CA"
grep -q "records\? did not reach the broker before the end" wrong-ca.err || fail "the records left over are not said"
stop_subscriber

# 3. Passwords: a file (only its owner may read it), the environment, a wrong one.
mosquitto_passwd -b -c passwords club 's3cret pass' 2>/dev/null
broker auth "password_file $work/passwords"
subscribe auth auth.out -u club -P 's3cret pass'
printf 'club\ns3cret pass\n' >credentials && chmod 600 credentials
make_journal auth.jsonl 20 100
"$cli" replay --speed 0 auth.jsonl --mqtt "mqtt://127.0.0.1:$port" --mqtt-credentials credentials \
  --station-id byfile >/dev/null 2>byfile.err || fail "replay with --mqtt-credentials failed"
TARVO_MQTT_USER=club TARVO_MQTT_PASSWORD='s3cret pass' "$cli" replay --speed 0 auth.jsonl \
  --mqtt "mqtt://127.0.0.1:$port" --station-id byenv >/dev/null 2>byenv.err || fail "replay with the environment failed"
await "the records of byfile" check count auth.out byfile 20
await "the records of byenv" check count auth.out byenv 20
check records auth.out byfile auth.jsonl || fail "records with --mqtt-credentials"
check records auth.out byenv auth.jsonl || fail "records with the environment"
grep -q "may be read by other users" byfile.err && fail "a file only its owner reads is called readable"

tarvo_logs+=(wrong.err)
printf 'club\nguess\n' >wrong && chmod 644 wrong
tarvo_start "$cli" replay slow.jsonl --mqtt "mqtt://127.0.0.1:$port" --mqtt-credentials wrong \
  --station-id intruder >/dev/null 2>wrong.err
await "the wrong password refused" file_has wrong.err "the broker at mqtt://127.0.0.1:$port refused the connection: "
tarvo_stop "$tarvo_pid" "the replay with the wrong password"
grep -q "credentials file 'wrong' may be read by other users" wrong.err || fail "no warning about a readable file"
check count auth.out intruder 1 && fail "the broker took records with a wrong password"
echo PASS

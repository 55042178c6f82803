#!/bin/sh
# Mailings over a slow path: a proxy on 127.0.0.1 (bench/delay_proxy.py) passes every chunk on
# DELAY_MS after it arrived, each way, so every reply a client waits for costs a round trip of
# 2 x DELAY_MS, and counts the round trips (the client sending after the server has sent).
# Behind it postfix's smtp-sink, or for the encrypted runs bench/tls_sink.py (STARTTLS, login,
# PIPELINING). One run each, ROWS mails each:
#   the program with /sofort and MailsProVerbindung 1 and 100, plain and with STARTTLS + login;
#   a Python smtplib loop (one connection per mail, as Python mail-merge tools send);
#   smtp-source, one connection per mail, and smtp-source -d, one connection for all.
# Prints ms and round trips per mail (the program's times include its start-up), then, without
# the proxy, the program with 100 mails per connection against smtp-source -d in mails per
# second: as a whole process, and without the start-up (the median time of a run over one row).
# Goals with 100 mails per connection: at most 1.3 round trips per mail, plain and encrypted;
# on the proxy at least 3x as fast as smtp-source -d and 6x as fast as the Python loop; on
# loopback at least as many mails per second as smtp-source -d.
#
#   bench/latency.sh [ROWS]        (default 200)
#
#   BUILD_DIR      build folder (default build)
#   PROGRAM        the program to run (default $BUILD_DIR/bin/serienmail; built first when it
#                  lies in $BUILD_DIR/bin)
#   DELAY_MS       added delay each way (default 10)
#   CONNECT_DELAY  1: every new connection also costs the round trip of a TCP handshake (the
#                  proxy connects to the server 2 x DELAY_MS late); default 0, set-up is free
#   LOOPBACK_ROWS  mails of the loopback comparison (default 20000)
#   ROUNDS         interleaved rounds of the loopback comparison (default 3); the median counts
#   TRACE_DIR      when set, the proxy writes a line per chunk of each run there (RUN.txt)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PROGRAM=${PROGRAM:-$BUILD_DIR/bin/serienmail}
ROWS=${1:-200}
DELAY_MS=${DELAY_MS:-10}
CONNECT_DELAY=${CONNECT_DELAY:-0}
LOOPBACK_ROWS=${LOOPBACK_ROWS:-20000}
ROUNDS=${ROUNDS:-3}
PYTHON=/usr/bin/python3
SENDER=absender@example.org
ACCOUNT=rundbrief
PASSWORD=Sommerfest-2026
BIG_BATCH=100

. "$ROOT/bench/sink.sh"

# sink.sh stops smtp-sink and removes $WORK; the proxy and the TLS sink are stopped here too.
HELPER_PIDS=
stop_helpers() {
    for pid in $HELPER_PIDS; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    HELPER_PIDS=
}
finish() {
    stop_helpers
    cleanup
}
trap finish EXIT
trap 'exit 130' INT TERM

require_program

# Starts a helper in the background that writes its port to the file given first, waits for
# that file, at most 10 s, and leaves the port in HELPER_PORT.
start_helper() {
    port_file=$1
    shift
    rm -f "$port_file"
    "$@" &
    HELPER_PIDS="$HELPER_PIDS $!"
    tries=0
    while [ ! -s "$port_file" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "$1 $2 did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    HELPER_PORT=$(cat "$port_file")
}

# start_proxy UPSTREAM_PORT LABEL
start_proxy() {
    upstream_port=$1
    if [ -n "${TRACE_DIR:-}" ]; then
        mkdir -p "$TRACE_DIR"
        set -- --trace "$TRACE_DIR/$(echo "$2" | tr -c 'A-Za-z0-9=+\n-' '_').txt"
    else
        set --
    fi
    start_helper "$WORK/proxy.port" "$PYTHON" "$ROOT/bench/delay_proxy.py" "$upstream_port" \
        "$WORK/proxy.port" "$WORK/proxy.stats" --delay-ms "$DELAY_MS" \
        --connect-delay-ms "$(echo "$CONNECT_DELAY $DELAY_MS" | awk '{print $1 * 2 * $2}')" "$@"
}

start_tls_sink() {
    start_helper "$WORK/tls.port" "$PYTHON" "$ROOT/bench/tls_sink.py" "$WORK/certs/server.pem" \
        "$WORK/certs/server.key" "$ACCOUNT" "$PASSWORD" "$WORK/tls.port" "$WORK/tls.stats"
}

# A program folder with the text (2 KB) and a list of the given number of rows.
make_program_dir() {
    dir=$1
    mkdir -p "$dir"
    cp "$PROGRAM" "$dir/serienmail"
    $PYTHON "$ROOT/bench/merge_mails.py" mailing "$dir" "$2"
}

# The password as Mail.ini keeps it: every byte xor 0x5A, here in the escaped form ("Z", then
# %XX per byte) that the program reads whatever the bytes are.
SCRAMBLED=$($PYTHON -c '
import sys
print("Z" + "".join("%%%02X" % (b ^ 0x5A) for b in sys.argv[1].encode()))' "$PASSWORD")

# Mail.ini of a program folder: write_mail_ini DIR PORT MAILS_PER_CONNECTION plain|tls
write_mail_ini() {
    {
        printf '[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=%s\r\nMailsProVerbindung=%s\r\n' "$2" "$3"
        if [ "$4" = tls ]; then
            printf 'Security=1\r\nCAFile=%s\r\nSMTPAuthenticationType=1\r\n' "$WORK/certs/ca.pem"
            printf 'ServerUser=%s\r\nServerPassword=%s\r\n' "$ACCOUNT" "$SCRAMBLED"
        else
            printf 'SMTPAuthenticationType=0\r\n'
        fi
        printf '[Email]\r\nPersonalEmail=%s\r\nRealname=Max Absender\r\n' "$SENDER"
        printf 'replyto=antwort@example.org\r\n'
        printf '[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\nSentObjects=.\\Gesendet\r\n'
    } >"$1/Mail.ini"
}


# Runs the program on its folder within LIMIT seconds; leaves the seconds it took in SECONDS_TAKEN
# and the processor seconds (user and system) in CPU_TAKEN. A run that did not send every mail
# is reported and marks the whole benchmark failed.
FAILED=0
run_program() {
    dir=$1
    rm -f "$dir/Email.log"
    start=$(now)
    (cd "$dir" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%U %S' -o "$dir/cpu.txt" \
        timeout "$LIMIT" ./serienmail Liste.csv /S:Rundbrief /B:text.txt /sofort /still \
        2>"$dir/errors.txt") ||
        echo "the program ended with status $? ($(head -c 300 "$dir/errors.txt"))" >&2
    took=$(seconds_since "$start")
    # One line per mail; a line with a result field other than "gesendet" is no sent mail.
    sent=$(awk -F '\t' '{ sub(/\r$/, "") } NF == 3 || $4 == "gesendet"' "$dir/Email.log" \
        2>/dev/null | wc -l)
    if [ "$sent" -ne "$(wc -l <"$dir/Liste.csv")" ]; then
        echo "the program sent $sent of $(wc -l <"$dir/Liste.csv") mails" >&2
        FAILED=1
    fi
    SECONDS_TAKEN=$took
    CPU_TAKEN=$(awk '{printf "%.2f", $1 + $2}' "$dir/cpu.txt")
}

# One line of the table from the seconds of a run and the proxy's counters (and the TLS
# sink's, when given).
TABLE=$WORK/table
add_row() {
    label=$1
    seconds=$2
    read -r turns connections <"$WORK/proxy.stats"
    logins=-
    if [ -n "${3:-}" ]; then
        read -r _ logins _ <"$WORK/tls.stats"
    fi
    echo "$label|$seconds|$turns|$connections|$logins" >>"$TABLE"
    echo "$label: $seconds s, $turns round trips, $connections connections, logins $logins" >&2
}

# proxied LABEL plain|tls COMMAND...: runs the command (@PORT@ in an argument stands for the
# proxy's port) through a fresh proxy, in front of smtp-sink or of a fresh TLS sink.
proxied() {
    label=$1
    kind=$2
    shift 2
    upstream=$PORT
    if [ "$kind" = tls ]; then
        start_tls_sink
        upstream=$HELPER_PORT
    fi
    start_proxy "$upstream" "$label"
    proxy_port=$HELPER_PORT
    for arg; do
        shift
        case $arg in
        *@PORT@*) arg=${arg%%@PORT@*}$proxy_port${arg#*@PORT@} ;;
        esac
        set -- "$@" "$arg"
    done
    start=$(now)
    timeout "$LIMIT" "$@" || {
        echo "$label ended with status $?" >&2
        FAILED=1
    }
    seconds=$(seconds_since "$start")
    stop_helpers
    if [ "$kind" = tls ]; then add_row "$label" "$seconds" tls; else add_row "$label" "$seconds"; fi
}

# program_proxied LABEL plain|tls MAILS_PER_CONNECTION
program_proxied() {
    upstream=$PORT
    if [ "$2" = tls ]; then
        start_tls_sink
        upstream=$HELPER_PORT
    fi
    start_proxy "$upstream" "$1"
    write_mail_ini "$WORK/program" "$HELPER_PORT" "$3" "$2"
    run_program "$WORK/program"
    stop_helpers
    if [ "$2" = tls ]; then add_row "$1" "$SECONDS_TAKEN" tls; else add_row "$1" "$SECONDS_TAKEN"; fi
}

start_sink
$PYTHON "$ROOT/tests/scripts/make_tls_certs.py" "$WORK/certs" >/dev/null
make_program_dir "$WORK/program" "$ROWS"
$PYTHON "$ROOT/bench/merge_mails.py" file "$WORK/program" "$WORK/mail.txt"
# Every sender gets a minute plus a second per mail, far more than it needs.
LIMIT=$((60 + ROWS))

echo "== $ROWS mails of 2 KB text through a proxy adding $DELAY_MS ms each way"
echo "program: $PROGRAM"
program_proxied "serienmail N=1 plain" plain 1
program_proxied "serienmail N=$BIG_BATCH plain" plain "$BIG_BATCH"
program_proxied "serienmail N=1 STARTTLS+login" tls 1
program_proxied "serienmail N=$BIG_BATCH STARTTLS+login" tls "$BIG_BATCH"
proxied "Python smtplib loop" plain "$PYTHON" "$ROOT/bench/merge_mails.py" loop @PORT@ "$WORK/program"
proxied "smtp-source" plain smtp-source -s 1 -m "$ROWS" -F "$WORK/mail.txt" -f "$SENDER" \
    -t empfaenger0@example.org 127.0.0.1:@PORT@
proxied "smtp-source -d" plain smtp-source -d -s 1 -m "$ROWS" -F "$WORK/mail.txt" -f "$SENDER" \
    -t empfaenger0@example.org 127.0.0.1:@PORT@

echo
awk -F '|' -v rows="$ROWS" '
    BEGIN { printf "| %-32s | %11s | %20s | %11s | %6s |\n", "sender", "ms per mail",
                   "round trips per mail", "connections", "logins"
            printf "|%s|%s|%s|%s|%s|\n", "----------------------------------", "-------------",
                   "----------------------", "-------------", "--------" }
    { printf "| %-32s | %11.1f | %20.2f | %11d | %6s |\n", $1, $2 * 1000 / rows, $3 / rows, $4, $5 }
' "$TABLE"
if [ "$CONNECT_DELAY" = 1 ]; then
    echo "(round trip: the client sending after the server has sent; every new connection"
    echo " costs one more for its TCP handshake, not counted in the column)"
else
    echo "(round trip: the client sending after the server has sent; the TCP set-up is not delayed)"
fi

# Seconds of a row of the table, and its round trips per mail.
seconds_of() { awk -F '|' -v label="$1" '$1 == label { print $2 }' "$TABLE"; }
trips_of() {
    awk -F '|' -v label="$1" -v rows="$ROWS" '$1 == label { printf "%.2f", $3 / rows }' "$TABLE"
}
# goal TEXT VALUE OP LIMIT: one line with the value and whether it meets the goal.
goal() {
    met=$(echo "$2 $4" |
        awk -v op="$3" '{ print ((op == "<=" ? $1 <= $2 : $1 >= $2) ? "met" : "NOT met") }')
    printf '%-58s %6s  (goal %s %s): %s\n' "$1" "$2" "$3" "$4" "$met"
}

PLAIN=$(seconds_of "serienmail N=$BIG_BATCH plain")
echo
goal "round trips per mail, N=$BIG_BATCH plain" "$(trips_of "serienmail N=$BIG_BATCH plain")" "<=" 1.3
goal "round trips per mail, N=$BIG_BATCH STARTTLS+login" \
    "$(trips_of "serienmail N=$BIG_BATCH STARTTLS+login")" "<=" 1.3
goal "speed-up, N=$BIG_BATCH plain over smtp-source -d" \
    "$(ratio "$(seconds_of "smtp-source -d")" "$PLAIN")" ">=" 3
goal "speed-up, N=$BIG_BATCH plain over the Python loop" \
    "$(ratio "$(seconds_of "Python smtplib loop")" "$PLAIN")" ">=" 6
echo "(N=$BIG_BATCH STARTTLS+login over smtp-source -d, plain: $(ratio "$(seconds_of "smtp-source -d")" \
    "$(seconds_of "serienmail N=$BIG_BATCH STARTTLS+login")"))"

echo
echo "== $LOOPBACK_ROWS mails straight to smtp-sink on 127.0.0.1:$PORT (no proxy), $ROUNDS rounds"
make_program_dir "$WORK/loopback" "$LOOPBACK_ROWS"
write_mail_ini "$WORK/loopback" "$PORT" "$BIG_BATCH" plain
make_program_dir "$WORK/single" 1
write_mail_ini "$WORK/single" "$PORT" 1 plain
LIMIT=$((60 + LOOPBACK_ROWS / 10))
# The program's time counts twice: as a whole process, and without its start-up, taken as the
# median time of a run over a one-row list (0 when that is no less than the whole run: too few
# mails to tell). On a busy machine the processor seconds (user and system) of each sender
# say more than its wall-clock rate.
OURS='' OURS_SECONDS='' SOURCE='' STARTUP='' OURS_CPU='' SOURCE_CPU=''
round=1
while [ "$round" -le "$ROUNDS" ]; do
    run_program "$WORK/single"
    STARTUP="$STARTUP $SECONDS_TAKEN"
    run_program "$WORK/loopback"
    OURS_CPU="$OURS_CPU $CPU_TAKEN"
    OURS_SECONDS="$OURS_SECONDS $SECONDS_TAKEN"
    OURS="$OURS $(echo "$LOOPBACK_ROWS $SECONDS_TAKEN" | awk '{printf "%.1f", $1 / $2}')"
    start=$(now)
    /usr/bin/time -f '%U %S' -o "$WORK/source.cpu" timeout "$LIMIT" smtp-source -d -s 1 \
        -m "$LOOPBACK_ROWS" -F "$WORK/mail.txt" -f "$SENDER" -t empfaenger0@example.org \
        127.0.0.1:"$PORT" || FAILED=1
    SOURCE_CPU="$SOURCE_CPU $(awk '{printf "%.2f", $1 + $2}' "$WORK/source.cpu")"
    SOURCE="$SOURCE $(echo "$LOOPBACK_ROWS $(seconds_since "$start")" | awk '{printf "%.1f", $1 / $2}')"
    round=$((round + 1))
done
# shellcheck disable=SC2086
OURS_RATE=$(median $OURS)
# shellcheck disable=SC2086
NET_RATE=$(echo "$LOOPBACK_ROWS $(median $OURS_SECONDS) $(median $STARTUP)" |
    awk '{printf "%.1f", ($2 > $3) ? ($1 - 1) / ($2 - $3) : 0}')
# shellcheck disable=SC2086
SOURCE_RATE=$(median $SOURCE)
echo "serienmail N=$BIG_BATCH, whole process:    $OURS_RATE mails/s (runs:$OURS; cpu s:$OURS_CPU)"
echo "serienmail N=$BIG_BATCH, without start-up: $NET_RATE mails/s (start-up and one mail, s:$STARTUP)"
echo "smtp-source -d:                   $SOURCE_RATE mails/s (runs:$SOURCE; cpu s:$SOURCE_CPU)"
goal "loopback, serienmail N=$BIG_BATCH over smtp-source -d, sending" \
    "$(ratio "$NET_RATE" "$SOURCE_RATE")" ">=" 1
goal "loopback, the same, whole process" "$(ratio "$OURS_RATE" "$SOURCE_RATE")" ">=" 1

if [ "$FAILED" -ne 0 ]; then
    echo "some run did not send all its mails (see above)" >&2
    exit 1
fi

#!/bin/sh
# A whole mailing on loopback against postfix's smtp-sink: the program started with
# "Liste.csv /S:Rundbrief /B:text.txt /sofort" on a list of ROWS recipients (2 KB text,
# salutation on), timed as a whole process (start-up and window included). Beside it, in
# interleaved rounds, smtp-source sending ROWS copies of a ready-made mail of the same size
# (`-F`, one connection per mail) and a Python smtplib loop sending the same personalised mails
# (one connection per mail, as Python mail-merge tools do it). Goal: the program at least 0.7x
# smtp-source and 2x Python. Then the peak memory of the program for ROWS and 5 x ROWS rows.
#
#   bench/send_run.sh [ROWS]        (default 1000)
#
#   BUILD_DIR   build folder (default build)
#   PROGRAM     the program to run (default $BUILD_DIR/bin/serienmail; built first when it
#               lies in $BUILD_DIR/bin)
#   ROUNDS      interleaved rounds (default 3); the median of each sender counts
#   PROFILE=1   afterwards, one more run of the program under perf (cpu-clock) and its top
#               entries by DSO and by symbol
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
PROGRAM=${PROGRAM:-$BUILD_DIR/bin/serienmail}
ROWS=${1:-1000}
ROUNDS=${ROUNDS:-3}
PROFILE=${PROFILE:-0}
PYTHON=/usr/bin/python3
SENDER=absender@example.org

. "$ROOT/bench/sink.sh"

require_program
start_sink

# A program folder with its Mail.ini, the text and a list of the given number of rows.
make_program_dir() {
    dir=$1
    rows=$2
    mkdir -p "$dir"
    cp "$PROGRAM" "$dir/serienmail"
    printf '[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=%s\r\nSMTPAuthenticationType=0\r\n' "$PORT" >"$dir/Mail.ini"
    printf '[Email]\r\nPersonalEmail=%s\r\nRealname=Max Absender\r\nreplyto=antwort@example.org\r\n' "$SENDER" >>"$dir/Mail.ini"
    printf '[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\nSentObjects=.\\Gesendet\r\n' >>"$dir/Mail.ini"
    $PYTHON "$ROOT/bench/merge_mails.py" mailing "$dir" "$rows"
}

# Fails unless the program logged one sent mail per list row.
check_sent_all() {
    dir=$1
    sent=$(wc -l <"$dir/Email.log")
    if [ "$sent" -ne "$(wc -l <"$dir/Liste.csv")" ]; then
        echo "the program sent $sent of $(wc -l <"$dir/Liste.csv") mails" >&2
        exit 1
    fi
}

# Runs the program on its folder, optionally under a wrapper; prints "seconds peak-kB".
run_program() {
    dir=$1
    shift
    rm -f "$dir/Email.log"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%e %M' -o "$dir/time.txt" \
        "$@" ./serienmail Liste.csv /S:Rundbrief /B:text.txt /sofort 2>/dev/null)
    check_sent_all "$dir"
    cat "$dir/time.txt"
}


python_loop() {
    $PYTHON "$ROOT/bench/merge_mails.py" loop "$PORT" "$1"
}

smtp_source() {
    smtp-source -s 1 -m "$ROWS" -F "$1" -f "$SENDER" -t empfaenger0@example.org 127.0.0.1:"$PORT"
}

echo "== $ROWS personalised mails of 2 KB text, one connection each, to smtp-sink on 127.0.0.1:$PORT"
echo "program: $PROGRAM"
make_program_dir "$WORK/p1" "$ROWS"
$PYTHON "$ROOT/bench/merge_mails.py" file "$WORK/p1" "$WORK/mail.txt"
echo "smtp-source message: $(wc -c <"$WORK/mail.txt") bytes"
# The machine may be shared, so the senders take turns, round by round, and the median counts.
OURS='' PY='' SOURCE='' OURS_KB=0
round=1
while [ "$round" -le "$ROUNDS" ]; do
    times=$(run_program "$WORK/p1")
    # shellcheck disable=SC2086
    set -- $times
    OURS="$OURS $(rate "$ROWS" "$1")"
    OURS_KB=$2
    START=$(date +%s.%N)
    smtp_source "$WORK/mail.txt"
    SOURCE="$SOURCE $(rate "$ROWS" "$(seconds_since "$START")")"
    START=$(date +%s.%N)
    python_loop "$WORK/p1"
    PY="$PY $(rate "$ROWS" "$(seconds_since "$START")")"
    round=$((round + 1))
done
# shellcheck disable=SC2086
OURS_RATE=$(median $OURS)
# shellcheck disable=SC2086
SOURCE_RATE=$(median $SOURCE)
# shellcheck disable=SC2086
PY_RATE=$(median $PY)
echo "serienmail /sofort:  $OURS_RATE mails/s, whole process (runs:$OURS; peak RSS $OURS_KB kB)"
echo "smtp-source -F:      $SOURCE_RATE mails/s (runs:$SOURCE)"
echo "Python smtplib loop: $PY_RATE mails/s (runs:$PY)"
echo "ratio to smtp-source: $(ratio "$OURS_RATE" "$SOURCE_RATE") (goal >= 0.7)"
echo "ratio to Python:      $(ratio "$OURS_RATE" "$PY_RATE") (goal >= 2)"

BIG=$((ROWS * 5))
echo "== memory in the list's length"
make_program_dir "$WORK/p5" "$BIG"
times=$(run_program "$WORK/p5")
# shellcheck disable=SC2086
set -- $times
echo "peak RSS: $OURS_KB kB for $ROWS rows, $2 kB for $BIG rows ($(rate "$BIG" "$1") mails/s)"

if [ "$PROFILE" = 1 ]; then
    echo "== profile of one run over $ROWS rows (perf, cpu-clock, 2000 Hz)"
    times=$(run_program "$WORK/p1" perf record -q -e cpu-clock -F 2000 -g -o "$WORK/perf.data" --)
    # shellcheck disable=SC2086
    set -- $times
    echo "($(rate "$ROWS" "$1") mails/s under perf)"
    for keys in dso dso,symbol; do
        echo "-- top 15 by $keys"
        perf report -i "$WORK/perf.data" --no-children -g none --sort "$keys" --stdio 2>/dev/null |
            grep -v -e '^#' -e '^$' | sed -E 's/( +-)+ *$//; s/ +$//' | head -15
    done
fi

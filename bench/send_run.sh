#!/bin/sh
# A whole mailing on loopback against postfix's smtp-sink: the built program started with
# "Liste.csv /S:Rundbrief /B:text.txt /sofort" on a list of ROWS recipients (2 KB text,
# salutation on), timed as a whole process (start-up and window included). For comparison
# the same personalised mails from a Python smtplib loop (one connection per mail, as Python
# mail-merge tools do it) and from smtp-source (one message per connection). Then the peak
# memory of the program for ROWS and for 5 x ROWS rows.
#
#   bench/send_run.sh [ROWS]        (BUILD_DIR selects the build folder, default build)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
ROWS=${1:-1000}
PYTHON=/usr/bin/python3

. "$ROOT/bench/sink.sh"

cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target serienmail -j2 >/dev/null
start_sink

# A program folder with its Mail.ini, the text and a list of the given number of rows.
make_program_dir() {
    dir=$1
    rows=$2
    mkdir -p "$dir"
    cp "$BUILD_DIR/bin/serienmail" "$dir/serienmail"
    printf '[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=%s\r\nSMTPAuthenticationType=0\r\n' "$PORT" >"$dir/Mail.ini"
    printf '[Email]\r\nPersonalEmail=absender@example.org\r\nRealname=Max Absender\r\nreplyto=antwort@example.org\r\n' >>"$dir/Mail.ini"
    printf '[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\nSentObjects=.\\Gesendet\r\n' >>"$dir/Mail.ini"
    $PYTHON - "$dir" "$rows" <<'PY'
import sys
folder, rows = sys.argv[1], int(sys.argv[2])
line = "Wir laden Sie herzlich zu unserem Sommerfest am Rhein ein; für Getränke ist gesorgt.\r\n"
text = (line * (2048 // len(line.encode()) + 1)).encode()[:2048]
open(folder + "/text.txt", "wb").write(text)
with open(folder + "/Liste.csv", "wb") as f:
    for i in range(rows):
        f.write(("Name%d;Vorname%d;empfaenger%d@example.org;%s\r\n"
                 % (i, i, i, "wmx"[i % 3])).encode())
PY
}

# Runs the program on its folder; prints "seconds peak-kB".
run_program() {
    dir=$1
    (cd "$dir" && QT_QPA_PLATFORM=offscreen /usr/bin/time -f '%e %M' -o "$dir/time.txt" \
        ./serienmail Liste.csv /S:Rundbrief /B:text.txt /sofort 2>/dev/null)
    lines=$(wc -l <"$dir/Email.log")
    if [ "$lines" -ne "$(wc -l <"$dir/Liste.csv")" ]; then
        echo "the program sent $lines of $(wc -l <"$dir/Liste.csv") mails" >&2
        exit 1
    fi
    cat "$dir/time.txt"
}

rate() { echo "$1 $2" | awk '{printf "%.1f", $1 / $2}'; }
# The middle of three numbers.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
seconds_since() { echo "$1 $(date +%s.%N)" | awk '{printf "%.3f", $2 - $1}'; }

python_loop() {
    $PYTHON - "$PORT" "$1" <<'PY'
import smtplib, sys
from email.message import EmailMessage
port, folder = int(sys.argv[1]), sys.argv[2]
text = open(folder + "/text.txt", encoding="utf-8").read().replace("\r\n", "\n")
forms = {"w": "Sehr geehrte Frau %s,", "m": "Sehr geehrter Herr %s,"}
for row in open(folder + "/Liste.csv", encoding="utf-8"):
    name, first, address, typ = row.rstrip("\r\n").split(";")
    salutation = forms.get(typ, "Sehr geehrte Damen und Herren,")
    if "%s" in salutation:
        salutation %= name
    msg = EmailMessage()
    msg["From"] = "Max Absender <absender@example.org>"
    msg["To"] = address
    msg["Reply-To"] = "antwort@example.org"
    msg["Subject"] = "Rundbrief"
    msg.set_content(salutation + "\n\n" + text)
    with smtplib.SMTP("127.0.0.1", port) as smtp:
        smtp.send_message(msg)
PY
}

# The machine may be shared, so each sender runs three times, interleaved, and the median counts.
echo "== $ROWS personalised mails of 2 KB text, one connection each, to smtp-sink on 127.0.0.1:$PORT"
make_program_dir "$WORK/p1" "$ROWS"
OURS= PY= SOURCE= OURS_KB=0
for round in 1 2 3; do
    rm -f "$WORK/p1/Email.log"
    set -- $(run_program "$WORK/p1")
    OURS="$OURS $(rate "$ROWS" "$1")"
    OURS_KB=$2
    START=$(date +%s.%N)
    python_loop "$WORK/p1"
    PY="$PY $(rate "$ROWS" "$(seconds_since "$START")")"
    START=$(date +%s.%N)
    smtp-source -s 1 -m "$ROWS" -l 2048 -f absender@example.org -t empfaenger@example.org 127.0.0.1:"$PORT"
    SOURCE="$SOURCE $(rate "$ROWS" "$(seconds_since "$START")")"
done
# shellcheck disable=SC2086
OURS_RATE=$(median $OURS)
# shellcheck disable=SC2086
PY_RATE=$(median $PY)
# shellcheck disable=SC2086
SOURCE_RATE=$(median $SOURCE)
echo "serienmail /sofort:  $OURS_RATE mails/s, whole process (runs:$OURS; peak RSS $OURS_KB kB)"
echo "Python smtplib loop: $PY_RATE mails/s (runs:$PY)"
echo "smtp-source:         $SOURCE_RATE mails/s (runs:$SOURCE)"
echo "ratio to Python:      $(echo "$OURS_RATE $PY_RATE" | awk '{printf "%.2f", $1 / $2}') (goal >= 2)"
echo "ratio to smtp-source: $(echo "$OURS_RATE $SOURCE_RATE" | awk '{printf "%.2f", $1 / $2}') (goal >= 0.7)"

BIG=$((ROWS * 5))
echo "== memory in the list's length"
make_program_dir "$WORK/p5" "$BIG"
set -- $(run_program "$WORK/p5")
echo "peak RSS: $OURS_KB kB for $ROWS rows, $2 kB for $BIG rows ($(rate "$BIG" "$1") mails/s)"

#!/bin/sh
# Loopback send benchmark: Serienmail's SMTP client against postfix's smtp-sink, with
# smtp-source sending the same number of mails as the reference (one mail per connection
# for both), then one mail with a 100 MB attachment (throughput and peak memory).
#
#   bench/smtp_send.sh [MAILS]   (BUILD_DIR: build folder, default build; ROUNDS: default 3)
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
MAILS=${1:-2000}
ROUNDS=${ROUNDS:-3}
ATTACHMENT_MB=${ATTACHMENT_MB:-100}
PYTHON=/usr/bin/python3

. "$ROOT/bench/sink.sh"

cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null
cmake --build "$BUILD_DIR" --target bench_smtp_client -j2 >/dev/null
CLIENT=$BUILD_DIR/bin/bench_smtp_client
start_sink


# Rounds alternate between the two clients so that a busy machine hurts both alike; the best
# round of each is compared.
echo "== $MAILS mails of about 2 KB, one connection each, to smtp-sink on 127.0.0.1:$PORT"
OURS_BEST=0
SOURCE_BEST=0
ROUND=1
while [ "$ROUND" -le "$ROUNDS" ]; do
    OURS_RATE=$("$CLIENT" mails "$PORT" "$MAILS" | awk '{print $6}')
    START=$(now)
    smtp-source -s 1 -m "$MAILS" -l 2048 -f bench@example.org -t rcpt@example.org 127.0.0.1:"$PORT"
    END=$(now)
    SOURCE_RATE=$(echo "$START $END $MAILS" | awk '{printf "%.1f", $3 / ($2 - $1)}')
    echo "round $ROUND: serienmail $OURS_RATE mails/s, smtp-source $SOURCE_RATE mails/s"
    OURS_BEST=$(echo "$OURS_BEST $OURS_RATE" | awk '{print ($2 > $1) ? $2 : $1}')
    SOURCE_BEST=$(echo "$SOURCE_BEST $SOURCE_RATE" | awk '{print ($2 > $1) ? $2 : $1}')
    ROUND=$((ROUND + 1))
done
echo "serienmail:  $OURS_BEST mails/s (best of $ROUNDS)"
echo "smtp-source: $SOURCE_BEST mails/s (best of $ROUNDS)"
echo "ratio:       $(echo "$OURS_BEST $SOURCE_BEST" | awk '{printf "%.2f", $1 / $2}') (goal >= 0.8)"

echo "== one mail with a $ATTACHMENT_MB MB attachment"
head -c "$((ATTACHMENT_MB * 1024 * 1024))" /dev/urandom >"$WORK/anlage.bin"
"$CLIENT" attachment "$PORT" "$WORK/anlage.bin" | awk '{
    printf "throughput:  %s MB/s (%s MB in %s s)\n", $6, $2, $4;
    printf "peak RSS above idle: %s MB (goal < 32 MB; idle %s kB, peak %s kB)\n", $12, $8, $10 }'

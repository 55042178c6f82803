#!/bin/sh
# Sends 1,000 mails, one connection each, plain, over STARTTLS and over TLS from the first
# byte, to a sink in the same process, and prints mails per second and what an encrypted mail
# costs against a plain one. Goal: STARTTLS at most 3x the plain per-mail time.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
certs=$(mktemp -d)
trap 'rm -rf "$certs"' EXIT
/usr/bin/python3 "$root/tests/scripts/make_tls_certs.py" "$certs" >/dev/null
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_smtp_tls -j2 >/dev/null
"$build/bin/bench_smtp_tls" "$certs/ca.pem" "$certs/server.pem" "$certs/server.key" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@" | tee "$certs/out"
awk '/_median/ && /mails_per_s/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^mails_per_s=/) { split($i, v, "="); rate = v[2] }
        scale = rate ~ /k\/s$/ ? 1000 : 1; sub(/k?\/s$/, "", rate); rate *= scale
        if ($1 ~ /^plainMails/) plain = rate; else if ($1 ~ /^startTlsMails/) tls = rate; else implicit = rate }
     END { if (plain && tls)
             printf "plain %.0f mails/s (%.0f us each), STARTTLS %.0f mails/s (%.0f us each): %.2fx per mail (goal <= 3x)\n",
                    plain, 1e6 / plain, tls, 1e6 / tls, plain / tls
           if (plain && implicit)
             printf "TLS from the first byte %.0f mails/s (%.0f us each): %.2fx per mail\n",
                    implicit, 1e6 / implicit, plain / implicit }' "$certs/out"

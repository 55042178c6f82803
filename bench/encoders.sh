#!/bin/sh
# Throughput of the content encoders beside reference tools on the very same bytes:
# Base64 as the attachment writer drives it against coreutils `base64 -w 76`, and
# quoted-printable of German text against Python's quopri. Figures in MiB/s.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SERIENMAIL_BENCH_BUILD:-$root/build-bench}
python=/usr/bin/python3

echo "Building bench_encoders (Release) in $build ..."
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_encoders -j2 >/dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
trap 'exit 130' INT TERM

size=$((64 * 1024 * 1024))
head -c "$size" /dev/urandom >"$data/binary"
"$python" - "$data/text" "$size" <<'EOF'
import sys
words = ("Sehr geehrte Damen und Herren, wir freuen uns über Ihre Anfrage zur Größe der "
         "Lieferung. Die Prüfung ergab, dass die Bestätigung für März schon vorliegt; "
         "bitte überweisen Sie den Betrag bis Freitag. Mit freundlichen Grüßen aus Köln "
         "und Düsseldorf, Ihr Kundendienst für Bürobedarf, Straße 12, Öffnungszeiten "
         "täglich.").split()
path, size = sys.argv[1], int(sys.argv[2])
text, line, i = bytearray(), "", 0
while len(text) < size:
    word = words[i % len(words)]
    i += 1
    if line and len(line) + 1 + len(word) > 60:
        text += line.encode() + b"\r\n"
        line = word
    else:
        line = line + " " + word if line else word
open(path, "wb").write(bytes(text[:size]))
EOF

SERIENMAIL_BENCH_BINARY="$data/binary" SERIENMAIL_BENCH_TEXT="$data/text" \
    "$build/bin/bench_encoders" --benchmark_repetitions=5 \
    --benchmark_out="$data/result.json" --benchmark_out_format=json

echo
echo "Reference tools on the same files (best of 5 by CPU time, as Google Benchmark counts):"
"$python" - "$data" <<'EOF'
import json, quopri, resource, subprocess, sys, time

data = sys.argv[1]
mib = 1024 * 1024

def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime

def best(run, clock, times=5):
    fastest = None
    for _ in range(times):
        start = clock()
        run()
        elapsed = clock() - start
        fastest = elapsed if fastest is None else min(fastest, elapsed)
    return fastest

binary = open(f"{data}/binary", "rb").read()
text = open(f"{data}/text", "rb").read()
with open("/dev/null", "wb") as null:
    coreutils = len(binary) / mib / best(lambda: subprocess.run(
        ["base64", "-w", "76", f"{data}/binary"], stdout=null, check=True), children_cpu)
python_qp = len(text) / mib / best(lambda: quopri.encodestring(text), time.process_time)

# Best repetition, as for the references: on a shared machine the best run is the one
# least disturbed by others.
ours = {}
for b in json.load(open(f"{data}/result.json"))["benchmarks"]:
    if b.get("run_type") == "iteration":
        name = b["run_name"].split("/")[0]
        ours[name] = max(ours.get(name, 0), b["bytes_per_second"] / mib)

rows = [
    ("Base64, 57-byte chunks + CR LF", ours["base64AttachmentLines"],
     "coreutils base64 -w 76", coreutils, 1.0),
    ("QP, line by line as the writer", ours["quotedPrintableTextLines"],
     "Python quopri.encodestring", python_qp, 3.0),
    ("QP, encodeQuotedPrintableText", ours["quotedPrintableTextWhole"],
     "Python quopri.encodestring", python_qp, 3.0),
]
print(f"{'Serienmail (best of 5)':34} {'MiB/s':>8}   {'reference':28} {'MiB/s':>8}  ratio  goal")
for name, mine, ref_name, ref, goal in rows:
    ratio = mine / ref
    verdict = "met" if ratio >= goal else "MISSED"
    print(f"{name:34} {mine:8.0f}   {ref_name:28} {ref:8.0f}  {ratio:5.2f}  >= {goal:.0f}x {verdict}")
EOF

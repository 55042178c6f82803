# shellcheck shell=sh
# Shared by the send benchmarks (sourced, not run): installs postfix's smtp-sink and
# smtp-source when missing (the postfix daemon is not started), starts smtp-sink on a free
# loopback port ($PORT), waits until it accepts connections, and stops it on exit together
# with removing $WORK. Also what the program's send benchmarks share: require_program and a
# few helpers for times and rates.
PYTHON=${PYTHON:-/usr/bin/python3}

if ! command -v smtp-sink >/dev/null 2>&1 && [ ! -x /usr/sbin/smtp-sink ]; then
    echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
    DEBIAN_FRONTEND=noninteractive apt-get install -y postfix >/dev/null
fi
PATH=$PATH:/usr/sbin

WORK=$(mktemp -d)
SINK_PID=
cleanup() {
    if [ -n "$SINK_PID" ]; then
        kill "$SINK_PID" 2>/dev/null || true
        wait "$SINK_PID" 2>/dev/null || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_sink() {
    PORT=$($PYTHON -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    sink_user=
    [ "$(id -u)" = 0 ] && sink_user="-u nobody"
    # shellcheck disable=SC2086
    smtp-sink $sink_user 127.0.0.1:"$PORT" 256 &
    SINK_PID=$!
    # Wait until the sink accepts connections, at most 10 s.
    $PYTHON - "$PORT" <<'PY'
import socket, sys, time
deadline = time.time() + 10
while True:
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
        break
    except OSError:
        if time.time() > deadline:
            sys.exit("smtp-sink did not start")
        time.sleep(0.05)
PY
}

# Builds $PROGRAM first when it lies in $BUILD_DIR/bin; ends the benchmark when there is none.
require_program() {
    case $PROGRAM in
    "$BUILD_DIR"/bin/*)
        cmake -S "$ROOT" -B "$BUILD_DIR" >/dev/null
        cmake --build "$BUILD_DIR" --target "$(basename "$PROGRAM")" -j2 >/dev/null
        ;;
    esac
    if [ ! -x "$PROGRAM" ]; then
        echo "no program at $PROGRAM" >&2
        exit 1
    fi
}

now() { date +%s.%N; }
seconds_since() { echo "$1 $(now)" | awk '{printf "%.3f", $2 - $1}'; }
rate() { echo "$1 $2" | awk '{printf "%.1f", $1 / $2}'; }
ratio() { echo "$1 $2" | awk '{printf "%.2f", $1 / $2}'; }
# The middle one of the numbers (the upper middle of an even count).
median() { printf '%s\n' "$@" | sort -g | sed -n "$(($# / 2 + 1))p"; }

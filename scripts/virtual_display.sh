# Helpers for running the program on a virtual X display (sourced by scripts and end-to-end tests).

start_virtual_display() {
    local number
    for number in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    Xvfb ":$number" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$number"
    local tries=0
    until xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null 2>&1; do
        sleep 0.2
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "Xvfb did not start" >&2; return 1; }
    done
    openbox >/dev/null 2>&1 &
    OPENBOX_PID=$!
    sleep 0.5
    trap stop_virtual_display EXIT
}

stop_virtual_display() {
    [ -n "${OPENBOX_PID:-}" ] && kill "$OPENBOX_PID" 2>/dev/null || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
    wait "${OPENBOX_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
    OPENBOX_PID=""
    XVFB_PID=""
}

# Prints the id of the first visible window whose title contains the text, waiting up to N seconds.
wait_for_window() {
    local title=$1 seconds=${2:-30} id
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# Sends a real close request, as the close box of the title bar does.
close_window() {
    wmctrl -i -c "$(printf '0x%x' "$1")"
}

# Helpers for running the program on a virtual X display (sourced by scripts and end-to-end tests).
# They set no traps: whoever starts the display calls stop_virtual_display in its own cleanup.

XVFB_PID=""
OPENBOX_PID=""

# Starts Xvfb on the first free display from :90 on and openbox on it; exports DISPLAY and sets
# XVFB_PID and OPENBOX_PID. Returns 1 with a message if that fails.
start_virtual_display() {
    local number
    for number in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        # A server that does not share this /tmp leaves no files here but may still answer.
        DISPLAY=":$number" xdpyinfo >/dev/null 2>&1 && continue
        # -noreset: by default the server resets when its last client leaves, and a client that
        # connects meanwhile (openbox right after the probe below) is turned away.
        Xvfb ":$number" -screen 0 1400x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        XVFB_PID=$!
        local status=0
        own_server_answers "$number" || status=$?
        if [ "$status" = 0 ]; then
            export DISPLAY=":$number"
            start_window_manager && return 0
        fi
        if [ "$status" != 1 ]; then
            stop_virtual_display
            return 1
        fi
        # Another server took the number between the check and the start, and ours gave up.
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    done
    echo "No free X display between :90 and :140" >&2
    return 1
}

# Waits until the Xvfb just started answers on :N. Its lock file must name it: a server that took
# the number first would answer too. Returns 1 if our Xvfb ended, 2 if it did not answer in time.
own_server_answers() {
    local number=$1 owner deadline=$((SECONDS + 60))
    while process_running "$XVFB_PID"; do
        owner=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock" || true)
        if [ "$owner" = "$XVFB_PID" ] && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
            return 0
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "Xvfb on :$number did not answer within 60 s" >&2
            return 2
        fi
        sleep 0.1
    done
    return 1
}

# Starts openbox and waits until it manages the display (it then announces itself on the root window).
start_window_manager() {
    openbox >/dev/null 2>&1 &
    OPENBOX_PID=$!
    local deadline=$((SECONDS + 60))
    until wmctrl -m >/dev/null 2>&1; do
        kill -0 "$OPENBOX_PID" 2>/dev/null || { echo "openbox ended at its start" >&2; return 1; }
        [ "$SECONDS" -lt "$deadline" ] || { echo "openbox did not start within 60 s" >&2; return 1; }
        sleep 0.1
    done
}

stop_virtual_display() {
    local pid
    for pid in "$OPENBOX_PID" "$XVFB_PID"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    OPENBOX_PID=""
    XVFB_PID=""
}

# True if a thread of one of the processes runs, waits for a processor or waits for the disk.
processes_busy() {
    local pid stat line
    for pid in "$@"; do
        [ -n "$pid" ] || continue
        for stat in /proc/"$pid"/task/*/stat; do
            read -r line 2>/dev/null <"$stat" || continue
            line=${line##*) }  # a thread's name may hold spaces and parentheses
            case ${line%% *} in R | D) return 0 ;; esac
        done
    done
    return 1
}

# True while the process exists and has not ended (a zombie has).
process_running() {
    local line
    [ -n "$1" ] || return 1
    read -r line 2>/dev/null <"/proc/$1/stat" || return 1
    line=${line##*) }
    [ "${line%% *}" != Z ]
}

# The processes the process started, and theirs (the browser engine's helpers), on one line.
descendant_pids() {
    local stat line pid
    local -A children=()
    local -a fields queue=("$1") found=()
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        read -r -a fields <<<"${line##*) }"
        pid=${stat#/proc/}
        children[${fields[1]}]+="${pid%/stat} "
    done
    while [ "${#queue[@]}" -gt 0 ]; do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        # shellcheck disable=SC2206  # one pid per word
        [ -n "${children[$pid]:-}" ] && queue+=(${children[$pid]}) && found+=(${children[$pid]})
    done
    echo "${found[*]:-}"
}

# Waits until the process (the program) with the processes it started, the X server and the window
# manager have all slept for a few samples in a row. xdotool returns only after the server took its
# input, and the server wakes the program when it hands the input on, so at rest the program has
# handled all input sent so far and drawn the result (a page in the browser included). Returns 1 if
# the process ended, 2 if it did not rest within N seconds.
wait_for_rest() {
    local pid=$1 seconds=${2:-30} quiet=0 helpers
    local deadline=$((SECONDS + seconds))
    while [ "$quiet" -lt 3 ]; do
        process_running "$pid" || return 1
        [ "$SECONDS" -lt "$deadline" ] || return 2
        helpers=$(descendant_pids "$pid")
        # shellcheck disable=SC2086  # one pid per word
        if processes_busy "$pid" "$XVFB_PID" "$OPENBOX_PID" $helpers; then
            quiet=0
        else
            quiet=$((quiet + 1))
        fi
        sleep 0.02
    done
}

# Prints the id of the first visible window whose title contains the text, waiting up to N seconds.
wait_for_window() {
    local title=$1 seconds=${2:-30} id
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits up to N seconds until no visible window's title contains the text.
wait_for_window_gone() {
    local title=$1 seconds=${2:-30}
    local deadline=$((SECONDS + seconds))
    while xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Waits up to N seconds until the window has the keyboard focus; keys sent before would go elsewhere.
wait_for_focus() {
    local id=$1 seconds=${2:-30}
    local deadline=$((SECONDS + seconds))
    until [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$id" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Sends a real close request, as the close box of the title bar does.
close_window() {
    wmctrl -i -c "$(printf '0x%x' "$1")"
}

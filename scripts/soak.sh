#!/usr/bin/env bash
# Races every map back to back in one headless game process for MINUTES (default 30) and
# watches it for growth: resident memory (VmRSS) and open file descriptors, read from /proc
# every second, one CSV row a minute. Ends with a summary: memory after the first lap over
# every map against the end (flat when it grew less than SOAK_MAX_GROWTH_MB, default 5), the
# descriptors (constant when they never changed after the first lap) and, for a sanitizer
# build, what LeakSanitizer reported at exit.
#
#   scripts/soak.sh [MINUTES] [--build DIR] [--out DIR]
#
# --build DIR  the build folder whose bin/switchback runs (default: build/ at the root);
#              a -DSB_SANITIZE=ON build is found out by itself and checked for leaks
# --out DIR    where the CSV, the race results, the log and the summary go
#              (default: DIR-of-build/soak-<date-time>)
# Exit status: 0 when the run ended well, memory stayed flat, the descriptors constant and no
# leak was reported; 1 otherwise; 2 on a bad command line.
set -euo pipefail

# All in one function: bash reads it whole before it runs, so editing this file during a
# half-hour run cannot change what the run does next.
main() {
    root="$(cd "$(dirname "$0")/.." && pwd)"
    minutes=30
    build="$root/build"
    out=""
    while [ $# -gt 0 ]; do
        case "$1" in
        --build) build="$(cd "${2:?--build needs DIR}" && pwd)"; shift 2 ;;
        --out) out="${2:?--out needs DIR}"; shift 2 ;;
        -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *)
            if [[ "$1" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
                minutes="$1"; shift
            else
                echo "soak.sh: unknown argument $1 (see --help)" >&2; exit 2
            fi ;;
        esac
    done
    game="$build/bin/switchback"
    [ -x "$game" ] || { echo "soak.sh: no game program at $game: build first" >&2; exit 2; }
    out="${out:-$build/soak-$(date +%Y%m%d-%H%M%S)}"
    mkdir -p "$out"
    # A fresh save, and no lines of an earlier run in the files the samples look at.
    rm -rf "$out/writable" "$out/game.log" "$out/fd-changes.txt"
    maxGrowthMb="${SOAK_MAX_GROWTH_MB:-5}"

    sanitized=0
    gameEnv=() # for the game program alone, not the tools of this script
    asan="$(ldd "$game" | awk '/libasan/ { print $3 }')"
    if [ -n "$asan" ]; then
        sanitized=1
        # The window library loads the GL driver at run time and unloads it before the leak check
        # at exit: what the driver still holds would then look leaked, with stacks nobody can
        # read. Loaded from the start (after the sanitizer, which must come first) it stays.
        preload="$asan"
        libs="/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
        for lib in "$libs/dri/swrast_dri.so" "$libs/libEGL_mesa.so.0"; do
            [ -e "$lib" ] && preload="$preload $lib"
        done
        gameEnv+=("LD_PRELOAD=$preload${LD_PRELOAD:+ $LD_PRELOAD}"
            "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}")
    fi

    env "${gameEnv[@]}" "$game" --headless --fixed-dt --seed 1 --drive auto --soak "$minutes" --writable "$out/writable" \
        --log "$out/game.log" >"$out/races.jsonl" 2>"$out/stderr.txt" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' INT TERM

    csv="$out/soak.csv"
    echo "minute,seconds,rss_mb,fds,races,mark" >"$csv"
    start=$(date +%s)
    rssKb=0
    fds=0
    lapRss=""
    lapFds=""
    lapListing=""
    fdsMin=""
    fdsMax=""
    nextMinute=0
    fdChanges=0
    races() { grep -c . "$out/races.jsonl" 2>/dev/null || true; }
    row() { # minute seconds mark
        printf '%s,%s,%.1f,%s,%s,%s\n' "$1" "$2" "$(echo "$rssKb / 1024" | bc -l)" "$fds" "$(races)" "$3" >>"$csv"
    }
    ended=0
    while kill -0 "$pid" 2>/dev/null; do
        # Once the run says its time is up it tears down: the samples before that are the end.
        if [ "$ended" -eq 0 ] && grep -q 'soak: time up' "$out/game.log" 2>/dev/null; then
            ended=1
        fi
        if [ "$ended" -eq 1 ]; then
            sleep 1
            continue
        fi
        rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        listing=$(ls -l "/proc/$pid/fd" 2>/dev/null | awk 'NR > 1 { print $NF }' || true)
        count=$(printf '%s' "$listing" | grep -c . || true)
        if [ -n "$rss" ] && [ "$count" -gt 0 ]; then
            rssKb=$rss
            fds=$count
        fi
        now=$(( $(date +%s) - start ))
        if [ -z "$lapRss" ] && grep -q 'soak: lap 1 done' "$out/game.log" 2>/dev/null; then
            lapRss=$rssKb
            lapFds=$fds
            lapListing=$listing
            row "$(echo "scale=1; $now / 60" | bc)" "$now" "first lap"
        fi
        if [ -n "$lapRss" ] && [ "$fds" != "$lapFds" ] && [ "$fdChanges" -lt 20 ]; then
            # What is open now and was not after the first lap (or the other way round).
            printf -- '-- %ss: %s open, against the first lap:\n' "$now" "$fds" >>"$out/fd-changes.txt"
            diff <(sort <<<"$lapListing") <(sort <<<"$listing") | grep '^[<>]' >>"$out/fd-changes.txt" || true
            fdChanges=$((fdChanges + 1))
        fi
        if [ -n "$lapRss" ]; then
            fdsMin=$(( ${fdsMin:-$fds} < fds ? ${fdsMin:-$fds} : fds ))
            fdsMax=$(( ${fdsMax:-$fds} > fds ? ${fdsMax:-$fds} : fds ))
        fi
        if [ "$now" -ge $(( nextMinute * 60 )) ]; then
            row "$nextMinute" "$now" ""
            nextMinute=$(( nextMinute + 1 ))
        fi
        sleep 1
    done
    set +e
    wait "$pid"
    status=$?
    set -e
    row "$(echo "scale=1; $(( $(date +%s) - start )) / 60" | bc)" "$(( $(date +%s) - start ))" "end (last sample)"

    summary="$out/summary.txt"
    ok=1
    {
        echo "soak: $minutes min of $game (exit status $status), $(races) races"
        grep -E 'soak: time up' "$out/game.log" | tail -1 || echo "  the run never reported the time up"
        if [ "$status" -ne 0 ]; then ok=0; fi
        if [ -z "$lapRss" ]; then
            echo "  the first lap over every map never ended: no growth figure"
            ok=0
        else
            growth=$(echo "($rssKb - $lapRss) / 1024" | bc -l)
            printf '  RSS after the first lap %.1f MB, at the end %.1f MB: %+.1f MB' \
                "$(echo "$lapRss / 1024" | bc -l)" "$(echo "$rssKb / 1024" | bc -l)" "$growth"
            if [ "$(echo "$growth < $maxGrowthMb" | bc)" -eq 1 ]; then
                echo " (flat: below $maxGrowthMb MB)"
            else
                echo " (GROWS: $maxGrowthMb MB or more)"
                [ "$sanitized" -eq 1 ] || ok=0 # a sanitizer's quarantine grows by design
            fi
            if [ "$fdsMin" = "$fdsMax" ]; then
                echo "  open descriptors constant at $fdsMax from the first lap on"
            elif [ "$fds" = "$lapFds" ] && [ "$fdsMax" -le $(( lapFds + 2 )) ]; then
                # A save write holds its journal open for a moment; a sample may land in it.
                echo "  open descriptors $lapFds after the first lap and at the end, $fdsMin to $fdsMax for a moment:"
                grep -v '^--' "$out/fd-changes.txt" | sort | uniq -c | sed 's/^/    /'
            else
                echo "  open descriptors CHANGE: $fdsMin to $fdsMax (first lap $lapFds, end $fds; see $out/fd-changes.txt)"
                ok=0
            fi
        fi
        if [ "$sanitized" -eq 1 ]; then
            if grep -qE 'ERROR: (LeakSanitizer|AddressSanitizer)|runtime error:' "$out/stderr.txt"; then
                echo "  sanitizer: REPORTS (see $out/stderr.txt):"
                grep -E 'ERROR: |SUMMARY: |runtime error:' "$out/stderr.txt" | head -20 | sed 's/^/    /'
                ok=0
            else
                echo "  sanitizer: no leak and no error reported"
            fi
        fi
        echo "  curve: $csv"
    } >"$summary"
    cat "$summary"
    [ "$ok" -eq 1 ]
}

main "$@"

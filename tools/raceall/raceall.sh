#!/usr/bin/env bash
# Races maps unattended (--drive auto --fixed-dt --headless) for a set of seeds, each on a
# fresh save, and prints one line per run: map, seed, distance, reason, finished. With --twice
# every run is made twice and a differing result line fails, since a seeded run must repeat.
#
#   tools/raceall/raceall.sh [--build DIR | --game FILE] [--jobs N] [--seeds "1 2 3"] [--twice]
#                            [--min-distance M] [--must-finish] MAP...
#   MAP may be a key or one of the groups: endless, challenge, event, pvp, finishable
#   (challenge, event and head-to-head maps).
#
# Exits non-zero when a run fails to produce a result line, when --twice finds a difference,
# when a run ends short of --min-distance metres, or (--must-finish) when a run does not finish.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
build="$here/build"
game=""
jobs=4
seeds="1 2 3 4 5"
twice=0
minDistance=0
mustFinish=0
frames=200000
maps=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --game) game="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --seeds) seeds="$2"; shift 2 ;;
        --twice) twice=1; shift ;;
        --min-distance) minDistance="$2"; shift 2 ;;
        --must-finish) mustFinish=1; shift ;;
        --frames) frames="$2"; shift 2 ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        endless) maps+=(endless1 endless2 endless3 endless4 endless5); shift ;;
        challenge) maps+=(challenge1 challenge2 challenge3 challenge4 challenge5 challenge6 challenge7 challenge8); shift ;;
        event) maps+=(eventMap10 eventMap11 eventMap12); shift ;;
        pvp) maps+=(pvpMap1 pvpMap2 pvpMap3 pvpMap4 pvpMap5); shift ;;
        finishable) maps+=(challenge1 challenge2 challenge3 challenge4 challenge5 challenge6 challenge7 challenge8
                           eventMap10 eventMap11 eventMap12 pvpMap1 pvpMap2 pvpMap3 pvpMap4 pvpMap5); shift ;;
        -*) echo "raceall: unknown option $1" >&2; exit 2 ;;
        *) maps+=("$1"); shift ;;
    esac
done
[ ${#maps[@]} -gt 0 ] || { echo "raceall: no map given (see --help)" >&2; exit 2; }
[ -n "$game" ] || game="$build/bin/switchback"
[ -x "$game" ] || { echo "raceall: no game at $game" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run: its result line (or nothing) into $work/<map>-<seed>-<pass>.
runOne() {
    local map="$1" seed="$2" pass="$3" out="$work/$1-$2-$3"
    mkdir -p "$out.save"
    SDL_AUDIODRIVER=dummy "$game" --headless --fixed-dt --drive auto --seed "$seed" --race "$map" \
        --frames "$frames" --writable "$out.save" 2>/dev/null | grep '^{' | tail -n 1 > "$out" || true
    rm -rf "$out.save"
}
export -f runOne
export game work frames

passes=1
[ "$twice" = 1 ] && passes="1 2"
for map in "${maps[@]}"; do
    for seed in $seeds; do
        for pass in $passes; do
            echo "$map $seed $pass"
        done
    done
done | xargs -P "$jobs" -L 1 bash -c 'runOne "$@"' _

field() { sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" <<<"$1"; }

failed=0
printf '%-11s %4s %9s %-7s %s\n' map seed distance reason finished
for map in "${maps[@]}"; do
    for seed in $seeds; do
        line="$(cat "$work/$map-$seed-1")"
        if [ -z "$line" ]; then
            printf '%-11s %4s %9s %-7s %s\n' "$map" "$seed" - - "no result line"
            failed=1
            continue
        fi
        distance="$(field "$line" distance)"
        reason="$(field "$line" reason)"
        finished="$(field "$line" finished)"
        case "$reason" in -1) why=finish ;; 0) why=fuel ;; 1) why=crash ;; *) why="$reason" ;; esac
        note=""
        if [ "$twice" = 1 ] && [ "$line" != "$(cat "$work/$map-$seed-2")" ]; then
            note=" DIFFERS ON THE SECOND RUN"
            failed=1
        fi
        if awk -v d="$distance" -v m="$minDistance" 'BEGIN { exit !(d < m) }'; then
            note="$note SHORT"
            failed=1
        fi
        if [ "$mustFinish" = 1 ] && [ "$finished" != true ]; then
            note="$note NOT FINISHED"
            failed=1
        fi
        printf '%-11s %4s %9s %-7s %s%s\n' "$map" "$seed" "$distance" "$why" "$finished" "$note"
    done
done
exit "$failed"

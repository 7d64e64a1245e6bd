#!/usr/bin/env bash
# Copies the seeds of one fuzz target from the game content (Resources/) and the shared
# fixtures (../shared/fixtures, when present) into OUTDIR. Targets whose first input byte
# picks a form or a table get that byte put in front (see each target's header comment).
# Usage: fuzz/seed-corpus.sh TARGET OUTDIR BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$1"
out="$2"
build="$3"
res="$root/Resources"
fixtures="$root/../shared/fixtures"
mkdir -p "$out"

# copy FILE... : each file as it is, under its own name.
copy() {
    for file in "$@"; do
        [[ -f "$file" ]] && cp "$file" "$out/$(basename "$file")"
    done
    return 0
}

# prefixed BYTE FILE... : each file behind the selector byte BYTE (0-255).
prefixed() {
    local byte="$1"
    shift
    for file in "$@"; do
        [[ -f "$file" ]] || continue
        { printf "\\$(printf '%03o' "$byte")"; cat "$file"; } >"$out/$byte-$(basename "$file")"
    done
}

case "$target" in
fuzz_level_svg)
    copy "$res"/gameLevel/*_svg/*.svg "$fixtures"/inkscape/*.svg ;;
fuzz_race_setup)
    # A race set-up costs far more than a read: a few levels of each kind.
    copy "$res"/gameLevel/challengeMode_svg/challenge{1,2,5}.svg "$res"/gameLevel/pvpMode_svg/pvpMap1.svg \
        "$res"/gameLevel/endlessMode_svg/*.svg "$fixtures"/inkscape/level-saved-by-inkscape.svg ;;
fuzz_car_model)
    copy "$res"/car_json/*.json "$fixtures"/rube/*.json ;;
fuzz_scene_file)
    copy "$res"/*.ccbi "$res"/effect/*.ccbi "$res"/stage/*.ccbi "$res"/car/newcar4*.ccbi ;;
fuzz_data_tables)
    # The numbers of fuzz_data_tables' table list.
    prefixed 0 "$res/car_json/CarData.csv"
    prefixed 1 "$res/gameLevel/mapInfo.csv"
    prefixed 2 "$res/gameLevel/roleUpgradeInfo.csv"
    prefixed 3 "$res/gameLevel/gameNodeParams.csv"
    prefixed 4 "$res/terrain.csv"
    prefixed 5 "$res/gameLevel/EventReward.json"
    prefixed 6 "$res/lang/kr" ;;
fuzz_stone_shapes)
    copy "$res/stoneShapeDefs.plist" ;;
fuzz_auto_terrain)
    copy "$res/terrain.csv" ;;
fuzz_settings)
    ;; # the committed seeds in fuzz/corpus/fuzz_settings are all there is
fuzz_enciphered_file)
    # 1: plain sources the target enciphers; 0: files enciphered by the build.
    prefixed 1 "$res/gameLevel/mapInfo.csv" "$res/gameLevel/challengeMode_svg/challenge1.svg"
    prefixed 0 "$build"/bin/Resources/decode/{mapInfo,challenge2,CarData}.tea ;;
fuzz_save_open)
    "$build/bin/make_save_seeds" "$out" ;;
fuzz_replay)
    ;; # the committed seeds in fuzz/corpus/fuzz_replay, written by the game, are all there is
fuzz_server_answers)
    ;; # the committed seeds in fuzz/corpus/fuzz_server_answers (one per reader) are all there is
*)
    echo "seed-corpus.sh: no seeds known for $target" >&2
    exit 2 ;;
esac

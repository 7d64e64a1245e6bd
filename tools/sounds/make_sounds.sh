#!/usr/bin/env bash
# Synthesises every sound of the game with sox and encodes it with lame into Resources/sound/
# (mono, 22.05 kHz). Nothing is sampled or copied: each sound is built from tones and noise
# below. The build does not run this; run it after changing a sound and commit the mp3s:
#
#     tools/sounds/make_sounds.sh            # all of them
#     tools/sounds/make_sounds.sh button     # only sound/button.mp3 (names without .mp3)
#
# Needs sox and lame (Debian packages sox, lame). sox runs in repeatable mode (-R), so the same
# script gives the same noise, and the output changes only when the script does.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
OUT="$ROOT/Resources/sound"
RATE=22050
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

for tool in sox lame; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (Debian package $tool)" >&2; exit 1; }
done

# sox with the settings every step shares: repeatable noise, no dither, mono 16-bit.
sx() { sox -R -D -V1 "$@"; }
# tone OUT.wav EFFECTS...: a new mono file made by the synth effects that follow.
tone() { local out="$1"; shift; sx -n -r "$RATE" -c 1 -b 16 "$out" "$@"; }
# encode IN.wav NAME [BITRATE]: Resources/sound/NAME.mp3. lame writes its info frame, so the
# decoder trims the encoder's delay and padding and loops stay seamless.
encode() {
  lame --quiet --noreplaygain -m m -q 2 -b "${3:-64}" --resample 22.05 "$1" "$OUT/$2.mp3"
  echo "sound/$2.mp3  $(stat -c %s "$OUT/$2.mp3") bytes"
}

# Frequency in Hz of a note name ("A4" = 440, "C#5", "Bb3").
freq() {
  awk -v n="$1" 'BEGIN {
    split("C D E F G A B", names, " "); split("0 2 4 5 7 9 11", steps, " ")
    letter = substr(n, 1, 1); rest = substr(n, 2); shift = 0
    if (substr(rest, 1, 1) == "#") { shift = 1; rest = substr(rest, 2) }
    else if (substr(rest, 1, 1) == "b") { shift = -1; rest = substr(rest, 2) }
    for (i = 1; i <= 7; i++) if (names[i] == letter) semitone = steps[i]
    midi = 12 * (rest + 1) + semitone + shift
    printf "%.3f", 440 * 2 ^ ((midi - 69) / 12) }'
}

# ---------------------------------------------------------------------------------------------
# A small step sequencer for the two music loops. A voice is a list of tokens "NOTE:STEPS"
# (".:STEPS" is a rest); chords are "C4+E4+G4:STEPS"; drum tokens are k (kick), s (snare),
# h (hat) and "." (one step each).

# note_wav OUT SECONDS INSTRUMENT NOTES: one note (or chord) with its envelope.
note_wav() {
  local out="$1" len="$2" instrument="$3" notes="$4" chain=() type n
  case "$instrument" in
    lead) type=pluck ;; square) type=square ;; bass) type=triangle ;; sawbass) type=sawtooth ;; pad) type=sine ;;
  esac
  # Every tone after the first mixes into what the chain already holds.
  for n in ${notes//+/ }; do
    if [[ ${#chain[@]} == 0 ]]; then chain+=(synth "$len" "$type" "$(freq "$n")")
    else chain+=(synth "$len" "$type" mix "$(freq "$n")"); fi
  done
  local half tail
  half="$(awk -v l="$len" 'BEGIN{print l*0.5}')"
  tail="$(awk -v l="$len" 'BEGIN{print l*0.6}')"
  case "$instrument" in
    lead) tone "$out" "${chain[@]}" fade q 0.004 "$len" "$half" ;;
    square) tone "$out" "${chain[@]}" lowpass 2400 fade q 0.004 "$len" "$tail" vol 0.5 ;;
    bass) tone "$out" "${chain[@]}" fade q 0.004 "$len" 0.03 ;;
    sawbass) tone "$out" "${chain[@]}" lowpass 600 fade q 0.004 "$len" 0.04 ;;
    pad) tone "$out" "${chain[@]}" fade h 0.3 "$len" 0.4 vol 0.6 ;;
  esac
}

# drum_wav OUT SECONDS KIND: one drum hit (or a rest) filling one step.
drum_wav() {
  local out="$1" len="$2" kind="$3" rest
  rest() { awk -v l="$len" -v h="$1" 'BEGIN{print (l > h ? l - h : 0)}'; }
  case "$kind" in
    k) tone "$out" synth 0.16 sine 110-38 fade q 0.002 0.16 0.12 pad 0 "$(rest 0.16)" ;;
    s) tone "$out" synth 0.12 noise synth 0.12 sine mix 190 highpass 400 lowpass 7000 fade q 0.001 0.12 0.11 \
         vol 0.35 pad 0 "$(rest 0.12)" ;;
    h) tone "$out" synth 0.04 noise highpass 6000 fade q 0.001 0.04 0.035 vol 0.25 pad 0 "$(rest 0.04)" ;;
    .) tone "$out" trim 0 "$len" ;;
  esac
}

# voice OUT STEP_SECONDS INSTRUMENT TOKENS...: the tokens in a row.
voice() {
  local out="$1" step="$2" instrument="$3"; shift 3
  local parts=() i=0 token notes steps len
  for token in "$@"; do
    i=$((i + 1))
    local part="$WORK/$(basename "$out" .wav)_$i.wav"
    if [[ $instrument == drums ]]; then
      drum_wav "$part" "$step" "$token"
    else
      notes="${token%%:*}"; steps="${token##*:}"
      len="$(awk -v s="$step" -v n="$steps" 'BEGIN{print s*n}')"
      if [[ $notes == . ]]; then tone "$part" trim 0 "$len"; else note_wav "$part" "$len" "$instrument" "$notes"; fi
    fi
    parts+=("$part")
  done
  sx "${parts[@]}" "$out"
}

repeat() { local n="$1"; shift; for ((r = 0; r < n; r++)); do echo "$@"; done; }

# ---------------------------------------------------------------------------------------------
# The sounds

# The engine loop: a sawtooth growl with its octave and sub-octave, pulsed at the firing rate.
# Every part repeats a whole number of times in one second, and only the steady middle second
# of the filtered signal is kept, so the loop has no seam at any pitch.
make_engineMotor() {
  tone "$WORK/engine.wav" synth 3 sawtooth 60 synth 3 square mix 120 synth 3 sine mix 30 \
    vol 0.5 tremolo 30 55 lowpass 900 overdrive 8 lowpass 1800 trim 1 1 gain -n -3
  encode "$WORK/engine.wav" engineMotor
}

make_button() {
  tone "$WORK/button.wav" synth 0.07 sine 1500-650 synth 0.07 square mix 1500-650 lowpass 3500 \
    fade q 0.002 0.07 0.05 gain -n -4
  encode "$WORK/button.wav" button
}

# Two bright notes, a fifth apart.
make_useCoin() {
  tone "$WORK/c1.wav" synth 0.07 square 987.77 synth 0.07 sine mix 1975.5 lowpass 5000 fade q 0.002 0.07 0.01
  tone "$WORK/c2.wav" synth 0.25 square 1318.5 synth 0.25 sine mix 2637 lowpass 5000 fade q 0.002 0.25 0.22
  sx "$WORK/c1.wav" "$WORK/c2.wav" "$WORK/coin.wav" gain -n -5
  encode "$WORK/coin.wav" useCoin
}

# A rising major arpeggio of plucked notes ending on a ringing octave.
make_buySuccess() {
  local parts=() n i=0
  for n in G5 B5 D6; do
    i=$((i + 1)); tone "$WORK/b$i.wav" synth 0.08 pluck "$(freq "$n")" fade q 0.002 0.08 0.02; parts+=("$WORK/b$i.wav")
  done
  tone "$WORK/b4.wav" synth 0.6 pluck "$(freq G6)" synth 0.6 pluck mix "$(freq G5)" fade q 0.002 0.6 0.5
  sx "${parts[@]}" "$WORK/b4.wav" "$WORK/buy.wav" gain -n -3
  encode "$WORK/buy.wav" buySuccess
}

# Fuel: a bubbling glug that rises as the tank fills.
make_drinkPower() {
  tone "$WORK/drink.wav" synth 0.5 sine 220-880 synth 0.5 square amod 16 synth 0.5 sine mix 440-1320 \
    lowpass 2500 fade q 0.01 0.5 0.15 gain -n -4
  encode "$WORK/drink.wav" drinkPower
}

# A checkpoint flag: the snap of cloth caught by the wind, then a short flutter.
make_flagCrack() {
  tone "$WORK/snap.wav" synth 0.04 noise highpass 1800 fade q 0.001 0.04 0.035
  tone "$WORK/flap.wav" synth 0.3 pinknoise synth 0.3 square amod 22 bandpass 700 300 fade q 0.005 0.3 0.25 vol 0.7
  sx "$WORK/snap.wav" "$WORK/flap.wav" "$WORK/flag.wav" gain -n -3
  encode "$WORK/flag.wav" flagCrack
}

# A tree breaking: splintering crackle over a low thud.
make_treeCrack() {
  tone "$WORK/crackle.wav" synth 0.7 noise synth 0.7 square amod 27 synth 0.7 sine amod 5 \
    bandpass 1400 800 fade q 0.002 0.7 0.5
  tone "$WORK/thud.wav" synth 0.35 sine 95-40 fade q 0.002 0.35 0.3 pad 0.12
  sx -m "$WORK/crackle.wav" "$WORK/thud.wav" "$WORK/tree.wav" gain -n -3
  encode "$WORK/tree.wav" treeCrack
}

# The countdown: two short beeps on C5, then the start on C6.
make_sfx-start-do1() {
  tone "$WORK/do1.wav" synth 0.22 sine "$(freq C5)" synth 0.22 square mix "$(freq C5)" lowpass 2500 \
    fade q 0.005 0.22 0.08 gain -n -4
  encode "$WORK/do1.wav" sfx-start-do1
}

make_sfx-start-do2() {
  tone "$WORK/do2.wav" synth 0.6 sine "$(freq C6)" synth 0.6 square mix "$(freq C6)" lowpass 3500 \
    fade q 0.005 0.6 0.35 gain -n -4
  encode "$WORK/do2.wav" sfx-start-do2
}

# Finish: a short fanfare, C E G and a held C with its fifth.
make_sfx-game-win() {
  local parts=() n i=0
  for n in C5 E5 G5; do
    i=$((i + 1))
    tone "$WORK/w$i.wav" synth 0.13 square "$(freq "$n")" synth 0.13 sine mix "$(freq "$n")" lowpass 3000 \
      fade q 0.004 0.13 0.03 vol 0.7
    parts+=("$WORK/w$i.wav")
  done
  tone "$WORK/w4.wav" synth 0.9 square "$(freq C6)" synth 0.9 sine mix "$(freq G5)" synth 0.9 sine mix "$(freq C5)" \
    lowpass 3000 tremolo 6 20 fade q 0.004 0.9 0.6 vol 0.7
  sx "${parts[@]}" "$WORK/w4.wav" "$WORK/win.wav" gain -n -3
  encode "$WORK/win.wav" sfx-game-win
}

# Out of the race: a falling, wobbling horn.
make_sfx-game-fail() {
  local parts=() n i=0
  for n in G4 F#4 F4; do
    i=$((i + 1))
    tone "$WORK/f$i.wav" synth 0.28 sawtooth "$(freq "$n")" lowpass 1200 fade q 0.01 0.28 0.06 vol 0.8
    parts+=("$WORK/f$i.wav")
  done
  tone "$WORK/f4.wav" synth 0.9 sawtooth 330-300 lowpass 1000 tremolo 7 45 fade q 0.01 0.9 0.5 vol 0.8
  sx "${parts[@]}" "$WORK/f4.wav" "$WORK/fail.wav" gain -n -3
  encode "$WORK/fail.wav" sfx-game-fail
}

# A new player level: a quick climbing arpeggio over two octaves and a shimmering top note.
make_sfx-level-up() {
  local parts=() n i=0
  for n in C5 E5 G5 C6 E6 G6; do
    i=$((i + 1))
    tone "$WORK/l$i.wav" synth 0.07 pluck "$(freq "$n")" synth 0.07 sine mix "$(freq "$n")" fade q 0.002 0.07 0.02
    parts+=("$WORK/l$i.wav")
  done
  tone "$WORK/l7.wav" synth 0.7 sine "$(freq C7)" synth 0.7 pluck mix "$(freq C6)" tremolo 12 40 fade q 0.002 0.7 0.6
  sx "${parts[@]}" "$WORK/l7.wav" "$WORK/levelup.wav" gain -n -3
  encode "$WORK/levelup.wav" sfx-level-up
}

# The menu music: 12 bars of 8 eighths at 100 beats a minute (28.8 s), C G Am F C G F G Am F C G;
# a plucked tune over a triangle bass, soft chords and a light beat. It loops.
make_mainInterface() {
  local step=0.3
  voice "$WORK/m_lead.wav" $step lead \
    E5:2 G5:2 E5:1 D5:1 C5:2   D5:2 B4:2 D5:2 G5:2   C5:2 E5:2 A5:3 G5:1   F5:2 E5:2 C5:4 \
    E5:2 G5:2 C6:2 G5:2        B5:2 A5:1 G5:1 D5:4   A5:2 G5:2 F5:2 E5:2   D5:4 .:2 G4:2 \
    A4:2 C5:2 E5:2 A5:2        G5:2 F5:2 C5:2 A4:2   C5:2 E5:2 G5:2 E5:2   D5:3 B4:1 G4:4
  voice "$WORK/m_bass.wav" $step bass \
    C3:2 G3:2 C4:2 G3:2  G2:2 D3:2 G3:2 D3:2  A2:2 E3:2 A3:2 E3:2  F2:2 C3:2 F3:2 C3:2 \
    C3:2 G3:2 C4:2 G3:2  G2:2 D3:2 G3:2 D3:2  F2:2 C3:2 F3:2 C3:2  G2:2 D3:2 G3:2 D3:2 \
    A2:2 E3:2 A3:2 E3:2  F2:2 C3:2 F3:2 C3:2  C3:2 G3:2 C4:2 G3:2  G2:2 D3:2 G3:2 D3:2
  voice "$WORK/m_pad.wav" $step pad \
    C4+E4+G4:8 B3+D4+G4:8 C4+E4+A4:8 C4+F4+A4:8 C4+E4+G4:8 B3+D4+G4:8 C4+F4+A4:8 B3+D4+G4:8 \
    C4+E4+A4:8 C4+F4+A4:8 C4+E4+G4:8 B3+D4+G4:8
  # shellcheck disable=SC2046
  voice "$WORK/m_drums.wav" $step drums $(repeat 12 k . h . k . h .)
  sx -m -v 0.9 "$WORK/m_lead.wav" -v 0.55 "$WORK/m_bass.wav" -v 0.25 "$WORK/m_pad.wav" -v 0.45 "$WORK/m_drums.wav" \
    "$WORK/menu.wav" gain -n -2
  encode "$WORK/menu.wav" mainInterface 64
}

# The race music: 16 bars of 8 eighths at 150 beats a minute (25.6 s) in A minor, Am F C G
# twice, F G Am Am, F G E E; a square lead over a driving sawtooth bass and a rock beat. It loops.
make_gameLevel_1() {
  local step=0.2
  voice "$WORK/g_lead.wav" $step square \
    A4:1 C5:1 E5:2 A5:1 G5:1 E5:2  F5:2 E5:1 C5:1 A4:2 C5:2  G4:1 C5:1 E5:2 G5:2 E5:2  D5:2 B4:2 G4:2 B4:2 \
    A4:1 C5:1 E5:2 A5:1 B5:1 C6:2  A5:2 F5:2 C5:2 F5:2  E5:2 G5:1 E5:1 C5:2 E5:2  D5:4 B4:2 D5:2 \
    C5:2 F5:2 A5:2 F5:2  D5:2 G5:2 B5:2 G5:2  C6:3 B5:1 A5:2 E5:2  A5:4 .:4 \
    F5:1 A5:1 C6:2 A5:2 F5:2  G5:1 B5:1 D6:2 B5:2 G5:2  G#5:2 B5:2 E6:2 B5:2  G#5:2 E5:2 B4:2 G#4:2
  local am="A2:1 A2:1 A3:1 A2:1 A2:1 A2:1 A3:1 E3:1" f="F2:1 F2:1 F3:1 F2:1 F2:1 F2:1 F3:1 C3:1"
  local c="C3:1 C3:1 C4:1 C3:1 C3:1 C3:1 C4:1 G3:1" g="G2:1 G2:1 G3:1 G2:1 G2:1 G2:1 G3:1 D3:1"
  local e="E2:1 E2:1 E3:1 E2:1 E2:1 E2:1 E3:1 B2:1"
  # shellcheck disable=SC2086
  voice "$WORK/g_bass.wav" $step sawbass $am $f $c $g $am $f $c $g $f $g $am $am $f $g $e $e
  # shellcheck disable=SC2046
  voice "$WORK/g_drums.wav" $step drums $(repeat 16 k h s h k k s h)
  sx -m -v 0.7 "$WORK/g_lead.wav" -v 0.8 "$WORK/g_bass.wav" -v 0.6 "$WORK/g_drums.wav" "$WORK/race.wav" gain -n -2
  encode "$WORK/race.wav" gameLevel_1 64
}

ALL=(engineMotor button buySuccess drinkPower flagCrack treeCrack useCoin gameLevel_1 mainInterface
     sfx-game-win sfx-game-fail sfx-level-up sfx-start-do1 sfx-start-do2)
for name in "${@:-${ALL[@]}}"; do
  if ! declare -F "make_$name" >/dev/null; then
    echo "no sound named $name; the sounds: ${ALL[*]}" >&2
    exit 1
  fi
  "make_$name"
done

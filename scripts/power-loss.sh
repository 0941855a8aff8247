#!/usr/bin/env bash
# Power-loss campaign over the boot-swap demo: for each direction of the swap, cut the power at
# every write or erase operation the swap makes, once as the operation starts and three times
# in its middle (torn, seeds 1 to 3); then power on with no further cut, send the command byte
# of the image that started and check that the swap completes. Every cut point is a board of
# its own; they run in parallel on all cores.
#
#   scripts/power-loss.sh [BUILD_DIR]     (make power-loss)
#
# Prints a table (Markdown) on stdout. Exits 1 when a cut point leaves a board that boots
# neither image or can no longer be swapped, among them the boards whose next swap loses the
# firmware (a cut that leaves read-out protection level 1 on, then a swap that programs level
# 0: the chip erases main flash at the reset that loads it); each such board's state file is
# kept under BUILD_DIR/power-loss/ and the report gives the command that replays it.
set -euo pipefail

BANNER0="0x8000000 area !"
BANNER1="0x8010000 area !"
SEEDS=(1 2 3)

# One cut point: DIRECTION (0to1 or 1to0), OPERATION (since power-on), FIRST (the swap's first
# operation), MODE (start or torn), SEED. Writes OUT/ID.result: one table row, and FAILED
# in front of it when the board did not survive.
run_case() {
    local direction=$1 operation=$2 first=$3 mode=$4 seed=$5
    local id="$direction-op$operation-$mode$seed"
    local state="$OUT/$id.state" err="$OUT/$id.err" out="$OUT/$id.out"
    local to_swap=(--expect "$BANNER0" --send 0x55)
    [[ $direction == 1to0 ]] && to_swap+=(--expect "$BANNER1" --send 0xAA)
    local cut=(--power-cut-after "$operation")
    local point="op $((operation - first + 1)) as it starts"
    if [[ $mode == torn ]]; then
        cut=(--power-cut-after "$operation:torn" --seed "$seed")
        point="op $((operation - first + 1)) torn, seed $seed"
    fi

    # The swap, cut; the board powers on again and shows which image it starts.
    local started=none rc=0
    "$BOARD" --state "$state" --factory "$AREA0" "$AREA1" --show-option-bytes --timeout 100ms \
        "${to_swap[@]}" "${cut[@]}" --expect "area !" >"$out" 2>"$err" || rc=$?
    local after_cut
    after_cut=$(sed -n '/power cut (/,$p' "$err")
    local interrupted loaded user5
    interrupted=$(grep -m1 'power cut (' "$err" | sed 's/^.*since power-on): //; s/ ([0-9a-fx]*) with/ with/')
    user5=$(grep -m1 -o '(USER5[^)]*)' <<<"$after_cut" | tr -d '()' || true)
    loaded=$(grep -m1 'read-out protection level' <<<"$after_cut" | sed 's/^.*read-out protection //' || true)
    loaded="${loaded:-nothing loaded}, ${user5:-?}"
    if [[ $rc -eq 0 ]]; then
        grep -q 'starts the image at 0x08010000' <<<"$after_cut" && started=1 || started=0
    fi

    # The next swap, with no cut, from the board the cut left.
    local next="no image to send to" status=FAILED replay=""
    if [[ $started != none ]]; then
        cp "$state" "$state.cut"
        local own=$BANNER0 byte=0x55 other=$BANNER1
        [[ $started == 1 ]] && own=$BANNER1 byte=0xAA other=$BANNER0
        replay="$BOARD --state $state.cut --no-save --show-option-bytes --expect '$own' --send $byte --expect '$other'"
        if "$BOARD" --state "$state" --show-option-bytes --timeout 100ms --expect "$own" \
            --send "$byte" --expect "$other" >>"$out" 2>"$err.next"; then
            next="completed" status=ok
        elif grep -q 'the chip erased all of main flash' "$err.next"; then
            next="firmware erased: level 0 loaded after level 1"
        else
            next="did not complete"
        fi
        cat "$err.next" >>"$err"
        rm -f "$err.next"
    else
        replay="$BOARD --state $state --no-save --show-option-bytes --expect 'area !'"
    fi
    local image="area $started"
    [[ $started == none ]] && image="neither"
    local row="| ${direction/to/ → } | $point | $interrupted | $loaded | $image | $next |"
    if [[ $status == ok ]]; then
        rm -f "$state" "$state.cut" "$err" "$out"
        echo "$row" >"$OUT/$id.result"
    else
        printf 'FAILED %s replay: %s\n' "$row" "$replay" >"$OUT/$id.result"
    fi
    # Cases finish in parallel: count them under a lock, so each number is printed once.
    local done
    done=$(flock "$OUT/progress" bash -c 'echo >>"$1"; wc -l <"$1"' _ "$OUT/progress")
    printf '\rpower-loss: %d of %d cut points done' "$done" "$TOTAL" >&2
}

if [[ ${1:-} == --case ]]; then
    shift
    run_case "$@"
    exit 0
fi

BUILD=$(realpath "${1:-build}")
export BOARD="$BUILD/bin/veltra-board" AREA0="$BUILD/firmware/area0_image.elf"
export AREA1="$BUILD/firmware/area1_image.elf" OUT="$BUILD/power-loss"
for f in "$BOARD" "$AREA0" "$AREA1"; do
    [[ -f $f ]] || { echo "power-loss: $f is missing (make build first)" >&2; exit 1; }
done
rm -rf "$OUT"
mkdir -p "$OUT"

# How many operations each swap makes: an uncut run of both swaps, its count of operations
# since power-on at the end (a cut armed far beyond the swaps never comes).
operations_after() {
    "$BOARD" --no-save --factory "$AREA0" "$AREA1" --power-cut-after 1000000 "$@" 2>&1 >/dev/null |
        sed -n 's/.* \([0-9]*\) flash write or erase operations since the last power-on/\1/p'
}
FIRST_SWAP=$(operations_after --expect "$BANNER0" --send 0x55 --expect "$BANNER1")
BOTH_SWAPS=$(operations_after --expect "$BANNER0" --send 0x55 --expect "$BANNER1" --send 0xAA \
    --expect "$BANNER0")
[[ $FIRST_SWAP -gt 0 && $BOTH_SWAPS -gt $FIRST_SWAP ]] ||
    { echo "power-loss: the uncut swaps made no flash operation" >&2; exit 1; }

cases=()
add_cases() { # DIRECTION FIRST LAST
    local op seed
    for ((op = $2; op <= $3; ++op)); do
        cases+=("$1 $op $2 start 0")
        for seed in "${SEEDS[@]}"; do cases+=("$1 $op $2 torn $seed"); done
    done
}
add_cases 0to1 1 "$FIRST_SWAP"
add_cases 1to0 $((FIRST_SWAP + 1)) "$BOTH_SWAPS"
export TOTAL=${#cases[@]}

printf '%s\n' "${cases[@]}" | xargs -P "$(nproc)" -L1 bash "$0" --case
echo >&2

echo "| Swap | Cut point | What the cut interrupted | What the option bytes loaded | Image started | Next swap |"
echo "|---|---|---|---|---|---|"
failed=0
for c in "${cases[@]}"; do
    read -r direction operation _ mode seed <<<"$c"
    line=$(cat "$OUT/$direction-op$operation-$mode$seed.result")
    if [[ $line == FAILED* ]]; then
        failed=$((failed + 1))
        line=${line#FAILED }
    fi
    echo "${line% replay: *}"
done
if [[ $failed -gt 0 ]]; then
    erased=$(grep -l '^FAILED.*firmware erased' "$OUT"/*.result | wc -l)
    echo
    echo "$failed of $TOTAL cut points left a board that boots neither image, cannot be swapped or lost its firmware."
    if [[ $erased -gt 0 ]]; then
        echo "$erased of them lost the firmware: the cut left read-out protection level 1 on, and the next"
        echo "swap programmed RDP1 with 0xA5 (level 0), so the chip erased all of main flash at the reset"
        echo "that loaded it. An image must check the protection level at start-up"
        echo "(FLASH_GetReadOutProtectionSTS) before it swaps."
    fi
    echo "Replay each one (its state file is kept in $OUT):"
    grep -h '^FAILED' "$OUT"/*.result | sed 's/^.* replay: /  /'
    exit 1
fi
echo
echo "All $TOTAL cut points boot an image and swap again."

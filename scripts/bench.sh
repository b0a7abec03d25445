#!/usr/bin/env bash
# Measures the viewer core against Poppler's own command-line tools on the same files in the same run
# and prints a table: measurement, ours, reference, ratio, target, result. Builds leafbench in Release
# (build-bench/), installs what it needs, and keeps its inputs and scratch files in build-bench/work/.
# The whole program is measured too: installed from the same Release build with its test hook
# (main/testhook.h), on an X server of its own (Xvfb).
#
# Usage: scripts/bench.sh [FILTER]: with FILTER (an extended regular expression), only the measurements
# whose "measurement document" matches it are made, e.g. 'search "function", (default|parallel)' for the
# two timed searches on both documents, or '^3 .*generated' for every search row of the generated one.
#
# Environment: LEAF_BENCH_RUNS timed runs per quick command (default 5), LEAF_BENCH_SLOW_RUNS for the
# whole-document searches (default 3); each command also gets one untimed warm-up run.
# '^(1 open to first page.*manual|8 program)' runs the program's start-up rows and their reference.
# '^(1 open to first page, 250|2 render.*read from the file|13 |14 )' runs the rows of files larger than the
# private copy made at once (250 and 500 MiB, made in the work folder).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${LEAF_BENCH_RUNS:-5}
slow_runs=${LEAF_BENCH_SLOW_RUNS:-3}
filter=${1:-}

# Whether the measurement MEASUREMENT of DOCUMENT is to be made.
wanted() { # measurement document
    [ -z "$filter" ] || grep -Eq -- "$filter" <<<"$1 $2"
}
# Whether any of the measurements of DOCUMENT is to be made.
wanted_any() { # document measurement...
    local doc=$1 m
    shift
    for m in "$@"; do
        wanted "$m" "$doc" && return 0
    done
    return 1
}

scripts/setup.sh
manual=/usr/share/R/doc/manual/fullrefman.pdf
if [ ! -f "$manual" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends r-doc-pdf poppler-utils
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAF_BUILD_TESTS=OFF -DLEAF_BUILD_BENCH=ON \
    -DLEAF_TEST_HOOKS=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
bench=$PWD/build-bench/bench/leafbench
cmake --install build-bench --prefix "$PWD/build-bench/work/install" >/dev/null
program="$PWD/build-bench/work/install/$(sed -n 's/^LEAF_BUNDLE_NAME:INTERNAL=//p' build-bench/CMakeCache.txt)/Contents/MacOS/LeafSight"

work=$PWD/build-bench/work
mkdir -p "$work"
generated=$work/generated-5000.pdf
generator=tools/make_bench_pdf.py
if [ ! -f "$generated" ] || [ "$generator" -nt "$generated" ]; then
    echo "Generating $generated ..." >&2
    python3 "$generator" "$generated" 5000
fi
fixture=tests/fixtures/text-12pages.pdf
# Twelve pages of 14,400 points square: tens of thousands of words a page, thousands of them "the".
huge=$work/huge-12.pdf
if [ ! -f "$huge" ] || [ "$generator" -nt "$huge" ]; then
    echo "Generating $huge ..." >&2
    python3 "$generator" "$huge" 12 --size 14400
fi
# One page of 60 narrow columns of different heights, staggered so that their lines do not line up: about
# 50,000 characters.
columns=$work/columns-60.pdf
if [ ! -f "$columns" ] || [ tools/make_columns_pdf.py -nt "$columns" ] || [ "$generator" -nt "$columns" ]; then
    echo "Generating $columns ..." >&2
    python3 tools/make_columns_pdf.py "$columns" 60 50000
fi

# Every run of ours starts from the default viewer settings, without a display.
home=$work/home
rm -rf "$home"
mkdir -p "$home/.config" "$home/.cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/runtime
export QT_QPA_PLATFORM=offscreen

word=function

# The median of the numbers given, the mean of the middle two of an even count; nothing when none is.
median() {
    printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { if (NR) print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# The lower median of the numbers on standard input, one a line; nothing when none is.
lower_median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR > 0) print v[int((NR + 1) / 2)] }'
}

# The lower median of KEY's value in each of leafbench's outputs given.
runs_median() { # key output...
    local key=$1 out
    shift
    for out in "$@"; do value "$out" "$key"; done | lower_median
}

# The median, in milliseconds, of the times in microseconds on standard input, one a line.
median_of_us() {
    sort -n | awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'
}

# Median wall time in milliseconds of COUNT runs of a command, after one warm-up run.
median_ms() {
    local count=$1
    shift
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 0; }
    local times=() start end
    for ((i = 0; i < count; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
    done
    printf '%s\n' "${times[@]}" | median_of_us
}

# Median wall times in milliseconds of COUNT runs of each command named (a function), as "name=median"
# lines, after one warm-up run of each. The commands take turns, one run each, so that a slow spell of
# the machine falls on ours and on its reference alike. A command whose warm-up fails gets no line.
interleaved_ms() {
    local count=$1
    shift
    local names=() name start end i
    declare -A times=()
    for name in "$@"; do
        if "$name" >/dev/null 2>&1; then names+=("$name"); else echo "failed: $name" >&2; fi
    done
    for ((i = 0; i < count; i++)); do
        for name in "${names[@]}"; do
            start=$(date +%s%N)
            "$name" >/dev/null 2>&1
            end=$(date +%s%N)
            times[$name]+="$(((end - start) / 1000)) "
        done
    done
    for name in "${names[@]}"; do
        printf '%s=' "$name"
        tr ' ' '\n' <<<"${times[$name]}" | sed '/^$/d' | median_of_us
        echo
    done
}

# The value of KEY in leafbench's "key=value" output.
value() {
    sed -n "s/^$2=//p" <<<"$1" | head -n 1
}

# ", N arenas" where leafbench's output says glibc's malloc is limited to N arenas.
arenas_note() {
    local n
    n=$(value "$1" allocator_arenas)
    [ "${n:-0}" = 0 ] || printf ', %s arenas' "$n"
}

# A / B, or "-" when either is not a measurement (a command that failed).
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "-" }'
}

# Whether VALUE <= LIMIT.
within() {
    awk -v v="$1" -v l="$2" 'BEGIN { exit !(v ~ /^[0-9]+(\.[0-9]+)?$/ && v + 0 <= l + 0) }'
}

rows=()
row() { # measurement document ours reference ratio target result
    rows+=("$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s' "$@")")
}
verdict() { # value limit
    if within "$1" "$2"; then echo pass; else echo FAIL; fi
}

run_ppm() { pdftoppm "$@" "$work/ppm/page"; }
run_pdftotext() { pdftotext "$1" - | grep -c -i "$2"; }
mkdir -p "$work/ppm"

log=$work/leafbench.log
: >"$log"
# Exit code 3: built before the document view was part of the tree.
has_view=1
view_note="no document view yet"
if "$bench" open "$fixture" >/dev/null 2>>"$log"; then :; else
    [ $? -eq 3 ] || view_note="document view failed, see $log"
    has_view=0
fi

# 8. The whole program, installed, in a real window on Xvfb (no window manager): from process start to the
# empty page's first painted frame, and from "open" (the file dialog's answer, given through the test
# hook) of the manual to its first page painted with its rendering. Each run starts the program afresh;
# medians of $runs runs after a warm-up.
program_rows() {
    coproc XSERVER { exec Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>>"$log"; }
    xserver_pid=$XSERVER_PID
    trap 'kill "$xserver_pid" 2>/dev/null || true' EXIT
    display=""
    read -r -t 30 -u "${XSERVER[0]}" display || true
    program_home=$work/program-home
    rm -rf "$program_home"
    mkdir -p "$program_home/.config" "$program_home/.cache" "$program_home/runtime"
    chmod 700 "$program_home/runtime"

    # The next line from the program; fails after a generous bound or when the program has gone.
    program_line() {
        IFS= read -r -t 300 -u 6 line
    }

    # Sends one command to the program's hook and reads its answer; event lines on the way are kept.
    hook() {
        printf '%s\n' "$1" >&5
        while program_line; do
            case $line in
            event$'\t'*) events+=("$line") ;;
            ok*) return 0 ;;
            error*) echo "hook: $line" >>"$log"; return 1 ;;
            esac
        done
        return 1
    }

    # The fields after "event<TAB>NAME<TAB>" of the first such event, kept or still to come.
    wait_event() {
        local name=$1 event
        for event in "${events[@]}"; do
            [[ $event == event$'\t'"$name"$'\t'* ]] && { echo "${event#event$'\t'"$name"$'\t'}"; return 0; }
        done
        while program_line; do
            [[ $line == event$'\t'"$name"$'\t'* ]] && { echo "${line#event$'\t'"$name"$'\t'}"; return 0; }
        done
        return 1
    }

    # One start of the program: prints "FIRST_FRAME_MS OPEN_MS", or nothing when a step failed. Opens the
    # manual, or the file given.
    program_run() { # [file]
        local file=${1:-$manual} in=$work/program.in out=$work/program.out start pid frame painted
        rm -f "$in" "$out"
        mkfifo "$in" "$out"
        events=()
        start=$(date +%s%N)
        HOME=$program_home XDG_CONFIG_HOME=$program_home/.config XDG_CACHE_HOME=$program_home/.cache \
            XDG_RUNTIME_DIR=$program_home/runtime DISPLAY=":$display" QT_QPA_PLATFORM=xcb LEAFSIGHT_TEST_HOOKS=1 \
            DM_UPDATE_ENDPOINT=http://127.0.0.1:9/API/update_information/ "$program" <"$in" >"$out" 2>>"$log" &
        pid=$!
        exec 5>"$in" 6<"$out"
        if frame=$(wait_event first-frame) && hook $'choose-files\t'"$file" && hook $'press\twidget:btnOpenFile' &&
            painted=$(wait_event document-painted); then
            echo "$(((frame - start) / 1000000)) ${painted%%$'\t'*}"
            # The start-up trace, asked for once the page is up, so that the work after the first frame is in it.
            hook trace && printf '%s\n' "${line#ok }" >>"$traces"
        fi
        hook close || kill "$pid" 2>/dev/null || true
        exec 5>&- 6<&-
        wait "$pid" 2>/dev/null || true
        rm -f "$in" "$out"
    }

    # One search in the program with its results list shown: the manual and a copy of it open in two tabs,
    # the search from a middle page of the current one, the first result clicked and Down pressed every
    # 100 ms while the results arrive (the test hook's search-keys). Prints its key=value figures.
    program_search_run() { # word
        local in=$work/program.in out=$work/program.out pid copy=$work/manual-copy.pdf tabs=0 i
        [ -f "$copy" ] || cp "$manual" "$copy"
        rm -f "$in" "$out"
        mkfifo "$in" "$out"
        events=()
        HOME=$program_home XDG_CONFIG_HOME=$program_home/.config XDG_CACHE_HOME=$program_home/.cache \
            XDG_RUNTIME_DIR=$program_home/runtime DISPLAY=":$display" QT_QPA_PLATFORM=xcb LEAFSIGHT_TEST_HOOKS=1 \
            DM_UPDATE_ENDPOINT=http://127.0.0.1:9/API/update_information/ "$program" <"$in" >"$out" 2>>"$log" &
        pid=$!
        exec 5>"$in" 6<"$out"
        if wait_event first-frame >/dev/null && hook $'choose-files\t'"$copy"$'\t'"$manual" &&
            hook $'press\twidget:btnOpenFile' && wait_event document-painted >/dev/null; then
            for ((i = 0; i < 600 && tabs < 2; i++)); do
                hook state && tabs=$(python3 -c 'import json, sys; print(len(json.loads(sys.argv[1])["tabs"]))' \
                    "${line#ok }")
                [ "$tabs" -ge 2 ] || sleep 0.1
            done
            pages=$(pdfinfo "$manual" | sed -n 's/^Pages: *//p')
            if hook $'page\t'"$((pages / 2))"; then
                sleep 1
                hook $'search-keys\t'"$1"$'\t100' && printf '%s\n' "${line#ok }" | tr ' ' '\n'
            fi
        fi
        hook close || kill "$pid" 2>/dev/null || true
        exec 5>&- 6<&-
        wait "$pid" 2>/dev/null || true
        rm -f "$in" "$out"
    }

    if [ -z "$display" ]; then
        row "8 program start to first frame" - "n/a" "" "" "" "Xvfb did not start, see $log"
        row "8 program open to first page" manual "n/a" "" "" "" "Xvfb did not start, see $log"
        return
    fi
    for w in e the; do
        wanted_any manual "${program_search_rows[@]/WORD/$w}" || continue
        out=$(program_search_run "$w")
        echo "search \"$w\": $(tr '\n' ' ' <<<"$out")" >>"$log"
        note="$(value "$out" results) results, listed $(value "$out" listed), $(value "$out" keys) keys"
        note+=" ($(value "$out" keys_moved) moved), main thread $(value "$out" main_cpu_ms) ms CPU, at most"
        note+=" $(value "$out" busy_ms) ms of it between two 5 ms ticks"
        [ "$(value "$out" complete)" = 1 ] || note+=", NOT COMPLETE"
        stall=$(value "$out" stall_ms)
        row "8 program search \"$w\" with the list, longest stall (ms)" manual "$stall" "-" "-" "<= 50 ms" \
            "$(verdict "$stall" 50) ($note)"
        wait_ms=$(value "$out" key_wait_ms)
        row "8 program search \"$w\" with the list, key to selection (ms)" manual "$wait_ms" "-" "-" "<= 100 ms" \
            "$(verdict "$wait_ms" 100)"
        listed=$(value "$out" listed_ms)
        searched=$(value "$out" search_ms)
        r=$(ratio "$listed" "$searched")
        row "8 program search \"$w\" with the list, all listed (ms)" manual "$listed" "$searched" "$r" "<= 1.5x" \
            "$(verdict "$r" 1.5) (reference: the view's own search)"
        peak=$(awk -v k="$(value "$out" peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
        row "8 program search \"$w\" with the list, peak RSS (MiB)" manual "$peak" "-" "-" "<= 400" \
            "$(verdict "$peak" 400) (two tabs)"
    done
    # A file larger than the copy made at once beside the same pages in one copied at once, the runs taking
    # turns: the window's open reads the large one from its file while the copy is made.
    if wanted "8 program open to first page, 250 MiB vs 5 MiB (ms)" padded-250; then
        large=$(padded 250)
        traces=/dev/null
        program_run "$large" >/dev/null
        program_run "$paged" >/dev/null
        opens_large=() opens_small=()
        for ((i = 0; i < runs; i++)); do
            read -r frame open <<<"$(program_run "$large")" || true
            [ -n "${open:-}" ] && opens_large+=("$open")
            read -r frame open <<<"$(program_run "$paged")" || true
            [ -n "${open:-}" ] && opens_small+=("$open")
        done
        ours=$(median "${opens_large[@]}")
        ref=$(median "${opens_small[@]}")
        r=$(ratio "$ours" "$ref")
        row "8 program open to first page, 250 MiB vs 5 MiB (ms)" padded-250 "$ours" "$ref" "$r" "<= 1.2x" \
            "$(verdict "$r" 1.2) (reference: the same pages in 5.4 MiB; ${#opens_large[@]} and ${#opens_small[@]} of $runs runs)"
    fi
    if wanted "8 program start to first frame (ms)" - || wanted "8 program open to first page (ms)" manual; then
        traces=$work/program-traces.json
        program_run >/dev/null
        : >"$traces"
        frames=() opens=()
        for ((i = 0; i < runs; i++)); do
            # Waits for the whole run, clean-up included, before the next one makes its pipes anew.
            read -r frame open <<<"$(program_run)" || true
            [ -n "${frame:-}" ] && frames+=("$frame") && opens+=("$open")
        done
        note="${#frames[@]} of $runs runs"
        frame=$(median "${frames[@]}")
        row "8 program start to first frame (ms)" - "$frame" "-" "-" "<= 250 ms" "$(verdict "$frame" 250) ($note)"
        open=$(median "${opens[@]}")
        r=$(ratio "$open" "${core_open_manual:-0}")
        row "8 program open to first page (ms)" manual "$open" "${core_open_manual:--}" "$r" "<= 1.0x" \
            "$(verdict "$r" 1.0) (reference: 1, the view alone; $note)"
        # Each step of the start: the median over the runs of when it ended, in ms from the process's start
        # (the kernel counts that in clock ticks, so every figure shares an offset of up to 10 ms), and its
        # cost, the time since the step before it.
        trace_steps='
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
names = [entry["step"] for entry in runs[0]] if runs else []
before = 0.0
for name in names:
    at = statistics.median(e["ms"] for run in runs for e in run if e["step"] == name)
    print(f"{name}\t{at:.1f}\t{at - before:.1f}")
    before = at
'
        while IFS=$'\t' read -r step at cost; do
            row "8 start-up trace: $step (ms)" - "$at" "-" "-" "info" "step took $cost ms"
        done < <(python3 -c "$trace_steps" "$traces")
    fi
}

print_table() {
    echo
    echo "manual: $manual ($(pdfinfo "$manual" | sed -n 's/^Pages: *//p') pages); generated: 5000 pages of mixed sizes;" \
        "fixture: $fixture; huge: 12 pages of 14,400 points; columns: one page of 60 staggered columns; padded-N: 2,500 generated pages padded to N MiB. Whole-process medians of $runs runs ($slow_runs for searches) after a warm-up."
    {
        printf 'measurement\tdocument\tours\treference\tratio\ttarget\tresult\n'
        printf '%s\n' "${rows[@]}"
    } | column -t -s $'\t'
}

# 1. Open to the first painted page, whole processes.
for doc in manual generated; do
    file=${!doc}
    wanted "1 open to first page (ms)" "$doc" || wanted "1 open, vs pdfinfo of every page (ms)" "$doc" || continue
    if [ $has_view -eq 0 ]; then
        row "1 open to first page" "$doc" "n/a" "" "" "<= 3x" "$view_note"
        continue
    fi
    check=$("$bench" open "$file" --check 2>>"$log" || true)
    ink=$(value "$check" ink_share)
    ours_open() { "$bench" open "$file"; }
    ref_open() { run_ppm -f 1 -l 1 -r 96 "$file"; }
    out=$(interleaved_ms "$runs" ours_open ref_open)
    ours=$(value "$out" ours_open)
    ref=$(value "$out" ref_open)
    r=$(ratio "$ours" "$ref")
    result=$(verdict "$r" 3)
    within 0.001 "$ink" || result="FAIL (page not visible, ink $ink)"
    [ "$doc" = manual ] || result="info: $result"
    row "1 open to first page (ms)" "$doc" "$ours" "$ref" "$r" "<= 3x" "$result"
    [ "$doc" = manual ] && core_open_manual=$ours
    # The view builds every page up front; Poppler's own tool reading every page's box shows that part.
    pages=$(pdfinfo "$file" | sed -n 's/^Pages: *//p')
    ref_all=$(median_ms "$runs" pdfinfo -f 1 -l "$pages" "$file")
    row "1 open, vs pdfinfo of every page (ms)" "$doc" "$ours" "$ref_all" "$(ratio "$ours" "$ref_all")" "info" \
        "reference reads all $pages pages"
done

# The same 2,500 pages (5.4 MiB, copied at once when opened), and padded before their cross-reference table
# to 250 and 500 MiB, which are read from their file while the private copy is made in the background.
paged=$work/generated-2500.pdf
if [ ! -f "$paged" ] || [ "$generator" -nt "$paged" ]; then
    echo "Generating $paged ..." >&2
    python3 "$generator" "$paged" 2500
fi
padded() { # MiB [SOURCE NAME]: the path of SOURCE (these pages) padded to MiB, $work/NAME.pdf (padded-MiB),
    # made when missing
    local source=${2:-$paged} file=$work/${3:-padded-$1}.pdf
    if [ ! -f "$file" ] || [ "$source" -nt "$file" ] || [ tools/make_padded_pdf.py -nt "$file" ]; then
        echo "Generating $file ..." >&2
        python3 tools/make_padded_pdf.py "$source" "$file" "$(($1 - $(stat -c %s "$source") / 1048576))"
    fi
    echo "$file"
}
# The copies the measured processes leave behind: each ends at its first page, its copy unfinished.
remove_copies() {
    find "$XDG_CACHE_HOME" -path '*/snapshots/snapshot-*.pdf' -delete 2>/dev/null || true
}
# Whether the copies' disk makes a copy by reflink, which costs nothing and so measures nothing.
reflinks() {
    local probe=$XDG_CACHE_HOME/reflink-probe
    mkdir -p "$XDG_CACHE_HOME"
    if cp --reflink=always "$paged" "$probe" 2>/dev/null; then rm -f "$probe"; return 0; fi
    rm -f "$probe"
    return 1
}

# 1. Open to the first page of a large file, read from it while its copy is made, beside the same pages in
# a small one, copied at once.
if [ $has_view -eq 1 ] && wanted "1 open to first page, 250 MiB vs 5 MiB (ms)" padded-250; then
    large=$(padded 250)
    ours_large() { "$bench" open "$large"; }
    ours_small() { "$bench" open "$paged"; }
    out=$(interleaved_ms "$runs" ours_large ours_small)
    remove_copies
    ours=$(value "$out" ours_large)
    ref=$(value "$out" ours_small)
    r=$(ratio "$ours" "$ref")
    row "1 open to first page, 250 MiB vs 5 MiB (ms)" padded-250 "$ours" "$ref" "$r" "<= 1.2x" \
        "$(verdict "$r" 1.2) (reference: the same 2,500 pages in 5.4 MiB)"
fi

# 13. The private copy of a 500 MiB document of 2,500 pages taking over from its file while the user pages
# on (a page every 50 ms), the file dropped from the system's cache first: the longest stall of the event
# loop from 100 ms before the window hears of it to 1 s after (median of the runs). The reference is the
# same window after the open of the same pages in 5.4 MiB, copied at once, so without a take-over. Copied
# in about a tenth of a second here, the copy takes over while the first pages still arrive; begun 2 s
# late, as on a slower disk, it takes over a settled document.
for when in opening settled; do
    measurement="13 take-over of the private copy, $when, longest stall (ms)"
    [ $has_view -eq 1 ] && wanted "$measurement" padded-500 || continue
    large=$(padded 500)
    late=()
    [ "$when" = settled ] && late=(--late 2000)
    note=""
    reflinks && note=", REFLINKS on the copies' disk: nothing copied"
    takeover_runs=()
    for ((i = 0; i < runs; i++)); do
        takeover_runs+=("$("$bench" takeover "$large" --cold "${late[@]}" 2>>"$log" || true)")
    done
    remove_copies
    takeover_median() { runs_median "$1" "${takeover_runs[@]}"; }
    copy_ms=$(takeover_median copy_ms)
    switched=$(for out in "${takeover_runs[@]}"; do value "$out" switched; done | grep -c '^1$' || true)
    reference_runs=()
    for ((i = 0; i < runs; i++)); do
        reference_runs+=("$("$bench" takeover "$paged" --at "$(printf '%.0f' "${copy_ms:-0}")" 2>>"$log" || true)")
    done
    ours=$(takeover_median takeover_stall_ms)
    ref=$(runs_median takeover_stall_ms "${reference_runs[@]}")
    result=$(verdict "$ours" 50)
    [ "$switched" = "$runs" ] || result="FAIL (the copy took over in $switched of $runs runs)"
    worst=$(for out in "${takeover_runs[@]}"; do value "$out" takeover_stall_ms; done | sort -n | tail -n 1)
    row "$measurement" padded-500 "$ours" "$ref" "$(ratio "$ours" "$ref")" "<= 50 ms" \
        "$result (worst $worst; copy $copy_ms ms, $(takeover_median pages_turned) pages turned; from the take-over on $(takeover_median after_takeover_stall_ms) ms; idle loop $(takeover_median idle_stall_ms) ms$note)"
    row "13 while the copy is made, $when, longest stall (ms)" padded-500 "$(takeover_median copying_stall_ms)" \
        "-" "-" "info" "from the open to 1 s after the take-over; a far page then in $(takeover_median far_page_ms) ms"
done

# 2. Render throughput, pages 1 to 40 at 150 dpi.
render_row() { # measurement document file
    local file=$3 out ours ref r
    ours_render() { "$bench" render "$file" 1 40 150; }
    ref_render() { run_ppm -r 150 -f 1 -l 40 "$file"; }
    out=$(interleaved_ms "$runs" ours_render ref_render)
    ours=$(value "$out" ours_render)
    ref=$(value "$out" ref_render)
    r=$(ratio "$ours" "$ref")
    row "$1" "$2" "$ours" "$ref" "$r" "<= 1.0x" "$(verdict "$r" 1.0)"
}
for doc in manual generated; do
    wanted "2 render 1-40 @150dpi (ms)" "$doc" || continue
    render_row "2 render 1-40 @150dpi (ms)" "$doc" "${!doc}"
done

# The same for a file larger than the copy made at once, read from its file throughout (the measurement
# makes no copy in the background).
if wanted "2 render 1-40 @150dpi, read from the file (ms)" padded-250; then
    render_row "2 render 1-40 @150dpi, read from the file (ms)" padded-250 "$(padded 250)"
fi

# 3. Whole-document sequential search, then the hits page by page against pdftotext's text. A frequent
# word ("the") gives pages of many matches, which a search match by match went through once per match.
for doc in manual generated fixture; do
    file=${!doc}
    w=$word
    [ "$doc" = fixture ] && w=the
    if [ "$doc" != fixture ]; then
        ref=""
        ref_search() { run_pdftotext "$file" "$w"; }
        ours_search() { "$bench" search "$file" "$w"; }
        ours_parallel() { "$bench" search "$file" "$w" --parallel; }
        timed=()
        wanted "3 search \"$w\", default (ms)" "$doc" && timed+=(ours_search)
        wanted "3 search \"$w\", parallel (ms)" "$doc" && timed+=(ours_parallel)
        if [ ${#timed[@]} -gt 0 ] || wanted "3 search through the pages, before (ms)" "$doc"; then
            out=$(interleaved_ms "$slow_runs" ref_search "${timed[@]}")
            ref=$(value "$out" ref_search)
        fi
        if wanted "3 search \"$w\", default (ms)" "$doc"; then
            ours=$(value "$out" ours_search)
            r=$(ratio "$ours" "$ref")
            row "3 search \"$w\", default (ms)" "$doc" "$ours" "$ref" "$r" "<= 1.0x" "$(verdict "$r" 1.0)"
        fi
        if wanted "3 search \"$w\", parallel (ms)" "$doc"; then
            ours=$(value "$out" ours_parallel)
            r=$(ratio "$ours" "$ref")
            row "3 search \"$w\", parallel (ms)" "$doc" "$ours" "$ref" "$r" "<= 0.5x" "$(verdict "$r" 0.5)"
        fi
        if wanted "3 search \"the\", default (ms)" "$doc"; then
            ref_the() { run_pdftotext "$file" the; }
            ours_the() { "$bench" search "$file" the; }
            out=$(interleaved_ms "$slow_runs" ours_the ref_the)
            ref_the=$(value "$out" ref_the)
            ours=$(value "$out" ours_the)
            r=$(ratio "$ours" "$ref_the")
            row "3 search \"the\", default (ms)" "$doc" "$ours" "$ref_the" "$r" "<= 1.5x" "$(verdict "$r" 1.5)"
        fi
        # The search before it had copies of its own: through the view's pages and their lock.
        if wanted "3 search through the pages, before (ms)" "$doc"; then
            ours=$(median_ms "$slow_runs" "$bench" search "$file" "$w" --pages)
            row "3 search through the pages, before (ms)" "$doc" "$ours" "$ref" "$(ratio "$ours" "$ref")" "info" ""
        fi
        if wanted "3 peak RSS, search task alone (MiB)" "$doc"; then
            out=$("$bench" search "$file" "$w" 2>>"$log" || true)
            peak=$(awk -v k="$(value "$out" peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
            row "3 peak RSS, search task alone (MiB)" "$doc" "$peak" "-" "-" "info" \
                "default mode, allocator: $(value "$out" allocator)$(arenas_note "$out")"
            out=$("$bench" search "$file" "$w" --parallel 2>>"$log" || true)
            peak=$(awk -v k="$(value "$out" peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
            row "3 peak RSS, search task alone (MiB)" "$doc" "$peak" "-" "-" "info" "parallel mode"
        fi
    fi
    # Same matches and rectangles as the search through the pages, in both modes, for the word in any
    # case and for the word with case and whole words matching.
    if wanted "3 copies' matches equal the pages'" "$doc"; then
        out=$("$bench" agree "$file" "$w" 2>>"$log" || true)
        differing=$(value "$out" pages_differing)
        result=pass
        [ "$differing" = 0 ] || result="FAIL: $(value "$out" differing_pages)"
        row "3 copies' matches equal the pages'" "$doc" "$differing differ" \
            "$(value "$out" page_searches_compared) searches" "-" "none differ" "$result"
    fi
    # The default text joins words hyphenated across lines, which the page search does not; the
    # physical layout keeps them, as the viewer's own page text does.
    for mode in default layout; do
        wanted "3 pages with equal hits ($mode text)" "$doc" || wanted "3 hits in total ($mode text)" "$doc" ||
            continue
        flags=()
        [ "$mode" = layout ] && flags=(-layout)
        pdftotext "${flags[@]}" "$file" "$work/$doc-$mode.txt"
        out=$("$bench" search "$file" "$w" "$work/$doc-$mode.txt" 2>>"$log" || true)
        pages=$(value "$out" pages)
        agree=$(value "$out" pages_text_agree)
        equal=$(value "$out" pages_equal_on_agree)
        differ=$(value "$out" pages_different_on_agree)
        result=pass
        [ "$differ" = 0 ] || result="FAIL: $(value "$out" different_pages)"
        row "3 pages with equal hits ($mode text)" "$doc" "$equal of $agree" "$agree of $pages agree" "-" \
            "all agreeing" "$result"
        row "3 hits in total ($mode text)" "$doc" "$(value "$out" hits)" "$(value "$out" reference_hits)" \
            "$(ratio "$(value "$out" hits)" "$(value "$out" reference_hits)")" "info" \
            "$(value "$out" pages_different_on_disagree) pages differ where the texts differ"
    done
done

# Pages of the manual for the first-result measurements: spread over the document, the word there several
# times.
[ -f "$work/manual-layout.txt" ] || pdftotext -layout "$manual" "$work/manual-layout.txt"
mapfile -t probe_pages < <(awk -v RS='\f' -v w="$word" '
    { n = gsub(w, "", $0) + gsub(toupper(substr(w, 1, 1)) substr(w, 2), "", $0); if (n >= 3) p[++k] = NR }
    END { for (i = 1; i <= 5; i++) print p[int(i * k / 6)] }' "$work/manual-layout.txt")

# A page of thousands of matches: 12 pages of 14,400 points, "the" everywhere.
if wanted "3 search \"the\", default (ms)" huge; then
    ref_huge() { run_pdftotext "$huge" the; }
    ours_huge() { "$bench" search "$huge" the; }
    out=$(interleaved_ms "$slow_runs" ours_huge ref_huge)
    ours=$(value "$out" ours_huge)
    ref=$(value "$out" ref_huge)
    r=$(ratio "$ours" "$ref")
    row "3 search \"the\", default (ms)" huge "$ours" "$ref" "$r" "<= 1.5x" "$(verdict "$r" 1.5)"
fi
if wanted "3 peak RSS, search task alone (MiB)" huge; then
    out=$("$bench" search "$huge" the 2>>"$log" || true)
    peak=$(awk -v k="$(value "$out" peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
    row "3 peak RSS, search task alone (MiB)" huge "$peak" "-" "-" "info" "default mode, $(value "$out" hits) hits"
fi

# 4. Time to the first result when the word is on the current page, and to cancel a running search.
for mode in default parallel; do
    flags=()
    [ "$mode" = parallel ] && flags=(--parallel)
    if wanted "4 first result, search task, $mode (ms)" manual; then
        out=$("$bench" first-result "$manual" "$word" "${probe_pages[@]}" "${flags[@]}" 2>>"$log" || true)
        worst=$(value "$out" worst_ms)
        row "4 first result, search task, $mode (ms)" manual "$worst" "$(value "$out" per_page_ms)" "-" \
            "<= 100 ms" "$(verdict "$worst" 100)"
    fi
    for doc in manual generated; do
        file=${!doc}
        wanted "4 cancel returns, $mode (ms)" "$doc" || continue
        out=$("$bench" cancel "$file" "$word" "${flags[@]}" 2>>"$log" || true)
        worst=$(value "$out" worst_ms)
        row "4 cancel returns, $mode (ms)" "$doc" "$worst" "$(value "$out" per_point_ms)" "-" "<= 50 ms" \
            "$(verdict "$worst" 50)"
    done
done

# False when a far page was not rendered in time (reported as -1) with or without a search.
far_timeouts() {
    ! grep -q -- '-1\.0' <<<"$(value "$1" far_render_ms) $(value "$1" far_render_searching_ms)"
}

# 4 to 7 in a document view: paging, memory, stalls, first result, rendering while searching.
session_parallel_rows=("5 peak RSS during the search, parallel (MiB)" "7 far page rendered while searching, parallel (ms)")
session_rows=("5 peak RSS after 200 pages (MiB)" "6 longest stall, paging (ms)" "6 longest stall, search (ms)"
    "5 peak RSS during the search, default (MiB)" "7 far page rendered while searching, default (ms)"
    "4 first result, document view (ms)")
if [ $has_view -eq 1 ] && wanted_any manual "${session_parallel_rows[@]}"; then
    out=$("$bench" session "$manual" 200 "$word" "${probe_pages[@]}" --parallel 2>>"$log" || true)
    peak=$(awk -v k="$(value "$out" search_peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
    row "5 peak RSS during the search, parallel (MiB)" manual "$peak" "-" "-" "<= 300" "$(verdict "$peak" 300)"
    alone=$(value "$out" far_render_median_ms)
    searching=$(value "$out" far_render_searching_median_ms)
    r=$(ratio "$searching" "$alone")
    result=$(verdict "$r" 2)
    [ "$(value "$out" far_render_search_ran)" = 1 ] || result="FAIL (the search had ended)"
    far_timeouts "$out" || result="FAIL (not rendered within 10 s: $(value "$out" far_render_searching_ms))"
    row "7 far page rendered while searching, parallel (ms)" manual "$searching" "$alone alone" "$r" "<= 2x" \
        "$result"
fi
if [ $has_view -eq 1 ] && wanted_any manual "${session_rows[@]}"; then
    out=$("$bench" session "$manual" 200 "$word" "${probe_pages[@]}" 2>>"$log" || true)
    note=""
    [ "$(value "$out" tab_display_state)" = 1 ] || note=" (view without the tab's display setters)"
    peak=$(awk -v k="$(value "$out" peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
    cache=$(awk -v k="$(value "$out" cache_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
    limit=$((cache + 150))
    row "5 peak RSS after 200 pages (MiB)" manual "$peak" "cache $cache" "-" "<= $limit" \
        "$(verdict "$peak" "$limit")$note"
    stall=$(value "$out" paging_stall_ms)
    row "6 longest stall, paging (ms)" manual "$stall" "-" "-" "<= 50 ms" "$(verdict "$stall" 50)$note"
    if [ "$(value "$out" search_available)" = 0 ]; then
        row "6 longest stall, search" manual "n/a" "" "" "" "view without search yet"
        row "4 first result, document view" manual "n/a" "" "" "" "view without search yet"
    else
        peak=$(awk -v k="$(value "$out" search_peak_rss_kib)" 'BEGIN { printf "%.0f", k / 1024 }')
        row "5 peak RSS during the search, default (MiB)" manual "$peak" "cache $cache" "-" "<= 300" \
            "$(verdict "$peak" 300)"
        stall=$(value "$out" search_stall_ms)
        row "6 longest stall, search (ms)" manual "$stall" "-" "-" "<= 50 ms" "$(verdict "$stall" 50)"
        alone=$(value "$out" far_render_median_ms)
        searching=$(value "$out" far_render_searching_median_ms)
        r=$(ratio "$searching" "$alone")
        result=$(verdict "$r" 2)
        [ "$(value "$out" far_render_search_ran)" = 1 ] || result="FAIL (the search had ended)"
        far_timeouts "$out" || result="FAIL (not rendered within 10 s: $(value "$out" far_render_searching_ms))"
        row "7 far page rendered while searching, default (ms)" manual "$searching" "$alone alone" "$r" "<= 2x" \
            "$result"
        worst=$(value "$out" first_result_worst_ms)
        row "4 first result, document view (ms)" manual "$worst" "-" "-" "<= 100 ms" "$(verdict "$worst" 100)"
    fi
elif [ $has_view -eq 0 ]; then
    for m in "4 first result, document view" "5 peak RSS after 200 pages" "6 longest stall, paging" \
        "6 longest stall, search"; do
        row "$m" manual "n/a" "" "" "" "$view_note"
    done
fi

# 8. Everyday steps on the manual, each the longest stall of the event loop (median of three runs): opening
# into a window on screen, the first search after it, a presentation started with and without a search,
# Ctrl+wheel zoom steps at page 1200, a search started while scrolling.
median_of() { # key step [page]: the median of the key's value over three runs of the step
    local key=$1
    shift
    for ((i = 0; i < 3; i++)); do
        value "$("$bench" steps "$manual" "$word" "$@" 2>>"$log" || true)" "$key"
    done | lower_median
}
if [ $has_view -eq 1 ] && wanted_any manual "8 open into a shown window, first paint (ms)" \
    "8 memory after opening (MiB)" "8 longest stall"; then
    first=$(median_of first_paint_ms open-shown)
    row "8 open into a shown window, first paint (ms)" manual "$first" "-" "-" "info" ""
    rss=$(awk -v k="$(median_of rss_kib open-shown)" 'BEGIN { printf "%.0f", k / 1024 }')
    row "8 memory after opening (MiB)" manual "$rss" "-" "-" "info" ""
    for step in open-shown first-search presentation presentation-searching zoom search-scrolling; do
        page=1200
        [ "$step" = search-scrolling ] && page=100
        stall=$(median_of stall_ms "$step" "$page")
        row "8 longest stall, $step (ms)" manual "$stall" "-" "-" "<= 50 ms" "$(verdict "$stall" 50)"
    done
fi

# 9. Typing 200 keys into the rich fixture's multi-line form field, which holds a line break: the longest
# stall of the event loop while typing, and the time from the last key until the document holds the text
# (medians of three runs). The reference is one write of the text by the library on the GUI thread, what
# every keystroke cost while the editor wrote the field itself.
rich=tests/fixtures/rich.pdf
typing_median() { runs_median "$1" "${typing_runs[@]}"; }
if wanted "9 typing" rich; then
    typing_runs=()
    for ((i = 0; i < 3; i++)); do
        typing_runs+=("$("$bench" typing "$rich" 2 comments 200 2>>"$log" || true)")
    done
    stall=$(typing_median stall_ms)
    direct=$(typing_median direct_write_ms)
    row "9 typing 200 keys, multi-line field, longest stall (ms)" rich "$stall" "$direct" \
        "$(ratio "$stall" "$direct")" "<= 16 ms" "$(verdict "$stall" 16)"
    row "9 typing, longest keystroke (ms)" rich "$(typing_median longest_key_ms)" "$direct" \
        "$(ratio "$(typing_median longest_key_ms)" "$direct")" "info" \
        "idle loop's longest stall: $(typing_median idle_stall_ms) ms"
    row "9 typing, last key to the field holding the text (ms)" rich "$(typing_median written_ms)" "$direct" \
        "$(ratio "$(typing_median written_ms)" "$direct")" "info" "written after a 300 ms pause"
fi

# 10. The reading order of a page, built when its text is first used (a selection, a copy): the median per
# page beside the extraction of the page's text, which comes first, and the slowest page's median alone.
# The manual's index pages (two ragged columns), the huge pages (tens of thousands of words each) and the
# page of staggered columns.
for doc in manual huge columns; do
    wanted_any "$doc" "10 reading order per page, vs its text extraction (ms)" \
        "10 reading order, slowest page (ms)" || continue
    file=${!doc}
    case $doc in
    manual) range=(2336 2415) ;;
    huge) range=(1 12) ;;
    columns) range=(1 1) ;;
    esac
    out=$("$bench" textorder "$file" "${range[@]}" "$runs" 2>>"$log" || true)
    ours=$(value "$out" order_ms)
    ref=$(value "$out" extract_ms)
    r=$(ratio "$ours" "$ref")
    row "10 reading order per page, vs its text extraction (ms)" "$doc" "$ours" "$ref" "$r" "<= 1.0x" \
        "$(verdict "$r" 1.0)"
    slowest=$(value "$out" order_max_ms)
    row "10 reading order, slowest page (ms)" "$doc" "$slowest" "-" "-" "<= 50 ms" \
        "$(verdict "$slowest" 50) (pages: $(value "$out" pages); characters on the fullest: $(value "$out" characters))"
done

# 11. The reading order on the reading corpus (tests/fixtures/reading-corpus/): the words out of order over
# all its pages (tools/readingcorpus_count.py says how they are counted) for our order, the order before this
# change, and pdftotext's default and -raw orders of the same pages. The order before is leafbench built from
# LEAF_TEXTORDER_BASE (a commit; default: the merge base with origin/main, or else with main) in a worktree of
# its own, build-bench/textorder-base/, so both orders are counted by the same script in the same run.
base=${LEAF_TEXTORDER_BASE:-$(git merge-base HEAD origin/main 2>/dev/null || git merge-base HEAD refs/heads/main)}
base_dir=$PWD/build-bench/textorder-base
# Builds leafbench of the base revision in its worktree, once per run of this script.
build_base() {
    [ -z "${base_built:-}" ] || return 0
    if [ "$(git -C "$base_dir" rev-parse HEAD 2>/dev/null)" != "$(git rev-parse "$base^{commit}")" ]; then
        git worktree remove --force "$base_dir" 2>/dev/null || rm -rf "$base_dir"
        git worktree prune
        git worktree add --detach "$base_dir" "$base" >>"$log" 2>&1
    fi
    cmake -S "$base_dir" -B "$base_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEAF_BUILD_TESTS=OFF \
        -DLEAF_BUILD_BENCH=ON >/dev/null
    cmake --build "$base_dir/build" -j "$(nproc)" --target leafbench >/dev/null
    base_built=1
}
if wanted "11 reading corpus, words out of order" corpus; then
    build_base
    counts=$(python3 tools/readingcorpus_count.py --worse-than before ours=leafbench:"$bench" \
        before=leafbench:"$base_dir/build/bench/leafbench" pdftotext=pdftotext raw=pdftotext:-raw 2>>"$log" || true)
    words_of() { sed -n "s/^$1 words_out_of_order=\([0-9]*\).*/\1/p" <<<"$counts"; }
    ours=$(words_of ours)
    worse=$(sed -n 's/^worse ours \([^ ]*\) \([0-9]*\) .*/\1 p\2/p' <<<"$counts" | paste -sd, -)
    for reference in before pdftotext raw; do
        ref=$(words_of $reference)
        r=$(ratio "$ours" "$ref")
        result=$(verdict "$r" 1.0)
        case $reference in
        before) name="the order before"
            [ -z "$worse" ] || result=FAIL
            result="$result (pages worse than before: ${worse:-none}; base $(git rev-parse --short "$base"))" ;;
        pdftotext) name="pdftotext" ;;
        raw) name="pdftotext -raw" ;;
        esac
        row "11 reading corpus, words out of order, vs $name" corpus "$ours" "$ref" "$r" "fewest" "$result"
    done
    sed -n 's/^worse ours /11 reading corpus, worse than before: /p' <<<"$counts" >&2
fi

# 12. The reading order on every page of many whole documents (bench/textorder-wide.txt lists them, with the
# Debian packages that install them; a few are printed to PDF here by an office suite and a browser): the
# words out of order against the order in which each page's content stream draws its text (pdftotext -raw;
# tools/textorder_wide.py says how they are counted) for our order and the order before this change (the
# base of row 11). The pages where our order and -raw differ go to build-bench/work/textorder-wide-pages.txt,
# each document's counts to textorder-wide-documents.txt.
if wanted "12 whole documents, words out of order" wide; then
    wide_list=bench/textorder-wide.txt
    missing=()
    for p in $(awk '!/^#/ && NF == 3 { print $2 } /^office / { print "libreoffice-writer-nogui"; print "libreoffice-calc-nogui" }
        /^browser / { print "chromium" }' "$wide_list" | sort -u); do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        SUDO=""
        [ "$(id -u)" -eq 0 ] || SUDO="sudo"
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log"
    fi
    build_base
    counts=$(python3 tools/textorder_wide.py --list "$wide_list" --made "$work/wide-made" \
        --jobs "$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))" --worse-than before \
        --differing "$work/textorder-wide-pages.txt" --documents "$work/textorder-wide-documents.txt" \
        ours=leafbench:"$bench" before=leafbench:"$base_dir/build/bench/leafbench" raw=pdftotext:-raw \
        2>>"$log" || true)
    echo "$counts" >&2
    field() { sed -n "s/^$1 .*$2=\([0-9]*\).*/\1/p" <<<"$counts"; }
    summary="$(field ours documents) documents, $(field ours pages) pages, $(field ours words) words"
    for reader in ours before raw; do
        n=$(field $reader words_out_of_order)
        row "12 whole documents, words out of order vs -raw ($reader)" wide "$n" "-" "-" "info" \
            "$(field $reader pages_differing) pages differ from -raw; $summary"
    done
    further=$(sed -n 's/^further ours than before: //p' <<<"$counts")
    further_r=$(sed -n 's/^further ours than before, R manuals: //p' <<<"$counts")
    row "12 whole documents, pages further from -raw than before" wide "${further:-?}" "-" "-" "info" \
        "R manuals: ${further_r:-?}; base $(git rev-parse --short "$base"); pages: $work/textorder-wide-pages.txt"
fi

rm -rf "$work/ppm"

program_search_rows=("8 program search \"WORD\" with the list, longest stall (ms)"
    "8 program search \"WORD\" with the list, key to selection (ms)"
    "8 program search \"WORD\" with the list, all listed (ms)"
    "8 program search \"WORD\" with the list, peak RSS (MiB)")
if wanted "8 program start to first frame (ms)" - || wanted "8 program open to first page (ms)" manual ||
    wanted "8 program open to first page, 250 MiB vs 5 MiB (ms)" padded-250 ||
    wanted_any manual "${program_search_rows[@]/WORD/e}" "${program_search_rows[@]/WORD/the}"; then
    program_rows
fi

# 9. The log under a burst of warnings through the program's message handler (a fresh folder each run).
if wanted "9 log, 1,000 warnings (ms)" -; then
    log_ms=()
    for ((i = 0; i < runs; i++)); do
        rm -rf "$work/log-bench"
        out=$("$bench" log "$work/log-bench" 1000 2>>"$log" || true)
        log_ms+=("$(value "$out" ms)")
    done
    log_median=$(median "${log_ms[@]}")
    row "9 log, 1,000 warnings (ms)" - "$log_median" "-" "-" "<= 50" "$(verdict "$log_median" 50)"
fi

# 11. A download cancelled during a compressed burst (a gigabyte of zeros in about a megabyte of gzip,
# default limits): the median time from the Cancel to its callback.
if wanted "11 download cancel during a compressed burst (ms)" -; then
    out=$("$bench" burst-cancel "$runs" 2>>"$log" || true)
    burst_ms=$(value "$out" ms)
    if [ "$(value "$out" cancelled)" != "$(value "$out" runs)" ]; then
        row "11 download cancel during a compressed burst (ms)" - "$burst_ms" "-" "-" "<= 50" \
            "not every run ended cancelled without a file, see $log"
    else
        row "11 download cancel during a compressed burst (ms)" - "$burst_ms" "-" "-" "<= 50" \
            "$(verdict "$burst_ms" 50)"
    fi
fi

# 14. Save as PDF of an edited document of 500 MiB (the rich fixture filled in, padded by
# tools/make_padded_pdf.py, made in the work folder and never committed): the longest stall of the window
# while the copy is written on its worker and the view repaints, beside the time the same copy held the
# window when it was written on the window's thread; the loop's longest stall left alone as long, what the
# machine's load alone makes of it; and how soon Cancel half way ends the copy (the PDF library goes through
# the rest of the document without writing it).
if wanted "14 save a copy" "rich 500 MiB"; then
    out=$("$bench" save "$(padded 500 "$rich" rich-500mib)" 2 name "$work/saved-copy.pdf" 2>>"$log" || true)
    rm -f "$work/saved-copy.pdf"
    stall=$(value "$out" stall_ms)
    blocking=$(value "$out" blocking_save_ms)
    row "14 save a copy, edited, longest stall (ms)" "rich 500 MiB" "$stall" "$blocking" \
        "$(ratio "$stall" "$blocking")" "<= 50 ms" \
        "$(verdict "$stall" 50) (idle loop's longest stall: $(value "$out" idle_stall_ms) ms)"
    row "14 save a copy, edited, time to the copy (ms)" "rich 500 MiB" "$(value "$out" save_ms)" "$blocking" \
        "$(ratio "$(value "$out" save_ms)" "$blocking")" "info" "the reference held the window as long"
    cancel_note="nothing left at the name"
    [ "$(value "$out" cancel_left_nothing)" = 1 ] || cancel_note="a file was left at the name, see $log"
    row "14 save a copy, Cancel half way to its end (ms)" "rich 500 MiB" "$(value "$out" cancel_to_end_ms)" "-" "-" \
        "info" "longest stall $(value "$out" cancel_stall_ms) ms; $cancel_note"
fi

print_table

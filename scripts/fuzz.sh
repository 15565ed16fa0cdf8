#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SECONDS: runs the three fuzzers side by side for SECONDS seconds: the table parser fed
# from memory and through the file layer, starting from the real files of the corpus (KESP_CORPUS_DIR of the
# build, when present) and a few small tables made here, and the filter expressions, from the expressions the
# program builds. Exits non-zero on a finding; the input that caused it is kept in BUILD_DIR/fuzz-findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-30}
for f in dbf_fuzz file_fuzz filter_fuzz; do
    [ -x "$build/fuzz/$f" ] || { echo "fuzz.sh: finner ikke $build/fuzz/$f (bygg med -DKESP_FUZZ=ON)" >&2; exit 2; }
done

work=$(mktemp -d)
pids=()
# fuzzers still running when the script stops are stopped with it
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-findings"
corpus_src=$(sed -n 's/^KESP_CORPUS_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
corpus_src=${corpus_src:-$root/../shared/dbf-corpus}
if [ -d "$corpus_src" ]; then
    find "$corpus_src" -maxdepth 1 -type f \( -iname '*.dbf' -o -iname '*.dbc' \) -exec cp {} "$work/corpus/" \;
fi

# header: version, date, count, header length, record length; then descriptors, 0x0D, records, EOF
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
field() { # name type length decimals
    printf '%s' "$1"; head -c $((11 - ${#1})) /dev/zero; printf '%s' "$2"; head -c 4 /dev/zero
    printf "\\x$(printf %02x "$3")\\x$(printf %02x "$4")"; head -c 14 /dev/zero
}
{
    printf '\x03\x7c\x05\x11\x02\x00\x00\x00'; le16 $((32 + 5 * 32 + 1)); le16 29; head -c 17 /dev/zero
    printf '\x66\x00\x00'
    field NAVN C 6 0; field TALL N 6 2; field DATO D 8 0; field OK L 1 0; field MEMO M 7 0
    printf '\x0d'
    printf ' \x91\x9b\x86   12.5020050317T      1'
    printf '*Per      -1.0000000000?       '
    printf '\x1a'
} > "$work/corpus/seed_dbase3.dbf"
{
    printf '\x30\x18\x05\x11\x01\x00\x00\x00'; le16 $((32 + 3 * 32 + 1 + 263)); le16 21; head -c 17 /dev/zero
    printf '\x03\x00\x00'
    field NR I 4 0; field T T 8 0; field Y Y 8 0
    printf '\x0d'; head -c 263 /dev/zero
    printf ' \x01\x00\x00\x00\xc7\x6f\x25\x00\x00\x2e\x93\x02\x99\xc3\x34\x06\x00\x00\x00\x00'
    printf '\x1a'
} > "$work/corpus/seed_vfp.dbf"
# the dBase III seed as a Japanese (Shift-JIS) table: language driver 0x7B
{ head -c 29 "$work/corpus/seed_dbase3.dbf"; printf '\x7b'; tail -c +31 "$work/corpus/seed_dbase3.dbf"; } \
    > "$work/corpus/seed_sjis.dbf"

# start NAME CORPUS SECONDS [fuzzer options]: one fuzzer in the background, its log in $work/NAME.log
start() {
    local name=$1 corpus=$2 time=$3
    shift 3
    "$build/fuzz/$name" -max_total_time="$time" -rss_limit_mb=2048 -timeout=20 \
        -artifact_prefix="$build/fuzz-findings/" -print_final_stats=1 "$@" "$corpus" >"$work/$name.log" 2>&1 &
    pids+=($!)
}
# report NAME WHAT PID SECONDS: waits for one fuzzer and says what it found; WHAT names it in the report.
report() {
    local name=$1 what=$2 pid=$3 time=$4 rc=0 runs
    wait "$pid" || rc=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" | grep -o '[0-9]*$' || echo 0)
    if [ $rc -eq 0 ]; then
        echo "Fuzzing av $what: $runs kjøringer på $time s, ingen funn."
    else
        tail -40 "$work/$name.log" >&2
        echo "Fuzzing av $what fant en feil (status $rc); inndata ligger i $build/fuzz-findings/." >&2
        failed=1
    fi
}

mkdir -p "$work/files"
cp "$work/corpus/"* "$work/files/"

# The filter fuzzer: an expression, a newline, then bytes that make records of its table.
mkdir -p "$work/filters"
i=0
for e in 'MOR=123' 'FAR=7' 'MOR=12345 AND FAR=678' 'LEVERT>10' 'ALT=True' 'KAR=12' 'DATO=17.12.01' \
         'DATO>=13.12.01 AND DATO<=15.12.01' "TID='08:30' OR NOT (PH<=-1,5 AND ALT=.F.)" 'STAMP=01.01.2002' \
         'NR<>5' "17.12.01<DATO"; do
    printf '%s\n    123      10.50   1.50020011217T08:30\x05\x00\x00\x00' "$e" >"$work/filters/seed$i"
    i=$((i + 1))
done

# Each fuzzer is one process on one core: side by side they take a third of the time one after another.
failed=0
start dbf_fuzz "$work/corpus" "$seconds" -max_len=70000
start file_fuzz "$work/files" "$seconds" -max_len=70000
start filter_fuzz "$work/filters" "$seconds" -max_len=4096
report dbf_fuzz "tabelltolkeren fra minnet" "${pids[0]}" "$seconds"
report file_fuzz "tabelltolkeren gjennom fillaget" "${pids[1]}" "$seconds"
report filter_fuzz filteruttrykkene "${pids[2]}" "$seconds"
exit $failed

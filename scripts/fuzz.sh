#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SECONDS: runs the table parser fuzzers for SECONDS seconds, starting from the real files
# beside the checkout (when present) and a few small tables made here (two thirds of the time the parser fed
# from memory, a third through the file layer), then the filter expression fuzzer as long, from the
# expressions the program builds. Exits non-zero on a finding; the input that caused it is
# kept in BUILD_DIR/fuzz-findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=${2:-30}
for f in dbf_fuzz file_fuzz filter_fuzz; do
    [ -x "$build/fuzz/$f" ] || { echo "fuzz.sh: finner ikke $build/fuzz/$f (bygg med -DKESP_FUZZ=ON)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-findings"
corpus_src="$root/../shared/dbf-corpus"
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

# run NAME WHAT CORPUS [options...]: one fuzzer for the given time; WHAT names it in the report.
# run TARGET WHAT CORPUS SECONDS [fuzzer options]
run() {
    local name=$1 what=$2 corpus=$3 time=$4
    shift 4
    set +e
    "$build/fuzz/$name" -max_total_time="$time" -rss_limit_mb=2048 -timeout=20 \
        -artifact_prefix="$build/fuzz-findings/" -print_final_stats=1 "$@" "$corpus" >"$work/log" 2>&1
    local rc=$?
    set -e
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || echo 0)
    if [ $rc -eq 0 ]; then
        echo "Fuzzing av $what: $runs kjøringer på $time s, ingen funn."
    else
        tail -40 "$work/log" >&2
        echo "Fuzzing av $what fant en feil (status $rc); inndata ligger i $build/fuzz-findings/." >&2
        exit 1
    fi
}

mkdir -p "$work/files"
cp "$work/corpus/"* "$work/files/"
run dbf_fuzz "tabelltolkeren fra minnet" "$work/corpus" $((seconds - seconds / 3)) -max_len=70000
run file_fuzz "tabelltolkeren gjennom fillaget" "$work/files" $((seconds / 3)) -max_len=70000

# The filter fuzzer: an expression, a newline, then bytes that make records of its table.
mkdir -p "$work/filters"
i=0
for e in 'MOR=123' 'FAR=7' 'MOR=12345 AND FAR=678' 'LEVERT>10' 'ALT=True' 'KAR=12' 'DATO=17.12.01' \
         'DATO>=13.12.01 AND DATO<=15.12.01' "TID='08:30' OR NOT (PH<=-1,5 AND ALT=.F.)" 'STAMP=01.01.2002' \
         'NR<>5' "17.12.01<DATO"; do
    printf '%s\n    123      10.50   1.50020011217T08:30\x05\x00\x00\x00' "$e" >"$work/filters/seed$i"
    i=$((i + 1))
done
run filter_fuzz filteruttrykkene "$work/filters" "$seconds" -max_len=4096

#!/bin/sh
# Makes the seed archives of the archive fuzz target with the zip tool:
# stored and deflated entries, nested folders, upper-case names and an empty
# archive. Run from this folder; the archives are small and committed.
set -eu
out=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

mkdir -p data/images data/properties/deep/deeper
printf 'hello archive\n' > data/readme.txt
printf '<?xml version="1.0"?>\n<Root a="1"/>\n' > data/properties/table.xml
printf 'nested\n' > data/properties/deep/deeper/leaf.txt
i=0; while [ $i -lt 200 ]; do printf 'line %d of a compressible text\n' $i; i=$((i+1)); done > data/images/long.txt
printf '\000\001\002\003\377\376' > data/images/raw.bin

# A path longer than the file layer's path buffer.
long=$(printf 'a%.0s' $(seq 1 120))/$(printf 'B%.0s' $(seq 1 120))/$(printf 'c%.0s' $(seq 1 120))
mkdir -p "long/$long"
printf 'deep\n' > "long/$long/File.TXT"

# Compresses far beyond the target's read budget.
mkdir -p big
head -c 8388608 /dev/zero > big/zeros.bin

mkdir -p UPPER/Sub
printf 'UPPER CASE\n' > UPPER/Sub/NAME.TXT
printf 'Mixed\n' > UPPER/MixedCase.Xml
# Fixed times keep the archives the same from run to run.
find data UPPER long big -exec touch -t 202001010000 {} +

rm -f "$out"/*.pak
zip -q -X -0 -r "$out/stored.pak" data
zip -q -X -9 -r "$out/deflated.pak" data
zip -q -X -r "$out/mixed.pak" data/readme.txt data/images
zip -q -X -0 "$out/mixed.pak" data/properties/table.xml

zip -q -X -r "$out/upper.pak" UPPER
zip -q -X -r "$out/long.pak" long
zip -q -X -9 -r "$out/zeros.pak" big

# An archive with no entries: just the end-of-central-directory record.
printf 'PK\005\006\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000' > "$out/empty.pak"

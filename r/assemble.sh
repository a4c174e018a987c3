#!/bin/sh
# Assembles the R package's build tree: r/genesel as it is, plus the C++ of
# the repository it compiles, the bundled leukemia data and the reference
# reports for its tests. The repository keeps the one copy of every source;
# the copies live in the build tree only.
# usage: r/assemble.sh REPOSITORY_ROOT DESTINATION
set -eu
root=$1
dest=$2
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
cp -R "$root/r/genesel" "$dest"
# The repository's one version number.
version=$(head -n 1 "$root/VERSION")
sed -i "s|@VERSION@|$version|" "$dest/DESCRIPTION"

# The libraries the package calls: the selection and its numerical core
# (every wing of it), the data file reader and the report writer, the rules
# for gene names, the thread setting, the folds of genesel-tools cv, the
# lines it shows them with and the generator they are dealt with.
cd "$root"
sources="
$(find numerics -name '*.cpp' | sort)
selection/*.cpp
formats/input_file.cpp formats/load_data.cpp formats/load_records_parallel.cpp
formats/message.cpp formats/parse_number.cpp formats/quoted_text.cpp
formats/report_writer.cpp formats/skip_lines.cpp formats/text_lines.cpp
formats/token_reader.cpp formats/gene_name_rules.cpp
settings/run_settings.cpp
validation/*.cpp
toolkit/generator_state.cpp toolkit/random.cpp
"
objects=""
for pattern in $sources; do
    for file in $pattern; do
        mkdir -p "$dest/src/genesel/$(dirname "$file")"
        cp "$file" "$dest/src/genesel/$file"
        objects="$objects genesel/${file%.cpp}.o"
    done
done
for header in $(find numerics -name '*.h' | sort) selection/*.h formats/*.h settings/*.h validation/*.h toolkit/*.h; do
    mkdir -p "$dest/src/genesel/$(dirname "$header")"
    cp "$header" "$dest/src/genesel/$header"
done
for glue in "$dest"/src/*.cpp; do
    objects="$objects $(basename "${glue%.cpp}").o"
done
objects="$objects RcppExports.o"
# The object list is written out so that the Makevars need no GNU make;
# configure fills in the flags at install time.
sed -i "s|@OBJECTS@|$objects|" "$dest/src/Makevars.in"

mkdir -p "$dest/inst/extdata/expected"
cp examples/golub/golub.txt "$dest/inst/extdata/golub.txt"
cp tests/data/synth_near.txt "$dest/inst/extdata/synth_near.txt"
for case in golub synth_near; do
    mkdir -p "$dest/inst/extdata/expected/$case"
    cp "tests/data/expected/$case/report.txt" "$dest/inst/extdata/expected/$case/report.txt"
done

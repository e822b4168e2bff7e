#!/usr/bin/env bash
# Builds the libFuzzer harness of the container and bundle readers (not part
# of CI): needs clang++ 16 or newer for libstdc++'s std::expected, with the
# libclang-rt development files. Usage: tests/fuzz/build.sh [out-dir], then
#   out-dir/container_reader_fuzz -max_total_time=300 out-dir/corpus
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build-fuzz}
cxx=${CXX_FUZZ:-clang++-16}
mkdir -p "$out/corpus"
sources=(tests/fuzz/container_reader_fuzz.cpp)
for f in format/*.cpp compiler/support/*.cpp compiler/binary/*.cpp; do
  case "$f" in *_test.cpp) ;; *) sources+=("$f") ;; esac
done
# clang 16 reports concepts as 201907 although it implements what libstdc++ 12's
# <expected> needs; raise the macro so the header is usable.
flags=(-std=c++2b -O1 -g -I. -fbracket-depth=1024 -Wno-builtin-macro-redefined -Wno-macro-redefined -D__cpp_concepts=202002L)
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${sources[@]}" -lz -licuuc -licui18n -o "$out/container_reader_fuzz"
lib_sources=("${sources[@]:1}")
"$cxx" "${flags[@]}" tests/fuzz/seed_writer.cpp "${lib_sources[@]}" -lz -licuuc -licui18n -o "$out/seed_writer"
"$out/seed_writer" "$out/corpus"
# The SVG reader: XML, CSS, render tree and vector payload (no cairo).
svg_sources=(tests/fuzz/svg_reader_fuzz.cpp)
for f in format/*.cpp compiler/support/*.cpp compiler/binary/*.cpp compiler/diagnostics/*.cpp \
         compiler/filesystem/*.cpp compiler/vector/*.cpp compiler/vector/svg/*.cpp compiler/vector/geom/*.cpp; do
  case "$f" in *_test.cpp) ;; *) svg_sources+=("$f") ;; esac
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${svg_sources[@]}" -lz -licuuc -licui18n -o "$out/svg_reader_fuzz"
echo "built $out/container_reader_fuzz and $out/svg_reader_fuzz; seeds in $out/corpus"

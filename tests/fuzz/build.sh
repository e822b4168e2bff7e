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
# The picture probe and decoders: out-dir/image_probe_fuzz -max_total_time=300 out-dir/image-corpus
image_sources=(tests/fuzz/image_probe_fuzz.cpp compiler/diagnostics/image_error.cpp compiler/diagnostics/error_kinds.cpp)
for f in format/*.cpp compiler/support/*.cpp compiler/binary/*.cpp compiler/filesystem/*.cpp compiler/image/*.cpp; do
  case "$f" in *_test.cpp) ;; *) image_sources+=("$f") ;; esac
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${image_sources[@]}" -lpng -ljpeg -lgif -lwebp -lwebpdemux -lz -licuuc -licui18n -o "$out/image_probe_fuzz"
mkdir -p "$out/image-corpus"
echo "built $out/container_reader_fuzz; seeds in $out/corpus"

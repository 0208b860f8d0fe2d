#!/usr/bin/env bash
# The answer and search benchmarks at 1, 2 and 4 processors: each run pinned
# with taskset to that many processors (the pool takes its thread count from
# them), ripgrep paired at one thread and at as many threads.
#   bench/scan_threads.sh BUILD_DIR [runs] [processor counts...]
# BUILD_DIR is a bench build (-DOSTREL_BUILD_BENCH=ON); the corpora are the
# 20,000-transcript folders named by OSTREL_CORPUS (default /work/corpus:
# transcripts, transcripts-german, transcripts-mixed). OSTREL_FIRST_CPU
# (default 0) is the first processor of each set. The load average is
# printed with each set, as the machine may be shared. Each set ends with
# what reading the folders' files alone costs on its processors.
set -euo pipefail
build="$1"
runs="${2:-3}"
shift $(($# < 2 ? $# : 2))
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(4 2 1)
corpus="${OSTREL_CORPUS:-/work/corpus}"
first="${OSTREL_FIRST_CPU:-0}"
for n in "${counts[@]}"; do
  cpus="$first-$((first + n - 1))"
  echo "== $n processor(s): taskset -c $cpus; load $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$cpus" "$build/bench/answer_bench" --runs "$runs" --rg-threads "$n" \
    --folder ascii="$corpus/transcripts" --folder german="$corpus/transcripts-german" \
    --folder mixed="$corpus/transcripts-mixed"
  echo "-- load $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$cpus" "$build/bench/mcp_bench" "$runs" --folder "$corpus/transcripts" \
    --folder "$corpus/transcripts-german" --folder "$corpus/transcripts-mixed" --rg-threads "$n"
  echo "-- load $(cut -d' ' -f1-3 /proc/loadavg)"
  # The floor under both: the files read alone, by as many threads.
  for folder in transcripts transcripts-german transcripts-mixed; do
    taskset -c "$cpus" "$build/bench/read_floor_bench" "$corpus/$folder" "$runs" "$n"
  done
done

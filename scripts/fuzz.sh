#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and runs
# each for a bounded time, all at once, from its seed corpus in tests/fuzz/corpus/.
#   scripts/fuzz.sh [seconds per target, default 20] [target...]
# New inputs a run finds go to a scratch folder; a crash, a leak, a hang or an oracle
# failure leaves its input in build-fuzz/artifacts/ and makes the status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
folder="$root/build-fuzz"
"$root/scripts/build.sh" "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DORV_FUZZ=ON -DORV_BENCHMARKS=OFF --target fuzz_targets orv-xvfb

# Targets run only when named (blank-separated), for one whose inputs reach a library
# that still hangs on some of them; none at present.
held_targets=""

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$root"/tests/fuzz/corpus/fuzz_*; do
    target=$(basename "$seeds")
    case " $held_targets " in
    *" $target "*) continue ;;
    esac
    targets+=("$target")
  done
fi

# The targets that draw on a real context, and so need an X server.
drawing_targets="fuzz_renderer"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$folder/artifacts"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  # NOTE: the seed folder comes second, so libFuzzer reads it but writes what it
  # finds into the scratch folder only.
  # NOTE: a target that draws gets an X server of its own, stopped whatever becomes of
  # the target; only those start one.
  display=()
  case " $drawing_targets " in
  *" $target "*) display=(env ORV_XVFB="$folder/orv-xvfb" "$root/scripts/with-xvfb.sh" bash -c 'ORV_TEST_DISPLAY=$DISPLAY exec "$0" "$@"') ;;
  esac
  timeout $((seconds + 120)) "${display[@]}" \
    "$folder/tests/fuzz/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=32768 -print_final_stats=1 \
    -artifact_prefix="$folder/artifacts/$target-" "$scratch/$target" \
    "$root/tests/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  code=0
  wait "${pids[$i]}" || code=$?
  if [ "$code" -eq 0 ]; then
    echo "== ${targets[$i]}: $(grep -E '^#[0-9]+.*DONE' "$scratch/${targets[$i]}.log" | tail -1)"
  else
    status=1
    echo "== ${targets[$i]} FAILED (exit status $code)"
    tail -60 "$scratch/${targets[$i]}.log"
  fi
done
exit $status

# Timing for the benchmark scripts, sourced once they have made $work.

# Seconds a command takes. A command that fails stops the whole benchmark
# (from inside $(...), where `set -e` does not reach): a failed run is not a
# fast one.
seconds() {
  local s e
  s=$(date +%s.%N)
  if ! "$@" > /dev/null 2> "$work/failed.txt"; then
    echo "benchmark stopped: this failed: $*" >&2
    tail -n 3 "$work/failed.txt" >&2
    kill -TERM $$
    exit 1
  fi
  e=$(date +%s.%N)
  echo "$e - $s" | bc
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

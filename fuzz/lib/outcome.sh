# What a libFuzzer run that has ended came to, from its exit status, the logs of its fuzzing
# processes and the inputs it left. Sourced by fuzz/run and by its test.
#
#   fuzz_outcome STATUS MARKER PREFIX LOG...
#
# STATUS is the exit status of the fuzzer (with -jobs, of the process that ran the others),
# MARKER a file made just before the run began, PREFIX the -artifact_prefix it was given, and
# LOG the log of each process that fuzzed (with -jobs, each job's fuzz-<n>.log). Prints one word:
#   clean        it ended as asked
#   fault        it left an input that crashes, leaks, hangs or runs out of memory
#   interrupted  a signal stopped it: each process either ended as asked or says it was
#                interrupted, and none left an input
#   failed       it ended early for another reason (a bad flag, a missing folder, a process
#                killed outright) and left no input
#
# The exit status alone cannot tell these apart: with -jobs the process that runs the others
# exits 1 when any of them ends early, and gives the status of a job stopped by a signal as the
# signal's number. What each process wrote can: libFuzzer writes an input for every fault it
# finds, "Done <n> runs" when it ends as asked and "run interrupted" when a signal stops it. A
# "slow-unit" input is not a fault, only the slowest input so far.

# The inputs a run wrote under PREFIX since MARKER, other than slow ones.
fuzz_new_findings() {
  local marker=$1 prefix=$2 folder name
  folder=$(dirname "$prefix")
  name=$(basename "$prefix")
  [ -d "$folder" ] || return 0
  find "$folder" -maxdepth 1 -type f -name "$name*" ! -name "${name}slow-unit-*" -newer "$marker"
}

fuzz_outcome() {
  local status=$1 marker=$2 prefix=$3 log interrupted=0
  shift 3
  if [ -n "$(fuzz_new_findings "$marker" "$prefix")" ]; then
    echo fault
    return
  fi
  [ "$status" -ne 0 ] || { echo clean; return; }
  for log in "$@"; do
    if grep -q 'libFuzzer: run interrupted' "$log" 2>/dev/null; then
      interrupted=1
    elif ! grep -q '^Done [0-9]* runs in ' "$log" 2>/dev/null; then
      echo failed
      return
    fi
  done
  if [ "$interrupted" -eq 1 ]; then echo interrupted; else echo failed; fi
}

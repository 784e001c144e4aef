# Sourced by tools/fuzz.sh and bench/fuzz_throughput.sh: the libFuzzer
# options of each target. Input sizes suit each format; long key sequences
# reach deeper into a session, so its inputs are let grow sooner.
options() {
  case "$1" in
  fuzz_help_pages) echo -max_len=16384 ;;
  fuzz_startup) echo -max_len=2048 ;;
  fuzz_session) echo -max_len=1024 -len_control=20 ;;
  *) echo -max_len=4096 ;;
  esac
}

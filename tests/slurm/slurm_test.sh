#!/usr/bin/env bash
# contrib/slurm on a real one-node Slurm cluster on localhost: munged,
# slurmctld and slurmd started by hand with their state, logs and pid files
# under BUILD/slurm-test, and stopped by pid at the end whatever happens.
#
# Over a generated archive of 9 small cards it submits the job array, cancels
# one task while it runs (its velt stands in for a run killed while it writes
# its table), resubmits, and checks: every card's table equals velt's table
# of that card run directly; every card was classified once; the cancelled
# task left no table under the card's name; the resubmitted array skipped the
# finished cards; the archive is the same tree, byte for byte, before and
# after; the same driver without Slurm gives the same tables; names that are
# not safe file names are refused. Last, the merged table and the summary
# against velt-export over the direct tables.
#
#   bash tests/slurm/slurm_test.sh VELT MAKE_JPEG VELT_EXPORT BUILD_DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 4)) || usage "slurm_test.sh VELT MAKE_JPEG VELT_EXPORT BUILD_DIR"
velt=$1
make_jpeg=$2
velt_export=$3
top=$(realpath -m -- "$4")/slurm-test
driver=$(cd "$(dirname "$0")/../../contrib/slurm" && pwd)/velt-archive

step() { echo "== $*"; }

# --- the cluster ------------------------------------------------------------
rm -rf "$top"
mkdir -p "$top"/{munge,state,spool,log,run}
chmod 0755 "$top" "$top/munge"

# Whether pid is alive and runs the program comm (a pid read from a file may
# have been reused).
is_running() {
  [[ -r /proc/$1/stat ]] || return 1
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
  [[ $state != Z && $(cat "/proc/$1/comm" 2>/dev/null) == "$2" ]]
}

stop_pid() {
  local pid=$1 comm=$2 i
  is_running "$pid" "$comm" || return 0
  kill -TERM "$pid" 2>/dev/null
  for ((i = 0; i < 100; i++)); do
    is_running "$pid" "$comm" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
}

teardown() {
  if [[ -n ${SLURM_CONF:-} && -f $SLURM_CONF ]]; then
    timeout 5 scancel --quiet --user=root 2>/dev/null
  fi
  [[ -n ${slurmd_pid:-} ]] && stop_pid "$slurmd_pid" slurmd
  [[ -n ${slurmctld_pid:-} ]] && stop_pid "$slurmctld_pid" slurmctld
  # slurmstepd outlives a killed slurmd: those with files open in this
  # cluster's folders.
  local fd pid
  for fd in /proc/[0-9]*/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$top"/* ]] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == slurmstepd ]] && kill -KILL "$pid" 2>/dev/null
  done
  [[ -n ${munged_pid:-} ]] && stop_pid "$munged_pid" munged
}
trap teardown EXIT
trap 'exit 130' INT TERM HUP

# Why the cluster did not come up, with the end of a daemon's log.
no_cluster() {
  local log=${2:-}
  fail "the Slurm cluster could not be brought up: $1${log:+
--- $log:
$(tail -n 15 "$log" 2>/dev/null)}"
}

step "bringing up a one-node Slurm cluster under $top"
for cmd in mungekey munged munge unmunge slurmctld slurmd sbatch squeue sinfo scancel; do
  command -v "$cmd" >/dev/null || no_cluster "$cmd is not installed (scripts/setup.sh installs munge, slurmctld, slurmd, slurm-client)"
done

mungekey --create --bits=1024 --keyfile="$top/munge/munge.key" 2>"$top/log/mungekey.log" ||
  no_cluster "mungekey failed" "$top/log/mungekey.log"
chmod 0600 "$top/munge/munge.key"
setsid munged --foreground --force --origin=127.0.0.1 --key-file="$top/munge/munge.key" \
  --socket="$top/munge/munge.socket" --pid-file="$top/run/munged.pid" \
  --log-file="$top/log/munged.log" --seed-file="$top/munge/munge.seed" \
  </dev/null >"$top/log/munged.out" 2>&1 &
munged_pid=$!
for ((i = 0; i < 50; i++)); do
  munge -S "$top/munge/munge.socket" -n 2>/dev/null | unmunge -S "$top/munge/munge.socket" >/dev/null 2>&1 && break
  is_running "$munged_pid" munged || no_cluster "munged ended" "$top/log/munged.log"
  sleep 0.1
done
((i < 50)) || no_cluster "munged does not answer on $top/munge/munge.socket" "$top/log/munged.log"

# Two free TCP ports (another test's cluster may be up on this machine).
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    [[ -z $(ss -Htan "sport = :$p" 2>/dev/null) && $p != "${1:-}" ]] && break
  done
  echo "$p"
}
ctld_port=$(free_port)
slurmd_port=$(free_port "$ctld_port")

# The node as slurmd sees it; a node that reports less memory than its line
# says is drained, so it gets 90 % of it.
node=$(slurmd -C 2>/dev/null | head -n 1)
[[ $node == NodeName=* ]] || no_cluster "slurmd -C printed no node line: $node"
host=${node#NodeName=}
host=${host%% *}
memory=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<<"$node")
node_line="${node% RealMemory=*} RealMemory=$((memory * 9 / 10)) NodeAddr=127.0.0.1 State=UNKNOWN"
cpus=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$node")

export SLURM_CONF=$top/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=velttest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$top/munge/munge.socket,cred_expire=5
StateSaveLocation=$top/state
SlurmdSpoolDir=$top/spool
SlurmctldPidFile=$top/run/slurmctld.pid
SlurmdPidFile=$top/run/slurmd.pid
SlurmctldLogFile=$top/log/slurmctld.log
SlurmdLogFile=$top/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$top/log/jobcomp.txt
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=sched_interval=2,bf_interval=1
MinJobAge=4
MpiDefault=none
ReturnToService=2
$node_line
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

setsid slurmctld -D -f "$SLURM_CONF" </dev/null >"$top/log/slurmctld.out" 2>&1 &
slurmctld_pid=$!
setsid slurmd -D -f "$SLURM_CONF" -N "$host" </dev/null >"$top/log/slurmd.out" 2>&1 &
slurmd_pid=$!
for ((i = 0; i < 40; i++)); do
  state=$(timeout 5 sinfo -h -N -o %t 2>/dev/null)
  [[ $state == idle ]] && break
  is_running "$slurmctld_pid" slurmctld || no_cluster "slurmctld ended" "$top/log/slurmctld.log"
  is_running "$slurmd_pid" slurmd || no_cluster "slurmd ended" "$top/log/slurmd.log"
  sleep 0.25
done
[[ $state == idle ]] || no_cluster "the node is \"$state\" after 10 s, not idle" "$top/log/slurmctld.log"
echo "node $host with $cpus cores is idle"

# --- the archive ---------------------------------------------------------------
step "making an archive of 9 cards"
archive=$top/archive
tmp=$top/work
mkdir -p "$archive" "$tmp"
cards=(card01 card02 card03 card04 card05 card06 card07 card08 site_2.cam-9)
n=0
for c in "${cards[@]}"; do
  n=$((n + 1))
  for i in 1 2 3; do
    folder=$archive/$c/DCIM/10${i}CAM
    mkdir -p "$folder"
    "$make_jpeg" -size 400x300 -pattern "$n$i" -original "2024:06:0$i 0$n:00:1$i" "$folder/IMG_000$i.JPG" ||
      fail "make_jpeg failed"
  done
done
# What velt does not count: hidden files and folders, other extensions; and a
# picture straight in the card folder, a lower-case one, and one velt cannot read.
"$make_jpeg" -size 400x300 -gray 90 "$archive/card02/top.jpeg"
"$make_jpeg" -size 400x300 -pattern 7 "$archive/card03/DCIM/101CAM/img_0009.jpg"
"$make_jpeg" -size 400x300 -pattern 8 -cut 900 "$archive/card04/DCIM/102CAM/IMG_0009.JPG"
mkdir -p "$archive/card05/.thumbs" "$archive/.trash"
"$make_jpeg" -size 400x300 -gray 10 "$archive/card05/.thumbs/IMG_0001.JPG"
"$make_jpeg" -size 400x300 -gray 10 "$archive/card05/DCIM/101CAM/._IMG_0001.JPG"
"$make_jpeg" -size 400x300 -gray 10 "$archive/.trash/IMG_0001.JPG"
echo notes >"$archive/card06/DCIM/notes.txt"
chmod 0444 "$archive/card07/DCIM/101CAM/IMG_0001.JPG"
touch -d '2020-01-02 03:04:05' "$archive/card08/DCIM/101CAM/IMG_0001.JPG"

# The archive as it was before any run.
snapshot "$archive" >"$tmp/before"

# The tables of velt run directly on each card.
mkdir -p "$tmp/direct"
for c in "${cards[@]}"; do
  "$velt" -readonly -o "$tmp/direct/$c.csv" "$archive/$c" >/dev/null 2>"$tmp/direct/$c.log" ||
    fail "velt on $c: $(<"$tmp/direct/$c.log")"
done

# --- the array, a cancelled task, and the array again ------------------------
# velt as the tasks run it: card03's first attempt writes the start of a
# table, as velt does while it writes one, and waits to be cancelled.
cat >"$tmp/velt" <<EOF
#!/usr/bin/env bash
for a; do [[ \$prev == -o ]] && out=\$a; prev=\$a; done
if [[ \${!#} == */card03 ]] && mkdir "$tmp/held" 2>/dev/null; then
  printf 'file,folder,time,label,p_animal,p_empty,p_deer,p_fox,p_boar,p_other,error\nDCIM/' >"\$out"
  touch "$tmp/held/started"
  sleep 60
  exit 1
fi
exec "$velt" "\$@"
EOF
chmod +x "$tmp/velt"
results=$top/results
submit=("$driver" submit -velt "$tmp/velt" -export "$velt_export" -cpus 2 "$archive" "$results")

# Waits until the queue is empty (MinJobAge=4 lets finished jobs go at once).
wait_queue() {
  local i
  for ((i = 0; i < 4 * $1; i++)); do
    [[ -z $(timeout 5 squeue -h -o %i 2>/dev/null) ]] && return 0
    sleep 0.25
  done
  fail "jobs still queued after $1 s: $(timeout 5 squeue 2>&1)"
}

step "submitting the array"
"${submit[@]}" >"$tmp/submit1.out" 2>&1 || fail "submit: $(<"$tmp/submit1.out")"
cat "$tmp/submit1.out"
array1=$(sed -n 's/.*array job \([0-9]*\),.*/\1/p' "$tmp/submit1.out")
[[ -n $array1 ]] || fail "no array job id in: $(<"$tmp/submit1.out")"
for ((i = 0; i < 120; i++)); do
  [[ -e $tmp/held/started ]] && break
  sleep 0.25
done
[[ -e $tmp/held/started ]] || fail "card03's task did not start within 30 s"
timeout 5 scancel "${array1}_2" || fail "scancel ${array1}_2 failed"
wait_queue 30

out1=("$results"/logs/task-"$array1"_*.out)
[[ -e $results/card03.csv ]] && fail "the cancelled task left a table under card03's name"
compgen -G "$results/.*.part" >/dev/null && fail "temporary tables left after the cancel: $(ls -a "$results")"
[[ -e $results/all.csv ]] && fail "the merge ran although a task was cancelled"
grep -q '^velt-archive: card03: stopped by a signal, no table written' "${out1[@]}" ||
  fail "the cancelled task did not say it stopped: $(cat "${out1[@]}")"
classified1=$(cat "${out1[@]}" | grep -c ': classified ')
((classified1 == ${#cards[@]} - 1)) || fail "the first array classified $classified1 cards, not $((${#cards[@]} - 1)): $(cat "${out1[@]}")"

step "submitting the array again"
"${submit[@]}" >"$tmp/submit2.out" 2>&1 || fail "submit again: $(<"$tmp/submit2.out")"
cat "$tmp/submit2.out"
array2=$(sed -n 's/.*array job \([0-9]*\),.*/\1/p' "$tmp/submit2.out")
[[ -n $array2 ]] || fail "no array job id in: $(<"$tmp/submit2.out")"
wait_queue 30

out2=("$results"/logs/task-"$array2"_*.out)
((${#out2[@]} == ${#cards[@]})) || fail "${#out2[@]} task outputs of the second array, not ${#cards[@]}"
skipped=$(cat "${out2[@]}" | grep -c ': skipped, the table is complete')
((skipped == ${#cards[@]} - 1)) || fail "the second array skipped $skipped cards: $(cat "${out2[@]}")"
grep -q '^velt-archive: card03: classified 4 images' "${out2[@]}" ||
  fail "the second array did not classify card03: $(cat "${out2[@]}")"

step "checking the tables"
for c in "${cards[@]}"; do
  count=$(cat "$results"/logs/task-*.out | grep -c "^velt-archive: $c: classified ")
  ((count == 1)) || fail "$c was classified $count times"
  cmp -s "$results/$c.csv" "$tmp/direct/$c.csv" ||
    fail "$c: the array's table differs from velt's own:
$(diff "$tmp/direct/$c.csv" "$results/$c.csv" 2>&1 | head -n 10)"
done
grep -q '^DCIM/102CAM/IMG_0009.JPG,.*,[^,]\+$' "$results/card04.csv" || fail "card04's damaged picture has no error"
# The tasks ran velt with the cores Slurm gave them (2: one reader, one
# model thread).
grep -q ' -j 1 -t 1 ' "$results/logs/card01.log" || fail "card01 did not run with -j 1 -t 1: $(head -n 1 "$results/logs/card01.log")"
snapshot "$archive" >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" >"$tmp/diff" || fail "the archive changed:
$(<"$tmp/diff")"
echo "ok: ${#cards[@]} tables equal velt's own, each card classified once, the archive unchanged"

# --- the same driver without Slurm ---------------------------------------------
step "the driver without Slurm"
"$driver" local -velt "$velt" -export "$velt_export" "$archive" "$top/local" >"$tmp/local.out" 2>&1
for c in "${cards[@]}"; do
  cmp -s "$top/local/$c.csv" "$tmp/direct/$c.csv" || fail "local: $c's table differs from velt's own: $(<"$tmp/local.out")"
done
((count = $(grep -c ': classified ' "$tmp/local.out"), count == ${#cards[@]})) ||
  fail "local classified $count cards: $(<"$tmp/local.out")"

# Card names: a folder name that is not a safe file name is refused, and so
# is a folder outside the archive; a list file can name a card.
mkdir -p "$tmp/odd/ok" "$tmp/odd/a b" "$tmp/odd/x;y" "$tmp/odd/-n"
"$driver" list "$tmp/odd" >"$tmp/odd.out" 2>&1 && fail "odd names were taken: $(<"$tmp/odd.out")"
for bad in "a b" "x;y" "-n"; do
  grep -qF "refused card: $(printf '%q' "$tmp/odd/$bad"):" "$tmp/odd.out" || fail "\"$bad\" was not refused: $(<"$tmp/odd.out")"
done
printf 'ok\n../../archive/card01\nab\ta b\nall\tok\n' >"$tmp/odd.list"
"$driver" list -list "$tmp/odd.list" "$tmp/odd" >"$tmp/odd.out" 2>&1 && fail "a bad list was taken: $(<"$tmp/odd.out")"
grep -q "not below the archive" "$tmp/odd.out" || fail "a folder outside the archive was not refused: $(<"$tmp/odd.out")"
grep -q '"all" cannot be a card' "$tmp/odd.out" || fail "the name all was not refused: $(<"$tmp/odd.out")"
printf 'ok\nab\ta b\n' >"$tmp/odd.list"
"$driver" list -list "$tmp/odd.list" "$tmp/odd" >"$tmp/odd.out" 2>&1 || fail "a good list was refused: $(<"$tmp/odd.out")"
[[ $(<"$tmp/odd.out") == "ok	$tmp/odd/ok
ab	$tmp/odd/a b" ]] || fail "the list of cards: $(<"$tmp/odd.out")"
echo "ok: the driver without Slurm gives the same tables; unsafe names refused"

# --- the final step: merge and summary -----------------------------------------
step "the merged table and the summary"
[[ -x $velt_export ]] || fail "velt-export not built ($velt_export): the merged table and the summary were not checked"
merges=("$results"/logs/merge-*.out)
[[ -f $results/all.csv ]] || fail "no merged table: $(cat "${merges[@]}" 2>&1)"
# The cards' tables one after another under one header, every path behind
# the card's name.
{
  head -n 1 "$tmp/direct/${cards[0]}.csv"
  for c in "${cards[@]}"; do
    tail -n +2 "$tmp/direct/$c.csv" | awk -F, -v OFS=, -v p="$c" '{ $1 = p "/" $1; $2 = ($2 == "." ? p : p "/" $2); print }'
  done
} >"$tmp/all.csv"
diff -u "$tmp/all.csv" "$results/all.csv" >"$tmp/diff" || fail "the merged table differs from the direct tables:
$(head -n 20 "$tmp/diff")"
named=()
for c in "${cards[@]}"; do named+=("$c=$tmp/direct/$c.csv"); done
"$velt_export" summary "${named[@]}" >"$tmp/summary.txt" 2>"$tmp/summary.err" || fail "velt-export summary: $(<"$tmp/summary.err")"
# The summaries name what they were made from (the tables' names in the
# heading, their paths on the CSV line); everything else must agree.
unnamed() { sed -e '2s/^\(velt [^ ]*\)  .*/\1  @TABLES@/' -e 's/^CSV: .*/CSV: @PATHS@/' "$1"; }
diff -u <(unnamed "$tmp/summary.txt") <(unnamed "$results/summary.txt") >"$tmp/diff" ||
  fail "the summary differs:
$(head -n 20 "$tmp/diff")"
grep -q '^velt demo-1  all$' "$results/summary.txt" || fail "the archive's summary is not that of all.csv:
$(head -n 3 "$results/summary.txt")"
echo "ok: the merged table and the summary"

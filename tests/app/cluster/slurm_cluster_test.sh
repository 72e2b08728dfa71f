#!/usr/bin/env bash
# tintrix submit on a real Slurm: a one-machine cluster of its own (munged, slurmctld and slurmd on
# localhost, with a generated configuration in a temporary folder), a 30-frame sequence as an array
# of 4 tasks compared byte for byte with a local apply, then a resubmission with --skip-existing
# that must render only the frames that were deleted. Everything it starts is stopped and its folder
# removed on the way out, however it ends. Where the cluster cannot be started it says why and exits
# 77, which CTest reports as skipped.
#
# usage: slurm_cluster_test.sh PATH/TO/tintrix
set -euo pipefail

tintrix=$(realpath "$1")
PATH=$PATH:/usr/sbin:/sbin

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

[[ $(id -u) -eq 0 ]] || skip "starting munged, slurmctld and slurmd needs root"
for program in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol oiiotool; do
  command -v "$program" >/dev/null || skip "$program is not installed (scripts/deps.sh installs slurm-wlm and munge)"
done
plugins=/usr/lib/x86_64-linux-gnu/slurm-wlm
[[ -d $plugins ]] || plugins=$(dirname "$(find /usr/lib -name auth_munge.so -print -quit 2>/dev/null || true)")
[[ -f $plugins/auth_munge.so ]] || skip "Slurm's plug-ins are not where Debian puts them"

# A Slurm job of the machine that runs the tests must not leak into ours.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^SLURM_' || true)

work=$(mktemp -d /tmp/tintrix-slurm.XXXXXX)
chmod 755 "$work"
daemons=()  # the children started here, stopped in this order's reverse

# Waits up to `seconds` for process `pid` to end, without polling; kills it when it does not.
stop() {
  local pid=$1 seconds=$2
  kill "$pid" 2>/dev/null || return 0
  timeout "$seconds" tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [[ -n ${SLURM_CONF:-} ]] && (( ${#daemons[@]} > 0 )); then
    # Jobs left by a failure: cancelled, so that no task outlives the cluster.
    timeout 10 scancel --quiet --full --user=root >/dev/null 2>&1 || true
    timeout 20 bash -c 'while [[ -n $(squeue -h 2>/dev/null) ]]; do sleep 0.2; done' || true
  fi
  for (( i = ${#daemons[@]} - 1; i >= 0; i-- )); do stop "${daemons[i]}" 10; done
  [[ -s $work/munge/munged.pid ]] && stop "$(cat "$work/munge/munged.pid")" 10
  if (( status != 0 && status != 77 )) && [[ -d $work/log ]]; then
    for log in "$work"/log/*; do echo "--- $log"; tail -n 20 "$log"; done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Two free ports on the loopback for the controller and the node daemon, below the range the kernel
# hands out for outgoing connections. Another program can still take one between this check and the
# daemons' bind: then the cluster is started again on other ports.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
read -r ephemeral_low _ </proc/sys/net/ipv4/ip_local_port_range || ephemeral_low=32768
(( ephemeral_low > 12000 )) || ephemeral_low=32768
pick_ports() {
  for (( try = 0; try < 50; try++ )); do
    ctld_port=$(( 10000 + RANDOM % (ephemeral_low - 10002) ))
    slurmd_port=$(( ctld_port + 1 ))
    port_free "$ctld_port" && port_free "$slurmd_port" && return 0
  done
  skip "no two free ports next to each other below $ephemeral_low"
}

# munged daemonizes only once it is ready, so that its return is the wait.
mkdir -p "$work/munge" "$work/log" "$work/spool" "$work/state"
chmod 700 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key" >/dev/null 2>&1 || skip "mungekey cannot make a key"
chmod 400 "$work/munge/munge.key"
munged --force --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" --log-file="$work/log/munged.log" \
  >"$work/log/munged.out" 2>&1 || skip "munged does not start: $(tail -n 1 "$work/log/munged.out")"

node=$(hostname -s)
# The daemons bind to the address the machine's name resolves to: only the loopback when the name
# is a loopback address. Otherwise Slurm can only listen on every address, where munge's fresh key
# still refuses anyone else, for the minute the test runs.
binding=
if [[ $(getent ahostsv4 "$node" 2>/dev/null | awk 'NR == 1 { print $1 }') == 127.* ]]; then
  binding=CommunicationParameters=NoCtldInAddrAny,NoInAddrAny
else
  echo "note: $node does not resolve to a loopback address, so slurmctld and slurmd listen on every address"
fi
export SLURM_CONF=$work/slurm.conf
write_conf() {
cat >"$SLURM_CONF" <<CONF
ClusterName=tintrixtest
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
PluginDir=$plugins
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
MpiDefault=none
$binding
SwitchType=switch/none
MailProg=/bin/true
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=tintrixtest Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
}

# Starts both daemons and waits, for a bounded time, until the node is idle or a daemon has ended.
# 0: the cluster is up; 1: a daemon found its port taken; otherwise it skips with the reason.
start_cluster() {
  rm -rf "$work/state" "$work/spool" && mkdir -p "$work/state" "$work/spool"
  : >"$work/log/slurmctld.log"
  : >"$work/log/slurmd.log"
  write_conf
  slurmctld -D -i >"$work/log/slurmctld.out" 2>&1 &
  local ctld=$!
  slurmd -D >"$work/log/slurmd.out" 2>&1 &
  local slurmd=$!
  daemons=("$ctld" "$slurmd")
  # The controller says nothing when it is ready: it is asked. A node that never registers would
  # leave the job pending until the deadline: that cluster did not start.
  timeout 60 bash -c 'until [[ $(sinfo -h -N -o %T 2>/dev/null) == idle ]]; do
                        kill -0 '"$ctld"' 2>/dev/null && kill -0 '"$slurmd"' 2>/dev/null || exit 1
                        sleep 0.2
                      done' && return 0
  if grep -qs "Address already in use" "$work"/log/slurm*; then
    stop "$slurmd" 10
    stop "$ctld" 10
    daemons=()
    return 1
  fi
  scontrol ping 2>/dev/null | grep -q "is UP" ||
    skip "slurmctld does not answer: $(tail -n 1 "$work/log/slurmctld.out" 2>/dev/null)"
  skip "the node does not come up: $(sinfo -h -N -o '%T %E' 2>&1 | head -n 1)"
}

for (( attempt = 1; ; attempt++ )); do
  pick_ports
  start_cluster && break
  (( attempt < 5 )) || fail "five tries found a port taken between the check and the daemons' bind"
  echo "note: a port was taken before the daemons bound it; again on other ports"
done
echo "cluster up: slurmctld on port $ctld_port, node $node"

# The sequence, under folder names a careless script would split or expand, and a % that Slurm's
# log names give a meaning of their own.
shot="$work/shot 1/it's \$HOME 100%"
mkdir -p "$shot/plates" "$shot/graded" "$shot/local" "$shot/logs"
# (oiiotool reads % in a name as a frame number of its own, so it writes elsewhere.)
mkdir "$work/made"
for f in $(seq 1 30); do
  oiiotool --pattern "noise:type=uniform:min=0:max=1:seed=$f" 64x64 3 -d uint16 -o "$work/made/p_$(printf %04d "$f").png"
done
mv "$work"/made/* "$shot/plates/"
grade=(--set hsl_on=1 --set "hsl_hue_off=0@1,180@30" --set "rgba_on=1" --set "red_gain=90@1,130@30")
cd "$shot"

# Every frame of every task within a bounded time; sbatch --wait returns when the array has ended.
submit() {
  timeout 240 "$tintrix" submit plates/p_####.png graded/g_####.png --frames 1-30 --tasks 4 "${grade[@]}" \
    --logs logs --sbatch "--wait --job-name=tintrix-test" "$@"
}
job=$(submit) || fail "the first submission: status $?"
[[ $job =~ ^[0-9]+$ ]] || fail "submit printed '$job', not a job id"
echo "job $job done"

"$tintrix" apply plates/p_####.png local/g_####.png --frames 1-30 "${grade[@]}" --quiet
for f in $(seq -f %04g 1 30); do
  cmp -s "graded/g_$f.png" "local/g_$f.png" || fail "frame $f of the array differs from the local apply"
done
for task in 1 2 3 4; do
  [[ -s logs/tintrix-${job}_$task.log ]] || fail "no log of task $task"
done
echo "30 frames of 4 tasks match the local apply byte for byte"

# Frame 7 is in the first chunk (1-7), 22 in the third (16-22). Every other output must stay the
# very file it was: a rendered frame is renamed into place, a new file.
declare -A identity
for f in $(seq -f %04g 1 30); do identity[$f]=$(stat -c '%i %y' "graded/g_$f.png"); done
rm "graded/g_0007.png" "graded/g_0022.png"
again=$(submit --skip-existing) || fail "the resubmission: status $?"
for f in $(seq -f %04g 1 30); do
  [[ -f graded/g_$f.png ]] || fail "frame $f is missing after the resubmission"
  cmp -s "graded/g_$f.png" "local/g_$f.png" || fail "frame $f of the resubmission differs from the local apply"
  now=$(stat -c '%i %y' "graded/g_$f.png")
  if [[ $f == 0007 || $f == 0022 ]]; then
    [[ $now != "${identity[$f]}" ]] || fail "frame $f was not rendered again"
  else
    [[ $now == "${identity[$f]}" ]] || fail "frame $f was rendered again although it was complete"
  fi
done
grep -q "left 6 complete outputs" "logs/tintrix-${again}_1.log" || fail "task 1 of job $again: $(cat "logs/tintrix-${again}_1.log")"
grep -q "left 6 complete outputs" "logs/tintrix-${again}_3.log" || fail "task 3 of job $again: $(cat "logs/tintrix-${again}_3.log")"
grep -q "nothing to render: all 8 outputs are complete" "logs/tintrix-${again}_2.log" || fail "task 2 of job $again rendered"
grep -q "nothing to render: all 8 outputs are complete" "logs/tintrix-${again}_4.log" || fail "task 4 of job $again rendered"
echo "job $again rendered frames 7 and 22 again and left the other 28 alone"

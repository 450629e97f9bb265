#!/usr/bin/env bash
# A throwaway one-node Slurm cluster on this machine, for tests.
#
# Usage (as root; the packages come from scripts/debian-packages.txt):
#   conf=$(scripts/slurm-test-cluster.sh up STATE_DIR)
#   export "$conf"
#       Creates STATE_DIR (new or empty; the directories above it need
#       o+x), starts munged, slurmctld and slurmd there, waits until the
#       node is idle and prints SLURM_CONF=STATE_DIR/slurm.conf: exported,
#       it points sbatch, srun, squeue, scancel and scontrol at this cluster.
#       Daemon logs: STATE_DIR/log. Root may submit jobs; they run as root.
#   scripts/slurm-test-cluster.sh down STATE_DIR
#       Cancels the cluster's jobs, stops the daemons that "up" started and
#       removes STATE_DIR. Safe to repeat, and after a failed "up".
#
# Environment:
#   MAX_ARRAY_SIZE  the cluster's MaxArraySize (array indices 0 to N-1);
#                   Slurm's default, 1001, if unset.
#   NODE_CPUS       the CPUs the node offers (default: nproc); more than the
#                   machine has lets more tasks run at once.
#   UP_TIMEOUT      seconds "up" waits for the idle node (default 30).
#
# Each cluster has its own ports, munge key and socket, spool and state, so
# several can run side by side. It keeps no accounting: finished jobs stay
# visible to "scontrol show job" for MinJobAge (600 s), sacct sees nothing.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
[ -n "$2" ] || usage
state=$2
marker=.slurm-test-cluster

log() { echo "slurm-test-cluster: $*" >&2; }

# True if PID runs a daemon of this cluster: the command line names the
# state directory. This also rules out reused PIDs and zombies (whose command
# line is empty: nothing reaps them on machines whose PID 1 is not an init).
ours() {
  local pid=$1 cmdline
  [ -r "/proc/$pid/cmdline" ] || return 1
  cmdline=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || return 1
  [[ "$cmdline" == *" $state/"* || "$cmdline" == *"=$state/"* ]]
}

# Stops the recorded daemons, slurmd first so that it does not see its
# controller go away, munged last since both use it.
stop_daemons() {
  local name pid i
  for name in slurmd slurmctld munged; do
    [ -f "$state/pids/$name" ] || continue
    pid=$(<"$state/pids/$name")
    if ours "$pid"; then
      kill -TERM "$pid" 2>/dev/null || true
      for ((i = 0; i < 100; i++)); do
        ours "$pid" || break
        sleep 0.1
      done
      if ours "$pid"; then
        log "$name ($pid) ignored SIGTERM for 10 s: SIGKILL"
        kill -KILL "$pid" 2>/dev/null || true
      fi
    fi
    rm -f "$state/pids/$name"
  done
}

# Cancels every job first: their slurmstepd and tasks do not end with slurmd.
cancel_jobs() {
  local jobs i
  [ -f "$state/pids/slurmctld" ] && ours "$(<"$state/pids/slurmctld")" || return 0
  export SLURM_CONF=$state/slurm.conf
  jobs=$(squeue -h -o %A 2>/dev/null) || return 0
  [ -n "$jobs" ] || return 0
  # shellcheck disable=SC2086
  scancel $jobs 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    [ -z "$(squeue -h -o %A 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  log "jobs still listed 10 s after scancel: stopping the daemons anyway"
}

down() {
  [ -d "$state" ] || return 0
  state=$(cd "$state" && pwd -P)
  # Only a directory "up" made is removed: a wrong argument must not wipe
  # anything else.
  if [ ! -e "$state/$marker" ]; then
    [ -z "$(ls -A "$state")" ] || { log "$state was not made by this script: left alone"; exit 1; }
    rmdir "$state"
    return 0
  fi
  cancel_jobs
  stop_daemons
  rm -rf "$state"
}

# Two TCP ports in a row, below Linux's ephemeral range (32768 and up), that
# no socket of this machine uses. Clusters started at the same moment could
# still draw the same pair; slurmctld would then fail to bind and "up" says so.
free_port_pair() {
  local used port i
  used=$(awk 'FNR > 1 { split($2, a, ":"); print a[2] }' /proc/net/tcp /proc/net/tcp6 |
    while read -r hex; do echo $((16#$hex)); done | sort -u)
  for ((i = 0; i < 200; i++)); do
    port=$((20000 + (RANDOM % 6000) * 2))
    if ! grep -qx -e "$port" -e "$((port + 1))" <<<"$used"; then
      echo "$port"
      return 0
    fi
  done
  log "no free port pair found"
  return 1
}

# Starts a daemon in the foreground, in its own session (so that the
# caller's terminal or process group cannot signal it), and records its PID.
# Its stdout and stderr go to log/NAME.out: all a daemon says, from before its
# log file is open too (slurmctld and slurmd in the foreground copy their
# log there, without the time stamps that log/NAME.log has). setsid does
# not fork here, a background child of a script being no process group
# leader: $! is the daemon.
start() {
  local name=$1
  shift
  setsid "$@" </dev/null >"$state/log/$name.out" 2>&1 &
  echo $! >"$state/pids/$name"
  # Until the exec, the child is a copy of this shell, not "ours" yet.
  local i
  for ((i = 0; i < 50; i++)); do
    ours "$!" && return 0
    sleep 0.01
  done
  log "$name ended at once"
  return 1
}

failed_up() {
  local f
  log "up failed; the daemons' logs end with:"
  for f in "$state"/log/*.out; do
    [ -s "$f" ] || continue
    echo "---- $f" >&2
    tail -n 15 "$f" >&2
  done
  stop_daemons
  log "daemons stopped; \"$0 down $state\" removes $state"
}

wait_for() {
  local what=$1 timeout=$2 i name
  shift 2
  for ((i = 0; i < timeout * 10; i++)); do
    "$@" && return 0
    for name in munged slurmctld slurmd; do
      if [ -f "$state/pids/$name" ] && ! ours "$(<"$state/pids/$name")"; then
        log "$name ended while waiting for $what"
        return 1
      fi
    done
    sleep 0.1
  done
  log "no $what after $timeout s"
  return 1
}

node_idle() { [ "$(sinfo -h -N -n localhost -o %t 2>/dev/null)" = idle ]; }
munge_ready() { munge -n -S "$1" -o /dev/null 2>/dev/null; }

up() {
  local max_array=${MAX_ARRAY_SIZE:-1001} cpus=${NODE_CPUS:-$(nproc)} timeout=${UP_TIMEOUT:-30}
  local port mem socket
  [[ "$max_array" =~ ^[1-9][0-9]*$ ]] || { log "MAX_ARRAY_SIZE must be a positive integer"; exit 2; }
  [[ "$cpus" =~ ^[1-9][0-9]*$ ]] || { log "NODE_CPUS must be a positive integer"; exit 2; }
  [ "$(id -u)" -eq 0 ] || { log "must run as root"; exit 1; }
  mkdir -p "$state"
  state=$(cd "$state" && pwd -P)
  # slurm.conf takes a path up to the first blank.
  [[ "$state" != *[[:space:]]* ]] || { log "no blanks in STATE_DIR, please"; exit 2; }
  # munged also wants every directory above its socket searchable by all.
  local dir=$state perm
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    perm=$(stat -c %A "$dir")
    [[ "$perm" == *[xt] ]] || { log "$dir is $perm: munged needs o+x on the directories above STATE_DIR"; exit 1; }
  done
  [ -z "$(ls -A "$state")" ] || { log "$state is not empty (\"down\" it first)"; exit 1; }
  : >"$state/$marker"
  # From here a failure shows the logs and stops what was started.
  trap failed_up EXIT
  mkdir -p "$state"/{pids,log,ctld,slurmd,munge-key,munge}
  chmod 755 "$state"

  # munged refuses a key readable by others and a socket directory writable
  # by them. The key directory stays 0700; the socket has a 0755 one apart.
  # munged runs as root like the Slurm daemons: no files to hand to user
  # munge.
  chmod 700 "$state"/munge-key
  mungekey --create --keyfile="$state/munge-key/munge.key"
  socket=$state/munge/munge.socket.2
  start munged munged --foreground --socket="$socket" --key-file="$state/munge-key/munge.key" \
    --pid-file="$state/munge/munged.pid" --seed-file="$state/munge-key/munged.seed" \
    --log-file="$state/munge/munged.log"
  wait_for "munge socket" "$timeout" munge_ready "$socket"

  port=$(free_port_pair)
  # RealMemory as slurmd finds it: more would drain the node.
  mem=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
  cat >"$state/slurm.conf" <<EOF
ClusterName=test
SlurmctldHost=localhost
SlurmctldPort=$port
SlurmdPort=$((port + 1))
# The daemons, and so the jobs' launch, run as root; root may submit jobs.
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
# Read by the daemons and by sbatch, srun, squeue...: this cluster's munged.
# A requeued job may start again only cred_expire + 1 s later: 5 s (the
# least Slurm takes) rather than 120.
AuthInfo=socket=$socket,cred_expire=5
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/slurmd
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd.log
# No cgroups: linuxproc finds a job's processes by their parents.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MailProg=/bin/true
# Finished jobs stay in "scontrol show job" for 10 minutes: with no
# accounting, that is where their State and ExitCode are read.
MinJobAge=600
MaxArraySize=$max_array
# Schedule on submission rather than in batches, and look at every pending
# job each second rather than each minute (a requeued job's start time
# passing does not wake the scheduler).
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0,sched_interval=1
ReturnToService=2
# slurmd reports these CPUs rather than the cores it finds.
SlurmdParameters=config_overrides
NodeName=localhost CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$state/slurm.conf
  start slurmctld slurmctld -D -f "$SLURM_CONF"
  start slurmd slurmd -D -N localhost -f "$SLURM_CONF"
  wait_for "idle node" "$timeout" node_idle
  trap - EXIT
  echo "SLURM_CONF=$SLURM_CONF"
}

case $action in
  up) up ;;
  down) down ;;
  *) usage ;;
esac

# A one-node Slurm cluster in a folder of its own, for tests: munged, slurmctld
# and slurmd in the foreground, as background jobs of this shell, stopped by
# their pids with slurm_cluster_stop (set it as the EXIT trap). Source this,
# then call slurm_cluster_start FOLDER; sbatch and sinfo reach the cluster
# through SLURM_CONF. Needs root: slurmd runs jobs as their user.

slurm_cluster_pids=()

slurm_cluster_stop() {
  local pid
  # Jobs still running would outlive slurmd in their step daemons.
  if [ ${#slurm_cluster_pids[@]} -gt 1 ]; then scancel --quiet --user="$(id -un)" 2>/dev/null && sleep 1; fi
  for pid in "${slurm_cluster_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${slurm_cluster_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_cluster_pids=()
}

# A port nothing listens on or is connected from: random, checked against the kernel's tables.
slurm_free_port() {
  local port hex
  while :; do
    port=$((20000 + RANDOM % 40000))
    hex=$(printf '%04X' "$port")
    grep -qs ":$hex " /proc/net/tcp /proc/net/tcp6 || { echo "$port"; return; }
  done
}

# slurm_cluster_start FOLDER: returns once the node takes jobs; 1 when it never does.
# The daemons' pids go to FOLDER/pids as well (they remove their own pid files).
slurm_cluster_start() {
  local dir=$1 host cpus ctldport dport
  mkdir -p "$dir/munge" "$dir/state" "$dir/spool" "$dir/log"
  chmod 700 "$dir/munge"
  head -c 1024 /dev/urandom > "$dir/munge/key"
  chmod 400 "$dir/munge/key"
  munged -F --force --key-file="$dir/munge/key" --socket="$dir/munge/socket" \
    --pid-file="$dir/munge/pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/seed" \
    > "$dir/log/munged.out" 2>&1 &
  slurm_cluster_pids+=($!)
  echo $! >> "$dir/pids"
  for _ in $(seq 100); do [ -S "$dir/munge/socket" ] && break; sleep 0.1; done
  [ -S "$dir/munge/socket" ] || { echo "slurm cluster: munged did not start"; cat "$dir/log/munged"*; return 1; }

  host=$(hostname -s)
  cpus=$(nproc)
  # The recipe asks for memory per CPU: the node offers most of what the machine has.
  memory=$(awk '/^MemTotal:/ {print int($2 / 1024 * 0.9)}' /proc/meminfo)
  ctldport=$(slurm_free_port)
  dport=$(slurm_free_port)
  cat > "$dir/slurm.conf" <<CONF
ClusterName=vbktest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctldport
SlurmdPort=$dport
SlurmUser=$(id -un)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
CONF
  export SLURM_CONF=$dir/slurm.conf
  slurmctld -D -i -f "$SLURM_CONF" > "$dir/log/slurmctld.out" 2>&1 &
  slurm_cluster_pids+=($!)
  echo $! >> "$dir/pids"
  slurmd -D -f "$SLURM_CONF" > "$dir/log/slurmd.out" 2>&1 &
  slurm_cluster_pids+=($!)
  echo $! >> "$dir/pids"
  for _ in $(seq 300); do
    if sinfo -h -N -o '%T' 2>/dev/null | grep -Eq '^(idle|mixed|allocated)'; then return 0; fi
    sleep 0.1
  done
  echo "slurm cluster: the node never became idle"
  sinfo -N 2>&1 || true
  tail -n 20 "$dir"/log/* || true
  return 1
}

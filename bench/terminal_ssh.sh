#!/usr/bin/env bash
# The terminal over ssh on a link of limited rate: sshd on a high port of
# 127.0.0.1, run as the current user with a key, host key and settings made
# in a temporary folder, reached through a relay (ProxyCommand) that passes
# at most RATE bytes a second each way; the terminal at this end reads as
# fast as bytes come and answers status requests (build/.../terminal_bench
# --link 0 --via ssh). For each RATE: how long `--to 364` takes, and how
# long Esc takes until the restore has come back through the link.
#   bench/terminal_ssh.sh BUILD_DIR [RATE...]      (default: 20000 2000)
#   LEAFSHOW=path/to/leafshow bench/terminal_ssh.sh ...   (another program)
# Installs openssh-server when missing (only for this script; no service of
# it is started) and stops its own sshd on every way out.
set -euo pipefail
build=${1:?usage: bench/terminal_ssh.sh BUILD_DIR [RATE...]}
shift
rates=("$@")
[[ ${#rates[@]} -gt 0 ]] || rates=(20000 2000)
leafshow=$(realpath "${LEAFSHOW:-$build/app/leafshow}")
bench=$(realpath "$build/bench/terminal_bench")

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
if [[ ! -x /usr/sbin/sshd ]]; then
  # The package would start its service on port 22: a policy that forbids
  # starting services, while it is installed, keeps it from doing so.
  policy=/usr/sbin/policy-rc.d
  own_policy=""
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends openssh-server openssh-client >&2
  [[ -n $own_policy ]] && "${sudo[@]}" rm -f "$policy"
fi

work=$(mktemp -d)
sshd_pid=""
cleanup() {
  [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
chmod 600 "$work/authorized_keys"
# As root, sshd wants its privilege separation folder.
[[ $(id -u) -ne 0 ]] || mkdir -p /run/sshd
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
AcceptEnv TERM
LogLevel ERROR
CONFIG
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break; sleep 0.1; done

# The relay: standard input to the socket and the socket to standard output,
# each way at most RATE bytes a second (20 ms of it at once at most).
cat >"$work/relay.py" <<'RELAY'
import os, socket, sys, threading, time
rate, port = float(sys.argv[1]), int(sys.argv[2])
sock = socket.create_connection(("127.0.0.1", port))
sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
def carry(read, write):
    credit, at = 0.0, time.monotonic()
    while True:
        now = time.monotonic()
        credit = min(credit + rate * (now - at), max(1.0, rate * 0.02))
        at = now
        if credit < 1:
            time.sleep((1 - credit) / rate)
            continue
        data = read(int(credit))
        if not data:
            break
        credit -= len(data)
        write(data)
    os._exit(0)
def write_out(data):
    while data:
        data = data[os.write(1, data):]
threading.Thread(target=carry, args=(lambda n: os.read(0, n), sock.sendall), daemon=True).start()
carry(sock.recv, write_out)
RELAY

cat >"$work/ssh_config" <<CONFIG
Host bench-link
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  EscapeChar none
  SendEnv TERM
  ProxyCommand python3 $work/relay.py RATE $port
CONFIG

for rate in "${rates[@]}"; do
  sed "s/ RATE / $rate /" "$work/ssh_config" >"$work/ssh_config.$rate"
  echo "== ssh to localhost over a link of $rate bytes a second each way"
  "$bench" --link 0 --via "ssh -tt -F $work/ssh_config.$rate bench-link" --binary "$leafshow" |
    sed "s/a reader at full speed/ssh at $rate bytes a second/"
done

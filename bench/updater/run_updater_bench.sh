#!/usr/bin/env bash
# Starts the local HTTPS server with a 100 MB file and runs updater_bench.
# Usage: run_updater_bench.sh <build dir> [benchmark flags...]
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
server_script="$here/../../tests/updater/https_server.py"
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=bench-ca \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > ext.cnf
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile ext.cnf 2>/dev/null
mkdir root
head -c 100000000 /dev/urandom > root/big.bin
/usr/bin/python3 "$server_script" --root root --cert server.pem --key server.key --port-file port --log /dev/null &
server=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.05; done
UPDATER_BENCH_BASE="https://127.0.0.1:$(cat port)" UPDATER_BENCH_CA="$dir/ca.pem" \
  "$build/bench/updater/updater_bench" "$@"

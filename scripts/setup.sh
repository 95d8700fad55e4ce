#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test libtunex
# natively. Quiet and idempotent: packages already there are left alone.
set -euo pipefail

# help2man writes the tool's manual page; python3 runs the Python module's
# tests; utf8proc normalises the names the tool compares; the tool hashes
# audio with libxxhash.
packages=(cmake g++ make libgtest-dev unicode-data libtag1-dev libcli11-dev
  nlohmann-json3-dev libsqlite3-dev help2man python3 libutf8proc-dev libxxhash-dev)
if [[ $# -gt 0 ]]; then packages+=("$@"); fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

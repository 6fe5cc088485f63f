#!/usr/bin/env bash
# Installs every Debian package the terminal needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
packages=(
  g++ make cmake pkg-config
  libncurses-dev ncurses-term
  libgtest-dev libgmock-dev libbenchmark-dev
  tmux procps locales
  clang libclang-rt-14-dev
  lrzsz socat python3
  zsh dash
  portaudio19-dev libasound2-dev libsndfile1-dev libsamplerate0-dev
  espeak-ng sox
  libsodium-dev libcodec2-dev codec2
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

#!/bin/sh
# Installs what building and testing need from Debian's packages, plus any
# package named on the command line. Uses sudo only when not already root,
# so it works unchanged on a fresh machine as root and as a user with sudo.
set -eu
PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libhts-dev zlib1g-dev
  genometools snakemake $*"
if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: no apt-get here; make sure these (or your system's" >&2
  echo "  equivalents) are installed: $PACKAGES" >&2
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: not root and no sudo: install these as root:" >&2
    echo "  $PACKAGES" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
# shellcheck disable=SC2086 # the list is meant to split into words
$SUDO apt-get install -y --no-install-recommends $PACKAGES

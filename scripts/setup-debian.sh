#!/usr/bin/env bash
# Installs the Debian packages orv needs to build and test, skipping what is there.
set -euo pipefail

packages=(g++ cmake make pkg-config freeglut3-dev libgl1-mesa-dev libgl1-mesa-dri libegl-dev libegl-mesa0 libx11-dev
          libxtst-dev libxres-dev libxcomposite-dev googletest libgtest-dev libbenchmark-dev xvfb xauth
          clang libclang-rt-14-dev clang-format libassimp-dev libpng-dev libgdal-dev zlib1g-dev
          libtinygltf-dev nlohmann-json3-dev chromium libavcodec-dev libavformat-dev libavutil-dev
          python3 python3-numpy python3-setuptools python3-pip python3-venv
          python3-nbconvert python3-ipykernel libfast-float-dev libxxhash-dev)
# The glTF validator the scene tests run comes from npm; Node from Debian unless a Node
# with its npm is there already (another build of Node conflicts with Debian's npm).
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
root=$(cd "$(dirname "$0")/.." && pwd)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exec "$root/scripts/install-test-tools.sh"
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
"$root/scripts/install-test-tools.sh"

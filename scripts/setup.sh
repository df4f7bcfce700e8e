#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Idempotent and
# non-interactive: packages already present are skipped, so a second run is fast.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3
  clang clang-format libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libminizip-dev libcurl4-openssl-dev libxml2-dev
  liblua5.1-0-dev lua-socket lua-socket-dev libassimp-dev
  libpng-dev libjpeg-dev libtiff-dev libgif-dev libopenjp2-7-dev libstb-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libopenal-dev
  libfreetype-dev libfontconfig-dev libglu1-mesa-dev fonts-dejavu-core
  libglm-dev libopenscenegraph-dev libsdl2-dev libprotobuf-dev protobuf-compiler
  libmeshoptimizer-dev libeigen3-dev libosd-dev libbullet-dev
  libx11-dev libxtst-dev
  # The file and colour choosers; the clipboard tests read and write through xclip; the
  # download tests serve FTP from a loopback server; the menu benchmark's peer.
  libgtk-3-dev xclip python3-pyftpdlib libimgui-dev
  xvfb xauth xdg-utils
  # Mesa's software rasteriser through EGL: the tests compile and draw generated programs.
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
  # Model files made by other programs, read in place by the scene, FBX and LightWave tests.
  assimp-testmodels
  # An independent reader of scene files: the interchange tests read our OBJ, COLLADA, 3DS, DXF
  # and FBX files back with its assimp command.
  assimp-utils
  # A COLLADA schema validator: the writer's tests check their files with it.
  opencollada-tools
  # Movies and sounds that the movie and sound tests make when they run.
  ffmpeg sox
  # A face with Chinese and Japanese characters, found by the text tests' fallback to large
  # Unicode faces.
  fonts-droid-fallback
  # Half floats: the textures of the Direct3D 9 style device layer.
  libimath-dev
  # The launch benchmark's peer that renders a model into a PNG and ends (--output).
  f3d
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi

# What the scripts share, sourced by them (not run): the project's version, GoogleTest built for
# a cross build, and Debian's emscripten under any node.

# The version in project() of the CMakeLists.txt on standard input.
project_version() {
  sed -n 's/^project(vigenere VERSION \([0-9.]*\).*/\1/p'
}

# build_googletest DIR CONFIGURE...: GoogleTest from Debian's sources (the package googletest),
# configured by the command CONFIGURE (cmake with the build's toolchain and options, or
# emcmake cmake ...), built and installed into DIR/install once; a later call finds it there.
# GTest_DIR for the build that uses it is DIR/install/lib/cmake/GTest.
build_googletest() {
  local dir="$1"
  shift
  [ ! -f "$dir/install/lib/cmake/GTest/GTestConfig.cmake" ] || return 0
  "$@" -S /usr/src/googletest -B "$dir" -G Ninja -DCMAKE_INSTALL_PREFIX="$dir/install" >/dev/null
  cmake --build "$dir" -j "${JOBS:-$(nproc)}" >/dev/null
  cmake --install "$dir" >/dev/null
}

# Debian's emscripten finds its own JavaScript modules in /usr/share/nodejs, whichever node runs
# it; a node other than Debian's finds them only through NODE_PATH.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

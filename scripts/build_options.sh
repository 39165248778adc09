# The CMake options of the builds, sourced by ./test.sh and ./setup.sh so that the build CI tests is the
# build users install.
# shellcheck shell=bash

# The optimised g++ build: ./setup.sh installs it, ./test.sh tests it.
release_options=(-DCMAKE_BUILD_TYPE=Release -DTSN_SANITIZE=OFF -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitizer_options=(-DCMAKE_BUILD_TYPE=Debug -DTSN_SANITIZE=ON -DCMAKE_C_COMPILER=clang-14
                   -DCMAKE_CXX_COMPILER=clang++-14)
# ccache, when the machine has it, spares the unchanged files of a rebuild.
launcher_options=()
if command -v ccache > /dev/null; then
  launcher_options=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

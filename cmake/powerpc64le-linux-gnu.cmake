# Cross build for 64-bit little-endian POWER Linux (Debian ppc64el) with g++-powerpc64le-linux-gnu:
#   cmake -S . -B build/ppc64el -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc64le-linux-gnu.cmake
# long double is IBM's double-double (two doubles, 106 bits).
set(LEAFSHOW_CROSS_TRIPLE powerpc64le-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

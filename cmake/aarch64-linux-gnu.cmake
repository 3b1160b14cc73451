# Cross build for 64-bit ARM Linux (Debian arm64) with g++-aarch64-linux-gnu:
#   cmake -S . -B build/arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# long double is IEEE binary128, done in software.
set(LEAFSHOW_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# Cross build for IBM Z Linux (Debian s390x) with g++-s390x-linux-gnu:
#   cmake -S . -B build/s390x -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# Big-endian; long double is IEEE binary128.
set(LEAFSHOW_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

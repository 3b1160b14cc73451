# Cross build for 32-bit ARM Linux, hard float (Debian armhf) with g++-arm-linux-gnueabihf:
#   cmake -S . -B build/armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# long double is plain double (53 bits).
set(LEAFSHOW_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# Cross build for 64-bit RISC-V Linux (Debian riscv64) with g++-riscv64-linux-gnu:
#   cmake -S . -B build/riscv64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
# long double is IEEE binary128, done in software.
set(LEAFSHOW_CROSS_TRIPLE riscv64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)

# What every cross build for Debian's Linux targets shares; each target's own
# toolchain file names its triple and includes this one, which takes the
# rest from the table of targets (cmake/targets.txt):
#   set(LEAFSHOW_CROSS_TRIPLE s390x-linux-gnu)
#   include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
# The compilers are Debian's g++-TRIPLE. The programs are linked statically,
# so they run here under qemu-user with no libraries of the target (no -L).
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
leafshow_read_target(${LEAFSHOW_CROSS_TRIPLE})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${leafshow_target_processor})

set(CMAKE_C_COMPILER ${LEAFSHOW_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${LEAFSHOW_CROSS_TRIPLE}-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${LEAFSHOW_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the target's programs through qemu-user.
find_program(LEAFSHOW_QEMU_${leafshow_target_qemu} qemu-${leafshow_target_qemu})
if(LEAFSHOW_QEMU_${leafshow_target_qemu})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LEAFSHOW_QEMU_${leafshow_target_qemu}})
endif()

# The whole program needs zlib and libpng of the target: Debian's -dev
# packages of its architecture unpacked into a folder (scripts/portability.sh
# makes one), named by LEAFSHOW_TARGET_LIBRARIES and searched like the
# target's multiarch folders; only their static archives, as the programs are
# linked statically.
if(LEAFSHOW_TARGET_LIBRARIES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LEAFSHOW_TARGET_LIBRARIES})
  set(CMAKE_LIBRARY_ARCHITECTURE ${leafshow_target_multiarch})
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LEAFSHOW_TARGET_LIBRARIES)

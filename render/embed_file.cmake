# Turns a file into a C++ source holding its bytes, so the program carries it:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DSYMBOL=name [-DGZIP=gzip] -P embed_file.cmake
# defines leafshow::SYMBOL (the bytes) and leafshow::SYMBOL_size. A gzipped
# input is embedded decompressed (with the GZIP program), so the program needs
# no decompressor for it.
file(READ "${INPUT}" magic LIMIT 2 HEX)
set(source "${INPUT}")
if(magic STREQUAL "1f8b")
  if(NOT GZIP)
    message(FATAL_ERROR "${INPUT} is gzipped: pass -DGZIP=<gzip program>")
  endif()
  set(source "${OUTPUT}.unpacked")
  execute_process(COMMAND "${GZIP}" -dc "${INPUT}" OUTPUT_FILE "${source}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot decompress ${INPUT} (${status})")
  endif()
endif()
file(READ "${source}" hex HEX)
if(NOT source STREQUAL INPUT)
  file(REMOVE "${source}")
endif()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by embed_file.cmake; do not edit.\n"
  "#include <cstddef>\n\n"
  "namespace leafshow {\n\n"
  "extern const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\n"
  "extern const std::size_t ${SYMBOL}_size = ${size};\n\n"
  "}  // namespace leafshow\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

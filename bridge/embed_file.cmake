# Writes OUTPUT, a C++ source that holds the bytes of INPUT as the array
# NAME (with NAME_size beside it), so a program carries a file it installs.
#   cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made by the build from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace bridge {\n"
  "extern const unsigned char ${NAME}[] = {\n  ${bytes}0};\n"
  "extern const std::size_t ${NAME}_size = ${size};\n"
  "}  // namespace bridge\n")
configure_file("${OUTPUT}.new" "${OUTPUT}" COPYONLY)
file(REMOVE "${OUTPUT}.new")

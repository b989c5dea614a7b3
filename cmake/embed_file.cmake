# Writes a C++ source that holds one file's bytes as a constexpr array.
# Usage: cmake -DINPUT=file -DOUTPUT=out.cpp -DNAMESPACE=ns -DNAME=kName -P embed_file.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.
#include <cstdint>
#include <span>

namespace ${NAMESPACE} {
namespace {
constexpr std::uint8_t kBytes[${size}] = {
    ${bytes}};
}  // namespace
extern const std::span<const std::uint8_t> ${NAME}{kBytes};
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

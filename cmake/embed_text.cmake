# Writes a C++ source that holds one text file (a page script) as a std::string_view.
# Usage: cmake -DINPUT=file -DOUTPUT=out.cpp -DNAMESPACE=ns -DNAME=kName -P embed_text.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," chars "${hex}")
string(REGEX REPLACE "(('\\\\x..',){16})" "\\1\n    " chars "${chars}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr char kText[${size} + 1] = {
    ${chars}'\\0'};
}  // namespace
extern const std::string_view ${NAME}{kText, ${size}};
}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

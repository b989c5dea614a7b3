// Build-time tool: renders the engine's ABI data as C++ declarations.
//
//   make_engine_abi IN.json OUT.hpp [STUBS.hpp]
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine_abi.hpp"

// Renders one JSON input into one or two C++ files. The output's position picks the renderer:
// argument 2 gets the declarations, an optional argument 3 the test stubs. Each file is written
// before the next is rendered, so a failure on the stubs leaves the new header behind.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: make_engine_abi IN.json OUT.hpp [STUBS.hpp]\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::cerr << "make_engine_abi: cannot read " << argv[1] << "\n";
    return 1;
  }
  for (int output = 2; output < argc; ++output) {
    auto rendered = output == 2 ? yf::tools::render_engine_abi_header(text.str())
                                : yf::tools::render_engine_abi_stubs(text.str());
    if (!rendered) {
      std::cerr << "make_engine_abi: " << argv[1] << ": " << rendered.error().message << "\n";
      return 1;
    }
    std::ofstream out(argv[output], std::ios::binary);
    out << *rendered;
    // Flushing here brings out errors of buffered writes while the exit code can still report
    // them.
    if (!out.flush()) {
      std::cerr << "make_engine_abi: cannot write " << argv[output] << "\n";
      return 1;
    }
  }
  return 0;
}

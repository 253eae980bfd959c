#include <iostream>

#include "app/app.h"

#ifdef __EMSCRIPTEN__
#include "app/web_page.h"
#endif

int main(int argc, char** argv) {
  vigil::app::Options options;
  int code = vigil::app::ParseCommandLine(argc, argv, options, std::cout, std::cerr);
  if (code >= 0) return code;
  code = vigil::app::Run(options, std::cout, std::cerr);
#ifdef __EMSCRIPTEN__
  // The loop yields to the page between frames, so main's return no longer ends the page's
  // run by itself; this hands the page the exit code.
  std::cout << std::flush;
  vigil::app::ExitPageRunLater(code);
#endif
  return code;
}

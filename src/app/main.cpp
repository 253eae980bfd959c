/*
 * Parses the command line and runs the app; a parse result of zero or more ends the process with
 * that code.
 */
#include <iostream>

#include "app/app.h"

int main(int argc, char** argv) {
  vigil::app::Options options;
  int code = vigil::app::ParseCommandLine(argc, argv, options, std::cout, std::cerr);
  if (code >= 0) return code;
  return vigil::app::Run(options, std::cout, std::cerr);
}

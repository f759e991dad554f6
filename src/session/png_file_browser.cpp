// The browser machine writes no files: a page has no folder to put them in.
#include "session/png_file.h"

bool WritePng(const std::string&, const Frame&, std::string& whyNot) {
  whyNot = "a web page writes no files";
  return false;
}

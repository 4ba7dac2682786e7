// Writes the PiPL resource's bytes to a file for the Windows resource
// compiler. Runs on the build machine.
#include <cstdio>

#include "resources/pipl_bytes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pipl_generator OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written =
      std::fwrite(pipl::kBytes.data(), 1, pipl::kBytes.size(), out) == pipl::kBytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "pipl_generator: could not write %s\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}

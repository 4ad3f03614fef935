// A tiny host of the installed library: stores an integer in the file named
// on its command line and prints it back. Plain C++98, since the public
// header promises hosts of any C++ standard.

#include <morvalt.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  unsigned long cfg = cfgOpenFile(argv[1], "");
  if (cfg <= 1) return 1;
  if (!cfgSetValue(cfg, "Host", "Answer", 42L)) return 1;
  std::printf("answer=%d\n", cfgGetValue(cfg, "host", "ANSWER", 0));
  cfgCloseAll();
  return 0;
}

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--version") {
    std::puts("zorvik-cli 2.6");
    return 0;
  }
  std::fputs("usage: zorvik-cli COMMAND ...\n", stderr);
  return 2;
}

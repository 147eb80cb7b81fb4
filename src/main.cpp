#include <cstdio>

int main() {
  std::puts("Brisklet: the window is not built yet.");
  return 0;
}

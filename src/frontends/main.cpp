#include <cstdio>

int main() {
  std::puts("moonform " MOONFORM_VERSION);
  return 0;
}

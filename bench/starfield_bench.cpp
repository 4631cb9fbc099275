#include <benchmark/benchmark.h>

#include "effects/starfield.h"
#include "gfx/vga.h"

namespace {

class BenchDisplay : public moonform::platform::Display {
 public:
  void WaitFrame() override {}
};

}  // namespace

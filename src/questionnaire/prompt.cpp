#include "questionnaire/prompt.h"

namespace moonform {

// The phrase table is still to come: until then every prompt is the cleared
// band alone.
void Prompter::ShowPrompt(std::uint8_t) {
  vga_.Bar(0, 80, 310, 150, 0);
}

}  // namespace moonform

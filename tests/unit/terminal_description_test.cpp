#include "console/terminal/terminal_description.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmarik {
namespace {

TEST(TerminalDescription, CursorShapes) {
  struct Case {
    const char* what;
    const char* style;         // Ss
    const char* very_visible;  // cvvis
    CursorShape shape;
    std::string bytes;
  } cases[] = {
      {"hidden", "\x1b[%p1%d q", "V", CursorShape::Hidden, "H"},
      {"a steady underline", "\x1b[%p1%d q", "V", CursorShape::Underline, "S\x1b[4 q"},
      {"a steady block", "\x1b[%p1%d q", "V", CursorShape::Block, "S\x1b[2 q"},
      {"no styles: the normal cursor for overwrite", "", "V", CursorShape::Underline, "S"},
      {"no styles: the very visible one for insert", "", "V", CursorShape::Block, "V"},
      {"neither: the normal cursor for insert too", "", "", CursorShape::Block, "S"},
  };
  for (const Case& c : cases) {
    TerminalDescription description;
    description.cursor_hidden = "H";
    description.cursor_shown = "S";
    description.cursor_very_visible = c.very_visible;
    description.cursor_style = c.style;
    EXPECT_EQ(description.CursorShapeBytes(c.shape), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace velmarik

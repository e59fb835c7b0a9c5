// ConsoleRenderer: shows the screen model on a console screen buffer with the console's own
// cell calls (cells, a scroll, the cursor), never with escape sequences, which a console need
// not process. The model sits in the buffer at a fixed origin, the top left of the window at
// start; nothing outside its rows and columns is ever touched.
#pragma once

#include <windows.h>

#include <vector>

#include "host/screen_changes.h"

namespace host {

class ConsoleRenderer {
 public:
  ConsoleRenderer() = default;
  ConsoleRenderer(HANDLE output, COORD origin) : output_(output), origin_(origin) {}

  // Shows one hand-over: the model's scrolls as one scroll of the buffer within the model's
  // rows, then the rows that changed drawn from the image after, then the cursor. False when a
  // console call fails (the console is gone).
  [[nodiscard]] bool Show(const ScreenUpdate& update);

  // Draws every row of the image and places the cursor.
  [[nodiscard]] bool Redraw(const ScreenImage& image);

 private:
  // Draws rows [first, first + count) of the image.
  bool DrawRows(const ScreenImage& image, int first, int count);
  // Moves the model's rows `count` rows up within the model, blanks in the text attribute
  // coming in below.
  bool ScrollUp(const ScreenImage& image, int count);
  bool PlaceCursor(CursorPosition cursor);

  HANDLE output_ = INVALID_HANDLE_VALUE;
  COORD origin_{0, 0};
  // Room reused between hand-overs: the cells of the rows being drawn, and which rows changed.
  std::vector<CHAR_INFO> cells_;
  std::vector<bool> changed_rows_;
};

}  // namespace host

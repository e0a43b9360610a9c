// The main window's size and position, chosen from the screen size.
#pragma once

class QWidget;

namespace zorvik::app {

struct WindowGeometry {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  bool operator==(const WindowGeometry&) const = default;
};

// The width is a fraction of the screen width that shrinks on wider screens (so the
// window stays between 768 and 800 pixels wide at each step), the height 0.8 of the
// screen height; the window is centred.
WindowGeometry window_geometry(int screen_width, int screen_height);

// Applies window_geometry() for the screen `window` is on.
void set_window_size(QWidget* window);

}  // namespace zorvik::app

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

// For a screen whose available area (without its panels) is `screen_width` ×
// `screen_height`: the width is a fraction of the width that shrinks on wider screens (so
// the window stays between 768 and 800 pixels wide at each step); the height is 0.8 of
// the height, or on a low screen as much as leaves 60 pixels for the window's frame, up
// to 840 (the height of the tallest tab, so that its action button is in sight at once);
// the window is centred in the area.
WindowGeometry window_geometry(int screen_width, int screen_height);

// Applies window_geometry() to the available area of the screen `window` is on.
void set_window_size(QWidget* window);

}  // namespace zorvik::app

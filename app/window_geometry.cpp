/*
 * Sizes and centres the main window from the screen's available area.
 */
#include "app/window_geometry.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zorvik::app {

WindowGeometry window_geometry(int screen_width, int screen_height) {
  struct Step {
    int min_width;
    double fraction;
  };
  // Widest step first, and the first that fits wins: 1920 gives 0.41, so 787 pixels; below 1024
  // the fraction stays 1.0.
  static constexpr Step kSteps[] = {
      {3840, 0.2}, {2560, 0.31}, {1920, 0.41}, {1600, 0.5}, {1280, 0.62}, {1024, 0.77},
  };
  double fraction = 1.0;
  for (const auto& step : kSteps) {
    if (screen_width >= step.min_width) {
      fraction = step.fraction;
      break;
    }
  }
  WindowGeometry g;
  g.width = static_cast<int>(fraction * screen_width);
  // For an area 1040 high, 832 against min(980, 840) gives 840.
  g.height = std::max(static_cast<int>(0.8 * screen_height), std::min(screen_height - 60, 840));
  g.x = (screen_width - g.width) / 2;
  g.y = (screen_height - g.height) / 2;
  return g;
}

void set_window_size(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect area = screen->availableGeometry();
  WindowGeometry g = window_geometry(area.width(), area.height());
  // The area's origin is added, since panels or a second screen move it off 0,0.
  window->setGeometry(area.x() + g.x, area.y() + g.y, g.width, g.height);
}

}  // namespace zorvik::app

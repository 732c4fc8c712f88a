/*
 * Builds a fixed-size, frameless top-level strip, centred on the primary screen, whose timer
 * requests repaints while visible.
 */
#include "tool/ui/TVenProgress.h"

#include <QGuiApplication>
#include <QScreen>

namespace tool::ui {

TVenProgress::TVenProgress(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("TVenProgress");
  setFixedSize(570, 18);
  // Must follow setFixedSize: rect().center() is then (284, 8); without a screen the default
  // position stays.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  timer_.setObjectName("Timer1");
  timer_.setInterval(500);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) update();
  });
  timer_.start();
}

}  // namespace tool::ui

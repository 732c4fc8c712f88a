#pragma once

#include <QTimer>
#include <QWidget>

namespace tool::ui {

// The small borderless progress form: created at start with its own 500 ms timer, never shown.
class TVenProgress : public QWidget {
  Q_OBJECT

 public:
  explicit TVenProgress(QWidget* parent = nullptr);

 private:
  QTimer timer_;
};

}  // namespace tool::ui

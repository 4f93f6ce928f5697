#pragma once
// The event filter that takes a person's keys, list clicks and input-method
// text from Qt before its widgets see them, and queues them for the program
// (input.cpp, with the queue it fills and the edit fields it feeds).

#include <QObject>

#include "platform/qt/qt_backend.h"

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace platform {

// Sees every event of the application first: keyboard and list mouse input
// for our windows goes to the program's queue instead of Qt's widgets.
class QtBackend::Filter final : public QObject {
 public:
  explicit Filter(QtBackend& backend) : backend_(backend) {}

  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  void OnKey(HWINDOW top, const QKeyEvent& e);
  bool OnInputMethod(HWINDOW top, QInputMethodEvent& e);
  bool OnMouse(QWidget* widget, HWINDOW top, const QMouseEvent& e);

  QtBackend& backend_;
};

}  // namespace platform

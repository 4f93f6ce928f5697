/*
 * Registers, during static initialization, a GoogleTest environment that keeps the QApplication
 * and a message filter in place around the tests.
 */
#include "tests/qt/qt_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform says so on every raise and show; nothing else is dropped.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("This plugin does not support")) return;
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    application_ = std::make_unique<QApplication>(argc_, argv_);
    previousHandler = qInstallMessageHandler(QuietOffscreen);
  }
  void TearDown() override {
    // Restored first, so messages from the application's destruction reach the earlier handler
    // unfiltered.
    qInstallMessageHandler(previousHandler);
    application_.reset();
  }

 private:
  // QApplication keeps references to argc and argv, so they must outlive it: members declared
  // before application_ are destroyed after it.
  int argc_ = 1;
  char name_[8] = "qt_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

// GoogleTest owns and deletes the environment; the pointer exists only to make the registration
// run before main.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

#pragma once
// The Qt backend's message box: a caption, a text and the buttons of its type
// (one OK button, or "&Jes" and "&Ne"), sized to its whole text. Lines wrap at spaces and, inside a
// word wider than the box can be, anywhere; the box grows to show every line, and a text taller
// than the screen scrolls.

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

#include "platform/window_model.h"

class QKeyEvent;
class QPushButton;
class QScrollArea;
class QTextDocument;

namespace platform {

// A box's text, laid out for whatever width it is given.
class BoxText final : public QWidget {
 public:
  BoxText(const QString& text, QWidget* parent);
  ~BoxText() override;
  BoxText(const BoxText&) = delete;
  BoxText& operator=(const BoxText&) = delete;

  const QString& text() const { return text_; }
  // Room around the text inside its widget, in pixels (none at first).
  void SetMargin(int pixels);
  // The width of the longest line, unwrapped.
  int NaturalWidth() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void changeEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void LayOut(int width) const;

  QString text_;
  std::unique_ptr<QTextDocument> document_;  // laid out on demand
};

class MessageBoxDialog final : public QDialog {
 public:
  // type: MB_OK, or MB_YESNO with MB_DEFBUTTON2 for "&Ne" as the default.
  // Its result is the answer: IDOK, IDYES or IDNO; Escape answers IDNO, or
  // IDOK where OK is the only button.
  MessageBoxDialog(const QString& caption, const QString& text, QWidget* owner, UINT type = MB_OK);
  // The same with the yes and no buttons' captions (empty: "&Jes" and
  // "&Ne") and, when given, details: lines in a framed pane under the text,
  // at most kDetailLines of them in view, that scrolls through the rest.
  MessageBoxDialog(const QString& caption, const QString& text, QWidget* owner, UINT type,
                   const QString& yes, const QString& no, const QString& details);
  static constexpr int kDetailLines = 10;
  ~MessageBoxDialog() override;
  MessageBoxDialog(const MessageBoxDialog&) = delete;
  MessageBoxDialog& operator=(const MessageBoxDialog&) = delete;

  const QString& text() const;
  QPushButton* okButton() const { return Button(IDOK); }
  // The button that answers id, or null when the box has none.
  QPushButton* Button(int id) const;
  QPushButton* DefaultButton() const;
  // What the box answered once it closed.
  int Answer() const;
  BoxText* textWidget() const { return text_; }
  QScrollArea* textArea() const;
  // The details' text and pane, or null for a box without them.
  BoxText* detailsWidget() const { return details_; }
  QScrollArea* detailsArea() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  class Area;

  // The first size: the text at its natural width up to a part of the
  // screen's, as tall as it needs within the screen's height.
  void FitToText();

  Area* area_ = nullptr;
  BoxText* text_ = nullptr;
  Area* detailsArea_ = nullptr;
  BoxText* details_ = nullptr;
  struct Choice {
    int id = 0;
    QPushButton* button = nullptr;
  };
  std::vector<Choice> buttons_;
  UINT type_ = MB_OK;
};

}  // namespace platform

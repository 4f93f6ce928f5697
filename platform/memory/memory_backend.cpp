/*
 * Stands in for a screen and a person. Input methods turn typing, keys and clicks into posts to
 * the shared Model, to be handled later by the program's own loop, while WaitForInput runs the
 * next script step. What the program shows is recorded first and then answered by a callback, or
 * by a default where none is set. The wait cursor's state is shared with a watcher thread and
 * guarded by cursorMutex_.
 */
#include "platform/memory/memory_backend.h"

#include <cctype>

namespace platform {

HWINDOW MemoryBackend::KeyTarget() const {
  // The person types into the window that has the focus, else the one made last.
  const Model& model = Model::Instance();
  HWINDOW top = model.TopLevelOf(model.Focus());
  if (top == 0) {
    const auto tops = model.TopLevelWindows();
    if (!tops.empty()) top = tops.back();
  }
  return model.KeyTarget(top);
}

void MemoryBackend::Type(std::string_view text) {
  // A key-down per character, translated by the loop as a keyboard would be;
  // characters without a key of their own arrive as typed characters.
  for (char c : text) {
    auto ch = static_cast<std::uint8_t>(c);
    if (std::isalnum(ch) != 0 && ch < 0x80) {
      // 'a' and 'A' both post key 65, the first without shift and character 97, the second with
      // shift and character 65.
      bool shift = std::isupper(ch) != 0;
      Model::Instance().PostKey(KeyTarget(), std::toupper(ch), shift, false, ch);
    } else if (ch == ' ') {
      Model::Instance().PostKey(KeyTarget(), VK_SPACE, false, false, ch);
    } else {
      Model::Instance().PostChar(KeyTarget(), ch);
    }
  }
}

void MemoryBackend::TypeInto(HWINDOW edit, std::string_view text) {
  Click(edit);
  // The click must give the focus before the keys are aimed at it.
  Model::Instance().SetFocus(edit);
  Type(text);
}

void MemoryBackend::Key(int vk, bool shift, bool alt) {
  // Stays 0 for a key that matches no case below, such as an arrow. Key 65 gives 'a', or 'A' with
  // shift; a digit gives itself either way.
  std::uint8_t ch = 0;
  if (vk == VK_TAB)
    ch = '\t';
  else if (vk == VK_BACK)
    ch = '\b';
  else if (vk == VK_RETURN)
    ch = '\r';
  else if (vk == VK_SPACE)
    ch = ' ';
  else if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
    ch = static_cast<std::uint8_t>(shift || vk < 'A' ? vk : std::tolower(vk));
  Model::Instance().PostKey(KeyTarget(), vk, shift, alt, ch);
}

void MemoryBackend::Alt(char letter, bool shift) {
  Key(std::toupper(static_cast<unsigned char>(letter)), shift, /*alt=*/true);
}

void MemoryBackend::Click(HWINDOW control) {
  Model::Instance().PostClick(control);
}
void MemoryBackend::ClickLine(HWINDOW listBox, int line) {
  Model::Instance().PostListClick(listBox, line, false);
}
void MemoryBackend::DoubleClickLine(HWINDOW listBox, int line) {
  Model::Instance().PostListClick(listBox, line, true);
}
void MemoryBackend::Close(HWINDOW topLevel) {
  Model::Instance().PostClose(topLevel);
}
void MemoryBackend::Resize(HWINDOW topLevel, int clientWidth, int clientHeight) {
  Model::Instance().Resize(topLevel, clientWidth, clientHeight);
}

void MemoryBackend::RightClick(HWINDOW topLevel, int x, int y) {
  Model::Instance().PostRightClick(topLevel, x, y);
}

int MemoryBackend::ShowMessageBox(const MessageBoxCall& call) {
  // Recorded before the hook runs, so that the hook finds this box already last in messageBoxes().
  boxes_.push_back(call);
  if (boxHook_) boxHook_(call);
  const int answer = boxAnswer_ ? boxAnswer_(call) : -1;
  if (answer == -1) return DefaultAnswer(call.type);
  if (answer == 0) return (call.type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;  // Escape
  return answer;
}

UINT MemoryBackend::ShowPopupMenu(const PopupMenuCall& call) {
  menus_.push_back(call);
  return menuAnswer_ ? menuAnswer_(call) : 0;
}

std::optional<std::string> MemoryBackend::ShowFileDialog(const FileDialogCall& call) {
  fileDialogs_.push_back(call);
  return fileAnswer_ ? fileAnswer_(call) : std::nullopt;
}

HINSTANCE MemoryBackend::ShellExecute(const ShellExecuteCall& call) {
  opened_.push_back(call);
  return openAnswer_ ? openAnswer_(call) : HINSTANCE{42};
}

bool MemoryBackend::WaitForInput() {
  if (next_ >= script_.size()) return false;
  // Copy: a step may add further steps.
  Step step = script_[next_++];
  step();
  return true;
}

void MemoryBackend::BusyStarted() {
  const Model& model = Model::Instance();
  CursorChange busy;
  busy.wait = true;
  for (HWINDOW h : model.TopLevelWindows())
    if (model.Find(h)->visible) busy.windows.push_back(h);
  // Model and boxes_ are read here, before the lock, so that ShowWaitCursor needs nothing but
  // busy_ from the other thread.
  busy.boxesBefore = boxes_.size();
  const std::lock_guard<std::mutex> hold(cursorMutex_);
  busy_ = std::move(busy);
}

void MemoryBackend::ShowWaitCursor() {
  const std::lock_guard<std::mutex> hold(cursorMutex_);
  waitShown_ = true;
  cursorChanges_.push_back(busy_);
}

void MemoryBackend::BusyEnded(bool waitCursorShown) {
  // A stretch too short to show the wait cursor leaves no entry, so each change back follows a
  // change to it.
  if (!waitCursorShown) return;
  const std::lock_guard<std::mutex> hold(cursorMutex_);
  waitShown_ = false;
  CursorChange back = busy_;
  back.wait = false;
  // Counted afresh, as boxes may have been shown since the stretch began; the windows stay those
  // noted at its start.
  back.boxesBefore = boxes_.size();
  cursorChanges_.push_back(std::move(back));
}

bool MemoryBackend::WaitCursorShown() const {
  const std::lock_guard<std::mutex> hold(cursorMutex_);
  return waitShown_;
}

std::vector<MemoryBackend::CursorChange> MemoryBackend::cursorChanges() const {
  const std::lock_guard<std::mutex> hold(cursorMutex_);
  // Returns a copy made under the lock, since the watcher thread may append to the vector while
  // the caller reads.
  return cursorChanges_;
}

}  // namespace platform

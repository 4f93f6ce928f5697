/*
 * Holds the program's windows, controls, menus and message queue in memory and answers the classic
 * window calls from them. Input enters through the Post functions; GetMessage takes it from
 * queue_, and Dispatch hands it to the window's own procedure or, for a built-in control, to
 * ControlProc. Controls change their Window record, tell the backend to show the change, and
 * report to their parent with WM_COMMAND. Program procedures run in the middle of many of these
 * steps and may destroy windows, so much of the code looks a handle up again afterwards. The free
 * functions at the end pass their arguments to the single Model.
 */
#include "platform/window_model.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The match is exact and in capitals; any other name counts as a program's own class.
// RegisterClass relies on this to refuse the four built-in names.
ControlKind KindOfClass(std::string_view name) {
  if (name == "STATIC") return ControlKind::Static;
  if (name == "EDIT") return ControlKind::Edit;
  if (name == "BUTTON") return ControlKind::Button;
  if (name == "LISTBOX") return ControlKind::ListBox;
  return ControlKind::Window;
}

// WM_GETTEXT: at most n - 1 bytes and a NUL; the count without the NUL.
LRESULT CopyOut(const std::string& text, WPARAM n, LPARAM lParam) {
  char* out = reinterpret_cast<char*>(lParam);
  if (out == nullptr || n == 0) return 0;
  // One byte is kept back for the NUL: "abcde" with n = 4 copies "abc" and returns 3. The test
  // above keeps n - 1 from wrapping round at n = 0.
  std::size_t count = std::min<std::size_t>(text.size(), n - 1u);
  std::memcpy(out, text.data(), count);
  out[count] = '\0';
  return static_cast<LRESULT>(count);
}

// Shift+F10 and the Menu key ask for the menu of where the keyboard is.
bool IsMenuKey(WPARAM vk, bool shift) {
  return vk == VK_APPS || (vk == VK_F10 && shift);
}

}  // namespace

// The answer given when no backend can show the box. MB_YESNO with MB_DEFBUTTON2 gives IDNO, any
// other yes/no box IDYES, and every other type IDOK.
int DefaultAnswer(UINT type) {
  if ((type & MB_TYPEMASK) == MB_YESNO) return (type & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
  return IDOK;
}

MSG Msg(HWINDOW hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

// Shift and the character travel inside the message, so a key still means what it did when
// pressed, however long it waits in the queue.
MSG KeyMsg(HWINDOW hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shift, std::uint8_t ch) {
  MSG m = Msg(hwnd, message, wParam, lParam);
  m.shift = shift;
  m.ch = ch;
  return m;
}

Model& Model::Instance() {
  static Model model;
  return model;
}

// Reset runs while the old backend is still set, so a busy stretch is ended on the backend that
// began it. Classes registered earlier are lost, so the program registers its own after this. The
// backend is only pointed to and must live until Uninstall or the next Install.
void Model::Install(Backend& backend) {
  Reset();
  backend_ = &backend;
}

void Model::Uninstall() {
  Reset();
  backend_ = nullptr;
  watch_.reset();
}

void Model::Reset() {
  EndBusy();
  classes_.clear();
  // The windows simply go: no procedure gets WM_DESTROY and the backend gets no WindowDestroyed.
  windows_.clear();
  queue_.clear();
  menus_.clear();
  nextMenu_ = 1;
  quit_.reset();
  focus_ = 0;
  nextHandle_ = 1;
  shift_ = false;
}

// Null for 0 and for a window that has gone. Each Window is held by its own pointer, so the result
// stays good while other windows come and go, until this one is destroyed.
Window* Model::Find(HWINDOW h) {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : it->second.get();
}

const Window* Model::Find(HWINDOW h) const {
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Climbs the parents to the one that has none. A top-level window gives itself, an unknown handle
// 0.
HWINDOW Model::TopLevelOf(HWINDOW h) const {
  const Window* w = Find(h);
  while (w != nullptr && w->parent != 0) w = Find(w->parent);
  return w == nullptr ? 0 : w->handle;
}

std::vector<HWINDOW> Model::TopLevelWindows() const {
  std::vector<HWINDOW> result;
  for (const auto& [h, w] : windows_)
    if (w->parent == 0) result.push_back(h);
  return result;
}

// Keys go to the focused control only if it lies in this window; otherwise the window itself gets
// them, so a window without a focused control still hears the keyboard.
HWINDOW Model::KeyTarget(HWINDOW topLevel) const {
  if (focus_ != 0 && TopLevelOf(focus_) == topLevel) return focus_;
  return topLevel;
}

HWINDOW Model::NewHandle() {
  // Handles are 16 bits; skip 0 and any still in use.
  for (int tries = 0; tries < 0x10000; ++tries) {
    // The counter moves on even when a window is destroyed at once, so a freed handle is not given
    // out again until the numbers have gone round.
    HWINDOW h = nextHandle_++;
    if (nextHandle_ == 0) nextHandle_ = 1;
    if (h != 0 && windows_.find(h) == windows_.end()) return h;
  }
  return 0;
}

// Answers 0 for a missing name or procedure, a name registered before, and a built-in control's
// name; an existing class is never replaced.
ATOM Model::RegisterClass(const WNDCLASS& wc) {
  if (wc.lpszClassName == nullptr || wc.lpfnWndProc == nullptr) return 0;
  std::string name = wc.lpszClassName;
  if (classes_.count(name) != 0 || KindOfClass(name) != ControlKind::Window) return 0;
  classes_[name] = ClassInfo{wc.lpfnWndProc, ControlKind::Window};
  // The atom is just the number of classes so far, 1 for the first. CreateWindow finds a class by
  // its name, not by this.
  return static_cast<ATOM>(classes_.size());
}

HWINDOW Model::CreateWindow(const char* className, const char* windowName, DWORD style, int x,
                            int y, int width, int height, HWINDOW parent, HMENU id) {
  if (className == nullptr) return 0;
  ControlKind kind = KindOfClass(className);
  WNDPROCTYPE proc = nullptr;
  if (kind == ControlKind::Window) {
    auto it = classes_.find(className);
    if (it == classes_.end()) return 0;
    // Only windows of a program's class get a procedure. A control's stays null, and that is how
    // Send knows to use ControlProc.
    proc = it->second.proc;
  } else if (Find(parent) == nullptr) {
    return 0;  // a control needs its parent
  }
  if (parent != 0 && Find(parent) == nullptr) return 0;
  HWINDOW h = NewHandle();
  if (h == 0) return 0;

  auto window = std::make_unique<Window>();
  window->handle = h;
  window->className = className;
  window->kind = kind;
  window->proc = proc;
  window->style = style;
  window->parent = parent;
  // The last argument is an identifier only for a child; for a top-level window it is dropped.
  window->id = parent != 0 ? id : 0;
  window->text = windowName != nullptr ? windowName : "";
  if (parent == 0) {
    // Windows without a place step down and to the right. The new one is not yet in windows_, so
    // the first gets 40, the third 40 + 24 * 2 = 88, and the ninth is back at 40.
    if (x == CW_USEDEFAULT) x = 40 + 24 * static_cast<int>(TopLevelWindows().size() % 8);
    if (y == CW_USEDEFAULT) y = 40 + 24 * static_cast<int>(TopLevelWindows().size() % 8);
  }
  window->rect = Rect{x, y, std::max(width, 0), std::max(height, 0)};
  // A top-level window starts hidden even with WS_VISIBLE and waits for ShowWindow; a child takes
  // its state from the style.
  window->visible = (style & WS_VISIBLE) != 0 && parent != 0;
  if (parent == 0) ClientSizeFor(*window);
  // The reference is taken before the pointer moves into the map. Only ownership moves, not the
  // Window, so w stays valid.
  Window& w = *window;
  windows_[h] = std::move(window);
  if (parent != 0) Find(parent)->children.push_back(h);
  // The backend learns of the window before WM_CREATE, since the procedure may at once create
  // children in it or change it, and those calls reach the backend too.
  if (backend_ != nullptr) backend_->WindowCreated(w);

  // A refusal with -1 goes through the full DestroyWindow, so the procedure still gets WM_DESTROY
  // and children it has already made go as well.
  if (proc != nullptr && proc(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(h);
    return 0;
  }
  return h;
}

// Used for top-level windows, whose rect is the outer size. The floor of 0 keeps a window smaller
// than its frame from getting a negative client size.
void Model::ClientSizeFor(Window& w) {
  w.clientWidth = std::max(w.rect.width - kFrameWidth, 0);
  w.clientHeight = std::max(w.rect.height - kFrameHeight, 0);
}

void Model::SendSize(Window& w) {
  // Set before the call, so that a ShowWindow made from inside the WM_SIZE handler does not send
  // the first size again.
  w.sizedOnce = true;
  if (w.proc != nullptr)
    w.proc(w.handle, WM_SIZE, 0,
           MAKELPARAM(static_cast<std::uint16_t>(w.clientWidth),
                      static_cast<std::uint16_t>(w.clientHeight)));
}

BOOL Model::ShowWindow(HWINDOW h, int nCmdShow) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  BOOL wasVisible = w->visible;
  w->visible = nCmdShow != SW_HIDE;
  w->showMode = nCmdShow;
  if (backend_ != nullptr) backend_->Shown(*w, nCmdShow);
  // The first showing tells the procedure its client size, as a real frame would.
  w = Find(h);
  // The handle was looked up again after the backend's call, so a window destroyed meanwhile gets
  // no message. A window already sized by MoveWindow or Resize is not told a second time.
  if (w != nullptr && w->parent == 0 && !w->sizedOnce) SendSize(*w);
  return wasVisible;
}

// For a top-level window the size is the outer one and WM_SIZE follows on every call, even if
// nothing changed. For a child the place is relative to its parent, and no WM_SIZE is sent.
BOOL Model::MoveWindow(HWINDOW h, int x, int y, int width, int height) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  w->rect = Rect{x, y, std::max(width, 0), std::max(height, 0)};
  if (w->parent == 0) ClientSizeFor(*w);
  if (backend_ != nullptr) backend_->GeometryChanged(*w);
  if (w->parent == 0) SendSize(*w);
  return 1;
}

// Sets the client size directly: rect stays as it was and the backend is not called, unlike in
// MoveWindow, which starts from the outer size.
void Model::Resize(HWINDOW topLevel, int clientWidth, int clientHeight) {
  Window* w = Find(topLevel);
  if (w == nullptr || w->parent != 0) return;
  // Each half of WM_SIZE's lParam holds 16 bits; without the upper limit a width of 65536 would
  // arrive as 0.
  w->clientWidth = std::clamp(clientWidth, 0, 0xFFFF);
  w->clientHeight = std::clamp(clientHeight, 0, 0xFFFF);
  SendSize(*w);
}

void Model::DestroyTree(HWINDOW h) {
  Window* w = Find(h);
  if (w == nullptr) return;
  // The window hears of its destruction before its children go.
  if (w->proc != nullptr) w->proc(h, WM_DESTROY, 0, 0);
  w = Find(h);
  if (w == nullptr) return;
  // A copy, because each child takes itself out of w->children as it goes, which would upset a
  // loop over the list itself.
  std::vector<HWINDOW> children = w->children;
  for (HWINDOW c : children) DestroyTree(c);
  w = Find(h);
  if (w == nullptr) return;
  if (focus_ == h) focus_ = 0;
  // Children are gone by now, so the backend hears of them before their parent. It must be told
  // before the erase below, which frees w.
  if (backend_ != nullptr) backend_->WindowDestroyed(*w);
  // Keeps every children list free of dead handles; ButtonClicked follows those handles without
  // testing them.
  if (Window* p = Find(w->parent)) std::erase(p->children, h);
  windows_.erase(h);
}

BOOL Model::DestroyWindow(HWINDOW h) {
  if (Find(h) == nullptr) return 0;
  DestroyTree(h);
  return 1;
}

// 0 takes the focus away from every window. An unknown handle changes nothing and answers 0, which
// is also the answer when nothing had the focus. No WM_SETFOCUS or WM_KILLFOCUS is sent.
HWINDOW Model::SetFocus(HWINDOW h) {
  HWINDOW previous = focus_;
  if (h != 0 && Find(h) == nullptr) return 0;
  focus_ = h;
  if (backend_ != nullptr) backend_->FocusChanged(h);
  return previous;
}

// Only Shift is known, as it was for the message GetMessage took last. The cast turns 0x8000 into
// a negative number, so callers test for < 0.
std::int16_t Model::GetKeyState(int vk) const {
  if (vk == VK_SHIFT && shift_) return static_cast<std::int16_t>(0x8000);
  return 0;
}

BOOL Model::BringForward(HWINDOW h) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  if (backend_ != nullptr) backend_->BroughtForward(*w);
  return 1;
}

// Runs the handler at once, past the queue, and returns its answer; 0 for a window that does not
// exist.
LRESULT Model::Send(HWINDOW h, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  if (w->proc != nullptr) return w->proc(h, message, wParam, lParam);
  return ControlProc(*w, message, wParam, lParam);
}

BOOL Model::Post(const MSG& msg, bool front) {
  MSG m = msg;
  // The time is a running count, not a clock reading: it shows only the order in which messages
  // were posted.
  m.time = ++clock_;
  if (front)
    queue_.push_front(m);
  else
    queue_.push_back(m);
  return 1;
}

void Model::PostQuit(int code) {
  // Kept beside the queue rather than in it. A second request before the first is taken replaces
  // its code.
  quit_ = code;
}

void Model::BeginBusy() {
  if (busy_ || backend_ == nullptr) return;
  busy_ = true;
  // Comes before the watcher starts, so the backend has been told of the stretch before
  // ShowWaitCursor can reach it from the watcher.
  backend_->BusyStarted();
  if (watch_ == nullptr) {
    // Only started by the main thread, which ends every stretch before the
    // backend changes: the watcher reads backend_ inside a stretch alone.
    watch_ = std::make_unique<BusyWatch>([this] { backend_->ShowWaitCursor(); });
  }
  watch_->Start(kBusyMoment);
}

void Model::EndBusy() {
  if (!busy_) return;
  busy_ = false;
  // The watcher is stopped first; its answer tells the backend whether there is a wait cursor to
  // take away.
  const bool shown = watch_ != nullptr && watch_->Stop();
  if (backend_ != nullptr) backend_->BusyEnded(shown);
}

BOOL Model::GetMessage(MSG* msg) {
  for (;;) {
    if (!queue_.empty()) {
      *msg = queue_.front();
      queue_.pop_front();
      // From here on GetKeyState answers for this message, not for the keys as they are now.
      shift_ = msg->shift;
      // Busy from taking input until waiting for more; what is already
      // queued is taken in the same stretch.
      BeginBusy();
      return 1;
    }
    EndBusy();
    // The quit request comes once everything posted before it is taken.
    if (quit_) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(*quit_);
      // One request ends one loop: the next GetMessage waits again as usual.
      quit_.reset();
      return 0;
    }
    // A true answer does not promise a message, so the loop goes back to look at the queue and the
    // quit request again.
    if (backend_ == nullptr || !backend_->WaitForInput()) {
      // No input will ever come: end the loops rather than wait forever.
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(-1);
      return 0;
    }
  }
}

BOOL Model::TranslateMessage(const MSG& msg) {
  if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) || msg.ch == 0) return 0;
  MSG c = msg;
  c.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = msg.ch;
  c.ch = 0;
  // At the front, the character comes right after its key. With the keys a and b queued, a's
  // WM_CHAR is taken before b's WM_KEYDOWN; at the back it would come after it, and a focus change
  // on b could separate the two.
  Post(c, /*front=*/true);
  return 1;
}

LRESULT Model::Dispatch(const MSG& msg) {
  // A message may outlive its window in the queue; it is dropped here.
  if (Find(msg.hwnd) == nullptr) return 0;
  return Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT Model::DefWindowProc(HWINDOW h, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Closing destroys unless the procedure keeps WM_CLOSE to itself, which is how a program can
    // ask first or refuse.
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (IsMenuKey(wParam, GetKeyState(VK_SHIFT) < 0)) {
        Send(h, WM_CONTEXTMENU, h, -1);
        return 0;
      }
      // Alt+F4 in a control closes its whole window. The close is posted, so messages already
      // queued are taken first.
      if (message == WM_SYSKEYDOWN && wParam == VK_F4) Post(Msg(TopLevelOf(h), WM_CLOSE, 0, 0));
      return 0;
    case WM_RBUTTONUP: {
      // The mouse message holds a point in h's client area, the menu message a screen point. The
      // signed 16-bit casts keep points left of or above the area negative.
      const auto at = static_cast<std::uint64_t>(lParam);
      const POINT screen = ClientToScreen(
          h, POINT{static_cast<std::int16_t>(LOWORD(at)), static_cast<std::int16_t>(HIWORD(at))});
      Send(h, WM_CONTEXTMENU, h,
           MAKELPARAM(static_cast<std::uint16_t>(screen.x), static_cast<std::uint16_t>(screen.y)));
      return 0;
    }
    // wParam is passed on unchanged, so the ancestor that answers still sees which window was
    // aimed at.
    case WM_CONTEXTMENU:
      // A window without a menu of its own lets its parent answer.
      if (const Window* w = Find(h); w != nullptr && w->parent != 0)
        return Send(w->parent, message, wParam, lParam);
      return 0;
    default: return 0;
  }
}

int Model::MessageBox(HWINDOW owner, const char* text, const char* caption, UINT type) {
  MessageBoxCall call;
  call.owner = owner;
  call.caption = caption != nullptr ? caption : "";
  call.text = text != nullptr ? text : "";
  call.type = type;
  return MessageBox(std::move(call));
}

int Model::MessageBox(MessageBoxCall call) {
  UINT type = call.type;
  const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
  // Only the button type and default button are kept. 0x0134 becomes 0x0104, a yes/no box with No
  // as default; 0x0021 has type 1, which is not yes/no, and becomes a plain MB_OK.
  type &= MB_TYPEMASK | MB_DEFMASK;
  if (!yesNo) type = MB_OK | (type & MB_DEFMASK);
  call.type = type;
  // Only a yes/no box has buttons to name; the classic ones keep no name.
  if (!yesNo || call.yesCaption == "&Jes") call.yesCaption.clear();
  if (!yesNo || call.noCaption == "&Ne") call.noCaption.clear();
  if (backend_ == nullptr) return DefaultAnswer(type);
  // The person reads and answers the box with the usual cursor; the work it
  // interrupted is busy again, a moment later, once it is answered.
  const bool wasBusy = busy_;
  EndBusy();
  // For a yes/no box whatever comes back other than IDYES is turned into IDNO below, so a box that
  // closed without an answer never counts as consent.
  int answer = backend_->ShowMessageBox(call);
  if (wasBusy) BeginBusy();
  // A box answers only with one of its own buttons.
  if (yesNo && answer != IDYES) answer = IDNO;
  if (!yesNo) answer = IDOK;
  return answer;
}

// Adds up the places of the window and its ancestors, then the frame at the top. Half the frame's
// width lies on the left; the bottom edge is taken to be as thick, and the rest of the height lies
// above. A frame 8 wide and 28 high would add 4 and 24. An unknown handle leaves the point as it
// is.
POINT Model::ClientToScreen(HWINDOW h, POINT p) const {
  int x = p.x;
  int y = p.y;
  for (const Window* w = Find(h); w != nullptr; w = Find(w->parent)) {
    x += w->rect.x;
    y += w->rect.y;
    if (w->parent == 0) {
      x += kFrameWidth / 2;
      y += kFrameHeight - kFrameWidth / 2;
    }
  }
  return POINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

POINT Model::ScreenToClient(HWINDOW h, POINT p) const {
  // The screen place of the client area's corner: with it at (100, 80), the screen point (130, 95)
  // becomes (30, 15).
  const POINT origin = ClientToScreen(h, POINT{});
  return POINT{static_cast<std::int16_t>(p.x - origin.x),
               static_cast<std::int16_t>(p.y - origin.y)};
}

HMENU Model::CreatePopupMenu() {
  for (int tries = 0; tries < 0x10000; ++tries) {
    const HMENU h = nextMenu_++;
    if (nextMenu_ == 0) nextMenu_ = 1;
    if (h != 0 && menus_.find(h) == menus_.end()) {
      // Looking the key up creates its empty entry list, which is what makes the handle valid for
      // AppendMenu.
      menus_[h];
      return h;
    }
  }
  return 0;
}

BOOL Model::AppendMenu(HMENU menu, UINT flags, UINT id, const char* text) {
  auto it = menus_.find(menu);
  if (it == menus_.end()) return 0;
  if ((flags & MF_SEPARATOR) != 0) {
    // Id and text are ignored for a separator. Its flag keeps TrackPopupMenu from taking it for a
    // choice.
    it->second.push_back(MenuEntry{MF_SEPARATOR, 0, {}});
    return 1;
  }
  if (text == nullptr || id == 0) return 0;  // 0 is what a dismissed menu answers
  it->second.push_back(MenuEntry{MF_STRING, id, text});
  return 1;
}

const std::vector<MenuEntry>* Model::Menu(HMENU menu) const {
  auto it = menus_.find(menu);
  return it == menus_.end() ? nullptr : &it->second;
}

std::vector<FileFilter> ParseFileFilter(const char* filter) {
  std::vector<FileFilter> filters;
  if (filter == nullptr) return filters;
  // Each string ends at its NUL; an empty one ends the list.
  const char* at = filter;
  while (*at != '\0') {
    std::string description = at;
    at += description.size() + 1;
    if (*at == '\0') break;  // a description without patterns ends the list
    std::string patterns = at;
    at += patterns.size() + 1;
    FileFilter f{std::move(description), {}};
    // Splits at each ';' and trims spaces: "*.gift; *.txt" gives "*.gift" and "*.txt". The <= lets
    // the loop see the empty piece after a final ';', which is then dropped.
    for (std::size_t start = 0; start <= patterns.size();) {
      std::size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string pattern = patterns.substr(start, end - start);
      // For a piece of spaces alone the search finds nothing and this erases it all; the next line
      // then adds 1 to npos, which wraps to 0, and is harmless on the empty string.
      pattern.erase(0, pattern.find_first_not_of(' '));
      pattern.erase(pattern.find_last_not_of(' ') + 1);
      if (!pattern.empty()) f.patterns.push_back(std::move(pattern));
      start = end + 1;
    }
    if (!f.patterns.empty()) filters.push_back(std::move(f));
  }
  return filters;
}

BOOL Model::FileDialog(FileDialogKind kind, OPENFILENAME& ofn) {
  if (backend_ == nullptr || (ofn.hwndOwner != 0 && Find(ofn.hwndOwner) == nullptr)) return 0;
  FileDialogCall call;
  call.kind = kind;
  call.owner = ofn.hwndOwner;
  call.title = ofn.lpstrTitle != nullptr ? ofn.lpstrTitle : "";
  call.filters = ParseFileFilter(ofn.lpstrFilter);
  call.defaultExtension = ofn.lpstrDefExt != nullptr ? ofn.lpstrDefExt : "";
  // ".gift" and "gift" mean the same; the dot is put back when the extension is added to a name.
  if (!call.defaultExtension.empty() && call.defaultExtension.front() == '.')
    call.defaultExtension.erase(0, 1);
  call.proposed = ofn.file;
  call.flags = ofn.Flags;
  // Like a box, the chooser waits for the person with the usual cursor.
  const bool wasBusy = busy_;
  EndBusy();
  std::optional<std::string> chosen = backend_->ShowFileDialog(call);
  if (wasBusy) BeginBusy();
  // A dismissed chooser and an empty path both count as no choice, and ofn.file keeps the name
  // proposed.
  if (!chosen || chosen->empty()) return 0;
  if (kind == FileDialogKind::Save && !call.defaultExtension.empty()) {
    // Only the part after the last slash is searched for a dot, so one in a folder's name does not
    // count: with "gift", "/my.files/quiz" becomes "/my.files/quiz.gift", while
    // "/my.files/quiz.txt" stays.
    const std::size_t slash = chosen->rfind('/');
    const std::string_view name =
        std::string_view(*chosen).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!name.empty() && name.find('.') == std::string_view::npos)
      *chosen += "." + call.defaultExtension;
  }
  ofn.file = std::move(*chosen);
  return 1;
}

BOOL Model::TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWINDOW owner) {
  const std::vector<MenuEntry>* entries = Menu(menu);
  if (entries == nullptr || Find(owner) == nullptr || backend_ == nullptr) return 0;
  PopupMenuCall call{owner, *entries,
                     POINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}};
  // Like a box, the menu waits for the person with the usual cursor.
  const bool wasBusy = busy_;
  EndBusy();
  UINT chosen = backend_->ShowPopupMenu(call);
  if (wasBusy) BeginBusy();
  // An id counts only if it belongs to a text entry of this menu; anything else is treated as a
  // dismissal.
  const bool known = std::any_of(call.entries.begin(), call.entries.end(), [&](const MenuEntry& e) {
    return e.flags == MF_STRING && e.id == chosen;
  });
  if (!known) chosen = 0;
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
  // lParam is 0 here, while a control's notification carries its handle there, so the owner can
  // tell the two apart.
  if (chosen != 0) Post(Msg(owner, WM_COMMAND, static_cast<WPARAM>(chosen), 0));
  return chosen != 0;
}

HINSTANCE Model::ShellExecute(HWINDOW owner, const char* operation, const char* file,
                              const char* parameters, const char* directory, int showCmd) {
  // Tested before the operation, so a missing file answers SE_ERR_FNF whatever else is wrong.
  if (file == nullptr || *file == '\0') return SE_ERR_FNF;
  // Only a document is opened: a program with its parameters is no
  // business of this program's.
  if ((operation != nullptr && std::strcmp(operation, "open") != 0) || parameters != nullptr ||
      directory != nullptr)
    return SE_ERR_NOASSOC;
  if (backend_ == nullptr) return SE_ERR_FNF;
  return backend_->ShellExecute(ShellExecuteCall{owner, "open", file, showCmd});
}

BOOL Model::DestroyMenu(HMENU menu) {
  return menus_.erase(menu) != 0 ? 1 : 0;
}

void Model::Notify(const Window& w, UINT code) {
  if (w.parent == 0) return;
  // Sent, not posted: the parent's handler has finished when this returns, and may have destroyed
  // w, so callers must not use w afterwards. For control 5 with EN_CHANGE lParam is 0x03000005.
  Send(w.parent, WM_COMMAND, static_cast<WPARAM>(w.id), MAKELPARAM(w.handle, code));
}

// Changes the text without EN_CHANGE; EditKey sends that itself, so a program's own WM_SETTEXT
// does not notify its parent.
void Model::SetText(Window& w, std::string text) {
  w.text = std::move(text);
  if (backend_ != nullptr) backend_->TextChanged(w);
}

void Model::SetCheck(Window& w, int state) {
  w.check = state != 0 ? 1 : 0;
  if (backend_ != nullptr) backend_->CheckChanged(w);
}

// Drops control characters, so "a\r\nb" becomes "ab". The unsigned cast matters where char is
// signed: letters from 0x80 up would be negative there and be dropped as well.
std::string Model::EditableText(std::string text) {
  std::erase_if(text, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
  return text;
}

// Takes over an edit's whole new text. The backend is not told, unlike in SetText, and text that
// is the same after cleaning causes no EN_CHANGE.
void Model::EditChanged(HWINDOW edit, std::string text) {
  text = EditableText(std::move(text));
  Window* w = Find(edit);
  if (w == nullptr || w->kind != ControlKind::Edit || w->text == text) return;
  w->text = std::move(text);
  Notify(*w, EN_CHANGE);
}

void Model::ButtonClicked(Window& w) {
  HWINDOW h = w.handle;
  // Only the automatic kinds change their own mark. The others just report the click, and the
  // program sets the mark with BM_SETCHECK.
  if (w.IsButtonOfType(BS_AUTOCHECKBOX)) {
    SetCheck(w, !w.check);
  } else if (w.IsButtonOfType(BS_AUTORADIOBUTTON)) {
    // The group runs from the sibling with WS_GROUP at or before this mark to
    // the next sibling with WS_GROUP.
    const Window* parent = Find(w.parent);
    if (parent != nullptr) {
      const auto& sib = parent->children;
      auto self = std::find(sib.begin(), sib.end(), h);
      auto first = self;
      while (first != sib.begin() && (Find(*first)->style & WS_GROUP) == 0) --first;
      auto last = self + 1;
      while (last != sib.end() && (Find(*last)->style & WS_GROUP) == 0) ++last;
      // With siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C gives the range A to C:
      // marks on A and B are cleared and D is left alone.
      for (auto it = first; it != last; ++it) {
        Window* other = Find(*it);
        if (other->IsButtonOfType(BS_AUTORADIOBUTTON) && other->handle != h && other->check)
          SetCheck(*other, 0);
      }
    }
    if (Window* self_window = Find(h)) SetCheck(*self_window, 1);
  }
  // Comes after all marks are set, so a handler that asks with BM_GETCHECK reads the new state.
  if (Window* again = Find(h)) Notify(*again, BN_CLICKED);
}

void Model::EditKey(Window& w, const MSG& msg) {
  // The backend may do the editing itself and answer true. What follows is the plain fallback,
  // which types and deletes at the end of the text only.
  if (backend_ != nullptr && backend_->EditInput(w, msg)) return;
  if (msg.message != WM_CHAR) return;
  std::string text = w.text;
  auto ch = static_cast<std::uint8_t>(msg.wParam);
  if (ch == VK_BACK) {
    if (text.empty()) return;
    text.pop_back();
  } else if (ch >= 0x20 && ch != 0x7F) {
    text.push_back(static_cast<char>(ch));
  } else {
    return;
  }
  SetText(w, std::move(text));
  if (Window* again = Find(msg.hwnd)) Notify(*again, EN_CHANGE);
}

void Model::ListKey(Window& w, WPARAM vk) {
  // The arrows, Home, End and the page keys move the selection as a click on
  // a line would; a page is the lines the box shows at a nominal 16 pixels.
  const int last = static_cast<int>(w.lines.size()) - 1;
  if (last < 0) return;
  // One line less than the box shows, so a line stays in view as a landmark: a height of 160 holds
  // 10 lines and pages by 9. Never below 1, or the page keys would do nothing in a low box.
  const int page = std::max(w.rect.height / 16 - 1, 1);
  int line = w.cursel;
  switch (vk) {
    case VK_PRIOR: line = std::max(line - page, 0); break;
    case VK_NEXT: line = std::min(line + page, last); break;
    case VK_UP: line = std::max(line - 1, 0); break;
    case VK_DOWN: line = std::min(line + 1, last); break;
    case VK_HOME: line = 0; break;
    case VK_END: line = last; break;
    default: return;
  }
  // A key at the edge, such as Up on the first line, is not reported again.
  if (line == w.cursel) return;
  w.cursel = line;
  if (backend_ != nullptr) backend_->SelectionChanged(w);
  // The caret of a box of many selections moves without selecting.
  if ((w.style & LBS_NOTIFY) != 0 && !w.IsMultipleSelection()) Notify(w, LBN_SELCHANGE);
}

void Model::ListPick(Window& w, int line, UINT code) {
  // Covers a click below the last line and any pick in an empty box.
  if (line < 0 || line >= static_cast<int>(w.lines.size())) return;
  w.cursel = line;
  if (w.IsMultipleSelection()) {
    // Brings the flags to the same length as the lines before one is indexed.
    w.selected.resize(w.lines.size());
    w.selected[static_cast<std::size_t>(line)] = !w.selected[static_cast<std::size_t>(line)];
  }
  if (backend_ != nullptr) backend_->SelectionChanged(w);
  // Unlike ListKey, this reports even when the same line is picked again.
  if ((w.style & LBS_NOTIFY) != 0) Notify(w, code);
}

LRESULT Model::ListSelection(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool multiple = w.IsMultipleSelection();
  w.selected.resize(w.lines.size());
  switch (message) {
    case LB_SETSEL: {
      if (!multiple) return LB_ERR;
      const bool on = wParam != 0;
      if (lParam == -1) {
        std::fill(w.selected.begin(), w.selected.end(), on);
      } else if (lParam >= 0 && static_cast<std::size_t>(lParam) < w.lines.size()) {
        w.selected[static_cast<std::size_t>(lParam)] = on;
      } else {
        return LB_ERR;
      }
      if (backend_ != nullptr) backend_->SelectionChanged(w);
      return 0;
    }
    case LB_GETSEL:
      if (wParam >= w.lines.size()) return LB_ERR;
      // A box of one selection keeps no flags of its own; its chosen line is cursel.
      return multiple ? (w.selected[wParam] ? 1 : 0)
                      : (w.cursel == static_cast<int>(wParam) ? 1 : 0);
    case LB_GETSELCOUNT:
      if (!multiple) return LB_ERR;
      return static_cast<LRESULT>(std::count(w.selected.begin(), w.selected.end(), true));
    case LB_GETSELITEMS: {
      if (!multiple) return LB_ERR;
      int* out = reinterpret_cast<int*>(lParam);
      if (out == nullptr) return LB_ERR;
      LRESULT count = 0;
      for (std::size_t i = 0; i < w.selected.size() && count < wParam; ++i)
        if (w.selected[i]) out[count++] = static_cast<int>(i);
      return count;
    }
    default: return 0;
  }
}

// The built-in behaviour of controls. Messages that mean the same for every kind come first, then
// those of buttons and list boxes by kind.
LRESULT Model::ControlProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETTEXT: return CopyOut(w.text, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w.text.size());
    case WM_SETTEXT: {
      const char* s = reinterpret_cast<const char*>(lParam);
      SetText(w, s != nullptr ? s : "");
      return 1;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
      if (message == WM_KEYDOWN && IsMenuKey(wParam, GetKeyState(VK_SHIFT) < 0))
        return DefWindowProc(w.handle, message, wParam, lParam);
      if (w.kind == ControlKind::Edit) {
        // Built anew from the arguments, so the message's own shift and ch are empty; Shift is
        // still to be had from GetKeyState.
        MSG m = Msg(w.handle, message, wParam, lParam);
        EditKey(w, m);
      } else if (w.kind == ControlKind::Button && message == WM_CHAR && wParam == ' ') {
        ButtonClicked(w);
      } else if (w.kind == ControlKind::ListBox && message == WM_KEYDOWN) {
        ListKey(w, wParam);
      } else if (w.IsMultipleSelection() && message == WM_CHAR && wParam == ' ') {
        ListPick(w, std::max(w.cursel, 0), LBN_SELCHANGE);
      }
      return 0;
    case WM_SYSKEYDOWN:
    case WM_CONTEXTMENU: return DefWindowProc(w.handle, message, wParam, lParam);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: return 0;  // no control has a menu of its own
    case WM_LBUTTONDOWN:
      // A static text never takes the focus.
      if (w.kind == ControlKind::Edit || w.kind == ControlKind::Button ||
          w.kind == ControlKind::ListBox)
        SetFocus(w.handle);
      // For a list box the low half of lParam is a line number, as PostListClick packs it, not an
      // x position.
      if (w.kind == ControlKind::ListBox)
        ListPick(w, LOWORD(static_cast<std::uint64_t>(lParam)), LBN_SELCHANGE);
      return 0;
    case WM_LBUTTONUP:
      // A button acts on the release; the press has only moved the focus to it.
      if (w.kind == ControlKind::Button) ButtonClicked(w);
      return 0;
    case WM_LBUTTONDBLCLK:
      // In a box of many selections the second press selects or clears
      // the line again, as on the classic platform.
      if (w.kind == ControlKind::ListBox)
        ListPick(w, LOWORD(static_cast<std::uint64_t>(lParam)), LBN_DBLCLK);
      return 0;
    default: break;
  }
  // The kind must be settled before the code is read: 0x0401 is BM_SETCHECK for a button and
  // LB_ADDSTRING for a list box.
  if (w.kind == ControlKind::Button) {
    switch (message) {
      case BM_GETCHECK: return w.check;
      case BM_SETCHECK: SetCheck(w, static_cast<int>(wParam)); return 0;
      default: return 0;
    }
  }
  if (w.kind == ControlKind::ListBox) {
    switch (message) {
      case LB_ADDSTRING: {
        const char* s = reinterpret_cast<const char*>(lParam);
        w.lines.emplace_back(s != nullptr ? s : "");
        w.selected.resize(w.lines.size());
        if (backend_ != nullptr) backend_->LinesChanged(w);
        return static_cast<LRESULT>(w.lines.size() - 1);
      }
      case LB_RESETCONTENT:
        w.lines.clear();
        w.selected.clear();
        w.cursel = -1;
        if (backend_ != nullptr) backend_->LinesChanged(w);
        return 0;
      case LB_SETCURSEL:
        // A line outside the list, such as -1 arriving as 0xFFFF, clears the choice, and the
        // answer is then -1, equal to LB_ERR.
        w.cursel = wParam < w.lines.size() ? static_cast<int>(wParam) : -1;
        if (backend_ != nullptr) backend_->SelectionChanged(w);
        return w.cursel;
      case LB_GETCURSEL: return w.cursel;
      case LB_GETCOUNT: return static_cast<LRESULT>(w.lines.size());
      case LB_GETTEXTLEN:
        return wParam < w.lines.size() ? static_cast<LRESULT>(w.lines[wParam].size()) : LB_ERR;
      case LB_GETTEXT:
        if (wParam >= w.lines.size()) return LB_ERR;
        // The message brings no buffer size, so the caller must provide room for LB_GETTEXTLEN's
        // count plus the NUL.
        return CopyOut(w.lines[wParam], 0xFFFF, lParam);
      case LB_SETSEL:
      case LB_GETSEL:
      case LB_GETSELCOUNT:
      case LB_GETSELITEMS: return ListSelection(w, message, wParam, lParam);
      default: return 0;
    }
  }
  return 0;
}

BOOL Model::EnableWindow(HWINDOW h, bool enable) {
  Window* w = Find(h);
  if (w == nullptr) return 0;
  const BOOL wasDisabled = w->enabled ? 0 : 1;
  // Only the flag changes and the backend is not called. It is read when input is posted, so
  // messages already queued still arrive.
  w->enabled = enable;
  return wasDisabled;
}

// Both the control and its top-level window must be enabled; disabling a window thus shuts off all
// its controls without touching their flags.
bool Model::TakesInput(HWINDOW h) const {
  const Window* w = Find(h);
  if (w == nullptr || !w->enabled) return false;
  const Window* top = Find(TopLevelOf(h));
  return top != nullptr && top->enabled;
}

void Model::PostKey(HWINDOW target, int vk, bool shift, bool alt, std::uint8_t ch) {
  if (!TakesInput(target)) return;
  // With Alt held the key goes as WM_SYSKEYDOWN, which controls pass to DefWindowProc instead of
  // acting on it. No WM_KEYUP follows.
  Post(KeyMsg(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 1, shift, ch));
}

// Posts a character with no key-down before it, so TranslateMessage has no part in it.
void Model::PostChar(HWINDOW target, std::uint8_t ch) {
  if (!TakesInput(target)) return;
  Post(Msg(target, WM_CHAR, ch, 1));
}

void Model::PostClick(HWINDOW control) {
  if (!TakesInput(control)) return;
  Post(Msg(control, WM_LBUTTONDOWN, 0, 0));
  Post(Msg(control, WM_LBUTTONUP, 0, 0));
}

void Model::PostListClick(HWINDOW listBox, int line, bool doubleClick) {
  if (!TakesInput(listBox)) return;
  // A line of -1 is packed as 0xFFFF and falls outside the list in ListPick unless the list is
  // that long.
  LPARAM at = MAKELPARAM(static_cast<std::uint16_t>(line), 0);
  Post(Msg(listBox, WM_LBUTTONDOWN, 0, at));
  Post(Msg(listBox, WM_LBUTTONUP, 0, at));
  if (doubleClick) {
    // The first press is reported as LBN_SELCHANGE before this one gives LBN_DBLCLK, so the line
    // is already chosen when the double click is handled.
    Post(Msg(listBox, WM_LBUTTONDBLCLK, 0, at));
    Post(Msg(listBox, WM_LBUTTONUP, 0, at));
  }
}

void Model::PostClose(HWINDOW topLevel) {
  if (!TakesInput(topLevel)) return;
  Post(Msg(topLevel, WM_CLOSE, 0, 0));
}

HWINDOW Model::WindowAt(HWINDOW topLevel, int x, int y) const {
  const Window* top = Find(topLevel);
  if (top == nullptr) return 0;
  for (HWINDOW c : top->children) {
    const Window* w = Find(c);
    // Static text lets the click through to the window behind it.
    if (w == nullptr || !w->visible || w->kind == ControlKind::Static) continue;
    const Rect& r = w->rect;
    // The right and bottom edges are outside: a control at x 10 with width 50 covers 10 to 59.
    // Where controls overlap, the one created first wins.
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return c;
  }
  return topLevel;
}

void Model::PostRightClick(HWINDOW topLevel, int x, int y) {
  if (!TakesInput(topLevel)) return;
  const HWINDOW target = WindowAt(topLevel, x, y);
  if (target == 0) return;
  if (target != topLevel) {
    const Rect& r = Find(target)->rect;
    // The point is made relative to the control hit: (70, 45) over a control at (50, 40) becomes
    // (20, 5).
    x -= r.x;
    y -= r.y;
  }
  const LPARAM at = MAKELPARAM(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
  Post(Msg(target, WM_RBUTTONDOWN, 0, at));
  Post(Msg(target, WM_RBUTTONUP, 0, at));
}

}  // namespace platform

// ---- window_api.h --------------------------------------------------------

using platform::Model;

ATOM RegisterClass(const WNDCLASS* wc) {
  return wc == nullptr ? 0 : Model::Instance().RegisterClass(*wc);
}
HICON LoadIcon(HINSTANCE, const char*) {
  return 1;
}
HCURSOR LoadCursor(HINSTANCE, const char*) {
  return 1;
}
HBRUSH GetStockObject(int) {
  return 1;
}

HWINDOW CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWINDOW parent, HMENU hMenu, HINSTANCE, void*) {
  return Model::Instance().CreateWindow(className, windowName, style, x, y, width, height, parent,
                                        hMenu);
}
BOOL ShowWindow(HWINDOW hWnd, int nCmdShow) {
  return Model::Instance().ShowWindow(hWnd, nCmdShow);
}
// Nothing is drawn here; it only tells whether the window exists.
BOOL UpdateWindow(HWINDOW hWnd) {
  return Model::Instance().Find(hWnd) != nullptr;
}
BOOL MoveWindow(HWINDOW hWnd, int x, int y, int width, int height, BOOL) {
  return Model::Instance().MoveWindow(hWnd, x, y, width, height);
}
BOOL DestroyWindow(HWINDOW hWnd) {
  return Model::Instance().DestroyWindow(hWnd);
}
BOOL IsWindow(HWINDOW hWnd) {
  return Model::Instance().Find(hWnd) != nullptr;
}
BOOL SetForegroundWindow(HWINDOW hWnd) {
  return Model::Instance().BringForward(hWnd);
}
BOOL EnableWindow(HWINDOW hWnd, BOOL enable) {
  return Model::Instance().EnableWindow(hWnd, enable != 0);
}
BOOL IsWindowEnabled(HWINDOW hWnd) {
  const platform::Window* w = Model::Instance().Find(hWnd);
  return w != nullptr && w->enabled ? 1 : 0;
}
HWINDOW SetFocus(HWINDOW hWnd) {
  return Model::Instance().SetFocus(hWnd);
}
HWINDOW GetFocus() {
  return Model::Instance().Focus();
}
std::int16_t GetKeyState(int virtKey) {
  return Model::Instance().GetKeyState(virtKey);
}
LRESULT SendMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return Model::Instance().Send(hWnd, Message, wParam, lParam);
}
BOOL PostMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return Model::Instance().Post(platform::Msg(hWnd, Message, wParam, lParam));
}
// The window and the message range are ignored: every caller gets the next message of any window.
BOOL GetMessage(MSG* msg, HWINDOW, UINT, UINT) {
  return Model::Instance().GetMessage(msg);
}
BOOL TranslateMessage(const MSG* msg) {
  return msg == nullptr ? 0 : Model::Instance().TranslateMessage(*msg);
}
LRESULT DispatchMessage(const MSG* msg) {
  return msg == nullptr ? 0 : Model::Instance().Dispatch(*msg);
}
void PostQuitMessage(int exitCode) {
  Model::Instance().PostQuit(exitCode);
}
LRESULT DefWindowProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return Model::Instance().DefWindowProc(hWnd, Message, wParam, lParam);
}
int MessageBox(HWINDOW owner, const char* text, const char* caption, UINT type) {
  return Model::Instance().MessageBox(owner, text, caption, type);
}
int MessageBoxIndirect(const MSGBOXPARAMS* params) {
  // 0 is none of the button ids, so it cannot be mistaken for an answer.
  if (params == nullptr) return 0;
  platform::MessageBoxCall call;
  call.owner = params->hwndOwner;
  call.caption = params->lpszCaption != nullptr ? params->lpszCaption : "";
  call.text = params->lpszText != nullptr ? params->lpszText : "";
  call.type = params->dwStyle;
  call.yesCaption = params->lpszYes != nullptr ? params->lpszYes : "";
  call.noCaption = params->lpszNo != nullptr ? params->lpszNo : "";
  call.details = params->lpszDetails != nullptr ? params->lpszDetails : "";
  return Model::Instance().MessageBox(std::move(call));
}
// A child has no frame in this model, so its client area is its whole rect. On failure *rect is
// left as it was.
BOOL GetClientRect(HWINDOW hWnd, RECT* rect) {
  const platform::Window* w = Model::Instance().Find(hWnd);
  if (rect == nullptr || w == nullptr) return 0;
  *rect = RECT{0, 0, w->parent == 0 ? w->clientWidth : w->rect.width,
               w->parent == 0 ? w->clientHeight : w->rect.height};
  return 1;
}
BOOL ClientToScreen(HWINDOW hWnd, POINT* point) {
  if (point == nullptr || !IsWindow(hWnd)) return 0;
  *point = Model::Instance().ClientToScreen(hWnd, *point);
  return 1;
}
HMENU CreatePopupMenu() {
  return Model::Instance().CreatePopupMenu();
}
BOOL AppendMenu(HMENU hMenu, UINT flags, UINT id, const char* text) {
  return Model::Instance().AppendMenu(hMenu, flags, id, text);
}
BOOL TrackPopupMenu(HMENU hMenu, UINT flags, int x, int y, int, HWINDOW owner, const void*) {
  return Model::Instance().TrackPopupMenu(hMenu, flags, x, y, owner);
}
BOOL DestroyMenu(HMENU hMenu) {
  return Model::Instance().DestroyMenu(hMenu);
}
BOOL GetOpenFileName(OPENFILENAME* ofn) {
  return ofn == nullptr ? 0 : Model::Instance().FileDialog(platform::FileDialogKind::Open, *ofn);
}
BOOL GetSaveFileName(OPENFILENAME* ofn) {
  return ofn == nullptr ? 0 : Model::Instance().FileDialog(platform::FileDialogKind::Save, *ofn);
}
HINSTANCE ShellExecute(HWINDOW owner, const char* operation, const char* file,
                       const char* parameters, const char* directory, int showCmd) {
  return Model::Instance().ShellExecute(owner, operation, file, parameters, directory, showCmd);
}

// A simulated WebView2 engine for the Wine tests: the runtime's client library, installed where
// the real one lives, exporting the entry that the adapter's loader calls. It implements the
// interfaces the adapter uses, records what the adapter does in the file named by
// YF_SIMULATED_ENGINE_LOG (one line per event; response bodies in files beside it), and, once the
// landing page has been opened, plays a fixed script of what pages do: resource requests, web
// messages from local and remote documents, permission and new-window requests, navigations.
// With YF_SIMULATED_ENGINE_COMMANDS naming a file, it plays what the test writes there instead:
// the file is read, removed and its lines done one by one (see `run_command`).
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine_abi_stubs.gen.hpp"
#include "support/com_object.hpp"
#include "support/com_ptr.hpp"
#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"

namespace {

using namespace yf::engine_abi;
using yf::windows_layer::ComPtr;
using yf::windows_layer::CoTaskString;
using yf::windows_layer::narrow;
using yf::windows_layer::UniqueWindow;
using yf::windows_layer::widen;

constexpr char kLocalPage[] = "http://yfapp.localhost/index.html";
constexpr char kRemotePage[] = "https://remote.example/page.html";
// How long a page's user activation lasts after a press (the engine's transient activation).
constexpr ULONGLONG kActivationLifespanMs = 5000;

// The record of what the adapter did.
class Log {
 public:
  Log() {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"YF_SIMULATED_ENGINE_LOG", path, MAX_PATH) > 0) {
      path_ = path;
      // Appending lets several environments, and several runs, add to one record. Without the
      // variable file_ stays null and line does nothing.
      file_ = _wfopen(path, L"ab");
    }
  }
  ~Log() {
    if (file_) std::fclose(file_);
  }
  // A copy would close the same FILE a second time.
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  void line(const std::string& text) {
    if (!file_) return;
    std::fputs((text + "\n").c_str(), file_);
    // Flushed line by line, so that a test can follow the log while the client runs and the record
    // survives a process that is ended abruptly.
    std::fflush(file_);
  }
  // Writes `bytes` to the n-th body file beside the log and returns its number.
  int body(const std::string& bytes) {
    // Counts from 1 for each Log, and goes up even if the file cannot be opened, so a number is
    // not used twice within one Log.
    const int number = ++bodies_;
    if (FILE* out = _wfopen((path_ + L".body" + std::to_wstring(number)).c_str(), L"wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    return number;
  }

 private:
  std::wstring path_;
  FILE* file_ = nullptr;
  int bodies_ = 0;
};

// Runs work later on the thread's message loop, as the engine's asynchronous completions come.
class Scheduler {
 public:
  Scheduler() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"yf-simulated-engine";
    RegisterClassExW(&window_class);  // already registered by an earlier environment: fine
    window_.reset(CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, window_class.hInstance, nullptr));
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // Runs at the start of every turn of the engine's work, before it.
  void before_each_turn(std::function<void()> check) { check_ = std::move(check); }
  void post(std::function<void()> work) {
    tasks_.push_back(std::move(work));
    PostMessageW(window_.get(), WM_APP, 0, 0);
  }
  // Runs `work` once after `milliseconds`, as a timer of the loop: posted work would come first
  // and keep the loop's other timers waiting.
  void after(UINT milliseconds, std::function<void()> work) {
    const UINT_PTR id = ++timers_made_;
    timers_.emplace(id, std::move(work));
    SetTimer(window_.get(), id, milliseconds, nullptr);
  }
  // Runs `work` every `milliseconds` on the message loop.
  void every(UINT milliseconds, std::function<void()> work) {
    tick_ = std::move(work);
    SetTimer(window_.get(), 1, milliseconds, nullptr);
  }
  void stop() {
    KillTimer(window_.get(), 1);
    tick_ = nullptr;
  }
  // Drops the work not yet done, and with it what that work holds.
  void clear() {
    stop();
    for (const auto& [id, work] : timers_) KillTimer(window_.get(), id);
    timers_.clear();
    tasks_.clear();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Scheduler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->check_ && (message == WM_TIMER || message == WM_APP)) self->check_();
    if (self && message == WM_TIMER && wparam != 1) {
      KillTimer(window, wparam);
      if (auto found = self->timers_.find(wparam); found != self->timers_.end()) {
        auto work = std::move(found->second);
        self->timers_.erase(found);
        work();
      }
      return 0;
    }
    if (self && message == WM_TIMER && self->tick_) {
      self->tick_();
      return 0;
    }
    if (self && message == WM_APP && !self->tasks_.empty()) {
      auto work = std::move(self->tasks_.front());
      self->tasks_.pop_front();
      work();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  UniqueWindow window_;
  std::deque<std::function<void()>> tasks_;
  std::function<void()> tick_;
  std::function<void()> check_;
  std::map<UINT_PTR, std::function<void()>> timers_;  // one-shot, by id (1 is the tick's)
  UINT_PTR timers_made_ = 1;
};

// The engine's window for the page: a child of the host's window, as the real engine's is (there
// it belongs to the engine's browser process). It takes the user's real clicks and keys under
// Wine's X display; a click gives it the keyboard, as a click into a page does.
class PageWindow {
 public:
  // `pressed` hears each button or key pressed in the window: its name and whether it is a
  // user activation (every press but Esc).
  using Pressed = std::function<void(const std::string& what, bool activates)>;
  PageWindow(HWND parent, Pressed pressed) : pressed_(std::move(pressed)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"yf-simulated-page";
    RegisterClassExW(&window_class);  // already registered by an earlier controller: fine
    window_.reset(CreateWindowExW(0, window_class.lpszClassName, L"",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                  nullptr, window_class.hInstance, nullptr));
    SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;
  ~PageWindow() {
    if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  }

  void place(const RECT& bounds) {
    MoveWindow(window_.get(), bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  }
  void show(bool visible) { ShowWindow(window_.get(), visible ? SW_SHOWNA : SW_HIDE); }
  void focus() { SetFocus(window_.get()); }
  // Runs `work` once the input waiting now has been handled: a page reacts to a press in its own
  // process, and its requests reach the host well after the press.
  void after_input(std::function<void()> work) {
    later_.push_back(std::move(work));
    SetTimer(window_.get(), 1, 10, nullptr);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_XBUTTONDOWN:
        SetFocus(window);
        self->pressed_("button", true);
        return 0;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Esc is no user activation (HTML's activation-triggering input events).
        self->pressed_("key " + std::to_string(wparam), wparam != VK_ESCAPE);
        return message == WM_KEYDOWN ? 0 : DefWindowProcW(window, message, wparam, lparam);
      case WM_TIMER:
        KillTimer(window, 1);
        for (auto work = std::exchange(self->later_, {}); !work.empty(); work.pop_front())
          work.front()();
        return 0;
      case WM_NCDESTROY:
        // Destroyed with the host's window.
        self->window_.release();
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }
  Pressed pressed_;
  UniqueWindow window_;
  std::deque<std::function<void()>> later_;
};

// A resource filter as the adapter registered it; the older call covers the main frame's
// document and frames of its own origin only.
struct ResourceFilter {
  std::string glob;
  bool documents_of_other_origins = false;
  bool shared_workers = false;
  bool service_workers = false;
};

// Where a resource request comes from.
enum class RequestSource { document, frame, foreign_frame, shared_worker, service_worker };
// The profile folders whose browser process has failed but not yet exited: a new environment
// on such a folder cannot start a browser there until the old one is gone.
std::set<std::wstring>& exiting_browsers() {
  static std::set<std::wstring> folders;
  return folders;
}

class WebView;
class Controller;

// What the network does with a load of one address, as the test's commands set it: taken by the
// next request for that address, from whichever web view makes it.
struct NetworkAnswer {
  std::vector<std::string> redirects;  // where the server sends it on, in order
  BOOL success = TRUE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  bool document = true;  // a document comes (on a failure: the server's error page)
};

// One environment: its browser process, shared by every controller made in it, each with a web
// view of its own, and each page's renderer shared by the web views showing the same site.
struct Simulation {
  Simulation() {
    scheduler.before_each_turn([this] { check_views_shown(); });
    fail_first_load_as_told();
  }
  // YF_SIMULATED_ENGINE_FAILED_LOAD "URI STATUS": the first load of URI fails with that error
  // status and no document, whoever asks for it (the adapter's own at launch included), as a
  // site whose certificate an interceptor replaced fails at once.
  void fail_first_load_as_told() {
    const char* told = std::getenv("YF_SIMULATED_ENGINE_FAILED_LOAD");
    if (!told) return;
    std::istringstream words(told);
    std::string uri;
    int status = 0;
    if (words >> uri >> status)
      network[uri] =
          NetworkAnswer{{}, FALSE, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(status), false};
  }
  Log log;
  Scheduler scheduler;
  std::vector<Controller*> controllers;  // in the order made; objects live until unloading
  std::vector<WebView*> views;           // the controllers' web views, in the same order
  std::map<std::string, NetworkAnswer> network;
  bool holding = false;  // the adapter's Navigate calls wait
  bool played = false;   // a first page has loaded: the script or the test's commands run
  std::wstring commands;
  std::deque<std::string> queued;  // commands still to run
  Controller* last_shown = nullptr;
  bool reported_two_shown = false;
  // The web view that the user sees: the one open, visible controller of its window; null for
  // none.
  WebView* shown() const;
  // Two views shown at once in one window is the adapter's fault.
  void check_views_shown();
  void follow_commands_or_play(WebView& first);
  void take_commands();
  // Runs the queued commands in order, in the web view shown, each once every navigation before
  // it has settled (the adapter's own included).
  void settled();
  int refused_responses = 0;  // CreateWebResourceResponse calls still to fail
  bool browser_gone = false;  // after the browser process failed, every object is dead
  // Whether the runtime has ICoreWebView2_22 (the filter with request source kinds).
  bool source_kinds = !std::getenv("YF_SIMULATED_ENGINE_OLD_RUNTIME");
  std::wstring profile;
  // The environment's browser-exit subscriber, while it has one.
  ComPtr<ICoreWebView2Environment> environment_events;  // the environment that raises it
  ComPtr<ICoreWebView2BrowserProcessExitedEventHandler> on_browser_exit;
  // The web views that became a page's new window, numbered from 1 in the order they opened.
  std::vector<WebView*> popups;
  int unanswered_new_windows = 0;  // requests whose opener's script still waits
  void browser_failed();
};

// The engine's glob: '*' any run of characters, '?' one, a backslash takes the next literally.
bool glob_matches(std::string_view glob, std::string_view text) {
  if (glob.empty()) return text.empty();
  if (glob.front() == '*')
    return glob_matches(glob.substr(1), text) ||
           (!text.empty() && glob_matches(glob, text.substr(1)));
  if (text.empty()) return false;
  if (glob.front() == '?') return glob_matches(glob.substr(1), text.substr(1));
  if (glob.front() == '\\' && glob.size() > 1)
    return glob[1] == text.front() && glob_matches(glob.substr(2), text.substr(1));
  return glob.front() == text.front() && glob_matches(glob.substr(1), text.substr(1));
}

bool covers(const ResourceFilter& filter, const std::string& uri, RequestSource source) {
  const std::string without_fragment = uri.substr(0, uri.find('#'));
  if (!glob_matches(filter.glob, without_fragment)) return false;
  switch (source) {
    case RequestSource::document:
    case RequestSource::frame:
      return true;
    case RequestSource::foreign_frame:
      return filter.documents_of_other_origins;
    case RequestSource::shared_worker:
      return filter.shared_workers;
    case RequestSource::service_worker:
      return filter.service_workers;
  }
  return false;
}

std::optional<RequestSource> source_named(const std::string& name) {
  if (name.empty() || name == "document") return RequestSource::document;
  if (name == "frame") return RequestSource::frame;
  if (name == "foreign-frame") return RequestSource::foreign_frame;
  if (name == "shared-worker") return RequestSource::shared_worker;
  if (name == "service-worker") return RequestSource::service_worker;
  return std::nullopt;
}

bool on_local_origin(const std::string& uri) {
  constexpr std::string_view origin = "http://yfapp.localhost";
  return uri.starts_with(origin) &&
         (uri.size() == origin.size() ||
          std::string_view("/?#").find(uri[origin.size()]) != std::string_view::npos);
}

// The caller frees the result with CoTaskMemFree, so it has to come from CoTaskMemAlloc. The
// terminator is copied along: "ab" takes three wchar_t. Returns null if the allocation fails.
LPWSTR copy_out(const std::string& text) {
  const std::wstring wide = widen(text);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (copy) std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, copy);
  return copy;
}

// The engine's objects count their references. One that reaches none is kept until the library
// is unloaded, so that a release past the last reference is seen and recorded instead of
// touching freed memory; what is still referenced then was leaked. Only this library's entry
// point and its unloading know the census, as a real engine's objects know their process.
class CountedObject {
 public:
  virtual ~CountedObject() = default;
  virtual const char* kind() const = 0;
};

struct Census {
  std::vector<CountedObject*> live;
  std::vector<CountedObject*> released;  // no references left, memory kept
  std::vector<std::weak_ptr<Simulation>> simulations;
  std::vector<std::string> faults;
};

Census& census() {
  static Census instance;  // NOLINT: the library's own process-wide record
  return instance;
}

template <typename Stub, typename Interface>
class Unknown : public Stub, public CountedObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, *kInterfaceId<Interface>)) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    if (references_ == 0) census().faults.push_back(std::string("AddRef of a released ") + kind());
    return ++references_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    if (references_ == 0) {
      census().faults.push_back(std::string("Release past the last reference of ") + kind());
      return 0;
    }
    if (--references_ == 0) {
      auto& live = census().live;
      live.erase(std::find(live.begin(), live.end(), this));
      census().released.push_back(this);
    }
    return references_;
  }
  const char* kind() const override { return typeid(Interface).name(); }

 protected:
  Unknown() { census().live.push_back(this); }

 private:
  ULONG references_ = 1;
};

template <typename Object, typename Interface, typename... Args>
ComPtr<Interface> make(Args&&... args) {
  // adopt takes over the reference that the new object starts with; share, used below for pointers
  // handed in from outside, adds one.
  return ComPtr<Interface>::adopt(new Object(std::forward<Args>(args)...));  // NOLINT: COM
}

// What the engine's objects answer once they are dead (closed, or their browser process gone).
constexpr HRESULT kDead = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

class Settings final : public Unknown<ICoreWebView2SettingsStub<>, ICoreWebView2Settings> {
 public:
  explicit Settings(std::shared_ptr<Simulation> sim) : sim_(std::move(sim)) {}
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override {
    sim_->log.line("setting zoom_control " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override {
    sim_->log.line("setting dev_tools " + std::to_string(enabled));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) override {
    sim_->log.line("setting web_message " + std::to_string(enabled));
    return S_OK;
  }

 private:
  std::shared_ptr<Simulation> sim_;
};

class Request final
    : public Unknown<ICoreWebView2WebResourceRequestStub<>, ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copy_out(uri_);
    return S_OK;
  }

 private:
  std::string uri_;
};

// Keeps what the adapter put into its answer until the view has it described for the log.
class Response final
    : public Unknown<ICoreWebView2WebResourceResponseStub<>, ICoreWebView2WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, std::string headers)
      : content_(ComPtr<IStream>::share(content)),
        status_(status),
        reason_(std::move(reason)),
        headers_(std::move(headers)) {}
  std::string describe(Log& log) const {
    std::string body;
    if (content_) {
      char buffer[4096];
      ULONG read = 0;
      LARGE_INTEGER start{};
      // Whoever filled the stream may have left its position at the end, where a read would find
      // nothing.
      content_->Seek(start, STREAM_SEEK_SET, nullptr);
      // Read may succeed with fewer bytes than asked for, so only zero bytes or an error ends the
      // loop, and a short block does not.
      while (SUCCEEDED(content_->Read(buffer, sizeof(buffer), &read)) && read > 0)
        body.append(buffer, read);
    }
    std::string headers = headers_;
    // The log has one line per event, while headers are parted by line breaks: "A: 1\r\nB: 2"
    // becomes "A: 1||B: 2".
    for (auto& c : headers)
      if (c == '\r' || c == '\n') c = '|';
    // The body goes to a file of its own and just its number enters the line. A response without
    // content still gets a number, and an empty file.
    return std::to_string(status_) + " " + reason_ + " headers=" + headers +
           " body=" + std::to_string(log.body(body));
  }

 private:
  ComPtr<IStream> content_;
  int status_;
  std::string reason_;
  std::string headers_;
};

class ResourceArgs final : public Unknown<ICoreWebView2WebResourceRequestedEventArgsStub<>,
                                          ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceArgs(std::string uri)
      : request_(make<Request, ICoreWebView2WebResourceRequest>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    // A pointer handed out carries its own reference, which the caller releases; without this the
    // release would take away the one that request_ holds.
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Takes a reference, as the adapter may drop its own before the view reads the response.
    response_ = ComPtr<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  // Null if no handler answered. The cast relies on responses being made by
  // Environment::CreateWebResourceResponse, which builds this class.
  Response* response() const { return static_cast<Response*>(response_.get()); }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

// The source is kept apart from the JSON, so the adapter can judge a sender by what the engine
// says and not by what the page wrote.
class MessageArgs final : public Unknown<ICoreWebView2WebMessageReceivedEventArgsStub<>,
                                         ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::string source, std::string json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = copy_out(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    *value = copy_out(json_);
    return S_OK;
  }

 private:
  std::string source_, json_;
};

class NavigationArgs final : public Unknown<ICoreWebView2NavigationStartingEventArgsStub<>,
                                            ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::string uri, UINT64 id = 0, BOOL redirected = FALSE)
      : uri_(std::move(uri)), id_(id), redirected_(redirected) {}
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = redirected_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copy_out(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled_ = cancel;
    return S_OK;
  }
  bool cancelled() const { return cancelled_; }

 private:
  std::string uri_;
  UINT64 id_;
  BOOL redirected_;
  // Stays so when no handler is subscribed, and the navigation then goes ahead.
  BOOL cancelled_ = FALSE;
};

class SourceArgs final : public Unknown<ICoreWebView2SourceChangedEventArgsStub<>,
                                        ICoreWebView2SourceChangedEventArgs> {
 public:
  explicit SourceArgs(BOOL new_document) : new_document_(new_document) {}
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
    *value = new_document_;
    return S_OK;
  }

 private:
  BOOL new_document_;
};

class DomLoadedArgs final : public Unknown<ICoreWebView2DOMContentLoadedEventArgsStub<>,
                                           ICoreWebView2DOMContentLoadedEventArgs> {
 public:
  explicit DomLoadedArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
};

class LoadingArgs final : public Unknown<ICoreWebView2ContentLoadingEventArgsStub<>,
                                         ICoreWebView2ContentLoadingEventArgs> {
 public:
  LoadingArgs(UINT64 id, BOOL error_page) : id_(id), error_page_(error_page) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override {
    *value = error_page_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  BOOL error_page_;
};

class CompletedArgs final : public Unknown<ICoreWebView2NavigationCompletedEventArgsStub<>,
                                           ICoreWebView2NavigationCompletedEventArgs> {
 public:
  CompletedArgs(UINT64 id, BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : id_(id), success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* value) override {
    *value = status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* value) override {
    *value = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  BOOL success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
};

class ProcessArgs final : public Unknown<ICoreWebView2ProcessFailedEventArgsStub<>,
                                         ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// What a new-window request asks for: `popup` where the page gave window features (the engine
// then turns the browser's bars off), with a size where it gave one.
struct WindowRequest {
  std::string uri;
  BOOL by_user = FALSE;
  bool popup = false;
  UINT32 width = 0, height = 0;
};

class WindowFeatures final
    : public Unknown<ICoreWebView2WindowFeaturesStub<>, ICoreWebView2WindowFeatures> {
 public:
  explicit WindowFeatures(const WindowRequest& request) : request_(request) {}
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* value) override {
    *value = request_.width > 0 && request_.height > 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* value) override {
    *value = request_.width;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* value) override {
    *value = request_.height;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayMenuBar(BOOL* value) override { return bar(value); }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayStatus(BOOL* value) override { return bar(value); }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayToolbar(BOOL* value) override { return bar(value); }
  HRESULT STDMETHODCALLTYPE get_ShouldDisplayScrollBars(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }

 private:
  HRESULT bar(BOOL* value) const {
    *value = request_.popup ? FALSE : TRUE;
    return S_OK;
  }
  WindowRequest request_;
};

class Deferral final : public Unknown<ICoreWebView2DeferralStub<>, ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> completed) : completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) {
      census().faults.push_back("a deferral completed twice");
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    std::exchange(completed_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

// The opener's script waits until the handler returns, or with a deferral until it completes;
// then the request is answered as it stands: the web view set as the new window opens the page
// (the opener's window.open returns it), a handled request without one gives a window that loads
// nothing, an unhandled one the engine's own window.
class NewWindowArgs final : public Unknown<ICoreWebView2NewWindowRequestedEventArgsStub<>,
                                           ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  using Accept = std::function<HRESULT(ICoreWebView2*)>;
  using Answered = std::function<void(const NewWindowArgs&)>;
  NewWindowArgs(WindowRequest request, Accept accept, Answered answered)
      : request_(std::move(request)), accept_(std::move(accept)), answered_(std::move(answered)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copy_out(request_.uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = request_.by_user;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    if (!answered_) return late("put_Handled");
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) override {
    if (!answered_) return late("put_NewWindow");
    if (view)
      if (const HRESULT refused = accept_(view); FAILED(refused)) return refused;
    new_window_ = ComPtr<ICoreWebView2>::share(view);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) override {
    *view = new_window_.get();
    if (*view) (*view)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    if (!answered_) return late("GetDeferral");
    deferred_ = true;
    auto self = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(this);
    auto made = make<Deferral, ICoreWebView2Deferral>(
        [self] { static_cast<NewWindowArgs*>(self.get())->answer(); });
    made->AddRef();
    *deferral = made.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** value) override {
    auto made = make<WindowFeatures, ICoreWebView2WindowFeatures>(request_);
    made->AddRef();
    *value = made.get();
    return S_OK;
  }
  // The handler has returned.
  void invoked() {
    if (!deferred_) answer();
  }
  const WindowRequest& request() const { return request_; }
  BOOL handled() const { return handled_; }
  ICoreWebView2* new_window() const { return new_window_.get(); }

 private:
  void answer() {
    if (auto answered = std::exchange(answered_, nullptr)) answered(*this);
    accept_ = nullptr;
  }
  // The opener has its answer already: a change now comes too late for it.
  HRESULT late(const char* call) {
    census().faults.push_back(std::string(call) + " after the new-window request was answered");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  WindowRequest request_;
  Accept accept_;
  Answered answered_;
  bool deferred_ = false;
  BOOL handled_ = FALSE;
  ComPtr<ICoreWebView2> new_window_;
};

class PermissionArgs final : public Unknown<ICoreWebView2PermissionRequestedEventArgsStub<>,
                                            ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(std::string uri, COREWEBVIEW2_PERMISSION_KIND kind)
      : uri_(std::move(uri)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = copy_out(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  int state() const { return state_; }

 private:
  std::string uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  // The starting value tells the log whether the adapter decided at all: state=0 means that it
  // left the choice to the engine.
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

bool is_numbered_successor(REFIID iid) {
  for (const GUID* known :
       {&IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,
        &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,
        &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
        &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
        &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20, &IID_ICoreWebView2_21,
        &IID_ICoreWebView2_22})
    if (IsEqualIID(iid, *known)) return true;
  return false;
}

class WebView final : public Unknown<ICoreWebView2_22Stub<>, ICoreWebView2_22> {
  friend struct Simulation;

 public:
  explicit WebView(std::shared_ptr<Simulation> sim) : sim_(std::move(sim)) {
    sim_->views.push_back(this);
  }

  // ICoreWebView2 and its numbered successors are one object; an older runtime has none of them.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    const bool known = IsEqualIID(iid, IID_ICoreWebView2) || is_numbered_successor(iid);
    if (!known || (is_numbered_successor(iid) && !sim_->source_kinds))
      return Unknown<ICoreWebView2_22Stub<>, ICoreWebView2_22>::QueryInterface(
          known ? IID_NULL : iid, object);
    AddRef();
    *object = static_cast<ICoreWebView2_22*>(this);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (broken() || closed_) return kDead;
    auto made = make<Settings, ICoreWebView2Settings>(sim_);
    made->AddRef();
    *settings = made.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    if (broken() || closed_) return kDead;
    *uri = copy_out(source_);
    return S_OK;
  }
  // The engine starts the navigation on a later turn, as the real one does.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (broken()) return kDead;
    const std::string target = narrow(uri);
    sim_->log.line("navigate " + target);
    asked_ = true;
    if (sim_->holding) {
      held_ = target;
      // A command may wait for this view's first page to be asked for.
      auto sim = sim_;
      sim_->scheduler.post([sim] { sim->settled(); });
      return S_OK;
    }
    ++adapter_navigations_;
    later([target](WebView& view) {
      --view.adapter_navigations_;
      view.begin(Navigation(target));
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) override {
    if (broken() || closed_) return kDead;
    const std::string text = narrow(script);
    sim_->log.line("script " + std::to_string(text.size()) + " bytes" +
                   (text.find("yfNative") != std::string::npos ? " bridge" : ""));
    auto handler =
        ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(done);
    sim_->scheduler.post([handler] { handler->Invoke(S_OK, L"script"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) override {
    return execute_script(narrow(script), done);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override {
    if (broken() || closed_) return kDead;
    *title = copy_out(title_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* fullscreen) override {
    *fullscreen = fullscreen_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (broken() || closed_) return kDead;
    sim_->log.line("post " + narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (broken() || closed_) return kDead;
    sim_->log.line("filter " + narrow(uri) + " " + std::to_string(context));
    filters_.push_back(ResourceFilter{narrow(uri)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    if (broken() || closed_) return kDead;
    const auto mask = static_cast<std::uint32_t>(kinds);
    sim_->log.line("filter " + narrow(uri) + " " + std::to_string(context) +
                   " sources=" + std::to_string(mask));
    if (mask == 0) return E_INVALIDARG;
    filters_.push_back(ResourceFilter{
        narrow(uri), (mask & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0,
        (mask & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER) != 0,
        (mask & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER) != 0});
    return S_OK;
  }

// One handler per event, as the adapter subscribes once; a closed or dead web view takes none.
#define YF_SIMULATED_EVENT(Name, Handler, member)                                                  \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    if (broken() || closed_) return kDead;                                                         \
    if (!handler || !token) return E_POINTER;                                                      \
    member = ComPtr<Handler>::share(handler);                                                      \
    token->value = ++tokens_;                                                                      \
    return S_OK;                                                                                   \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken) override {                       \
    if (broken() || closed_) return kDead;                                                         \
    sim_->log.line("unsubscribe " #Name);                                                          \
    member.reset();                                                                                \
    return S_OK;                                                                                   \
  }
  YF_SIMULATED_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                     on_resource_)
  YF_SIMULATED_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                     on_navigation_)
  YF_SIMULATED_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                     on_frame_navigation_)
  YF_SIMULATED_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, on_loading_)
  YF_SIMULATED_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                     on_completed_)
  YF_SIMULATED_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, on_process_failed_)
  YF_SIMULATED_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message_)
  YF_SIMULATED_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                     on_new_window_)
  YF_SIMULATED_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler,
                     on_permission_)
  YF_SIMULATED_EVENT(ContainsFullScreenElementChanged,
                     ICoreWebView2ContainsFullScreenElementChangedEventHandler, on_fullscreen_)
  YF_SIMULATED_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler, on_source_)
  YF_SIMULATED_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler, on_history_)
  YF_SIMULATED_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, on_dom_loaded_)
  YF_SIMULATED_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, on_title_)
  YF_SIMULATED_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler,
                     on_close_request_)
#undef YF_SIMULATED_EVENT

  // The controller has been closed: this web view does nothing more and lets go of the
  // adapter's handlers, as the engine does.
  void close() {
    closed_ = true;
    release_handlers();
  }

  // Whether a navigation of this view is under way or asked for: the next command waits.
  bool busy() const {
    return !closed_ && (current_ || adapter_navigations_ > 0);
  }
  // Whether the adapter has asked this view for a page yet.
  bool asked() const {
    return asked_;
  }
  // The site of the committed document ("scheme://host"), whose renderer the view uses.
  std::string site() const {
    return source_.substr(0, source_.find('/', source_.find("//") + 2));
  }

  // The browser process has gone: every later call fails.
  bool broken() const {
    return sim_->browser_gone;
  }

  void release_handlers() {
    on_resource_.reset();
    on_navigation_.reset();
    on_frame_navigation_.reset();
    on_loading_.reset();
    on_completed_.reset();
    on_process_failed_.reset();
    on_message_.reset();
    on_new_window_.reset();
    on_permission_.reset();
    on_source_.reset();
    on_history_.reset();
    on_fullscreen_.reset();
    on_dom_loaded_.reset();
    on_title_.reset();
    on_close_request_.reset();
    sim_->log.line("handlers released");
  }

  // The user pressed a button or key in the page's window; the page's press handlers, if the test
  // gave it some for this press, run once the input has been handled.
  void pressed(PageWindow& page, const std::string& what, bool activates) {
    sim_->log.line("press " + what + (activates ? "" : " (no activation)"));
    if (activates) activated_at_ = GetTickCount64();
    if (reactions_.empty()) return;
    std::vector<std::string> reaction = std::move(reactions_.front());
    reactions_.pop_front();
    ComPtr<ICoreWebView2> self = ComPtr<ICoreWebView2>::share(this);
    page.after_input([self, reaction] {
      auto& view = *static_cast<WebView*>(self.get());
      if (view.closed_ || view.broken()) return;
      for (const auto& line : reaction) {
        view.sim_->log.line("on press " + line);
        view.run_command(line);
      }
    });
  }

 private:
  // A top-level navigation as the engine runs it.
  // What the network answers it is known at its first request.
  struct Navigation {
    explicit Navigation(std::string target) : uri(std::move(target)) {}
    std::string uri;
    NetworkAnswer answer;
    bool requested = false;
    UINT64 id = 0;
  };

  // Runs `step` on a later turn of the loop, unless the web view has closed by then.
  void later(std::function<void(WebView&)> step) {
    ComPtr<ICoreWebView2> self = ComPtr<ICoreWebView2>::share(this);
    sim_->scheduler.post([self, step = std::move(step)] {
      auto& view = *static_cast<WebView*>(self.get());
      if (!view.closed_ && !view.broken()) step(view);
    });
  }

  // The next step of navigation `id` on a later turn; none once another has replaced it.
  void next(UINT64 id, void (WebView::*step)()) {
    later([id, step](WebView& view) {
      if (view.current_ && view.current_->id == id) (view.*step)();
    });
  }

  // NavigationStarting; a navigation that goes ahead replaces the one under way (which completes
  // as cancelled) and an adapter's navigation that waits. Each later event comes in a turn of
  // its own, in the real order: the document's request, ContentLoading, SourceChanged,
  // HistoryChanged, DOMContentLoaded, NavigationCompleted; a redirect starts it again first.
  void begin(Navigation navigation) {
    navigation.id = ++navigations_;
    if (!starting(navigation.uri, navigation.id, FALSE)) return cancelled(navigation);
    if (held_) sim_->log.line("navigation " + *std::exchange(held_, std::nullopt) + " replaced");
    if (current_) {
      const Navigation replaced = *std::exchange(current_, std::nullopt);
      complete(replaced.id, replaced.uri, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
    current_ = std::move(navigation);
    next(current_->id, &WebView::redirect_or_request);
  }

  bool starting(const std::string& uri, UINT64 id, BOOL redirected) {
    auto args = make<NavigationArgs, ICoreWebView2NavigationStartingEventArgs>(uri, id, redirected);
    if (on_navigation_) on_navigation_->Invoke(this, args.get());
    const bool cancelled = static_cast<NavigationArgs*>(args.get())->cancelled();
    sim_->log.line("navigation " + uri + (redirected ? " redirected" : "") +
                   (cancelled ? " cancelled" : " allowed"));
    return !cancelled;
  }

  // The document stays: what it posted on its way out arrives after all.
  void cancelled(const Navigation& navigation) {
    later([navigation](WebView& view) {
      view.complete(navigation.id, navigation.uri, FALSE,
                    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      for (const auto& [source, json] : std::exchange(view.late_messages_, {}))
        view.message(source, json);
      view.sim_->settled();
    });
  }

  void redirect_or_request() {
    Navigation& navigation = *current_;
    if (!std::exchange(navigation.requested, true)) {
      if (auto found = sim_->network.find(navigation.uri); found != sim_->network.end()) {
        navigation.answer = std::move(found->second);
        sim_->network.erase(found);
      }
    }
    auto& redirects = navigation.answer.redirects;
    if (!redirects.empty()) {
      navigation.uri = redirects.front();
      redirects.erase(redirects.begin());
      if (!starting(navigation.uri, navigation.id, TRUE)) {
        const Navigation stopped = *std::exchange(current_, std::nullopt);
        return cancelled(stopped);
      }
      return next(navigation.id, &WebView::redirect_or_request);
    }
    request(navigation.uri);
    next(navigation.id, &WebView::commit);
  }

  // The new document commits; messages its predecessor posted on its way out arrive after it.
  // It has no user activation of its own yet.
  void commit() {
    source_ = current_->uri;
    activated_at_.reset();
    title_ = source_;  // the engine's title of a page that has set none
    sim_->log.line("content loading " + source_);
    auto loading = make<LoadingArgs, ICoreWebView2ContentLoadingEventArgs>(
        current_->id, current_->answer.document ? FALSE : TRUE);
    if (on_loading_) on_loading_->Invoke(this, loading.get());
    for (const auto& [source, json] : std::exchange(late_messages_, {})) message(source, json);
    next(current_->id, &WebView::source_changed);
  }

  void source_changed() {
    raise_source_changed(TRUE);
    next(current_->id, &WebView::history_changed);
  }

  void raise_source_changed(BOOL new_document) {
    sim_->log.line("source changed " + source_ + (new_document ? "" : " same document"));
    auto args = make<SourceArgs, ICoreWebView2SourceChangedEventArgs>(new_document);
    if (on_source_) on_source_->Invoke(this, args.get());
  }

  void history_changed() {
    raise_history_changed();
    next(current_->id,
         current_->answer.document ? &WebView::dom_content_loaded : &WebView::completed);
  }

  void raise_history_changed() {
    sim_->log.line("history changed");
    if (on_history_) on_history_->Invoke(this, nullptr);
  }

  void dom_content_loaded() {
    sim_->log.line("dom content loaded " + source_);
    auto args = make<DomLoadedArgs, ICoreWebView2DOMContentLoadedEventArgs>(current_->id);
    if (on_dom_loaded_) on_dom_loaded_->Invoke(this, args.get());
    next(current_->id, &WebView::completed);
  }

  void completed() {
    const Navigation done = *std::exchange(current_, std::nullopt);
    complete(done.id, done.uri, done.answer.success, done.answer.status);
    if (done.answer.success && !sim_->played && !popup_) {
      sim_->played = true;
      sim_->follow_commands_or_play(*this);
    }
    sim_->settled();
  }

  // A same-document navigation (a fragment, the history API): no new document, no start.
  void same_document(const std::string& uri) {
    source_ = uri;
    sim_->log.line("same-document " + uri);
    raise_source_changed(FALSE);
    raise_history_changed();
  }

  void complete(UINT64 id, const std::string& uri, BOOL success,
                COREWEBVIEW2_WEB_ERROR_STATUS status) {
    sim_->log.line("completed " + uri +
                   (success ? " success" : " failed status=" + std::to_string(status)));
    auto args = make<CompletedArgs, ICoreWebView2NavigationCompletedEventArgs>(id, success, status);
    if (on_completed_) on_completed_->Invoke(this, args.get());
  }

  // A process ends. The browser process takes every object of the environment with it, and a
  // helper (GPU, utility, ...) serves every view: both reach them all. A page's renderer serves
  // the views showing its site, which lose their navigations under way when it exits; a frame's
  // renderer concerns this view alone.
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    sim_->log.line("process failed " + std::to_string(kind));
    const bool browser = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    const bool page = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
    const bool frame = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
    // Each handler as subscribed before the first report: the adapter may unsubscribe meanwhile.
    std::vector<std::pair<ComPtr<ICoreWebView2>, ComPtr<ICoreWebView2ProcessFailedEventHandler>>>
        reached;
    for (WebView* view : sim_->views) {
      if (view->closed_) continue;
      const bool concerned = view == this || (!frame && (!page || view->site() == site()));
      if (!concerned) continue;
      if (browser || kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        view->current_.reset();
      reached.emplace_back(ComPtr<ICoreWebView2>::share(view), view->on_process_failed_);
    }
    auto args = make<ProcessArgs, ICoreWebView2ProcessFailedEventArgs>(kind);
    if (browser) {
      sim_->browser_gone = true;
      // The test's later commands are for the next web view, which reads them once it shows.
      sim_->scheduler.stop();
    }
    for (const auto& [view, handler] : reached)
      if (handler) handler->Invoke(view.get(), args.get());
    if (browser) sim_->browser_failed();
    if (!broken()) return;
    for (const auto& line : std::exchange(sim_->queued, {}))
      sim_->log.line(line.starts_with("say ") ? line.substr(4) : "command " + line + " dropped");
  }

  // One line of the test's commands:
  //   navigate URI               the page navigates the window to URI, which loads
  //   redirect URI TARGET        the same, and the server sends it on to TARGET
  //   same-document URI          a fragment or history-API navigation to URI
  //   frame-navigate URI         a frame of the document navigates to URI
  //   permission URI KIND        a permission request of the document
  //   say TEXT                   TEXT in the record
  //   fail URI STATUS            the page navigates to URI, which fails with that error status
  //   fail-loaded URI STATUS     the same, but a document loads all the same
  //   message SOURCE JSON        a web message from the top-level document SOURCE
  //   new-window URI [FEATURES]  a new-window request of the page (the user's within the lifespan
  //                              of the page's user activation); FEATURES: "popup" (window
  //                              features without a size) or WxH (with that size); none: a
  //                              link's or a plain window.open's
  //   on-press N COMMAND         the page does COMMAND when the Nth press from now reaches its
  //                              window (1: the next one), on a later turn
  //   popup N COMMAND            COMMAND in the page of the n-th new window
  //   post-to-opener JSON        the page posts JSON to window.opener
  //   close-window               the page calls window.close()
  //   title TEXT                 the page's title becomes TEXT
  //   process-failed KIND        a process of the engine fails (its
  //   COREWEBVIEW2_PROCESS_FAILED_KIND)
  //   message-then-navigate URI JSON
  //                              the top-level document posts JSON and navigates to URI at once:
  //                              the message is delivered after the next document has committed
  //   request URI SOURCE         the page requests URI from SOURCE: document (the default), frame
  //                              (of the document's origin), foreign-frame, shared-worker,
  //                              service-worker
  //   refuse-responses N         the next N CreateWebResourceResponse calls fail (out of memory)
  //   hold-navigations           the adapter's Navigate calls wait...
  //   release-navigations        ...until this; a page's navigation that goes ahead meanwhile
  //                              replaces the one waiting
  //   fullscreen 1|0             an element of the page enters or leaves fullscreen
  void run_command(const std::string& line) {
    std::istringstream words(line);
    std::string verb, first;
    words >> verb >> first;
    std::string rest;
    std::getline(words >> std::ws, rest);
    const int number = std::atoi(rest.c_str());
    if (verb == "navigate") {
      begin(Navigation(first));
    } else if (verb == "redirect") {
      sim_->network[first] = NetworkAnswer{{rest}};
      begin(Navigation(first));
    } else if (verb == "fail" || verb == "fail-loaded") {
      sim_->network[first] = NetworkAnswer{
          {}, FALSE, static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(number), verb == "fail-loaded"};
      begin(Navigation(first));
    } else if (verb == "same-document")
      same_document(first);
    else if (verb == "frame-navigate")
      frame_navigation(first);
    else if (verb == "permission")
      permission(first, static_cast<COREWEBVIEW2_PERMISSION_KIND>(number));
    else if (verb == "say")
      sim_->log.line(line.substr(4));
    else if (verb == "message")
      message(first, rest);
    else if (verb == "new-window")
      new_window(window_request(first, rest));
    else if (verb == "on-press")
      react_to_press(std::atoi(first.c_str()), rest);
    else if (verb == "popup")
      in_popup(first, rest);
    else if (verb == "post-to-opener")
      post_to_opener(line.substr(verb.size() + 1));
    else if (verb == "close-window")
      close_window();
    else if (verb == "title")
      set_title(line.size() > verb.size() ? line.substr(verb.size() + 1) : "");
    else if (verb == "message-then-navigate")
      message_then_navigate(first, rest);
    else if (verb == "request")
      request_from(first, rest);
    else if (verb == "refuse-responses")
      sim_->refused_responses = std::atoi(first.c_str());
    else if (verb == "hold-navigations")
      sim_->holding = true;
    else if (verb == "release-navigations")
      release_navigations();
    else if (verb == "process-failed")
      process_failed(static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(std::atoi(first.c_str())));
    else if (verb == "fullscreen")
      change_fullscreen(first == "1");
    else
      sim_->log.line("unknown command " + verb);
  }

  static WindowRequest window_request(const std::string& uri, const std::string& features) {
    WindowRequest request;
    request.uri = uri;
    request.popup = !features.empty();
    if (const auto x = features.find('x'); x != std::string::npos) {
      request.width = static_cast<UINT32>(std::atoi(features.substr(0, x).c_str()));
      request.height = static_cast<UINT32>(std::atoi(features.substr(x + 1).c_str()));
    }
    return request;
  }

  // A request of the page's, raised to the adapter where a filter covers it. One that the
  // adapter leaves unanswered goes to the network, which for the local origin is a fault: its
  // name resolves to the loopback address.
  void request(const std::string& uri, RequestSource source = RequestSource::document,
               const std::string& source_name = "") {
    const std::string what =
        "resource " + uri + (source_name.empty() ? "" : " from " + source_name);
    bool filtered = false;
    for (const auto& filter : filters_) filtered = filtered || covers(filter, uri, source);
    if (!filtered) {
      sim_->log.line(what + " unfiltered");
      if (on_local_origin(uri))
        sim_->log.line("fault: a local request went to the network: " + uri);
      return;
    }
    auto args = make<ResourceArgs, ICoreWebView2WebResourceRequestedEventArgs>(uri);
    if (on_resource_) on_resource_->Invoke(this, args.get());
    auto* answered = static_cast<ResourceArgs*>(args.get())->response();
    sim_->log.line(what + " " +
                   (answered ? answered->describe(sim_->log) : std::string("unanswered")));
    if (!answered && on_local_origin(uri))
      sim_->log.line("fault: a local request went to the network: " + uri);
  }

  void request_from(const std::string& uri, const std::string& source_name) {
    const auto source = source_named(source_name);
    if (!source) return sim_->log.line("unknown request source " + source_name);
    request(uri, *source, source_name);
  }

  void message_then_navigate(const std::string& uri, const std::string& json) {
    late_messages_.emplace_back(source_, json);
    begin(Navigation(uri));
  }

  void react_to_press(int press, const std::string& command) {
    if (press < 1 || press > 16) return sim_->log.line("unknown press " + std::to_string(press));
    if (reactions_.size() < static_cast<std::size_t>(press)) reactions_.resize(press);
    reactions_[press - 1].push_back(command);
  }

  // The adapter's navigations that wait, in every view, start.
  void release_navigations() {
    sim_->holding = false;
    for (WebView* view : sim_->views)
      if (!view->closed_)
        if (auto target = std::exchange(view->held_, std::nullopt))
          view->begin(Navigation(*target));
  }

  void message(const std::string& source, const std::string& json) {
    // Logged before the handler runs, so that an answer posted at once stands below its question
    // in the log.
    sim_->log.line("message from " + source + " " + json);
    auto args = make<MessageArgs, ICoreWebView2WebMessageReceivedEventArgs>(source, json);
    if (on_message_) on_message_->Invoke(this, args.get());
  }

  // Only asks for the decision: no frame is loaded, and source_ stays the top-level page's
  // address.
  void frame_navigation(const std::string& uri) {
    auto args = make<NavigationArgs, ICoreWebView2NavigationStartingEventArgs>(uri);
    if (on_frame_navigation_) on_frame_navigation_->Invoke(this, args.get());
    sim_->log.line(
        "frame navigation " + uri +
        (static_cast<NavigationArgs*>(args.get())->cancelled() ? " cancelled" : " allowed"));
  }

  // A page asks for a new window; its script waits for the answer. As the engine does: a request
  // that the page makes within its user activation's lifespan is the user's, however many the
  // page makes (the engine leaves counting them to the host).
  void new_window(WindowRequest request) {
    request.by_user =
        activated_at_ && GetTickCount64() - *activated_at_ <= kActivationLifespanMs ? TRUE : FALSE;
    ++sim_->unanswered_new_windows;
    auto self = ComPtr<ICoreWebView2>::share(this);
    auto args = make<NewWindowArgs, ICoreWebView2NewWindowRequestedEventArgs>(
        std::move(request), [this](ICoreWebView2* view) { return accept_new_window(view); },
        [self](const NewWindowArgs& answered) {
          static_cast<WebView*>(self.get())->new_window_answered(answered);
        });
    if (on_new_window_) on_new_window_->Invoke(this, args.get());
    static_cast<NewWindowArgs*>(args.get())->invoked();
  }

  // The new window must be a web view of this environment that has never navigated.
  HRESULT accept_new_window(ICoreWebView2* view) {
    const auto& views = sim_->views;
    const auto found = std::find_if(views.begin(), views.end(), [view](WebView* known) {
      return static_cast<ICoreWebView2*>(known) == view;
    });
    if (found == views.end()) {
      census().faults.push_back("a new window that is no web view of the environment");
      return E_INVALIDARG;
    }
    WebView* web_view = *found;
    if (web_view->navigations_ > 0 || web_view->adapter_navigations_ > 0 || web_view->popup_) {
      census().faults.push_back("a new window that has navigated already");
      return E_INVALIDARG;
    }
    // Resource filters added before the web view became the new window do not carry over.
    if (!web_view->filters_.empty()) sim_->log.line("filters of the new window dropped");
    web_view->filters_.clear();
    return S_OK;
  }

  void new_window_answered(const NewWindowArgs& answered) {
    --sim_->unanswered_new_windows;
    const WindowRequest& request = answered.request();
    sim_->log.line("new window " + request.uri + " by_user=" + std::to_string(request.by_user) +
                   " handled=" + std::to_string(answered.handled()));
    auto* popup = static_cast<WebView*>(answered.new_window());
    if (popup && !popup->closed_ && !broken()) {
      sim_->popups.push_back(popup);
      popup->popup_ = static_cast<int>(sim_->popups.size());
      popup->opener_ = this;
      sim_->log.line("popup " + std::to_string(popup->popup_) + " opened for " + request.uri +
                     " by " + source_);
      const std::string uri = request.uri;
      ++popup->adapter_navigations_;  // the engine's own, which the commands wait for too
      popup->later([uri](WebView& view) {
        --view.adapter_navigations_;
        view.begin(Navigation(uri));
      });
    } else if (answered.handled()) {
      sim_->log.line("window.open of " + request.uri + " returns null");
    } else {
      sim_->log.line("the engine opens a window of its own for " + request.uri);
    }
    sim_->settled();
  }

  // A new window's page posts to window.opener: the opener's page gets it, while both live.
  void post_to_opener(const std::string& json) {
    if (!opener_ || opener_->closed_ || broken())
      return sim_->log.line("window.opener of " + source_ + " is null: the message is lost");
    sim_->log.line("the page " + opener_->source_ + " got a message from " + source_ + " " + json);
  }

  // A page's window.close(): the engine asks for a window that a script opened.
  void close_window() {
    sim_->log.line("window.close() in " + source_);
    if (!opener_ || !on_close_request_) return sim_->log.line("window.close() is ignored");
    auto handler = on_close_request_;
    handler->Invoke(this, nullptr);
  }

  void set_title(const std::string& title) {
    title_ = title;
    sim_->log.line("title " + title);
    if (on_title_) on_title_->Invoke(this, nullptr);
  }

  // A command for the page of the n-th new window.
  void in_popup(const std::string& number, const std::string& command) {
    const auto index = static_cast<std::size_t>(std::atoi(number.c_str()));
    if (index == 0 || index > sim_->popups.size())
      return sim_->log.line("there is no popup " + number);
    WebView* popup = sim_->popups[index - 1];
    if (popup->closed_) return sim_->log.line("popup " + number + " is closed");
    popup->run_command(command);
  }

  void permission(const std::string& uri, COREWEBVIEW2_PERMISSION_KIND kind) {
    auto args = make<PermissionArgs, ICoreWebView2PermissionRequestedEventArgs>(uri, kind);
    if (on_permission_) on_permission_->Invoke(this, args.get());
    sim_->log.line("permission " + uri + " " + std::to_string(kind) +
                   " state=" + std::to_string(static_cast<PermissionArgs*>(args.get())->state()));
  }

  // The page's own document answers the script; its value is JSON ("true": the command was
  // carried out by the focused document). A closed web view runs nothing.
  HRESULT execute_script(const std::string& script,
                         ICoreWebView2ExecuteScriptCompletedHandler* done) {
    if (closed_) return E_UNEXPECTED;
    sim_->log.line("execute " + script);
    auto handler = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(done);
    sim_->scheduler.post([handler] { handler->Invoke(S_OK, L"true"); });
    return S_OK;
  }

  void change_fullscreen(bool fullscreen) {
    fullscreen_ = fullscreen;
    sim_->log.line(std::string("fullscreen element ") + (fullscreen ? "entered" : "left"));
    if (on_fullscreen_) on_fullscreen_->Invoke(this, nullptr);
  }

  // What pages do once the landing page is there.
  void play() {
    const std::string local = source_;
    const std::vector<std::string> script = {
        "request http://yfapp.localhost/no-such-file.txt",
        "message " + local + R"( {"id":2,"document":"local-doc","command":"app|version"})",
        "message " + local + R"( {"id":3,"document":"local-doc","command":"no|such"})",
        "message " + local + R"( {"id":4,"command":"app|version"})",
        std::string("frame-navigate ") + kLocalPage,
        "permission " + local + " 4",
        "new-window https://example.com/",
        "new-window javascript:alert(1)",
        // The site takes over the window; from there the local origin is closed.
        std::string("navigate ") + kRemotePage,
        std::string("message ") + kRemotePage +
            R"( {"id":1,"document":"remote-doc","command":"app|version"})",
        std::string("permission ") + kRemotePage + " 4",
        std::string("frame-navigate ") + kLocalPage,
        std::string("navigate ") + kLocalPage,
        "say done",
    };
    sim_->queued.assign(script.begin(), script.end());
    sim_->settled();
  }

  std::shared_ptr<Simulation> sim_;
  std::string source_;
  bool closed_ = false;
  bool asked_ = false;
  UINT64 navigations_ = 0;
  std::int64_t tokens_ = 0;
  std::vector<ResourceFilter> filters_;
  std::optional<Navigation> current_;  // the top-level navigation under way
  int adapter_navigations_ = 0;        // asked for by the adapter, not yet started
  std::vector<std::pair<std::string, std::string>> late_messages_;  // source, JSON
  std::optional<std::string> held_;                 // the adapter's navigation that waits
  std::optional<ULONGLONG> activated_at_;           // the document's last user activation
  std::deque<std::vector<std::string>> reactions_;  // what the page does at its next presses
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource_;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation_;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_frame_navigation_;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> on_loading_;
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> on_completed_;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed_;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message_;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window_;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> on_permission_;
  ComPtr<ICoreWebView2ContainsFullScreenElementChangedEventHandler> on_fullscreen_;
  bool fullscreen_ = false;
  ComPtr<ICoreWebView2SourceChangedEventHandler> on_source_;
  ComPtr<ICoreWebView2HistoryChangedEventHandler> on_history_;
  ComPtr<ICoreWebView2DOMContentLoadedEventHandler> on_dom_loaded_;
  ComPtr<ICoreWebView2DocumentTitleChangedEventHandler> on_title_;
  ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> on_close_request_;
  std::string title_;
  // A page's new window: its number, and the web view whose page opened it (window.opener).
  int popup_ = 0;
  WebView* opener_ = nullptr;
};

// The controller of a current runtime: its later interface carries the background colour.
class Controller final : public Unknown<ICoreWebView2Controller2Stub<>, ICoreWebView2Controller2> {
 public:
  Controller(std::shared_ptr<Simulation> sim, HWND parent)
      : sim_(sim), view_(make<WebView, ICoreWebView2>(std::move(sim))), parent_(parent) {
    sim_->controllers.push_back(this);
    page_ = std::make_unique<PageWindow>(parent, [this](const std::string& what, bool activates) {
      static_cast<WebView*>(view_.get())->pressed(*page_, what, activates);
    });
  }
  // Shown: open, and visible (as a new controller is until told otherwise).
  bool shown() const { return !dead() && visible_; }
  HWND parent() const { return parent_; }
  WebView* web_view() const { return static_cast<WebView*>(view_.get()); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object && IsEqualIID(iid, IID_ICoreWebView2Controller)) {
      AddRef();
      *object = static_cast<ICoreWebView2Controller*>(this);
      return S_OK;
    }
    return Unknown<ICoreWebView2Controller2Stub<>, ICoreWebView2Controller2>::QueryInterface(
        iid, object);
  }
  // What the window asks of the controller, recorded in the order it came.
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    sim_->log.line("move focus " + std::to_string(reason));
    if (page_) page_->focus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (dead()) return kDead;
    sim_->log.line("visible " + std::to_string(visible));
    if (page_) page_->show(visible != FALSE);
    visible_ = visible != FALSE;
    sim_->settled();  // a command waits for a view shown
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    sim_->log.line("parent moved");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    // The engine paints only opaque or fully transparent backgrounds.
    if (colour.A != 0 && colour.A != 255) return E_INVALIDARG;
    char text[32];
    std::snprintf(text, sizeof(text), "background %u %02x%02x%02x", colour.A, colour.R, colour.G,
                  colour.B);
    sim_->log.line(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (dead()) return kDead;
    sim_->log.line("bounds " + std::to_string(bounds.right - bounds.left) + "x" +
                   std::to_string(bounds.bottom - bounds.top));
    if (page_) page_->place(bounds);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (dead()) return kDead;
    view_->AddRef();
    *view = view_.get();
    return S_OK;
  }
  // Closing lets go of the adapter's handlers even when the browser process has gone.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (closed_) return kDead;
    sim_->log.line("close");
    closed_ = true;
    page_.reset();
    static_cast<WebView*>(view_.get())->close();
    return sim_->browser_gone ? kDead : S_OK;
  }

 private:
  bool dead() const { return closed_ || sim_->browser_gone; }

  std::shared_ptr<Simulation> sim_;
  ComPtr<ICoreWebView2> view_;
  std::unique_ptr<PageWindow> page_;  // the page's window, until the controller closes
  HWND parent_;
  bool visible_ = true;
  bool closed_ = false;
};

WebView* Simulation::shown() const {
  if (controllers.empty()) return nullptr;
  // The test's commands are for the main window, the one the first controller was made for.
  for (const Controller* controller : controllers)
    if (controller->parent() == controllers.front()->parent() && controller->shown())
      return controller->web_view();
  return nullptr;
}

void Simulation::check_views_shown() {
  for (const Controller* controller : controllers) {
    const auto together = std::count_if(controllers.begin(), controllers.end(), [&](auto* other) {
      return other->shown() && other->parent() == controller->parent();
    });
    if (together > 1 && !std::exchange(reported_two_shown, true))
      census().faults.push_back("two views shown at once in one window");
  }
  Controller* now = nullptr;
  for (Controller* controller : controllers)
    if (controller->shown() && controller->parent() == controllers.front()->parent())
      now = controller;
  if (now && now != last_shown) {
    const auto number =
        std::find(controllers.begin(), controllers.end(), now) - controllers.begin();
    log.line("view " + std::to_string(number + 1) + " shown");
  }
  last_shown = now;
}

void Simulation::follow_commands_or_play(WebView& first) {
  wchar_t path[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"YF_SIMULATED_ENGINE_COMMANDS", path, MAX_PATH) == 0)
    return first.play();
  commands = path;
  scheduler.every(25, [this] { take_commands(); });
}

// The commands the test has written since the last look, queued.
void Simulation::take_commands() {
  if (GetFileAttributesW(commands.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  std::string text;
  if (FILE* in = _wfopen(commands.c_str(), L"rb")) {
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), in)) > 0) text.append(buffer, read);
    std::fclose(in);
  }
  _wremove(commands.c_str());
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) queued.push_back(line);
  queued.push_back("say commands done");
  settled();
}

void Simulation::settled() {
  while (!queued.empty() && !browser_gone) {
    if (unanswered_new_windows > 0 ||
        std::any_of(views.begin(), views.end(), [](const WebView* view) { return view->busy(); }))
      return;
    // A view shown before it was asked for its page: the page is on its way.
    WebView* target = shown();
    if (!target || !target->asked()) return;
    const std::string line = queued.front();
    queued.pop_front();
    if (!line.starts_with("say ")) log.line("command " + line);
    target->run_command(line);
  }
}

class BrowserExitArgs final : public Unknown<ICoreWebView2BrowserProcessExitedEventArgsStub<>,
                                             ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE
  get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* kind) override {
    *kind = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  }
};

// The browser process failed: it exits on a later turn, after the failure has been reported,
// and only then is its profile free and the environment's exit event raised.
void Simulation::browser_failed() {
  exiting_browsers().insert(profile);
  scheduler.post([this] {
    exiting_browsers().erase(profile);
    log.line("browser process exited");
    if (on_browser_exit && environment_events) {
      auto args = make<BrowserExitArgs, ICoreWebView2BrowserProcessExitedEventArgs>();
      on_browser_exit->Invoke(environment_events.get(), args.get());
    }
  });
}

// The environment of a current runtime: its fifth interface reports the browser process's exit.
class Environment final
    : public Unknown<ICoreWebView2Environment5Stub<>, ICoreWebView2Environment5> {
 public:
  explicit Environment(std::shared_ptr<Simulation> sim) : sim_(std::move(sim)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    for (const GUID* earlier : {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                                &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4})
      if (object && IsEqualIID(iid, *earlier)) {
        AddRef();
        *object = static_cast<ICoreWebView2Environment5*>(this);
        return S_OK;
      }
    return Unknown<ICoreWebView2Environment5Stub<>, ICoreWebView2Environment5>::QueryInterface(
        iid, object);
  }
  HRESULT STDMETHODCALLTYPE
  add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                           EventRegistrationToken* token) override {
    sim_->on_browser_exit = ComPtr<ICoreWebView2BrowserProcessExitedEventHandler>::share(handler);
    sim_->environment_events = ComPtr<ICoreWebView2Environment>::share(this);
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken) override {
    sim_->log.line("unsubscribe BrowserProcessExited");
    sim_->on_browser_exit.reset();
    sim_->environment_events.reset();
    return S_OK;
  }

  // Controllers come once the file named by YF_SIMULATED_ENGINE_HOLD exists (at once without
  // it), in the order they were asked for, so that tests can act while web views are being made.
  void complete_when_released(
      HWND parent, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> handler) {
    pending_.emplace_back(parent, std::move(handler));
    if (pending_.size() == 1) complete_pending();
  }
  void complete_pending() {
    wchar_t hold[MAX_PATH] = {};
    const bool held = GetEnvironmentVariableW(L"YF_SIMULATED_ENGINE_HOLD", hold, MAX_PATH) > 0 &&
                      GetFileAttributesW(hold) == INVALID_FILE_ATTRIBUTES;
    ComPtr<ICoreWebView2Environment> self = ComPtr<ICoreWebView2Environment>::share(this);
    // Held: looked at again on a timer, so that the loop's own timers keep running meanwhile.
    if (held)
      return sim_->scheduler.after(
          20, [self] { static_cast<Environment*>(self.get())->complete_pending(); });
    for (auto& [parent, handler] : std::exchange(pending_, {}))
      sim_->scheduler.post([sim = sim_, parent, handler] {
        sim->log.line("controller made");
        auto controller = make<Controller, ICoreWebView2Controller>(sim, parent);
        handler->Invoke(S_OK, controller.get());
        sim->settled();  // a command may wait for a view shown
      });
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    if (sim_->browser_gone) return kDead;
    sim_->log.line(std::string("controller for a ") +
                   (IsWindowVisible(parent) ? "visible" : "hidden") + " window");
    auto handler = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(done);
    complete_when_released(parent, handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    if (sim_->browser_gone) return kDead;
    if (sim_->refused_responses > 0) {
      --sim_->refused_responses;
      sim_->log.line("response refused");
      *response = nullptr;
      return E_OUTOFMEMORY;
    }
    auto made = make<Response, ICoreWebView2WebResourceResponse>(
        content, status, narrow(reason ? reason : L""), narrow(headers ? headers : L""));
    made->AddRef();
    *response = made.get();
    return S_OK;
  }

 private:
  std::shared_ptr<Simulation> sim_;
  // Controllers asked for and not yet made, in order.
  std::vector<std::pair<HWND, ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>>>
      pending_;
};

// This library's own file; gone when the runtime's version was uninstalled (an update removes
// the version before it once no process uses it any more, here: as soon as the test says).
std::wstring own_path() {
  HMODULE self = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&own_path), &self);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(self, path, MAX_PATH);
  return path;
}

// Why an environment cannot be made now, as the runtime answers; S_OK when it can.
HRESULT refusal(Simulation& sim) {
  const std::wstring library = own_path();
  sim.log.line("library " + narrow(library));
  if (GetFileAttributesW(library.c_str()) == INVALID_FILE_ATTRIBUTES) {
    sim.log.line("environment refused: this version of the runtime is no longer installed");
    return HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED);
  }
  if (exiting_browsers().contains(sim.profile)) {
    sim.log.line("environment refused: the profile's browser process is still running");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool, int runtime_type, PCWSTR user_data_folder, IUnknown*,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  auto sim = std::make_shared<Simulation>();
  sim->profile = user_data_folder ? user_data_folder : L"";
  census().simulations.push_back(sim);
  sim->log.line("environment runtime_type=" + std::to_string(runtime_type) +
                " profile=" + (user_data_folder ? narrow(user_data_folder) : "(default)"));
  auto handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(done);
  if (const HRESULT refused = refusal(*sim); FAILED(refused)) {
    sim->scheduler.post([handler, refused, sim] { handler->Invoke(refused, nullptr); });
    return S_OK;
  }
  sim->scheduler.post([handler, sim] {
    auto environment = make<Environment, ICoreWebView2Environment>(sim);
    handler->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

// At unloading (the process ending, or the adapter letting the library go): the work the engine
// still had queued is dropped, the released objects are freed (which releases what they held),
// and whatever is left had a reference the adapter never released.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  Census& record = census();
  for (auto& simulation : record.simulations)
    if (auto alive = simulation.lock()) alive->scheduler.clear();
  while (!record.released.empty()) {
    CountedObject* object = record.released.back();
    record.released.pop_back();
    delete object;  // NOLINT: its last reference went earlier
  }
  Log log;
  for (const auto& fault : record.faults) log.line("fault: " + fault);
  for (const CountedObject* object : record.live)
    log.line(std::string("fault: a reference left on ") + object->kind());
  log.line("census: " + std::to_string(record.live.size()) + " objects left");
  return TRUE;
}

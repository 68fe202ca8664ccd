#include "app/sign_in_gtk.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/loopback_sign_in.h"
#include "shell/sign_in_policy.h"
#include "shell/user_dirs.h"

namespace tovalune::app {

namespace {

using nlohmann::json;

constexpr const char* kDidNotOpen =
    "the sign-in window did not open. If this device limits websites (Screen Time), allow the "
    "sign-in page and try again";

// Set by auth_cancel, cleared when a loopback sign-in starts; read by its waiting worker.
std::atomic<bool> cancelled{false};

// The one answer of a sign-in window: the first message wins, later ones are dropped.
class Channel {
 public:
  struct Message {
    std::optional<std::string> address;
    std::optional<std::string> error;
  };

  void send(Message message) {
    {
      std::lock_guard lock(mutex_);
      if (message_) return;
      message_ = std::move(message);
    }
    ready_.notify_all();
  }

  Message receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return message_.has_value(); });
    return *message_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Message> message_;
};

// The sign-in window in progress, main thread only. Its destruction answers null unless an
// answer was sent before.
struct LiveSignIn {
  std::shared_ptr<Channel> channel;
  std::string scheme;
  GtkWidget* window = nullptr;    // null once destroyed
  WebKitWebView* view = nullptr;  // null once its window was destroyed

  ~LiveSignIn() {
    channel->send({});
    if (window != nullptr) gtk_widget_destroy(window);
  }
};

std::unique_ptr<LiveSignIn> live;

void on_main_thread(std::function<void()> work) {
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)));
}

// The sign-in window's own web context: its cookies and site data persist in the configuration
// folder, apart from the app's pages (which cannot read them, nor it theirs).
WebKitWebContext* sign_in_context() {
  static WebKitWebContext* context = [] {
    auto config = shell::config_dir();
    auto cache = shell::cache_dir();
    WebKitWebsiteDataManager* data =
        config && cache
            ? webkit_website_data_manager_new(
                  "base-data-directory", (*config / "sign-in-web-data").c_str(),
                  "base-cache-directory", (*cache / "sign-in-web-data").c_str(), nullptr)
            : webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (config) {
      const auto cookies = *config / "sign-in-web-data" / "cookies.sqlite";
      webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(made),
                                                   cookies.c_str(),
                                                   WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    return made;
  }();
  return context;
}

void close_live_window() {
  if (live && live->window != nullptr) gtk_widget_destroy(live->window);
}

// Closes the window of this sign-in soon, from the main loop (not from inside one of its view's
// signals); a newer sign-in that took its place meanwhile stays open.
void close_soon(const std::shared_ptr<Channel>& channel) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* wanted = static_cast<std::weak_ptr<Channel>*>(data);
        if (live && live->channel == wanted->lock()) close_live_window();
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<Channel>(channel),
      [](gpointer data) { delete static_cast<std::weak_ptr<Channel>*>(data); });
}

// A navigation to the callback scheme (a link, a script or a server's redirect) is the answer.
gboolean on_sign_in_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                           WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* sign_in = static_cast<LiveSignIn*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr ||
      shell::sign_in_navigation(uri, sign_in->scheme) != shell::SignInNavigation::Take) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  sign_in->channel->send({std::string(uri), std::nullopt});
  close_soon(sign_in->channel);
  return TRUE;
}

// Pop-ups of the site open no window of their own.
GtkWidget* on_sign_in_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_sign_in_destroyed(GtkWidget*, gpointer data) {
  auto* sign_in = static_cast<LiveSignIn*>(data);
  // The view goes with its window; nothing it still does may reach this sign-in.
  if (sign_in->view != nullptr) g_signal_handlers_disconnect_by_data(sign_in->view, sign_in);
  sign_in->view = nullptr;
  sign_in->window = nullptr;
  sign_in->channel->send({});  // closed without an answer
}

// The web process behind the window is gone: the page cannot go on.
void on_sign_in_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* sign_in = static_cast<LiveSignIn*>(data);
  sign_in->channel->send({std::nullopt, std::string(kDidNotOpen)});
  close_soon(sign_in->channel);
}

gboolean on_sign_in_key(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_destroy(window);
  return TRUE;
}

// Opens the window; an error text when it cannot start.
std::optional<std::string> start(Shell& shell, const std::string& url, const std::string& scheme,
                                 const std::shared_ptr<Channel>& channel) {
  if (!g_main_context_is_owner(g_main_context_default())) {
    return "the sign-in must start on the main thread";
  }
  ShellWindow* main = shell.window(kMainLabel);
  if (main == nullptr || main->window == nullptr ||
      !gtk_widget_get_realized(GTK_WIDGET(main->window))) {
    return "the app has no window";
  }
  if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return "the sign-in address is not valid";
  }
  live.reset();  // a window still open answers null and goes
  live = std::make_unique<LiveSignIn>();
  live->channel = channel;
  live->scheme = scheme;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* sheet = GTK_WINDOW(window);
  gtk_window_set_title(sheet, "Sign in to Tovalune");
  gtk_window_set_transient_for(sheet, main->window);
  gtk_window_set_modal(sheet, TRUE);
  gtk_window_set_destroy_with_parent(sheet, TRUE);
  gtk_window_set_type_hint(sheet, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(sheet, GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_default_size(sheet, 480, 680);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", sign_in_context(), nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  LiveSignIn* state = live.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_sign_in_policy), state);
  g_signal_connect(view, "create", G_CALLBACK(on_sign_in_create), state);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_sign_in_process_gone), state);
  g_signal_connect(window, "destroy", G_CALLBACK(on_sign_in_destroyed), state);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_sign_in_key), state);
  live->window = window;
  live->view = view;
  webkit_web_view_load_uri(view, url.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_window_present(sheet);
  return std::nullopt;
}

}  // namespace

void register_sign_in_commands(Shell& shell) {
  shell.commands().handle("auth_native", [&shell](const json& args) -> shell::Reply {
    const std::string url = args.at("url").get<std::string>();
    const std::string scheme = args.at("scheme").get<std::string>();
    if (!shell::is_sign_in_address(url)) throw std::runtime_error(shell::kNotHttpsError);
    if (!shell::is_callback_scheme(scheme)) throw std::runtime_error(shell::kBadSchemeError);
    auto channel = std::make_shared<Channel>();
    on_main_thread([&shell, url, scheme, channel] {
      std::optional<std::string> error;
      try {
        error = start(shell, url, scheme, channel);
      } catch (const std::exception& e) {
        const std::string what = e.what();
        error = "the sign-in window failed: " + (what.empty() ? "an unknown failure" : what);
      } catch (...) {
        error = "the sign-in window failed: an unknown failure";
      }
      if (error) channel->send({std::nullopt, *error});
    });
    Channel::Message answer = channel->receive();
    // Only this sign-in's window: a newer one may have taken its place meanwhile.
    on_main_thread([channel] {
      if (live && live->channel == channel) live.reset();
    });
    if (answer.error) throw std::runtime_error(*answer.error);
    return answer.address ? json(*answer.address) : json(nullptr);
  });

  shell.commands().handle("auth_session", [&shell](const json& args) -> shell::Reply {
    const std::string url = args.at("url").get<std::string>();
    const auto port = args.at("port").get<std::uint16_t>();
    if (!shell::is_sign_in_address(url)) throw std::runtime_error(shell::kNotHttpsError);
    cancelled = false;
    auto address = shell::loopback_sign_in(
        url, port, [&shell](const std::string& page) { shell.opener().open_and_wait(page); },
        cancelled);
    return address ? json(*address) : json(nullptr);
  });

  shell.commands().handle("auth_cancel", [](const json&) -> shell::Reply {
    cancelled = true;
    // Runs on the main thread: the window's destruction answers its waiting sign-in with null.
    close_live_window();
    return nullptr;
  });
}

}  // namespace tovalune::app

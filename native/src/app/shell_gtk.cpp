/*
 * Puts the app's web pages into two GTK windows and answers what those pages ask of the native
 * side. Pages come from the compiled-in resources through a custom URI scheme. Page scripts post
 * messages that reach Shell::on_message, which replies at once or, for waiting commands, from a
 * worker that hands its result back to the main loop. Events travel the other way as scripts
 * evaluated in the views. start_web() must run before a window is created, because the views need
 * its context, and the main window should come before the panel, which borrows its web process.
 */
#include "app/shell_gtk.h"

#include <libsoup/soup.h>

#include <thread>

#include "shell/bridge.h"
#include "shell/csp.h"
#include "shell/identity.h"
#include "shell/in_order.h"
#include "shell/text.h"
#include "shell/url_policy.h"

namespace tovalune::app {

namespace {

using nlohmann::json;

// Paths are appended directly, so the prefix must keep its final slash and the paths must come
// without a leading one.
constexpr const char* kBundlePrefix = "/in/zarvo/tovalune/web/";
// Has no trailing slash, as an Origin value must not; page_uri() adds the slash itself.
const std::string kAppOrigin = std::string(shell::kPageScheme) + "://" + shell::kPageHost;

std::optional<std::string> bundle_file(const std::string& path) {
  return resource_text(kBundlePrefix + path);
}

std::string page_uri(const char* page) { return kAppOrigin + "/" + page; }

// Answers one load on the app's scheme. `data` is the Shell's PageServer, passed as a bare
// pointer, so it must live as long as the web context can send requests.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* pages = static_cast<shell::PageServer*>(data);
  // G_URI_FLAGS_ENCODED keeps percent escapes in the path, so the PageServer sees them undecoded.
  // An address that does not parse is still passed on, with empty host and path, so that every
  // request gets a finished response.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  shell::PageResponse page =
      uri ? pages->serve(g_uri_get_host(uri) ? g_uri_get_host(uri) : "", g_uri_get_path(uri))
          : pages->serve("", "");
  if (uri) g_uri_unref(uri);

  const gsize size = page.body.size();
  // g_bytes_new copies the body, so WebKit can go on reading the stream after `page` has gone out
  // of scope.
  GBytes* bytes = g_bytes_new(page.body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  // The reason phrase knows two cases: any status other than 200 is sent as "Not Found".
  webkit_uri_scheme_response_set_status(response, page.status,
                                        page.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, page.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", page.mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", page.csp.c_str());
  // Module scripts, fonts and fetch() are CORS requests even on the app's own origin.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin.c_str());
  // The response takes ownership of the headers here, which is why they are missing from the
  // releases below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Answers a page's message with a string value. WebKit accepts one answer for a message, so each
// path through the handlers must end in a single call.
void return_text(WebKitScriptMessageReply* reply, JSCContext* js, const std::string& text) {
  JSCValue* value = jsc_value_new_string(js, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// What the message signal needs to find its way back into C++. Both pointers are borrowed;
// `window` stays valid when its unique_ptr moves into windows_, because the object itself does not
// move.
struct MessageTarget {
  Shell* shell;
  ShellWindow* window;
};

// Entry point for messages from a page's script. A value that is not a string goes on as empty
// text, and the handler returns TRUE to tell WebKit that the reply is taken care of, even when a
// worker gives it later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* target = static_cast<MessageTarget*>(data);
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  // The context is borrowed from the value; on_message takes its own reference where the reply has
  // to wait.
  JSCContext* js = jsc_value_get_context(value);
  // Nothing a page sends may take the shell down: any failure becomes the message's reply.
  try {
    target->shell->on_message(*target->window, text, reply, js);
  } catch (const std::exception& e) {
    // The catch blocks also keep C++ exceptions from unwinding through GLib's C frames, which
    // called this function.
    return_text(reply, js, shell::reply_error(std::string("shell: ") + e.what()));
  } catch (...) {
    return_text(reply, js, shell::reply_error("shell: the message could not be handled"));
  }
  return TRUE;
}

// A new page load is committed: from now on only its messages are acted on.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // The count starts at 0, so the first commit makes it 1 and a reload makes it 2; on_message then
  // refuses messages still marked 1.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(data)->page += 1;
}

// Main frame stays on the app's pages; external addresses go to the URL opener.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  // FALSE leaves responses to WebKit's default. This test must stay first, since a response
  // decision is not a navigation decision and the cast below would be wrong for it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* shell = static_cast<Shell*>(data);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only an ordinary navigation may load in the view; a request for a new window falls through to
  // the refusal even if it names an app page.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && shell::is_app_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Without a user gesture the address is dropped, so a page's script cannot launch an outside
  // program by itself.
  if (uri != nullptr && webkit_navigation_action_is_user_gesture(action)) {
    try {
      shell->opener().open(uri);
    } catch (const std::exception&) {
      // Not an address for the system: the navigation is simply dropped.
    }
  }
  return TRUE;
}

// window.open() asks for a new view: the shell opens none. An outside address opened from a
// user gesture goes to the URL opener, as a link with target "_blank" does.
GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // App addresses are left out here, so window.open() on one of them does nothing at all.
  auto* shell = static_cast<Shell*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && !shell::is_app_page(uri) &&
      webkit_navigation_action_is_user_gesture(action)) {
    try {
      shell->opener().open(uri);
    } catch (const std::exception&) {
      // Not an address for the system: dropped, like such a link.
    }
  }
  // With no view returned, window.open() gives the page null.
  return nullptr;
}

// The microphone (and the device list it needs) only for the app's own pages.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // Judged by the address the view shows now, not by the one it was created with.
  const bool own_page = shell::is_app_page(webkit_web_view_get_uri(view));
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // A request for microphone and camera together is denied whole; it is not narrowed down to the
    // microphone.
    if (own_page && webkit_user_media_permission_is_for_audio_device(media) &&
        !webkit_user_media_permission_is_for_video_device(media)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    own_page ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
    return TRUE;
  }
  // Other kinds of request go to WebKit's default handling, which denies them.
  return FALSE;
}

// Closing hides the window. TRUE stops GTK from destroying it, which would leave dangling pointers
// in windows_ and nothing for show_main() to bring back.
gboolean on_main_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return TRUE;
}

// The panel disappears as soon as the user turns to another window. FALSE lets GTK finish its own
// focus handling.
gboolean on_panel_focus_out(GtkWidget* widget, GdkEvent*, gpointer) {
  gtk_widget_hide(widget);
  return FALSE;
}

// WebDriver asks for a view to drive and gets the existing main one instead of a new one. That
// view must have been created as controlled by automation, which create_main_window does when
// automation_ is set; before the main window exists the answer is null.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  ShellWindow* main = static_cast<Shell*>(data)->window(kMainLabel);
  return main ? main->view : nullptr;
}

// Runs when a driver connects: names the application to it, then hooks up the signal through which
// the session obtains its view. `data` is the Shell and is passed on unchanged.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell::kProductName);
  webkit_application_info_set_version(info, shell::kVersionMajor, shell::kVersionMinor,
                                      shell::kVersionMicro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The splash's colour (#14162b) behind everything from the first frame, so a start never
// flashes the theme's light window; the window buttons light on the dark HUD.
constexpr const char* kShellCss = R"CSS(
window.tovalune-window, window.tovalune-window > overlay { background-color: #14162b; }
headerbar.tovalune-window-buttons {
  background: none; border: none; box-shadow: none; min-height: 0; padding: 2px 4px; margin: 0;
}
headerbar.tovalune-window-buttons button.titlebutton {
  color: #f2f0ff; background-image: none; background-color: rgba(20, 22, 43, 0.72);
  border: 1px solid rgba(242, 240, 255, 0.35); border-radius: 50%; box-shadow: none;
  min-width: 24px; min-height: 24px; margin: 4px 2px; padding: 2px;
  -gtk-icon-shadow: none;
}
headerbar.tovalune-window-buttons button.titlebutton:hover {
  background-color: #3b3f7a; border-color: #f2f0ff;
}
headerbar.tovalune-window-buttons button.titlebutton:active { background-color: #565ab0; }
headerbar.tovalune-window-buttons button.titlebutton.close:hover { background-color: #b3263a; }
headerbar.tovalune-window-buttons button.titlebutton:focus {
  outline: 2px solid #ffd166; outline-offset: 1px;
}
)CSS";

// Both window constructors call this, but the provider must be added to the screen once. The plain
// static flag is enough because windows are created on the main thread.
void install_overlay_css() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kShellCss, -1, nullptr);
  // Application priority ranks above the theme, so these rules win over the theme's own window and
  // button styles.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// Fire and forget: there is no callback, so neither a result nor a script error comes back. The
// script runs in the page's own world, where its code can see the effects.
void run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace

std::optional<std::string> resource_text(const std::string& path) {
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (bytes == nullptr) return std::nullopt;
  gsize size = 0;
  // The copy uses the stored size instead of looking for a terminating zero, so binary files such
  // as fonts survive intact.
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data, size);
  g_bytes_unref(bytes);
  return out;
}

// opener_ reads settings_, not the parameter, which has been moved from by then. This relies on
// settings_ being declared before opener_ in the class, as members are initialised in declaration
// order.
Shell::Shell(shell::Settings settings)
    : settings_(std::move(settings)), opener_(settings_.account_url) {
  // The hashes cover the very text create_view injects: same function, same labels, same
  // settings_. If settings_ changed after this point, the injected script would no longer match
  // its hash.
  std::vector<std::string> hashes = {
      shell::sha256_source(shell::bridge_script(kMainLabel, settings_)),
      shell::sha256_source(shell::bridge_script(kPanelLabel, settings_))};
  pages_ = std::make_unique<shell::PageServer>(settings_, std::move(hashes), bundle_file,
                                               shell::make_nonce);
}

// Must follow set_automation() and come before the first window, since create_view reads context_.
void Shell::start_web(const std::optional<std::string>& config_dir,
                      const std::optional<std::string>& cache_dir) {
  // Both directories are needed for storage on disk. If either is missing, the session is
  // ephemeral and the pages' stored data ends with the process.
  WebKitWebsiteDataManager* data =
      config_dir && cache_dir ? webkit_website_data_manager_new(
                                    "base-data-directory", (*config_dir + "/web").c_str(),
                                    "base-cache-directory", (*cache_dir + "/web").c_str(), nullptr)
                              : webkit_website_data_manager_new_ephemeral();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  // No destroy function is given for the PageServer, because pages_ keeps the ownership.
  webkit_web_context_register_uri_scheme(context_, shell::kPageScheme, on_scheme_request,
                                         pages_.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // A secure scheme makes the pages a secure context, which browsers require for microphone access
  // and audio worklets.
  webkit_security_manager_register_uri_scheme_as_secure(security, shell::kPageScheme);
  // Lets CORS requests be made to this scheme; the Access-Control-Allow-Origin header from
  // on_scheme_request then lets them succeed.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, shell::kPageScheme);
  // Not registered as "local": WebKit then refuses blob: URLs made by the pages, which the
  // policy admits for scripts and workers (the noise suppressor's worklet).

  webkit_web_context_set_automation_allowed(context_, automation_);
  if (automation_) {
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// Builds a view, wires its signals and starts loading `page`. The label must already be set,
// because it goes into the bridge script, and `window` must keep its address, because the handlers
// hold a pointer to it. The caller has to put the returned widget into a container, which takes
// over its floating reference.
WebKitWebView* Shell::create_view(ShellWindow& window, const char* page, bool automated,
                                  WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script = shell::bridge_script(window.label, settings_);
  // Top frame only, so embedded frames get no bridge script, and at document start, so it runs
  // before the page's own scripts. No address list is given, so the address is checked again in
  // on_message.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, shell::kMessageHandlerName, nullptr);
  // The signal's detail limits the handler to messages posted under this one name.
  const std::string signal =
      std::string("script-message-with-reply-received::") + shell::kMessageHandlerName;
  // The closure owns the MessageTarget: the lambda deletes it when the signal connection is
  // destroyed.
  g_signal_connect_data(
      content, signal.c_str(), G_CALLBACK(on_script_message), new MessageTarget{this, &window},
      [](gpointer data, GClosure*) { delete static_cast<MessageTarget*>(data); }, GConnectFlags(0));

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Driven runs have no microphone: WebKit's mock capture devices stand in for it.
  webkit_settings_set_enable_mock_capture_devices(settings, automated);

  // Speech plays without a click (a listening exercise speaks when it is shown); WebKit's default
  // policy refuses sound that no gesture started.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // A related view shares its web process (and the context) instead of starting one of its own.
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content, "settings", settings, "website-policies", policies,
                             "is-controlled-by-automation", automated, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                             content, "settings", settings, "website-policies", policies,
                             "is-controlled-by-automation", automated, nullptr));
  // The view holds its own references to these three objects, so the local ones can go.
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  // The same #14162b as in kShellCss, given in fractions (0x14 is 20, so 20/255, about 0.078). It
  // shows until the page first paints, so change both together.
  GdkRGBA background = {0x14 / 255.0, 0x16 / 255.0, 0x2b / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create_view), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  // This handler gets the window, not the Shell, because the load count is kept per window.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
  // Loading comes last, when the handlers are connected, so that the first commit is counted.
  webkit_web_view_load_uri(view, page_uri(page).c_str());
  return view;
}

// Creates the main window, files it in windows_ and shows it.
void Shell::create_main_window(GtkApplication* app) {
  install_overlay_css();
  auto entry = std::make_unique<ShellWindow>();
  // The reference stays good after `entry` is moved into the map, as only the pointer changes
  // hands.
  ShellWindow& w = *entry;
  w.label = kMainLabel;
  w.window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(w.window)),
                              "tovalune-window");
  gtk_window_set_title(w.window, shell::kProductName);
  gtk_window_set_default_size(w.window, 1200, 780);
  // Overlay title bar: an empty client-side title bar (so the page reaches the top edge) and
  // the window buttons floating over the page's top right corner.
  GtkWidget* empty_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Has to happen before the window is realised; GTK cannot switch to a custom title bar
  // afterwards.
  gtk_window_set_titlebar(w.window, empty_titlebar);
  GtkWidget* overlay = gtk_overlay_new();
  // The content's size request acts as the window's minimum, 900 by 640, while 1200 by 780 is
  // merely the size it opens with.
  gtk_widget_set_size_request(overlay, 900, 640);
  w.view = create_view(w, "index.html", automation_);
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(w.view));
  GtkWidget* buttons = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(buttons), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "tovalune-window-buttons");
  // Without these alignments the header bar would fill the overlay and take the clicks meant for
  // the page.
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_valign(buttons, GTK_ALIGN_START);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
  gtk_container_add(GTK_CONTAINER(w.window), overlay);
  g_signal_connect(w.window, "delete-event", G_CALLBACK(on_main_delete), nullptr);
  gtk_widget_show(GTK_WIDGET(w.view));
  gtk_widget_show(buttons);
  gtk_widget_show(overlay);
  // Stored after the view is set, because emit() uses the view of every entry without a null
  // check.
  windows_[w.label] = std::move(entry);
  gtk_window_present(w.window);
}

// Sets up the small borderless window but does not present it; it stays hidden until something
// shows it.
void Shell::create_panel_window(GtkApplication* app) {
  install_overlay_css();
  auto entry = std::make_unique<ShellWindow>();
  ShellWindow& w = *entry;
  w.label = kPanelLabel;
  w.window = GTK_WINDOW(gtk_application_window_new(app));
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(w.window)),
                              "tovalune-window");
  gtk_window_set_title(w.window, shell::kProductName);
  gtk_window_set_decorated(w.window, FALSE);
  gtk_window_set_keep_above(w.window, TRUE);
  gtk_window_stick(w.window);
  gtk_window_set_resizable(w.window, FALSE);
  gtk_window_set_skip_taskbar_hint(w.window, TRUE);
  gtk_window_set_skip_pager_hint(w.window, TRUE);
  // The panel's page is small: it lives in the main view's web process.
  ShellWindow* main = window(kMainLabel);
  // If the main window does not exist yet, the view falls back to the shared context without a
  // related view. It is never under automation, so a driver sees the main window alone.
  w.view = create_view(w, "tray.html", false, main ? main->view : nullptr);
  // A window that cannot be resized takes the size its content asks for.
  gtk_widget_set_size_request(GTK_WIDGET(w.view), 320, 380);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.view));
  gtk_widget_show(GTK_WIDGET(w.view));
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(on_panel_focus_out), nullptr);
  // Hides instead of destroying, so the pointers kept in windows_ stay valid.
  g_signal_connect(w.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  windows_[w.label] = std::move(entry);
}

// The map keeps ownership; callers get a borrowed pointer, or null for an unknown label.
ShellWindow* Shell::window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

// The script is built once and run in every window, hidden ones included.
void Shell::emit(const std::string& event, const json& payload) {
  const std::string script = shell::dispatch_script(event, payload);
  for (auto& [label, w] : windows_) run_script(w->view, script);
}

bool Shell::emit_to(const std::string& label, const std::string& event, const json& payload) {
  ShellWindow* w = window(label);
  if (w == nullptr) return false;
  run_script(w->view, shell::dispatch_script(event, payload));
  return true;
}

void Shell::show_main() {
  ShellWindow* w = window(kMainLabel);
  if (w == nullptr) return;
  // A closed main window is merely hidden, so it must be shown before un-minimising and presenting
  // can have an effect.
  gtk_widget_show(GTK_WIDGET(w->window));
  gtk_window_deiconify(w->window);
  gtk_window_present(w->window);
}

// The checks run in a fixed order: address, syntax, greeting, page number, and then the action
// itself.
void Shell::on_message(ShellWindow& from, const std::string& text, WebKitScriptMessageReply* reply,
                       JSCContext* js) {
  if (!shell::is_app_page(webkit_web_view_get_uri(from.view))) {
    return_text(reply, js, shell::reply_error("shell: the bridge serves only the app's pages"));
    return;
  }
  shell::BridgeEnvelope envelope;
  try {
    // Caught here instead of in on_script_message, so the page gets the parser's own text without
    // the "shell: " prefix.
    envelope = shell::parse_bridge_message(text);
  } catch (const std::exception& e) {
    return_text(reply, js, shell::reply_error(e.what()));
    return;
  }
  // Must precede the page number check: a fresh page learns its number from this very reply.
  if (std::holds_alternative<shell::HelloMessage>(envelope.message)) {
    return_text(reply, js, shell::reply_ok(from.page));
    return;
  }
  // A page that was told 3 keeps sending 3. Once a new load commits, from.page is 4 and late
  // messages from the old page are refused instead of acting for the new one.
  if (envelope.page != from.page) {
    return_text(reply, js, shell::reply_error(shell::kReplacedPageError));
    return;
  }
  shell::BridgeMessage& message = envelope.message;

  if (auto* invoke = std::get_if<shell::InvokeMessage>(&message)) {
    const shell::CommandSpec* spec = commands_.find(invoke->command);
    // Commands that do not wait run right here and hold up the main loop while they do. Unknown
    // names take the same path, so run_invoke words that error too.
    if (spec == nullptr || !spec->waits) {
      return_text(reply, js, shell::run_invoke(commands_, *invoke));
      return;
    }
    // A waiting command: its handler runs on a worker; the reply goes back on the main thread.
    struct Pending {
      WebKitScriptMessageReply* reply;
      JSCContext* js;
      std::string text;
    };
    // The references keep the reply and its context alive after this handler returns; the
    // main-thread callback releases them.
    auto* pending =
        new Pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(js)), {}};
    // The keyring's calls keep their order although each runs on a thread of its own.
    static shell::InOrder keyring_order;
    // The turn is taken on the main thread before the worker starts, so the order is that of the
    // messages' arrival, whichever thread gets going first.
    const std::optional<std::uint64_t> turn =
        spec->in_order ? std::optional(keyring_order.take_turn()) : std::nullopt;
    // The invocation is copied, because `envelope` is gone once on_message returns. The worker
    // reads commands_, so commands must not be registered while one is running.
    std::thread([this, pending, turn, call = *invoke] {
      pending->text =
          turn ? keyring_order.run(*turn, [&] { return shell::run_invoke(commands_, call); })
               : shell::run_invoke(commands_, call);
      // The null context is the default one, which GTK's main loop runs. WebKit and JavaScriptCore
      // objects are used and released there, never on the worker.
      g_main_context_invoke(
          nullptr,
          [](gpointer data) -> gboolean {
            auto* p = static_cast<Pending*>(data);
            return_text(p->reply, p->js, p->text);
            webkit_script_message_reply_unref(p->reply);
            g_object_unref(p->js);
            delete p;
            return G_SOURCE_REMOVE;
          },
          pending);
    }).detach();
    return;
  }

  // Success with a null value is the default; the branches below replace it only when something
  // fails.
  std::string result = shell::reply_ok(nullptr);
  if (auto* emit_message = std::get_if<shell::EmitMessage>(&message)) {
    // Without a target label the event goes to all windows, the sender's own included.
    if (!emit_message->to) {
      emit(emit_message->event, emit_message->payload);
    } else if (!emit_to(*emit_message->to, emit_message->event, emit_message->payload)) {
      result = shell::reply_error("shell: no window labelled " + shell::quoted(*emit_message->to));
    }
  } else if (auto* op = std::get_if<shell::WindowMessage>(&message)) {
    if (op->op == shell::WindowMessage::Op::ToggleMaximize) {
      gtk_window_is_maximized(from.window) ? gtk_window_unmaximize(from.window)
                                           : gtk_window_maximize(from.window);
    } else {
      // Any other operation starts moving the window. The window manager needs the pointer's
      // position in root coordinates, which the message does not carry, so it is read from the
      // pointer device.
      GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(from.window)));
      gint x = 0;
      gint y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      gtk_window_begin_move_drag(from.window, GDK_BUTTON_PRIMARY, x, y,
                                 gtk_get_current_event_time());
    }
  } else if (auto* url = std::get_if<shell::OpenUrlMessage>(&message)) {
    try {
      opener_.open(url->url);
    } catch (const std::exception& e) {
      // An address the opener refuses comes back to the page as an error, unlike a refused link,
      // which is dropped silently.
      result = shell::reply_error(e.what());
    }
  }
  return_text(reply, js, result);
}

}  // namespace tovalune::app

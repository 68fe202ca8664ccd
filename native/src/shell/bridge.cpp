/*
 * Carries messages between the page's script and the native side. The script from bridge_script()
 * posts JSON text, parse_bridge_message() turns it into a typed envelope, and run_invoke()
 * executes an invoke and answers with an "ok", "bytes" or "error" object that the script unpacks.
 * Events go the other way, as a snippet from dispatch_script() that calls the page's listeners.
 * The script says hello first, and its other messages wait for the page number in that reply. No
 * state is kept here between calls.
 */
#include "shell/bridge.h"

#include <glib.h>

namespace tovalune::shell {

namespace {

using nlohmann::json;

// Every JSON text the shell sends: bytes that are not valid UTF-8 (an SQLite or file-system
// text, a path) become U+FFFD instead of making dump() throw.
std::string text_of(const json& value, bool ascii = false) {
  return value.dump(-1, ' ', ascii, json::error_handler_t::replace);
}

std::string literal(const json& value) { return text_of(value, true); }

// Placeholders @LABEL@, @HANDLER@ and @CONFIG@ are filled in by bridge_script().
constexpr const char* kScript = R"JS((() => {
  "use strict";
  if (window.tovaluneShell) return;
  window.__TOVALUNE__ = Object.freeze(@CONFIG@);
  const channel = window.webkit.messageHandlers[@HANDLER@];
  const toArrayBuffer = (text) => {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text).buffer;
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i += 1) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
  };
  // This load's number, which every message carries (a replaced page's are refused).
  const page = channel.postMessage(JSON.stringify({ kind: "hello" })).then((text) => JSON.parse(text).ok);
  const send = async (message) => {
    const stamped = { ...message, page: await page };
    const reply = JSON.parse(await channel.postMessage(JSON.stringify(stamped)));
    if (Object.hasOwn(reply, "error")) throw new Error(reply.error);
    if (Object.hasOwn(reply, "bytes")) return toArrayBuffer(reply.bytes);
    return reply.ok;
  };
  const listeners = new Map();
  const dispatch = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        reportError(error);
      }
    }
  };
  Object.defineProperty(window, "__tovaluneShellDispatch", { value: dispatch });
  const shell = Object.freeze({
    label: @LABEL@,
    invoke: (command, args) => send({ kind: "invoke", command, args }),
    listen: (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const entry = (payload) => handler(payload);
      listeners.get(event).add(entry);
      return () => listeners.get(event)?.delete(entry);
    },
    emit: (event, payload) => send({ kind: "emit", event, payload }),
    emitTo: (label, event, payload) => send({ kind: "emit", to: label, event, payload }),
    startDragging: () => send({ kind: "window", op: "startDragging" }),
    toggleMaximize: () => send({ kind: "window", op: "toggleMaximize" }),
    openUrl: (url) => send({ kind: "openUrl", url: String(url) }),
  });
  Object.defineProperty(window, "tovaluneShell", { value: shell, enumerable: true });

  // Links meant for a new window (or clicked with ctrl/shift) open in the default handler.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof Element && node.localName === "a");
    const href = anchor?.getAttribute("href");
    if (href == null) return;
    const target = anchor.hasAttribute("target")
      ? anchor.getAttribute("target")
      : document.querySelector("base")?.getAttribute("target");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    shell.openUrl(url.href).catch(() => {});
  });
})();
)JS";

// The search resumes after the inserted text, so a replacement that contains `from` cannot loop:
// replacing "a" by "aa" in "a" ends at "aa". `from` must not be empty.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string text_field(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) throw CommandError("shell: malformed bridge message");
  return it->get<std::string>();
}

BridgeMessage parse_body(const json& doc) {
  const std::string kind = text_field(doc, "kind");
  if (kind == "invoke") {
    InvokeMessage m{text_field(doc, "command"), std::nullopt};
    // Absent args stay nullopt, which run_invoke() passes on as a null pointer, so the command set
    // can tell them from args that were sent.
    if (auto it = doc.find("args"); it != doc.end()) m.args = *it;
    return m;
  }
  if (kind == "emit") {
    // JSON.stringify leaves out undefined values, so an emit without a payload arrives without the
    // key and is read as null.
    EmitMessage m{text_field(doc, "event"), doc.value("payload", json()), std::nullopt};
    if (doc.contains("to")) m.to = text_field(doc, "to");
    return m;
  }
  // An unknown op matches nothing further down and ends at the final throw, like an unknown kind.
  if (kind == "window") {
    const std::string op = text_field(doc, "op");
    if (op == "startDragging") return WindowMessage{WindowMessage::Op::StartDragging};
    if (op == "toggleMaximize") return WindowMessage{WindowMessage::Op::ToggleMaximize};
  }
  if (kind == "openUrl") return OpenUrlMessage{text_field(doc, "url")};
  throw CommandError("shell: malformed bridge message");
}

}  // namespace

BridgeEnvelope parse_bridge_message(const std::string& text) {
  // Deeper values are dropped while parsing (the parser itself keeps no recursion), so nothing
  // deep is ever built, copied or destroyed recursively.
  bool too_deep = false;
  const json::parser_callback_t depth_guard = [&too_deep](int depth, json::parse_event_t event,
                                                          json&) {
    const bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // The outermost value has depth 0, so exactly kMaxMessageDepth levels pass: with a limit of 3,
    // depths 0, 1 and 2 would be kept and a fourth level dropped.
    if (opens && depth >= kMaxMessageDepth) {
      // Dropping a value is no parse error, so without this flag the message would be accepted
      // with that part silently missing.
      too_deep = true;
      return false;
    }
    return true;
  };
  // The last argument turns a syntax error into a discarded value, tested below, instead of an
  // exception. Depth is tested first because dropping the outermost value would also leave a
  // discarded document, and the reply should name the real reason.
  json doc = json::parse(text, depth_guard, false);
  if (too_deep) {
    throw CommandError("shell: bridge message nested deeper than " +
                       std::to_string(kMaxMessageDepth) + " levels");
  }
  if (doc.is_discarded() || !doc.is_object()) {
    throw CommandError("shell: malformed bridge message");
  }
  // A hello is sent before the page has a number, so it alone may lack one, and 0 fills the field.
  // With any further key it is no longer taken as a hello, and parse_body() does not know that
  // kind either.
  if (doc.value("kind", json()) == "hello" && doc.size() == 1) return {HelloMessage{}, 0};
  auto page = doc.find("page");
  // The parser types non-negative whole numbers as unsigned, so 3 passes while -1, 3.5 and "3" are
  // refused. Only the form is checked here, not whether the number belongs to the current page.
  if (page == doc.end() || !page->is_number_unsigned()) {
    throw CommandError("shell: malformed bridge message");
  }
  return {parse_body(doc), page->get<std::uint64_t>()};
}

std::string reply_ok(const json& value) { return text_of(json{{"ok", value}}); }

std::string reply_error(const std::string& text) { return text_of(json{{"error", text}}); }

std::string reply_of(const Reply& reply) {
  // Bytes travel as Base64 under their own key, which tells the script to hand its caller an
  // ArrayBuffer instead of a string.
  if (const auto* bytes = std::get_if<Bytes>(&reply)) {
    gchar* text = g_base64_encode(bytes->data(), bytes->size());
    std::string out = text_of(json{{"bytes", text}});
    g_free(text);
    return out;
  }
  return reply_ok(std::get<json>(reply));
}

std::string run_invoke(const CommandSet& commands, const InvokeMessage& message) {
  try {
    return reply_of(commands.call(message.command, message.args ? &*message.args : nullptr));
  } catch (const std::exception& e) {
    // The exception's text becomes the message of the Error that the script throws to whoever
    // called invoke().
    return reply_error(e.what());
  } catch (...) {
    // A handler must never take the shell down, whatever it throws.
    return reply_error("shell: " + message.command + " failed without a reason");
  }
}

std::string dispatch_script(const std::string& event, const json& payload) {
  // The `?.` makes the snippet do nothing in a document where the bridge script has not run. Event
  // "saved" with payload {"id":1} gives window.__tovaluneShellDispatch?.("saved", {"id":1});
  return "window.__tovaluneShellDispatch?.(" + literal(event) + ", " + literal(payload) + ");";
}

std::string bridge_script(const std::string& label, const Settings& settings) {
  std::string script = kScript;
  replace_all(script, "@LABEL@", literal(label));
  replace_all(script, "@HANDLER@", literal(kMessageHandlerName));
  json config = {{"apiUrl", settings.api_url},
                 {"accountUrl", settings.account_url},
                 {"publishableKey", settings.publishable_key},
                 {"platformUrl", settings.platform_url}};
  // Without a port the key is left out, so the page reads undefined rather than null.
  if (settings.auth_loopback_port) config["authLoopbackPort"] = *settings.auth_loopback_port;
  // Filled in last, so a setting that happens to contain "@LABEL@" or "@HANDLER@" keeps that text.
  replace_all(script, "@CONFIG@", literal(config));
  return script;
}

}  // namespace tovalune::shell

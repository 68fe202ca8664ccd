// The page side of the bridge: the script the shell injects into every page
// (window.tovaluneShell and the link takeover), the messages that script sends, and the
// replies and event dispatches the shell sends back.
//
// Transport: the page posts one JSON text per message to the script-message handler
// "tovalune"; the shell replies one JSON text: {"ok": value}, {"bytes": "<Base64>"} (decoded
// into an ArrayBuffer by the injected script) or {"error": "<plain text>"} (the promise rejects
// with an Error whose message is that text).
//
// Every load of a page is numbered by the shell. The script's first message, {"kind": "hello"},
// asks for that number and every later message carries it as "page": a page that has been
// replaced (a reload) keeps running for a moment, and its messages must not act on the state
// of the page that replaced it, such as the one open database and its transaction.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "shell/command_set.h"
#include "shell/settings.h"

namespace tovalune::shell {

inline constexpr const char* kMessageHandlerName = "tovalune";

struct HelloMessage {};
struct InvokeMessage {
  std::string command;
  std::optional<nlohmann::json> args;  // absent when the page passed none
};
struct EmitMessage {
  std::string event;
  nlohmann::json payload;
  std::optional<std::string> to;  // a window label; absent: every window
};
struct WindowMessage {
  enum class Op { StartDragging, ToggleMaximize } op;
};
struct OpenUrlMessage {
  std::string url;
};
using BridgeMessage =
    std::variant<HelloMessage, InvokeMessage, EmitMessage, WindowMessage, OpenUrlMessage>;

struct BridgeEnvelope {
  BridgeMessage message;
  std::uint64_t page = 0;  // the load that sent it; 0 for a hello, which has none yet
};

// The deepest nesting of objects and arrays a message may have (the message object itself is
// level 1); the pages send a few levels (documents travel as text).
inline constexpr int kMaxMessageDepth = 64;

// Throws CommandError ("shell: malformed bridge message") for anything the injected script
// would never send, and for a message nested deeper than kMaxMessageDepth (refused while it is
// parsed, before anything of it is built).
BridgeEnvelope parse_bridge_message(const std::string& text);

// The reply to a message whose page has been replaced; the message is not acted on.
inline constexpr const char* kReplacedPageError =
    "shell: this page has been replaced; its message was not acted on";

std::string reply_ok(const nlohmann::json& value);
std::string reply_error(const std::string& text);
std::string reply_of(const Reply& reply);

// Runs a command: checks, calls and turns the outcome (or anything thrown) into a reply text.
// Never throws; every reply is valid UTF-8.
std::string run_invoke(const CommandSet& commands, const InvokeMessage& message);

// The script the shell evaluates in a web view to deliver an event to its listeners.
std::string dispatch_script(const std::string& event, const nlohmann::json& payload);

// The document-start script of a window with the given label. It also sets the page's run-time
// configuration `window.__TOVALUNE__` to {apiUrl, accountUrl, publishableKey, platformUrl} of
// this run, the addresses the shell's policy admits (they may differ from the build settings:
// `tovalune --api-url`, `--platform-url`, …).
std::string bridge_script(const std::string& label, const Settings& settings);

}  // namespace tovalune::shell

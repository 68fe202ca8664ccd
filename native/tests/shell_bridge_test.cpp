#include <gtest/gtest.h>

#include "shell/bridge.h"
#include "shell/url_policy.h"

namespace {

using nlohmann::json;
using namespace tovalune::shell;

// What the injected script sends: a hello, then messages stamped with the page's number.
BridgeMessage parsed(const std::string& text, std::uint64_t page = 3) {
  BridgeEnvelope envelope = parse_bridge_message(text);
  EXPECT_EQ(envelope.page, page) << text;
  return envelope.message;
}

TEST(BridgeMessages, ParseWhatTheInjectedScriptSends) {
  EXPECT_TRUE(std::holds_alternative<HelloMessage>(parsed(R"({"kind":"hello"})", 0)));

  auto invoke = std::get<InvokeMessage>(
      parsed(R"({"kind":"invoke","command":"ndb_open","args":{"name":"t"},"page":3})"));
  EXPECT_EQ(invoke.command, "ndb_open");
  EXPECT_EQ(invoke.args, json({{"name", "t"}}));
  EXPECT_FALSE(std::get<InvokeMessage>(parsed(R"({"kind":"invoke","command":"x","page":3})")).args);
  EXPECT_EQ(
      parse_bridge_message(R"({"kind":"invoke","command":"x","page":18446744073709551615})").page,
      UINT64_MAX);

  auto all = std::get<EmitMessage>(parsed(R"({"kind":"emit","event":"tray-ask","page":3})"));
  EXPECT_EQ(all.event, "tray-ask");
  EXPECT_TRUE(all.payload.is_null());
  EXPECT_FALSE(all.to.has_value());
  auto one = std::get<EmitMessage>(
      parsed(R"({"kind":"emit","to":"main","event":"tray-state","payload":{"a":1},"page":3})"));
  EXPECT_EQ(one.to, "main");
  EXPECT_EQ(one.payload, json({{"a", 1}}));

  EXPECT_EQ(
      std::get<WindowMessage>(parsed(R"({"kind":"window","op":"toggleMaximize","page":3})")).op,
      WindowMessage::Op::ToggleMaximize);
  EXPECT_EQ(std::get<OpenUrlMessage>(parsed(R"({"kind":"openUrl","url":"tel:1","page":3})")).url,
            "tel:1");
}

TEST(BridgeMessages, MalformedMessagesAreRejected) {
  for (const std::string text :
       {"", "nope", "[]", R"({"command":"auth_mode","page":1})", R"({"kind":"invoke","page":1})",
        R"({"kind":"invoke","command":5,"page":1})",
        R"({"kind":"emit","event":"x","to":1,"page":1})",
        R"({"kind":"window","op":"close","page":1})", R"({"kind":"launch","page":1})",
        // Every message but the hello names its page, as a whole number.
        R"({"kind":"invoke","command":"auth_mode"})",
        R"({"kind":"invoke","command":"auth_mode","page":"1"})",
        R"({"kind":"invoke","command":"auth_mode","page":-1})",
        R"({"kind":"invoke","command":"auth_mode","page":1.5})",
        // A hello is only ever the bare kind.
        R"({"kind":"hello","command":"auth_mode"})"}) {
    EXPECT_THROW(parse_bridge_message(text), CommandError) << text;
  }
}

TEST(BridgeReplies, InvokeOutcomesBecomeReplies) {
  CommandSet commands;
  commands.handle("auth_mode", [](const json&) -> Reply { return "native"; });
  commands.handle("audio_cache_get", [](const json&) -> Reply { return Bytes{0, 255, 'a'}; });
  commands.handle("crash_take", [](const json&) -> Reply { return nullptr; });
  auto reply = [&](const std::string& command, std::optional<json> args = std::nullopt) {
    return json::parse(run_invoke(commands, InvokeMessage{command, std::move(args)}));
  };
  EXPECT_EQ(reply("auth_mode"), json({{"ok", "native"}}));
  EXPECT_EQ(reply("crash_take"), json({{"ok", nullptr}}));
  EXPECT_EQ(reply("audio_cache_get", json{{"key", "k"}}), json({{"bytes", "AP9h"}}));
  EXPECT_EQ(reply("ndb_close"), json({{"error", "ndb_close: not available in this build"}}));
  EXPECT_EQ(reply("auth_mode", json{{"x", 1}}),
            json({{"error", "shell: auth_mode takes no arguments"}}));
  EXPECT_EQ(reply("nope"), json({{"error", "shell: unknown command \"nope\""}}));
}

TEST(BridgeEvents, DispatchScriptQuotesItsValues) {
  EXPECT_EQ(dispatch_script("navigate", "review"),
            R"(window.__tovaluneShellDispatch?.("navigate", "review");)");
  // Payload text cannot break out of the call.
  EXPECT_EQ(dispatch_script("x", json("\");alert(1);//\u2028")),
            R"(window.__tovaluneShellDispatch?.("x", "\");alert(1);//\u2028");)");
}

TEST(BridgeScript, CarriesItsLabel) {
  EXPECT_NE(bridge_script("tray").find(R"(label: "tray",)"), std::string::npos);
  EXPECT_NE(bridge_script("main").find(R"(messageHandlers["tovalune"])"), std::string::npos);
  EXPECT_NE(bridge_script("main"), bridge_script("tray"));
}

TEST(UrlPolicy, OnlyTheAllowedKindsOfAddress) {
  const std::string account = "https://accounts.zarvo.in/tovalune";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://zarvo.in/tovalune/privacy", true},
      {"http://127.0.0.1:8092/", true},
      {"mailto:help@zarvo.in", true},
      {"tel:+5511999999999", true},
      {"HTTPS://ZARVO.IN/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"tovalune-app://app/index.html", false},
      {"smb://host/share", false},
      {"https://", false},
      {"https://zarvo.in/a b", false},
      {"https://zarvo.in/\n", false},
      {"--help", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(may_open(url, account), ok) << url;
  EXPECT_TRUE(may_open("zarvo-acct://sign-in/x", "zarvo-acct://sign-in"));
  EXPECT_FALSE(may_open("zarvo-acct://sign-inx", "zarvo-acct://sign-in"));
  EXPECT_FALSE(may_open("zarvo-acct://sign-in/x", ""));
}

}  // namespace

/*
 * Pins the text formats between a page and the native side in both directions. Inbound,
 * parse_bridge_message turns a JSON text into an envelope of page number and typed message, and
 * run_invoke takes an invoke message through a CommandSet and gives back a JSON reply under ok,
 * bytes or error. Outbound, dispatch_script and bridge_script build JavaScript source with values
 * quoted into it. The last tests cover may_open and shortened, which judge and trim addresses. The
 * tests share no state; those that need a command set or settings build their own.
 */
#include <gtest/gtest.h>

#include "shell/bridge.h"
#include "shell/url_policy.h"

namespace {

using nlohmann::json;
using namespace tovalune::shell;

// What the injected script sends: a hello, then messages stamped with the page's number.
BridgeMessage parsed(const std::string& text, std::uint64_t page = 3) {
  BridgeEnvelope envelope = parse_bridge_message(text);
  // A wrong page is reported but does not stop the test, so the message is still returned and
  // checked. The default 3 matches the page written into the samples of the next test; a hello,
  // which carries none, is expected to give 0.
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
  // The largest 64-bit number, 2^64 - 1, has to survive exactly; read through a double it would
  // round to 2^64.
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
  // Three bytes with a zero and a 255 show that binary replies are base64: 00 ff 61 regroups into
  // the six-bit values 0, 15, 61, 33, which spell AP9h.
  commands.handle("audio_cache_get", [](const json&) -> Reply { return Bytes{0, 255, 'a'}; });
  commands.handle("crash_take", [](const json&) -> Reply { return nullptr; });
  // Runs a command the way a page's invoke does and parses the reply, so comparisons do not depend
  // on how the JSON is spelled.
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

TEST(BridgeReplies, TextsThatAreNotUtf8AreRepairedNotFatal) {
  CommandSet commands;
  // As SQLite or the file system may word a failure: raw bytes that are not UTF-8.
  commands.handle("ndb_all", [](const json&) -> Reply {
    throw std::runtime_error("bad path: /home/\xff\xfe/x \xe2\x82");
  });
  commands.handle("crash_take", [](const json&) -> Reply { return "record \xc3"; });
  // An int is not a std::exception, so only a catch-all can turn it into a reply.
  commands.handle("ndb_close", [](const json&) -> Reply { throw 42; });
  const auto message = [](const std::string& command, std::optional<json> args = std::nullopt) {
    return InvokeMessage{command, std::move(args)};
  };
  const json sql = {{"sql", "x"}, {"params", json::array()}};
  const std::string replaced = "\xef\xbf\xbd";  // U+FFFD
  // ff and fe can never start a UTF-8 character and give one replacement apiece; e2 82 is the
  // start of a three-byte character cut short and gives a single one.
  EXPECT_EQ(json::parse(run_invoke(commands, message("ndb_all", sql))),
            json({{"error", "bad path: /home/" + replaced + replaced + "/x " + replaced}}));
  EXPECT_EQ(json::parse(run_invoke(commands, message("crash_take"))),
            json({{"ok", "record " + replaced}}));
  // Whatever a handler throws becomes an error reply.
  EXPECT_EQ(json::parse(run_invoke(commands, message("ndb_close"))),
            json({{"error", "shell: ndb_close failed without a reason"}}));
  // A command name that is not UTF-8 comes back in the error, repaired.
  EXPECT_EQ(json::parse(run_invoke(commands, message("a\x80"))),
            json({{"error", "shell: unknown command \"a" + replaced + "\""}}));
  // The event path quotes with the same repair.
  EXPECT_EQ(dispatch_script("e\xff", "p"), R"(window.__tovaluneShellDispatch?.("e\ufffd", "p");)");
}

TEST(BridgeReplies, ErrorTextsKeepWhatFollowsANul) {
  CommandSet commands;
  // The length 11 counts auth_mode (9), the NUL and the x. Cut at the NUL the name would be
  // auth_mode, a known command, and the error would not show what was asked for.
  const std::string name("auth_mode\0x", 11);
  EXPECT_EQ(json::parse(run_invoke(commands, InvokeMessage{name, std::nullopt})),
            json({{"error", R"(shell: unknown command "auth_mode\u0000x")"}}));
  // The first key is four letters, a NUL and a quote, 6 bytes; it is a different key from name, so
  // the object holds both and the stray one is reported.
  const json args = {{std::string("name\0\"", 6), 1}, {"name", "a"}};
  EXPECT_EQ(json::parse(run_invoke(commands, InvokeMessage{"ndb_open", args})),
            json({{"error", R"(shell: ndb_open: unexpected argument "name\u0000\"")"}}));
  // The same arrives from a real message, escaped as the page's JSON.stringify sends it.
  auto invoke = std::get<InvokeMessage>(
      parse_bridge_message(R"({"kind":"invoke","command":"auth_mode\u0000","page":1})").message);
  EXPECT_EQ(json::parse(run_invoke(commands, invoke)),
            json({{"error", R"(shell: unknown command "auth_mode\u0000")"}}));
}

// The args hold depth - 1 nested arrays inside the message object, so the text is depth levels
// deep. depth must be at least 2: 1 leaves args without a value, and 0 asks std::string for a huge
// length.
std::string nested(int depth) {
  return R"({"kind":"invoke","command":"nope","page":1,"args":)" + std::string(depth - 1, '[') +
         std::string(depth - 1, ']') + "}";
}

TEST(BridgeMessages, DeepNestingIsRefusedWhileParsing) {
  const std::string refused = "shell: bridge message nested deeper than 64 levels";
  auto error_of = [](const std::string& text) -> std::string {
    try {
      parse_bridge_message(text);
    } catch (const CommandError& e) {
      return e.what();
    }
    return "";
  };
  // The message object is the first level.
  EXPECT_EQ(error_of(nested(kMaxMessageDepth)), "");
  // With the limit of 64, the line above nests 63 arrays in the object and passes; here 64 arrays
  // make level 65.
  EXPECT_EQ(error_of(nested(kMaxMessageDepth + 1)), refused);
  // Far deeper than any stack would take if the value were built and copied.
  EXPECT_EQ(error_of(nested(1'000'000)), refused);
  // Objects must count like arrays: 200,000 of them are opened and closed properly, so depth is
  // the only reason to refuse the text.
  std::string objects = R"({"kind":"emit","event":"e","page":1,"payload":)";
  for (int i = 0; i < 200'000; ++i) objects += R"({"a":)";
  objects += "1" + std::string(200'000, '}') + "}";
  EXPECT_EQ(error_of(objects), refused);
  // Depth in an unknown command's arguments is refused before the command is looked up.
  CommandSet commands;
  EXPECT_EQ(error_of(nested(140'000)), refused);
  auto ok = std::get<InvokeMessage>(parse_bridge_message(nested(kMaxMessageDepth)).message);
  EXPECT_EQ(json::parse(run_invoke(commands, ok)),
            json({{"error", R"(shell: unknown command "nope")"}}));
}

TEST(BridgeEvents, DispatchScriptQuotesItsValues) {
  EXPECT_EQ(dispatch_script("navigate", "review"),
            R"(window.__tovaluneShellDispatch?.("navigate", "review");)");
  // Payload text cannot break out of the call.
  EXPECT_EQ(dispatch_script("x", json("\");alert(1);//\u2028")),
            R"(window.__tovaluneShellDispatch?.("x", "\");alert(1);//\u2028");)");
}

TEST(BridgeScript, CarriesItsLabelAndTheRunsConfiguration) {
  Settings api;
  api.api_url = "http://127.0.0.1:8787";
  EXPECT_NE(bridge_script("tray", api).find(R"(label: "tray",)"), std::string::npos);
  EXPECT_NE(bridge_script("main", api).find(R"(messageHandlers["tovalune"])"), std::string::npos);
  EXPECT_NE(bridge_script("main", api), bridge_script("tray", api));
  Settings run;
  run.api_url = "http://127.0.0.1:40123";
  run.account_url = "http://127.0.0.1:40124";
  run.publishable_key = "pk_test_1";
  run.platform_url = "http://127.0.0.1:40124/api/v1";
  // The search text pins the keys in alphabetical order with no spaces, so a new setting sent for
  // every run has to be added here.
  EXPECT_NE(
      bridge_script("main", run)
          .find(
              R"(window.__TOVALUNE__ = Object.freeze({"accountUrl":"http://127.0.0.1:40124",)"
              R"("apiUrl":"http://127.0.0.1:40123","platformUrl":"http://127.0.0.1:40124/api/v1",)"
              R"("publishableKey":"pk_test_1"});)"),
      std::string::npos);
  // The loopback port goes to the page only when the run sets one; the page keeps its own else.
  EXPECT_EQ(bridge_script("main", run).find("authLoopbackPort"), std::string::npos);
  run.auth_loopback_port = 40125;
  EXPECT_NE(bridge_script("main", run).find(R"("authLoopbackPort":40125,)"), std::string::npos);
  // Every value is a quoted literal: none can end the script's own text.
  Settings hostile;
  hostile.api_url = "http://a\"});alert(1);//";
  hostile.account_url = "</script>\u2028";
  const std::string script = bridge_script("main", hostile);
  EXPECT_NE(script.find(R"("http://a\"});alert(1);//")"), std::string::npos);
  EXPECT_NE(script.find(R"("</script>\u2028")"), std::string::npos);
}

TEST(UrlPolicy, OnlyTheAllowedKindsOfAddress) {
  const std::string account = "https://accounts.zarvo.in/tovalune";
  // Pairs of address and expected answer. The rows near the length limit count bytes: the https
  // prefix with host and slash is 17, so kMaxUrlBytes - 17 letters fill the limit exactly and one
  // more goes over.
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
      // C1 controls, direction overrides and invisible separators, raw in the text.
      {"https://zarvo.in/\u0085", false},
      {"https://zarvo.in/\u009b31m", false},
      {"https://zarvo.in/\u202egpj.exe", false},
      {"https://zarvo.in/a\u2066b", false},
      {"https://zarvo.in/\ufeff", false},
      {"https://zarvo.in/\u2028", false},
      {"https://zarvo.in/\xff", false},
      {"https://zarvo.in/\xc2", false},
      // Other letters outside ASCII stay allowed, as do their percent-encoded forms.
      {"https://zarvo.in/ol\u00e1", true},
      {"https://zarvo.in/%E2%80%AE", true},
      {"https://zarvo.in/" + std::string(kMaxUrlBytes - 17, 'a'), true},
      {"https://zarvo.in/" + std::string(kMaxUrlBytes - 16, 'a'), false},
      {"https://zarvo.in/" + std::string(100'000, 'a'), false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(may_open(url, account), ok) << url;
  // An account address with a scheme of its own is honoured, but a match has to end at a boundary:
  // sign-in/x lies under sign-in, sign-inx only shares its first letters.
  EXPECT_TRUE(may_open("zarvo-acct://sign-in/x", "zarvo-acct://sign-in"));
  EXPECT_FALSE(may_open("zarvo-acct://sign-inx", "zarvo-acct://sign-in"));
  EXPECT_FALSE(may_open("zarvo-acct://sign-in/x", ""));
}

TEST(UrlPolicy, EchoedAddressesAreShortenedAtACharacterBoundary) {
  EXPECT_EQ(shortened("https://a", 200), "https://a");
  // The limit counts the bytes kept; the ellipsis, three more bytes in UTF-8, comes on top.
  EXPECT_EQ(shortened(std::string(5'000'000, 'a'), 10), std::string(10, 'a') + "\u2026");
  // "é" is two bytes; a cut through it keeps the whole character out.
  EXPECT_EQ(shortened("abc\u00e9z", 4), "abc\u2026");
  // abc is 3 bytes and é fills bytes 4 and 5, so a limit of 5 keeps it and drops only the z.
  EXPECT_EQ(shortened("abc\u00e9z", 5), "abc\u00e9\u2026");
}

}  // namespace

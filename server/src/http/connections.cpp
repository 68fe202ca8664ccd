/*
 * Accepts TCP connections, reads HTTP requests from them and writes back what the Front answers,
 * on one io_context run by the configured number of threads. A Session goes through read_head,
 * on_head, read_body, dispatch and write for one request at a time, and lingers after its last
 * answer. Pending handlers and reply functions own the session; when the last of them goes, the
 * socket closes and the session's place in the counts is given back. Call bind before run, and let
 * run return before the Connections object is destroyed.
 */
#include "http/connections.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/text.h"

namespace tovalune::server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

// After the last answer on a connection the client's leftovers are read and dropped for a
// moment, so that closing does not reset a connection whose answer is still on its way.
constexpr auto kLingerDeadline = std::chrono::seconds(2);
// With the 64 KiB buffer of linger() this is at least 256 reads; the deadline or this amount ends
// the draining, whichever comes first.
constexpr size_t kLingerBytes = 16 * 1024 * 1024;

struct Session;

}  // namespace

struct Connections::Impl : std::enable_shared_from_this<Impl> {
  Front& front;
  ConnectionLimits limits;
  // Must stay above the acceptor and the timer, which use it until they are destroyed.
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer accept_pause{ioc};

  std::mutex mutex;  // guards what follows
  std::map<std::string, size_t> per_client;
  // Weak, so that the map does not keep a finished session alive. The raw pointer is the key
  // because the destructor must find its entry when the weak pointer has already expired.
  std::map<Session*, std::weak_ptr<Session>> sessions;
  bool open = false;     // answers from work pools are delivered only while open
  bool stopped = false;  // a stop() that came before run()
  std::atomic<bool> is_running{false};

  Impl(Front& f, ConnectionLimits l) : front(f), limits(l) {}

  void accept();
  void admit(tcp::socket socket);
  void shut_down();
};

namespace {

// One client connection. Its handlers run on the strand that its socket was accepted with, so the
// fields need no lock; other threads must post to that strand instead of touching them.
struct Session : std::enable_shared_from_this<Session> {
  // Declared first so that it goes last: the event loop must outlive the socket.
  std::shared_ptr<Connections::Impl> impl;
  std::string client;
  beast::tcp_stream stream;
  beast::flat_buffer buffer;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser;
  Request head;
  size_t served = 0;
  bool keep_alive = false;
  // Owns the answer while it is being written, because async_write keeps only a reference to it.
  std::shared_ptr<bhttp::response<bhttp::string_body>> out;
  std::vector<char> discard;
  size_t discarded = 0;

  Session(std::shared_ptr<Connections::Impl> i, tcp::socket socket, std::string address)
      : impl(std::move(i)), client(std::move(address)), stream(std::move(socket)) {}

  // Takes the mutex, so the last reference to a session must not be dropped by code that holds it:
  // that would deadlock.
  ~Session() {
    std::lock_guard lock(impl->mutex);
    auto it = impl->per_client.find(client);
    if (it != impl->per_client.end() && --it->second == 0) impl->per_client.erase(it);
    impl->sessions.erase(this);
  }

  // Moves from the accepting handler onto the session's strand. It can not be part of the
  // constructor, where shared_from_this() does not work yet.
  void start() {
    asio::dispatch(stream.get_executor(), [self = shared_from_this()] { self->read_head(); });
  }

  void read_head() {
    // A parser serves one message only, hence a new one per request. The buffer stays, as it may
    // already hold the start of the next request.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(impl->limits.head_bytes));
    // The route's limit is set once the head is known (a "none" here would refuse all).
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    head = Request{};
    // The first head has its own deadline; later ones get the idle deadline, which covers both the
    // wait for the next request and the reading of its head.
    stream.expires_after(served == 0 ? impl->limits.head_deadline : impl->limits.idle_deadline);
    bhttp::async_read_header(
        stream, buffer, *parser,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->on_head(ec); });
  }

  // A chunked body announces no length, so it counts as following even if it turns out to be
  // empty.
  bool body_follows() const {
    return parser->chunked() || parser->content_length().value_or(0) > 0;
  }

  void on_head(beast::error_code ec) {
    if (ec) {
      if (ec == bhttp::error::header_limit) {
        answer_self(431, "the request's head is too large", true);
      } else if (ec == bhttp::error::body_limit) {
        // Only errors of the HTTP parser get a 400. A client that closes between requests or in
        // the middle of a head shows up as one of the two excluded codes, and nobody is left to
        // answer.
        answer_self(413, "the request is too large", true);
      } else if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
                 ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        answer_self(400, "the request is not valid HTTP", true);
      }
      return;  // timeouts and closed connections end here
    }
    auto& msg = parser->get();
    head.method = std::string(msg.method_string());
    std::string target(msg.target());
    size_t q = target.find('?');
    head.path = target.substr(0, q);
    if (q != std::string::npos) head.query = target.substr(q + 1);
    for (const auto& field : msg) {
      head.headers.emplace_back(to_lower(std::string(field.name_string())),
                                std::string(field.value()));
    }
    head.remote_address = client;
    ++served;
    // With a limit of 3, the first two requests may keep the connection open; at the third, 3 < 3
    // is false and its answer closes it.
    keep_alive = parser->keep_alive() && served < impl->limits.keep_alive_requests;

    Front::HeadDecision decision;
    // An exception that left this handler would come out of ioc.run() and end the event thread, so
    // it becomes a 500 here.
    try {
      decision = impl->front.check_head(head);
    } catch (const std::exception& e) {
      std::cerr << "tovalune-server: " << head.method << " " << head.path << ": " << e.what()
                << "\n";
      decision.answer = Response::error(500, "internal error");
    }
    if (decision.answer) {
      // With a body still unread the connection can not be kept: its bytes would be parsed as the
      // head of the next request.
      bool unread = body_follows();
      write(std::move(*decision.answer), keep_alive && !unread, unread);
      return;
    }
    // Refuses a declared length before any of the body is asked for. A chunked body passes here,
    // since its length counts as 0, and is measured in read_body.
    if (parser->content_length().value_or(0) > decision.body_limit) {
      answer_self(413, too_large(decision.body_limit), true);
      return;
    }
    // No body is to come, so the request goes on with an empty one.
    if (parser->is_done()) {
      dispatch();
      return;
    }
    if (to_lower(head.header("expect")) == "100-continue") {
      // The client waits for this before it sends the body (curl does for large ones).
      auto go_on =
          std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
      // The handler holds go_on so that the message outlives the write, and the body is read only
      // after the client has been told to send it.
      stream.expires_after(impl->limits.write_deadline);
      bhttp::async_write(stream, *go_on,
                         [self = shared_from_this(), go_on, limit = decision.body_limit](
                             beast::error_code ec, size_t) {
                           if (!ec) self->read_body(limit);
                         });
      return;
    }
    read_body(decision.body_limit);
  }

  // Replaces the unlimited setting of read_head with the route's limit. The deadline spans the
  // whole body, not each piece of it.
  void read_body(size_t limit) {
    parser->body_limit(limit);
    stream.expires_after(impl->limits.body_deadline);
    bhttp::async_read(stream, buffer, *parser,
                      [self = shared_from_this(), limit](beast::error_code ec, size_t) {
                        if (ec == bhttp::error::body_limit) {
                          self->answer_self(413, too_large(limit), true);
                        } else if (!ec) {
                          self->head.body = std::move(self->parser->get().body());
                          self->dispatch();
                        }
                      });
  }

  static std::string too_large(size_t limit) {
    return "the request is too large (the body is larger than " + std::to_string(limit) + " bytes)";
  }

  // An answer of the connection layer itself; the connection ends after it.
  void answer_self(int status, const std::string& text, bool drain) {
    Response r = Response::error(status, text);
    // If the head could not be parsed, head is still the empty request from read_head, so no
    // origin is found in it.
    impl->front.decorate(head, r);
    write(std::move(r), false, drain);
  }

  void dispatch() {
    stream.expires_never();  // the work pools bound the wait, not the socket
    // Shared by all copies of the reply: the first call wins and later ones do nothing, even when
    // they come from different threads.
    auto once = std::make_shared<std::atomic<bool>>(false);
    Reply reply = [self = shared_from_this(), once](Response r) {
      if (once->exchange(true)) return;
      // The check and the post happen under one lock, so nothing is posted once shut_down has
      // closed the gate. A handler queued after its final poll would own the session, which owns
      // the Impl, which owns the queue, and none of them would ever be freed.
      std::lock_guard lock(self->impl->mutex);
      if (!self->impl->open) return;
      // A reply may come from a pool's thread, while the stream may be used only on its strand.
      asio::post(self->stream.get_executor(), [self, r = std::move(r)]() mutable {
        self->write(std::move(r), self->keep_alive, false);
      });
    };
    // Catches what handle throws before it returns. If the handler had already replied, the 500 is
    // dropped by the once flag.
    try {
      impl->front.handle(std::move(head), reply);
    } catch (const std::exception& e) {
      std::cerr << "tovalune-server: " << e.what() << "\n";
      reply(Response::error(500, "internal error"));
    }
  }

  void write(Response r, bool keep, bool drain) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(r.status));
    // insert, not set: Set-Cookie may come more than once.
    for (auto& [name, value] : r.headers) res->insert(name, value);
    res->body() = std::move(r.body);
    res->keep_alive(keep);
    // Sets Content-Length from the body, so it has to come after the body is in place; a client on
    // a kept connection needs it to find the end of the answer.
    res->prepare_payload();
    out = res;
    stream.expires_after(impl->limits.write_deadline);
    bhttp::async_write(stream, *res,
                       [self = shared_from_this(), keep, drain](beast::error_code ec, size_t) {
                         self->out.reset();
                         // Nothing further is started, so this handler's reference goes and the
                         // connection closes with it.
                         if (ec) return;
                         if (keep) {
                           self->read_head();
                         } else {
                           self->linger(drain);
                         }
                       });
  }

  // Ends the connection: no more answers, the client's leftovers read and dropped.
  void linger(bool drain) {
    beast::error_code ignored;
    // Tells the client that no more will come, while the receiving side stays open for the reads
    // below.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (!drain) buffer.clear();
    discard.resize(64 * 1024);
    // Set once for the whole draining and not renewed in read_away, so a client that sends slowly
    // can not stretch it.
    stream.expires_after(kLingerDeadline);
    read_away();
  }

  void read_away() {
    stream.async_read_some(asio::buffer(discard),
                           [self = shared_from_this()](beast::error_code ec, size_t n) {
                             self->discarded += n;
                             if (!ec && self->discarded < kLingerBytes) self->read_away();
                           });
  }
};

}  // namespace

void Connections::Impl::accept() {
  // Each socket gets a strand of its own, so sessions run in parallel while the handlers within
  // one do not. Only one accept is pending at a time, which lets the acceptor do without a lock.
  acceptor.async_accept(asio::make_strand(ioc),
                        [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                          // Ends the accept loop at shutdown, as no new accept is started.
                          if (ec == asio::error::operation_aborted || !self->acceptor.is_open())
                            return;
                          if (ec) {
                            // Out of descriptors, most often: wait a moment instead of spinning.
                            self->accept_pause.expires_after(std::chrono::milliseconds(50));
                            self->accept_pause.async_wait([self](beast::error_code wait_ec) {
                              if (!wait_ec) self->accept();
                            });
                            return;
                          }
                          self->admit(std::move(socket));
                          self->accept();
                        });
}

void Connections::Impl::admit(tcp::socket socket) {
  beast::error_code ec;
  // Fails if the client has already gone; the socket then closes on return.
  auto remote = socket.remote_endpoint(ec);
  if (ec) return;
  std::string address = remote.address().to_string();
  socket.set_option(tcp::no_delay(true), ec);  // small answers would wait for delayed ACKs
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(mutex);
    // The lookup creates an entry of 0 for a new address. If the total limit then refuses the
    // connection, the entry is removed again, or the map would grow with each refused address.
    size_t& mine = per_client[address];
    if (sessions.size() >= limits.connections || mine >= limits.per_client_connections) {
      if (mine == 0) per_client.erase(address);
      return;  // the socket closes here: one client can not take every connection
    }
    ++mine;
    // Built only after both limits have passed, because the destructor takes back the count added
    // just above.
    session = std::make_shared<Session>(shared_from_this(), std::move(socket), address);
    sessions[session.get()] = session;
  }
  session->start();
}

// After the event threads have ended: closes everything so that no handler is left holding
// a connection, and runs the handlers that closing completes.
void Connections::Impl::shut_down() {
  // Strong references are gathered under the lock and released after it, since a session destroyed
  // here locks the same mutex.
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(mutex);
    open = false;
    for (auto& [_, weak] : sessions) {
      if (auto s = weak.lock()) live.push_back(std::move(s));
    }
  }
  beast::error_code ignored;
  acceptor.close(ignored);
  accept_pause.cancel();
  for (auto& s : live) s->stream.socket().close(ignored);
  live.clear();
  // A stopped io_context runs nothing until it is restarted. poll() then runs the handlers that
  // are ready, among them those cancelled by the closing, and does not wait for more.
  ioc.restart();
  ioc.poll();
}

Connections::Connections(Front& front, ConnectionLimits limits)
    : impl_(std::make_shared<Impl>(front, limits)) {}

// Sessions held by jobs that are still running keep the Impl alive beyond this; their late replies
// find open false and do nothing.
Connections::~Connections() {
  stop();
  impl_->shut_down();
}

int Connections::bind(const std::string& host, int port) {
  try {
    tcp::resolver resolver(impl_->ioc);
    auto results = resolver.resolve(host, std::to_string(port),
                                    tcp::resolver::numeric_service | tcp::resolver::passive);
    if (results.empty()) throw std::runtime_error("no address");
    // Only the first address is used, so a name that resolves to several is served on one of them.
    tcp::endpoint endpoint = results.begin()->endpoint();
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // Asked of the socket and not taken from the argument: for port 0 the system has chosen the
    // number.
    return acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    throw std::runtime_error("could not listen on " + host + ":" + std::to_string(port) + " (" +
                             e.what() + ")");
  }
}

void Connections::run() {
  {
    std::lock_guard lock(impl_->mutex);
    // The stopped flag is not cleared again, so once stop() has been called, a later run() returns
    // at once.
    if (impl_->stopped) return;
    impl_->open = true;
  }
  // Comes before the threads start: an io_context without pending work would let their run()
  // return immediately.
  impl_->accept();
  std::vector<std::thread> others;
  // Starts at 1 because the calling thread serves too: 4 threads mean 3 extra ones, and a setting
  // of 0 or 1 means none.
  for (size_t i = 1; i < impl_->limits.threads; ++i) {
    others.emplace_back([this] { impl_->ioc.run(); });
  }
  impl_->is_running = true;
  impl_->ioc.run();
  for (auto& t : others) t.join();
  impl_->is_running = false;
}

// Does not wait: handlers that are running finish, queued ones stay for shut_down, and run()
// returns after its threads have ended. Replies that arrive from now on are dropped.
void Connections::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
    impl_->open = false;
  }
  impl_->ioc.stop();
}

bool Connections::running() const { return impl_->is_running; }

}  // namespace tovalune::server::http

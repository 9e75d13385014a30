/*
 * Replaces the HTTP library's thread pool, socket stream and connection loop with versions that
 * keep time limits. makeServer builds a Guarded server whose GrowingPool runs
 * process_and_close_socket for a connection on one worker thread, from the TLS handshake through
 * its requests to the close. The thread-local ConnectionState links the layers: the loop sets the
 * head deadline, GuardedStream obeys it while reading, and headReceived and closeAfterAnswer,
 * called on the same thread during a request, change what happens next. bindServer has to follow
 * makeServer, as it widens the backlog of the socket it has just bound.
 */
#include "connections.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zf::server {

namespace {

using Clock = std::chrono::steady_clock;

// What the request being served on this thread may still take.
struct ConnectionState {
    // Shared by the TLS handshake and the first request head; serveRequests sets a new one for
    // each later request.
    Clock::time_point headDeadline;
    bool headDone = false;
    bool closeAfter = false;
};
// Points at a local variable of process_and_close_socket, so it is valid only while that call runs
// and null otherwise.
thread_local ConnectionState* current = nullptr;

// Threads are started while every one is busy, up to the limit; the rest wait in the queue.
class GrowingPool final : public httplib::TaskQueue {
public:
    GrowingPool(std::size_t start, std::size_t max) : max_(std::max(start, max)) {
        // The new threads begin by locking the mutex, so none of them looks at the pool before the
        // constructor is through.
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < start; ++i) spawn();
    }
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        // idle_ still counts threads that were notified but have not woken yet, so the queue
        // length is compared with it. With two idle threads and two jobs waiting, a third job
        // makes 3 > 2 and starts a thread.
        if (jobs_.size() > idle_ && threads_.size() < max_) spawn();
        ready_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        // Joined without holding the mutex, since the workers need it to wake up and finish.
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    // The caller holds mutex_, which guards threads_.
    void spawn() {
        threads_.emplace_back([this] {
            std::unique_lock lock(mutex_);
            for (;;) {
                ++idle_;
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                --idle_;
                // An empty queue here means stopping_ is set. Jobs still queued at shutdown are
                // run first.
                if (jobs_.empty()) return;
                auto job = std::move(jobs_.front());
                jobs_.pop_front();
                // The job runs unlocked, or one connection would hold up the whole pool.
                lock.unlock();
                job();
                lock.lock();
            }
        });
    }

    std::size_t max_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// Time left in the form poll takes: 0 once the moment has passed, so never the negative value that
// would wait forever, and capped so that it fits an int.
int millisUntil(Clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        // A hang-up or socket error also counts as ready; the read or write that follows then
        // meets it.
        return n > 0;
    }
}

// On failure ip and port keep the values the caller gave them.
void address(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                  : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (rc != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&a), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// A socket, or a TLS session on it, read through a buffer; reads of the head end at its deadline.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(int fd, SSL* ssl, const ConnectionLimits& limits) : fd_(fd), ssl_(ssl), limits_(limits) {}

    bool is_readable() const override { return buffered() || wait(POLLIN, readMs()); }
    bool is_writable() const override { return wait(POLLOUT, limits_.writeSeconds * 1000); }

    ssize_t read(char* ptr, size_t size) override {
        if (buffered()) return take(ptr, size);
        begin_ = end_ = 0;
        ssize_t n = receive(buffer_, sizeof buffer_);
        // The peer's orderly close and a failure or timeout look the same to the caller: -1.
        if (n <= 0) return -1;
        end_ = static_cast<std::size_t>(n);
        return take(ptr, size);
    }

    // May send less than asked and returns the count sent. A repeated SSL_write gets the same
    // pointer and length, which OpenSSL demands after a WANT_READ or WANT_WRITE.
    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            if (ssl_) {
                int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
                if (n > 0) return n;
                if (!retry(SSL_get_error(ssl_, n), limits_.writeSeconds * 1000)) return -1;
            } else {
                if (!wait(POLLOUT, limits_.writeSeconds * 1000)) return -1;
                // MSG_NOSIGNAL turns a write to a closed connection into an error return instead
                // of a SIGPIPE that would end the process.
                ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
                if (n >= 0) return n;
                if (errno != EINTR && errno != EAGAIN) return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(fd_, false, ip, port); }
    int socket() const override { return fd_; }

    // Bytes OpenSSL has already decrypted no longer show up in poll, so a wait on the socket alone
    // could time out with data at hand.
    bool buffered() const { return begin_ < end_ || (ssl_ && SSL_pending(ssl_) > 0); }

    // Waits for the next request of a kept-alive connection; false when none comes or the server stops.
    bool nextRequest(const std::atomic<int>& listening) const {
        auto until = Clock::now() + std::chrono::seconds(limits_.keepAliveSeconds);
        while (!buffered()) {
            if (listening == INVALID_SOCKET || Clock::now() >= until) return false;
            // Waits in slices of at most 100 ms, so that a stopped server is noticed soon and not
            // only after the full keep-alive time.
            if (wait(POLLIN, std::min(100, millisUntil(until)))) return true;
        }
        return true;
    }

private:
    // Before the head is complete, no longer than its deadline.
    int readMs() const {
        // With 60 s per read and 1200 ms left for the head the result is 1200; once headReceived
        // was called it is 60000 again.
        int ms = limits_.readSeconds * 1000;
        if (current && !current->headDone) ms = std::min(ms, millisUntil(current->headDeadline));
        return ms;
    }

    bool wait(short events, int ms) const { return waitFor(fd_, events, ms); }

    // TLS may need to write in order to read and the other way round, so the wait follows what
    // OpenSSL asks for, not the direction of the call.
    bool retry(int sslError, int ms) const {
        if (sslError == SSL_ERROR_WANT_READ) return ms > 0 && wait(POLLIN, ms);
        if (sslError == SSL_ERROR_WANT_WRITE) return ms > 0 && wait(POLLOUT, ms);
        return false;
    }

    ssize_t receive(char* into, std::size_t size) {
        for (;;) {
            if (ssl_) {
                int n = SSL_read(ssl_, into, static_cast<int>(size));
                if (n > 0) return n;
                if (!retry(SSL_get_error(ssl_, n), readMs())) return -1;
            } else {
                int ms = readMs();
                // The wait comes before recv so that the deadline bounds it. A deadline already
                // past ends the read even if bytes are there, which stops a client that sends its
                // head drop by drop.
                if (ms <= 0 || !wait(POLLIN, ms)) return -1;
                ssize_t n = ::recv(fd_, into, size, 0);
                if (n >= 0) return n;
                if (errno != EINTR && errno != EAGAIN) return -1;
            }
        }
    }

    ssize_t take(char* ptr, size_t size) {
        std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    int fd_;
    SSL* ssl_;
    // Refers to the copy in Guarded, which outlives the stream made in serveRequests.
    const ConnectionLimits& limits_;
    char buffer_[16384];
    std::size_t begin_ = 0, end_ = 0;
};

// Sends what was answered, then takes a little of the unread body so that the client can read the answer
// before the connection closes (closing with unread data would reset it at once).
void lingerAndClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    char sink[16384];
    std::size_t drained = 0;
    // One second for the whole drain, not for each read, and about 256 KiB at most. The socket
    // itself is closed by the caller.
    auto until = Clock::now() + std::chrono::seconds(1);
    while (drained < (256u << 10) && waitFor(fd, POLLIN, millisUntil(until))) {
        ssize_t n = ::recv(fd, sink, sizeof sink, 0);
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
    }
}

// Lets bindServer reach widenBacklog through a dynamic_cast without knowing which of the two
// Guarded types it has.
class Listening {
public:
    virtual ~Listening() = default;
    virtual void widenBacklog() = 0;
};

template <class Base> class Guarded final : public Base, public Listening {
public:
    // The library listens with a backlog of 5: connections arriving together would wait for retries.
    void widenBacklog() override {
        // listen on a socket that already listens just changes its backlog.
        if (this->svr_sock_ != INVALID_SOCKET) ::listen(this->svr_sock_, SOMAXCONN);
    }

    template <class... Args>
    explicit Guarded(const ConnectionLimits& limits, Args&&... args)
        : Base(std::forward<Args>(args)...), limits_(limits) {}

private:
    bool process_and_close_socket(socket_t sock) override {
        ConnectionState state;
        state.headDeadline = Clock::now() + std::chrono::seconds(limits_.headSeconds);
        current = &state;
        SSL* ssl = nullptr;
        bool ok = true;
        if constexpr (std::is_same_v<Base, httplib::SSLServer>) ok = handshake(sock, ssl);
        if (ok) serveRequests(sock, ssl);
        // The state dies with this call while the pool thread goes on to other connections.
        current = nullptr;
        if (ssl) {
            if (!state.closeAfter) SSL_shutdown(ssl);
            // SSL_free leaves the descriptor open, because SSL_set_fd does not hand over its
            // ownership; draining and closing below still need it.
            SSL_free(ssl);
        }
        if (state.closeAfter) lingerAndClose(sock);
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

    // Hands the session out through ssl even when the handshake fails, so the caller has to free
    // it in both cases.
    bool handshake(socket_t sock, SSL*& ssl) {
        if constexpr (std::is_same_v<Base, httplib::SSLServer>) {
            ssl = SSL_new(this->ssl_context());
            if (!ssl) return false;
            // On a blocking socket SSL_accept could sit in the kernel past the deadline; this way
            // it returns and the loop does the waiting.
            fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
            SSL_set_fd(ssl, sock);
            for (;;) {
                int rc = SSL_accept(ssl);
                if (rc == 1) return true;
                int err = SSL_get_error(ssl, rc);
                int ms = millisUntil(current->headDeadline);
                if (ms <= 0) return false;
                if (err == SSL_ERROR_WANT_READ && waitFor(sock, POLLIN, ms)) continue;
                if (err == SSL_ERROR_WANT_WRITE && waitFor(sock, POLLOUT, ms)) continue;
                return false;
            }
        }
        return false;
    }

    void serveRequests(socket_t sock, SSL* ssl) {
        GuardedStream stream(sock, ssl, limits_);
        const std::function<void(httplib::Request&)> setup = [ssl](httplib::Request& req) {
            if (ssl) req.ssl = ssl;
        };
        // The last request allowed is passed to the library as the closing one, so the client is
        // told not to send another.
        for (std::size_t n = 1; n <= limits_.requestsPerConnection; ++n) {
            if (n > 1) {
                if (!stream.nextRequest(this->svr_sock_)) return;
                // The clock for a later head starts when its first bytes are there; the idle time
                // before is bounded by nextRequest.
                current->headDeadline = Clock::now() + std::chrono::seconds(limits_.headSeconds);
                current->headDone = false;
            }
            bool closed = false;
            bool ok = this->process_request(stream, n == limits_.requestsPerConnection, closed, setup);
            // A head that failed or came too late was answered 400: nothing more is read from it.
            if (!ok || closed || current->closeAfter || !current->headDone) return;
        }
    }

    ConnectionLimits limits_;
};

void reuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

} // namespace

std::unique_ptr<httplib::Server> makeServer(const std::string& certFile, const std::string& keyFile,
                                            const ConnectionLimits& limits) {
    std::unique_ptr<httplib::Server> server;
    if (!certFile.empty() && !keyFile.empty()) {
        server = std::make_unique<Guarded<httplib::SSLServer>>(limits, certFile.c_str(), keyFile.c_str());
    } else {
        server = std::make_unique<Guarded<httplib::Server>>(limits);
    }
    // The library's default adds SO_REUSEPORT: a second process on the address would share its requests.
    server->set_socket_options(reuseAddressOnly);
    server->set_tcp_nodelay(true);
    server->set_read_timeout(limits.readSeconds, 0);
    server->set_write_timeout(limits.writeSeconds, 0);
    server->set_keep_alive_timeout(limits.keepAliveSeconds);
    const std::size_t start = limits.threadsAtStart, max = limits.maxThreads;
    // The library takes ownership of the pool. The two numbers are captured by value, since limits
    // may be gone when it asks for one.
    server->new_task_queue = [start, max] { return new GrowingPool(start, max); };
    return server;
}

int bindServer(httplib::Server& server, const std::string& host, int port) {
    int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    // Only now is there a listening socket to widen; before the bind widenBacklog would do
    // nothing.
    if (bound > 0)
        if (auto* l = dynamic_cast<Listening*>(&server)) l->widenBacklog();
    return bound;
}

void headReceived() {
    // Without a connection on this thread there is nothing to mark, and the call has no effect.
    if (current) current->headDone = true;
}

void closeAfterAnswer() {
    if (current) current->closeAfter = true;
}

} // namespace zf::server

#pragma once
// One connection to Redis through hiredis's asynchronous API, driven by Asio:
// the socket hiredis opens is watched with a stream descriptor on the owner's
// strand, so no thread of its own is needed. Every member function runs on that
// strand, and so does every callback.

#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct redisAsyncContext;
struct redisReply;

namespace slatix::server {

class RedisConnection
{
public:
    // A null reply means the connection went away before the answer came.
    using ReplyFn = std::function<void(const redisReply* reply)>;
    using Strand = asio::strand<asio::any_io_executor>;

    RedisConnection(Strand strand, std::string host, std::uint16_t port);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Starts connecting. onUp runs once the connection is established; onDown
    // once when it fails or is lost (with a reason), after which Connect may be
    // called again.
    void Connect(std::function<void()> onUp, std::function<void(const std::string& why)> onDown);
    bool Up() const { return m_up; }

    // Queues a command; false when there is no connection. Without a callback
    // the reply is read and dropped.
    bool Command(const std::vector<std::string_view>& args, ReplyFn fn = {});
    // Subscribes this connection to a channel; every reply of the subscription
    // (the confirmation and each message) goes to fn.
    bool Subscribe(std::string_view channel, ReplyFn fn);
    // Bytes written to the connection's buffer that Redis has not taken yet.
    std::size_t PendingOutput() const;

    // Waits for outstanding replies, then closes.
    void Close();
    // Drops the connection now (onDown runs); never call from a reply callback.
    void Abort(const std::string& why);

private:
    static void addRead(void* p);
    static void delRead(void* p);
    static void addWrite(void* p);
    static void delWrite(void* p);
    static void cleanup(void* p);
    static void onConnect(const redisAsyncContext* ctx, int status);
    static void onDisconnect(const redisAsyncContext* ctx, int status);
    static void onReply(redisAsyncContext* ctx, void* reply, void* privdata);
    static void onSubscription(redisAsyncContext* ctx, void* reply, void* privdata);

    void armRead();
    void armWrite();
    void lost(const std::string& why);

    Strand m_strand;
    const std::string m_host;
    const std::uint16_t m_port;
    asio::posix::stream_descriptor m_fd;
    redisAsyncContext* m_ctx = nullptr;
    std::uint64_t m_generation = 0;  // bumped whenever a context ends
    bool m_wantRead = false;
    bool m_wantWrite = false;
    bool m_readArmed = false;
    bool m_writeArmed = false;
    bool m_up = false;
    bool m_downReported = true;
    std::function<void()> m_onUp;
    std::function<void(const std::string&)> m_onDown;
    std::unique_ptr<ReplyFn> m_subscriptionFn;
    // Keeps pending waits from touching a destroyed connection.
    std::shared_ptr<RedisConnection*> m_alive;
};

}  // namespace slatix::server

/*
 * Drives hiredis's asynchronous context from an Asio stream descriptor. hiredis's add and del
 * hooks set want flags and arm one-shot waits, whose handlers call redisAsyncHandleRead or
 * redisAsyncHandleWrite and re-arm while the flag stays set. Connect installs the hooks and
 * callbacks, and onConnect marks the connection up and posts onUp. Every end of a context (failed
 * connect, disconnect, cleanup, Abort) goes through lost, which posts onDown at most once per
 * Connect. Posted work and waits hold m_alive only weakly to notice destruction, and m_generation,
 * bumped in cleanup, makes leftovers of an earlier context do nothing.
 */
#include "server/roomd/redis_connection.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <hiredis/sds.h>

namespace slatix::server {

// m_alive points back at this object; callbacks hold only weak copies, so once the destructor
// resets it they find nothing to call.
RedisConnection::RedisConnection(Strand strand, std::string host, std::uint16_t port)
    : m_strand(std::move(strand)),
      m_host(std::move(host)),
      m_port(port),
      m_fd(m_strand),
      m_alive(std::make_shared<RedisConnection*>(this))
{
}

RedisConnection::~RedisConnection()
{
    // Reset first, so waits and posts that fire later, and onReply or onSubscription during the
    // free below, all see the object as gone.
    m_alive.reset();
    m_onUp = nullptr;
    m_onDown = nullptr;
    if (m_ctx) {
        // Pending callbacks run once more with a null reply; they must not be
        // able to reach the owner that is going away.
        redisAsyncContext* ctx = m_ctx;
        // The free runs the cleanup hook, which calls lost; with this flag set it posts no onDown.
        m_downReported = true;
        redisAsyncFree(ctx);
    }
    // Released, not closed: the socket belongs to hiredis, which closes it itself.
    if (m_fd.is_open()) m_fd.release();
}

void RedisConnection::Connect(std::function<void()> onUp, std::function<void(const std::string&)> onDown)
{
    // While a context exists, a second Connect does nothing and keeps the first callbacks.
    if (m_ctx) return;
    m_onUp = std::move(onUp);
    m_onDown = std::move(onDown);
    // Reopens reporting: lost reports at most once from here until the next Connect.
    m_downReported = false;
    m_up = false;
    redisAsyncContext* ctx = redisAsyncConnect(m_host.c_str(), m_port);
    if (!ctx) {
        lost("out of memory");
        return;
    }
    // The hooks are not installed yet, so freeing here does not reach cleanup; errstr is copied
    // first because it lives inside the context.
    if (ctx->err) {
        const std::string why = ctx->errstr;
        redisAsyncFree(ctx);
        lost(why);
        return;
    }
    m_ctx = ctx;
    // ctx->data serves onConnect, onDisconnect and onReply; ev.data serves the event hooks.
    ctx->data = this;
    ctx->ev.data = this;
    ctx->ev.addRead = &RedisConnection::addRead;
    ctx->ev.delRead = &RedisConnection::delRead;
    ctx->ev.addWrite = &RedisConnection::addWrite;
    ctx->ev.delWrite = &RedisConnection::delWrite;
    ctx->ev.cleanup = &RedisConnection::cleanup;
    asio::error_code ec;
    m_fd.assign(ctx->c.fd, ec);
    if (ec) {
        // Abort reports the reason, then frees the context, whose cleanup finds onDown already
        // reported.
        Abort("cannot watch the Redis socket: " + ec.message());
        return;
    }
    redisAsyncSetDisconnectCallback(ctx, &RedisConnection::onDisconnect);
    // Waits for the socket to become writable, which is when the connection
    // is known to be established.
    redisAsyncSetConnectCallback(ctx, &RedisConnection::onConnect);
}

bool RedisConnection::Command(const std::vector<std::string_view>& args, ReplyFn fn)
{
    // Nothing is queued before onConnect marks the connection up, and an empty command is refused.
    if (!m_ctx || !m_up || args.empty()) return false;
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    argv.reserve(args.size());
    lengths.reserve(args.size());
    for (const auto a : args) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    if (!fn)
        return redisAsyncCommandArgv(m_ctx, nullptr, nullptr, int(argv.size()), argv.data(), lengths.data()) ==
               REDIS_OK;
    // The callback travels as privdata and onReply takes ownership back; if hiredis refuses the
    // command, onReply never runs and the copy is deleted here.
    auto* owned = new ReplyFn(std::move(fn));
    if (redisAsyncCommandArgv(m_ctx, &RedisConnection::onReply, owned, int(argv.size()), argv.data(), lengths.data()) !=
        REDIS_OK) {
        delete owned;
        return false;
    }
    return true;
}

bool RedisConnection::Subscribe(std::string_view channel, ReplyFn fn)
{
    if (!m_ctx || !m_up) return false;
    // One callback serves every subscription, so a later Subscribe also redirects the replies of
    // earlier channels.
    m_subscriptionFn = std::make_unique<ReplyFn>(std::move(fn));
    const char* argv[] = {"SUBSCRIBE", channel.data()};
    // 9 is the length of "SUBSCRIBE".
    const std::size_t lengths[] = {9, channel.size()};
    return redisAsyncCommandArgv(m_ctx, &RedisConnection::onSubscription, this, 2, argv, lengths) == REDIS_OK;
}

// obuf holds formatted commands not yet written to the socket.
std::size_t RedisConnection::PendingOutput() const { return m_ctx && m_ctx->c.obuf ? sdslen(m_ctx->c.obuf) : 0; }

void RedisConnection::Close()
{
    if (m_ctx) redisAsyncDisconnect(m_ctx);
}

void RedisConnection::Abort(const std::string& why)
{
    // Reported before the free so this reason wins over cleanup's "connection closed".
    lost(why);
    if (m_ctx) redisAsyncFree(m_ctx);
}

void RedisConnection::lost(const std::string& why)
{
    m_up = false;
    if (m_downReported) return;
    m_downReported = true;
    // Reported from the strand's queue: hiredis is still inside its own
    // teardown when it tells us.
    asio::post(m_strand, [alive = std::weak_ptr(m_alive), why] {
        const auto self = alive.lock();
        if (self && (*self)->m_onDown) (*self)->m_onDown(why);
    });
}

void RedisConnection::addRead(void* p)
{
    auto* self = static_cast<RedisConnection*>(p);
    self->m_wantRead = true;
    self->armRead();
}

// Only the flag is cleared; a wait already armed still fires, but its handler does not re-arm.
void RedisConnection::delRead(void* p) { static_cast<RedisConnection*>(p)->m_wantRead = false; }

void RedisConnection::addWrite(void* p)
{
    auto* self = static_cast<RedisConnection*>(p);
    self->m_wantWrite = true;
    self->armWrite();
}

void RedisConnection::delWrite(void* p) { static_cast<RedisConnection*>(p)->m_wantWrite = false; }

void RedisConnection::cleanup(void* p)
{
    auto* self = static_cast<RedisConnection*>(p);
    self->m_ctx = nullptr;
    self->m_wantRead = self->m_wantWrite = false;
    self->m_readArmed = self->m_writeArmed = false;
    // Invalidates every armed wait and posted onUp of this context; clearing the armed flags lets
    // a later context arm its own waits.
    self->m_generation++;
    // hiredis closes the socket itself.
    if (self->m_fd.is_open()) self->m_fd.release();
    self->lost("connection closed");
}

void RedisConnection::armRead()
{
    // At most one wait per direction is outstanding.
    if (m_readArmed || !m_ctx) return;
    m_readArmed = true;
    m_fd.async_wait(asio::posix::stream_descriptor::wait_read,
                    [alive = std::weak_ptr(m_alive), generation = m_generation](const asio::error_code& ec) {
                        const auto self = alive.lock();
                        if (!self) return;
                        RedisConnection& c = **self;
                        // The generation is checked before the armed flag is touched, because a
                        // new context may have armed its own wait.
                        if (generation != c.m_generation) return;
                        c.m_readArmed = false;
                        if (ec || !c.m_ctx) return;
                        redisAsyncHandleRead(c.m_ctx);
                        // Handling the read can end the context, which bumps the generation, so
                        // the check is repeated before re-arming.
                        if (generation == c.m_generation && c.m_wantRead) c.armRead();
                    });
}

void RedisConnection::armWrite()
{
    if (m_writeArmed || !m_ctx) return;
    m_writeArmed = true;
    m_fd.async_wait(asio::posix::stream_descriptor::wait_write,
                    [alive = std::weak_ptr(m_alive), generation = m_generation](const asio::error_code& ec) {
                        const auto self = alive.lock();
                        if (!self) return;
                        RedisConnection& c = **self;
                        if (generation != c.m_generation) return;
                        c.m_writeArmed = false;
                        if (ec || !c.m_ctx) return;
                        redisAsyncHandleWrite(c.m_ctx);
                        if (generation == c.m_generation && c.m_wantWrite) c.armWrite();
                    });
}

void RedisConnection::onConnect(const redisAsyncContext* ctx, int status)
{
    auto* self = static_cast<RedisConnection*>(ctx->data);
    if (status != REDIS_OK) {
        // An empty errstr falls back to a fixed reason.
        self->lost(ctx->errstr[0] ? ctx->errstr : "cannot connect");
        return;
    }
    // Set now so Command works at once; the posted onUp is skipped if the context ended or the
    // connection went down before it runs.
    self->m_up = true;
    asio::post(self->m_strand, [alive = std::weak_ptr(self->m_alive), generation = self->m_generation] {
        const auto s = alive.lock();
        if (s && (*s)->m_generation == generation && (*s)->m_up && (*s)->m_onUp) (*s)->m_onUp();
    });
}

void RedisConnection::onDisconnect(const redisAsyncContext* ctx, int status)
{
    auto* self = static_cast<RedisConnection*>(ctx->data);
    self->lost(status == REDIS_OK ? std::string("closed") : std::string(ctx->errstr[0] ? ctx->errstr : "lost"));
}

void RedisConnection::onReply(redisAsyncContext* ctx, void* reply, void* privdata)
{
    // The unique_ptr deletes the callback on every path, including the early return below.
    std::unique_ptr<ReplyFn> fn(static_cast<ReplyFn*>(privdata));
    const auto* self = static_cast<const RedisConnection*>(ctx->data);
    // During destruction m_alive is already reset, so replies, which are null then, are dropped.
    if (!self->m_alive) return;
    (*fn)(static_cast<const redisReply*>(reply));
}

void RedisConnection::onSubscription(redisAsyncContext* ctx, void* reply, void* privdata)
{
    (void)ctx;
    auto* self = static_cast<RedisConnection*>(privdata);
    // privdata is the connection itself, not an owned callback, so nothing is freed here.
    if (!self->m_alive || !self->m_subscriptionFn) return;
    (*self->m_subscriptionFn)(static_cast<const redisReply*>(reply));
}

}  // namespace slatix::server

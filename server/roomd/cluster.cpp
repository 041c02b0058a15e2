/*
 * Keeps this room daemon joined to the others through two Redis connections: one for commands and
 * publishing, one subscribed to the bus channel. connect opens both, and linkUp runs only once the
 * command link is up and the subscription is confirmed, whichever comes second; a failure of
 * either goes to linkDown, which retires both and retries after a doubling delay. While up,
 * heartbeat keeps this node's presence key alive, sweep checks the presence of every other node
 * heard from, and bus messages from other nodes go to the matching room on that room's strand. All
 * of this runs on m_strand; only the user-id blocks are shared with other threads, under
 * m_idMutex.
 */
#include "server/roomd/cluster.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <utility>

#include "server/core/log.h"
#include "server/roomd/room.h"

namespace slatix::server {

namespace {

// Every daemon both subscribes to and publishes on this one channel, so its own messages come back
// to it too.
constexpr std::string_view kBusChannel = "slatix:bus";
constexpr std::string_view kUserIdCounter = "slatix:userid";
constexpr std::string_view kRoomKeyPrefix = "slatix:room:";
// Ids are fetched 256 at a time, and another block is asked for once fewer than 128 remain across
// all held blocks.
constexpr std::uint64_t kIdBlock = 256;
constexpr std::uint64_t kIdLowWater = 128;
// Reconnect delays double from 200 ms up to this cap: 200, 400, 800, 1600, then 2000 for every
// later try.
constexpr std::chrono::milliseconds kMaxBackoff{2000};
// Raises the id counter to at least ARGV[1]: a Redis that restarted without its
// data must not hand out ids again that boards still hold.
constexpr std::string_view kRaiseCounter =
    "local v = tonumber(redis.call('GET', KEYS[1]) or '0') "
    "if v < tonumber(ARGV[1]) then redis.call('SET', KEYS[1], ARGV[1]) end return 1";

// One draw shifted up 32 bits and XORed with another, repeated until non-zero, so a node id is
// never 0.
std::uint64_t randomNode()
{
    std::random_device device;
    std::uint64_t node = 0;
    while (node == 0) node = (std::uint64_t(device()) << 32) ^ device();
    return node;
}

std::string roomKey(const std::string& roomId) { return std::string(kRoomKeyPrefix) + roomId; }

// The counter runs on past 2^32; user ids are 32-bit and never 0.
std::uint32_t userIdOf(std::uint64_t counter) { return std::uint32_t((counter - 1) % 0xFFFFFFFFull + 1); }

// Views the reply by its length, so zero bytes inside the payload are kept.
std::string_view text(const redisReply* r) { return {r->str, r->len}; }

}  // namespace

// The node id is drawn once here and kept across every reconnect; all three timers run on the
// cluster's strand.
Cluster::Cluster(const asio::any_io_executor& executor, ClusterConfig config, ServerStats& stats)
    : m_config(std::move(config)),
      m_stats(stats),
      m_strand(asio::make_strand(executor)),
      m_node(randomNode()),
      m_reconnectTimer(m_strand),
      m_heartbeatTimer(m_strand),
      m_sweepTimer(m_strand)
{
    m_stats.cluster = 0;
}

Cluster::~Cluster()
{
    m_commands.reset();
    m_bus.reset();
    m_retired.clear();
}

void Cluster::Start()
{
    asio::dispatch(m_strand, [this] { connect(); });
}

// The prefix is 12 characters, so substr(12) elsewhere leaves the 16 hex digits; 29 bytes with the
// terminator fit the buffer.
std::string Cluster::nodeKey(std::uint64_t node) const
{
    char key[40];
    std::snprintf(key, sizeof key, "slatix:node:%016llx", static_cast<unsigned long long>(node));
    return key;
}

void Cluster::connect()
{
    // After Shutdown no link is made again, even from a reconnect timer callback already queued.
    if (m_stopping) return;
    m_commandsUp = false;
    m_subscribed = false;
    // New objects each time; the raw pointers captured below let callbacks of a replaced or
    // retired link see they are stale and do nothing.
    m_commands = std::make_unique<RedisConnection>(m_strand, m_config.host, m_config.port);
    m_bus = std::make_unique<RedisConnection>(m_strand, m_config.host, m_config.port);
    auto* commands = m_commands.get();
    auto* bus = m_bus.get();
    m_commands->Connect(
        [this, commands] {
            if (commands != m_commands.get()) return;
            m_commandsUp = true;
            // This handler and the subscribe reply in onBusReply each check for the other, so
            // whichever comes second calls linkUp.
            if (m_subscribed) linkUp();
        },
        [this, commands](const std::string& why) {
            if (commands == m_commands.get()) linkDown(why);
        });
    m_bus->Connect(
        [this, bus] {
            if (bus != m_bus.get()) return;
            bus->Subscribe(kBusChannel, [this, bus](const redisReply* reply) {
                if (bus == m_bus.get()) onBusReply(reply);
            });
        },
        [this, bus](const std::string& why) {
            if (bus == m_bus.get()) linkDown(why);
        });
}

void Cluster::linkUp()
{
    m_up = true;
    m_stats.cluster = 1;
    m_backoff = std::chrono::milliseconds(200);
    LogLine("connected to Redis at " + m_config.host + ":" + std::to_string(m_config.port) + " as node " +
            nodeKey(m_node).substr(12));
    m_downLogged = false;
    heartbeat(true);
    // Zero means no block was ever received. With a high water of 512, a counter found at 0 is
    // raised to 512, so the next INCRBY of 256 yields the block [513, 769) instead of ids already
    // handed out.
    if (m_idHighWater > 0) {
        const std::string highWater = std::to_string(m_idHighWater);
        m_commands->Command({"EVAL", kRaiseCounter, "1", kUserIdCounter, highWater});
    }
    refillIds();
    // Rooms hear of the link on their own strands, never on the cluster's.
    forEachRoom([](const std::shared_ptr<Room>& room) { asio::post(room->Strand(), [room] { room->OnLinkUp(); }); });
    // Right after Redis came back no presence has been refreshed yet: wait one
    // expiry before taking anybody for dead.
    m_sweepTimer.expires_after(m_config.presenceExpiry);
    m_sweepTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) sweep();
    });
}

void Cluster::linkDown(const std::string& why)
{
    const bool wasUp = m_up;
    m_up = false;
    m_stats.cluster = 0;
    m_commandsUp = false;
    m_subscribed = false;
    m_refilling = false;
    // No heartbeat or sweep may reach a link being retired; the reconnect timer is set again
    // below.
    m_heartbeatTimer.cancel();
    m_sweepTimer.cancel();
    // Both links go together: half a cluster link would publish without
    // hearing, or hear without a presence.
    // Not destroyed here: this runs inside one of their callbacks.
    m_retired.push_back(std::move(m_commands));
    // After the moves both members are null, so a late callback from either retired link fails its
    // pointer check in connect and cannot call linkDown again.
    m_retired.push_back(std::move(m_bus));
    asio::post(m_strand, [this] { m_retired.clear(); });
    if (m_stopping) {
        // std::exchange empties m_shutdownDone before calling it, so done runs at most once.
        if (m_shutdownDone) std::exchange(m_shutdownDone, nullptr)();
        return;
    }
    // Logged when an up link is lost or on the first failure since the last linkUp; repeated
    // failed reconnects stay quiet.
    if (wasUp || !m_downLogged) {
        LogLine("Redis at " + m_config.host + ":" + std::to_string(m_config.port) + " unreachable (" + why +
                "): serving this daemon's boards only, reconnecting");
        m_downLogged = true;
    }
    // Only the loss of a link that was up is reported to rooms; a failed reconnect leaves them as
    // they are.
    if (wasUp)
        forEachRoom(
            [](const std::shared_ptr<Room>& room) { asio::post(room->Strand(), [room] { room->OnLinkDown(); }); });
    // The wait uses the current delay, then doubles it for the next try.
    m_reconnectTimer.expires_after(m_backoff);
    m_backoff = std::min(kMaxBackoff, m_backoff * 2);
    m_reconnectTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) connect();
    });
}

void Cluster::Shutdown(std::function<void()> done)
{
    asio::post(m_strand, [this, done = std::move(done)]() mutable {
        m_stopping = true;
        m_reconnectTimer.cancel();
        m_heartbeatTimer.cancel();
        m_sweepTimer.cancel();
        // Without a working link there is nothing to flush: links are dropped and done runs at
        // once.
        if (!m_commands || !m_up) {
            m_up = false;
            m_commands.reset();
            m_bus.reset();
            done();
            return;
        }
        // The others need not wait for the presence to expire: every board of
        // this daemon has left by now.
        const std::string key = nodeKey(m_node);
        m_commands->Command({"DEL", key});
        // Cleared before closing, so publishes and member writes still queued on the strand are
        // dropped instead of sent on a closing link.
        m_up = false;
        m_shutdownDone = std::move(done);
        // Ends once Redis has answered everything queued; the link then goes
        // down and linkDown finishes.
        m_commands->Close();
    });
}

void Cluster::onBusReply(const redisReply* reply)
{
    // A pub/sub push is an array of kind, channel and payload; anything else is ignored.
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements < 3) return;
    const redisReply* kind = reply->element[0];
    if (kind->type != REDIS_REPLY_STRING) return;
    // The subscription confirmation, the bus half of linkUp's condition.
    if (text(kind) == "subscribe") {
        m_subscribed = true;
        if (m_commandsUp) linkUp();
        return;
    }
    if (text(kind) != "message" || reply->element[2]->type != REDIS_REPLY_STRING) return;
    const redisReply* payload = reply->element[2];
    auto message = ParseClusterMessage(std::span(reinterpret_cast<const std::uint8_t*>(payload->str), payload->len),
                                       m_config.maxFrameBody);
    if (!message) {
        m_stats.clusterErrors++;
        return;
    }
    // This daemon's own bus link receives its publishes as well; they are skipped here.
    if (message->origin == m_node) return;
    m_stats.clusterIn++;
    // Any message marks its origin for sweep, and the count lets a presence check already sent see
    // that the node spoke since.
    m_nodes.insert(message->origin);
    ++m_heard[message->origin];
    const auto it = m_rooms.find(message->roomId);
    if (it == m_rooms.end()) return;
    const auto room = it->second.lock();
    if (!room) return;
    asio::post(room->Strand(), [room, m = std::move(*message)]() mutable { room->OnCluster(std::move(m)); });
}

void Cluster::publishNow(const std::string& payload)
{
    if (!m_up || !m_commands) {
        m_stats.clusterDropped++;
        return;
    }
    // Once more than maxPendingOutput bytes wait for Redis, this message is dropped and the
    // command link aborted.
    if (m_commands->PendingOutput() > m_config.maxPendingOutput) {
        m_stats.clusterDropped++;
        m_commands->Abort("Redis does not keep up");
        return;
    }
    if (m_commands->Command({"PUBLISH", kBusChannel, payload})) {
        m_stats.clusterOut++;
    } else {
        m_stats.clusterDropped++;
    }
}

void Cluster::Publish(const ClusterMessage& message)
{
    // Copied so the origin can be stamped; encoding happens on the caller's strand and only the
    // bytes cross to the cluster's.
    ClusterMessage m = message;
    m.origin = m_node;
    asio::post(m_strand, [this, payload = EncodeClusterMessage(m)] { publishNow(payload); });
}

void Cluster::PublishRelay(const std::string& roomId, const SharedFrame& frame)
{
    // Laid out directly: this is the path every drawing command takes.
    std::string payload;
    // Ten header bytes: kind, eight for the node least significant first, one for the room id
    // length, the layout EncodeClusterMessage writes for Relay.
    payload.reserve(10 + roomId.size() + frame->size());
    payload.push_back(char(ClusterKind::Relay));
    for (int i = 0; i < 8; ++i) payload.push_back(char((m_node >> (8 * i)) & 0xFF));
    payload.push_back(char(std::uint8_t(roomId.size())));
    payload += roomId;
    payload.append(reinterpret_cast<const char*>(frame->data()), frame->size());
    asio::post(m_strand, [this, payload = std::move(payload)] { publishNow(payload); });
}

void Cluster::StoreMember(const std::string& roomId, std::uint32_t userId, const MemberEntry& entry)
{
    asio::post(m_strand,
               [this, key = roomKey(roomId), field = std::to_string(userId), value = EncodeMemberEntry(entry)] {
                   // While down the write is skipped, not kept for later.
                   if (m_up && m_commands) m_commands->Command({"HSET", key, field, value});
               });
}

void Cluster::ForgetMember(const std::string& roomId, std::uint32_t userId)
{
    asio::post(m_strand, [this, key = roomKey(roomId), field = std::to_string(userId)] {
        if (m_up && m_commands) m_commands->Command({"HDEL", key, field});
    });
}

void Cluster::ForgetMemberOfGoneNode(const std::string& roomId, std::uint32_t userId, std::uint64_t node)
{
    asio::post(m_strand, [this, key = roomKey(roomId), field = std::to_string(userId), presence = nodeKey(node)] {
        // Checked and deleted in one step inside Redis, so a presence renewed
        // between the two cannot slip through.
        static const std::string kDeleteWhileGone =
            "if redis.call('EXISTS', KEYS[2]) == 0 then return redis.call('HDEL', KEYS[1], ARGV[1]) end return 0";
        // KEYS are the room hash and the gone node's presence key, ARGV[1] the user id field; the
        // script returns 0 when the presence exists again.
        if (m_up && m_commands) m_commands->Command({"EVAL", kDeleteWhileGone, "2", key, presence, field});
    });
}

void Cluster::LoadMembers(const std::shared_ptr<Room>& room)
{
    asio::post(m_strand, [this, weak = std::weak_ptr(room), key = roomKey(room->Id())] {
        // Every failure path ends here, so the room learns the link is down instead of waiting for
        // a snapshot that never comes.
        auto tellDown = [weak] {
            if (auto r = weak.lock()) asio::post(r->Strand(), [r] { r->OnLinkDown(); });
        };
        if (!m_up || !m_commands) {
            tellDown();
            return;
        }
        const bool sent = m_commands->Command({"HGETALL", key}, [this, weak, tellDown](const redisReply* reply) {
            if (!reply || reply->type != REDIS_REPLY_ARRAY) {
                tellDown();
                return;
            }
            std::vector<RemoteMember> members;
            members.reserve(reply->elements / 2);
            // HGETALL answers field, value, field, value; i + 1 < elements keeps a lone trailing
            // element out.
            for (std::size_t i = 0; i + 1 < reply->elements; i += 2) {
                const redisReply* field = reply->element[i];
                const redisReply* value = reply->element[i + 1];
                if (field->type != REDIS_REPLY_STRING || value->type != REDIS_REPLY_STRING) continue;
                std::uint32_t userId = 0;
                const auto [end, ec] = std::from_chars(field->str, field->str + field->len, userId);
                // The whole field must be a non-zero decimal uint32: "12" is taken, while "12x",
                // "0" or anything above 4294967295 skips the entry.
                if (ec != std::errc() || end != field->str + field->len || userId == 0) continue;
                auto entry = ParseMemberEntry(text(value));
                if (!entry) {
                    m_stats.clusterErrors++;
                    continue;
                }
                // Nodes known only from stored members are watched by sweep too, so their members
                // are logged out when their presence lapses.
                if (entry->node != m_node) m_nodes.insert(entry->node);
                members.push_back({userId, std::move(entry->name), entry->node, entry->flags});
            }
            // The room may have gone while HGETALL was out; the snapshot is then dropped.
            if (auto r = weak.lock())
                asio::post(r->Strand(),
                           [r, members = std::move(members)]() mutable { r->OnSnapshot(std::move(members)); });
        });
        if (!sent) tellDown();
    });
}

void Cluster::AddRoom(const std::shared_ptr<Room>& room)
{
    asio::post(m_strand, [this, room] {
        // A second room with the same id replaces the earlier entry.
        m_rooms[room->Id()] = room;
        if (m_up) {
            asio::post(room->Strand(), [this, room] { LoadMembers(room); });
        } else {
            asio::post(room->Strand(), [room] { room->OnLinkDown(); });
        }
    });
}

void Cluster::RemoveRoom(const std::shared_ptr<Room>& room)
{
    asio::post(m_strand, [this, weak = std::weak_ptr(room), id = room->Id()] {
        const auto it = m_rooms.find(id);
        if (it == m_rooms.end()) return;
        // A newer room of the same id may have taken the place already.
        const auto current = it->second.lock();
        // Erased when the entry has expired or still points to this very room; a newer room stays.
        if (!current || current == weak.lock()) m_rooms.erase(it);
    });
}

void Cluster::forEachRoom(const std::function<void(const std::shared_ptr<Room>&)>& f)
{
    // Expired rooms are pruned during the walk.
    for (auto it = m_rooms.begin(); it != m_rooms.end();) {
        if (auto room = it->second.lock()) {
            f(room);
            ++it;
        } else {
            it = m_rooms.erase(it);
        }
    }
}

std::optional<std::uint32_t> Cluster::TakeUserId()
{
    bool low = false;
    std::optional<std::uint32_t> id;
    {
        std::lock_guard lock(m_idMutex);
        // Blocks are [next, end) ranges of counter values, oldest first; with one block [1, 257),
        // the 129th take leaves 127 and asks for more.
        if (!m_idBlocks.empty()) {
            auto& block = m_idBlocks.front();
            // Counter 1 gives id 1, 0xFFFFFFFF gives 0xFFFFFFFF, and 0x100000000 wraps back to 1.
            id = userIdOf(block.first++);
            if (block.first == block.second) m_idBlocks.pop_front();
            std::uint64_t left = 0;
            for (const auto& b : m_idBlocks) left += b.second - b.first;
            low = left < kIdLowWater;
        } else {
            low = true;
        }
    }
    // Only posted: refillIds on the strand decides whether a refill is still needed or already
    // running.
    if (low) asio::post(m_strand, [this] { refillIds(); });
    return id;
}

void Cluster::WhenUserIdAvailable(std::function<void()> ready)
{
    {
        std::lock_guard lock(m_idMutex);
        // With a block at hand ready runs at once on the caller's thread; otherwise it waits for
        // the next block.
        if (m_idBlocks.empty()) {
            m_idWaiters.push_back(std::move(ready));
            ready = nullptr;
        }
    }
    if (ready) {
        ready();
    } else {
        asio::post(m_strand, [this] { refillIds(); });
    }
}

void Cluster::refillIds()
{
    // One INCRBY at a time and none while down; waiters queued meanwhile are served by the refill
    // linkUp starts.
    if (m_refilling || !m_up || !m_commands) return;
    {
        std::lock_guard lock(m_idMutex);
        std::uint64_t left = 0;
        for (const auto& b : m_idBlocks) left += b.second - b.first;
        // Checked again here, since TakeUserId may post several refills for one shortage.
        if (left >= kIdLowWater) return;
    }
    m_refilling = true;
    const std::string amount = std::to_string(kIdBlock);
    m_commands->Command({"INCRBY", kUserIdCounter, amount}, [this](const redisReply* reply) {
        m_refilling = false;
        // INCRBY returns the counter after adding, so a value below 256 cannot end a full block of
        // positive values.
        if (!reply || reply->type != REDIS_REPLY_INTEGER || reply->integer < std::int64_t(kIdBlock)) {
            if (reply) LogLine("Redis refused a block of user ids");
            return;
        }
        // A reply of 768 gives the block [513, 769), the 256 values this INCRBY added.
        const auto end = std::uint64_t(reply->integer) + 1;
        m_idHighWater = std::max(m_idHighWater, std::uint64_t(reply->integer));
        std::vector<std::function<void()>> waiters;
        {
            std::lock_guard lock(m_idMutex);
            m_idBlocks.emplace_back(end - kIdBlock, end);
            waiters.swap(m_idWaiters);
        }
        // Waiters run outside the lock, so they may call TakeUserId themselves.
        for (auto& w : waiters) w();
        refillIds();
    });
}

void Cluster::heartbeat(bool first)
{
    if (!m_up || !m_commands) return;
    const std::string ms = std::to_string(m_config.presenceExpiry.count());
    const std::string key = nodeKey(m_node);
    if (first) {
        m_commands->Command({"SET", key, "1", "PX", ms});
    } else {
        m_commands->Command({"PEXPIRE", key, ms}, [this, key, ms](const redisReply* reply) {
            // PEXPIRE answers 0 only when the key no longer exists; that is the one case acted on.
            if (!reply || reply->type != REDIS_REPLY_INTEGER || reply->integer != 0 || !m_up || !m_commands) return;
            // The presence lapsed (this daemon was too slow to refresh it), so
            // the others have logged its boards out: tell them again.
            LogLine("presence had lapsed: announcing this daemon's boards again");
            m_commands->Command({"SET", key, "1", "PX", ms});
            forEachRoom(
                [](const std::shared_ptr<Room>& room) { asio::post(room->Strand(), [room] { room->OnLinkUp(); }); });
        });
    }
    // Three renewals per expiry, never closer than 50 ms: with 10 s the key is renewed every 3333
    // ms.
    m_heartbeatTimer.expires_after(std::max(std::chrono::milliseconds(50), m_config.presenceExpiry / 3));
    m_heartbeatTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) heartbeat(false);
    });
}

void Cluster::sweep()
{
    if (!m_up || !m_commands) return;
    for (const std::uint64_t node : m_nodes) {
        const std::string key = nodeKey(node);
        // A node that spoke after the question was sent is back, whatever the
        // answer says: its renewal may have reached Redis just after it.
        m_commands->Command({"EXISTS", key}, [this, node, heard = m_heard[node]](const redisReply* reply) {
            // Only a definite 0 from EXISTS counts as gone; an error or missing reply leaves the
            // node alone.
            if (!reply || reply->type != REDIS_REPLY_INTEGER || reply->integer != 0) return;
            if (m_heard[node] != heard) return;
            // Overlapping sweeps may ask about the same node; only the answer that erases it
            // reports it gone.
            if (m_nodes.erase(node) == 0) return;
            LogLine("node " + nodeKey(node).substr(12) + " stopped refreshing its presence: its boards are logged out");
            forEachRoom([node](const std::shared_ptr<Room>& room) {
                asio::post(room->Strand(), [room, node] { room->OnNodeGone(node); });
            });
        });
    }
    // With the default 10 s expiry this runs every 2500 ms.
    m_sweepTimer.expires_after(std::max(std::chrono::milliseconds(50), m_config.presenceExpiry / 4));
    m_sweepTimer.async_wait([this](const asio::error_code& ec) {
        if (!ec) sweep();
    });
}

}  // namespace slatix::server

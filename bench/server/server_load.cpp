// Load on the room server: many rooms of boards on loopback, each teacher
// sending one drawing command per interval; every other board of the room
// measures how long the relay took. The server runs as its own process so its
// CPU time can be read from /proc.
//
// A relay's latency has two parts that the boards tell apart: until the
// kernel stamped the relayed frame on its way to the board (the daemon's work
// and waits, and the sender's send), and from that stamp until the board
// handled it (the loopback's delivery, and the load generator's own wake-up
// and lateness). The boards are spread over --board-threads event loops, one
// thread each, rooms dealt out in turn, so that one busy loop does not delay
// the rest.
//
// With --daemons=N (N > 1) or --redis, a private redis-server is started and N
// room daemons share the rooms through it; the boards of every room are dealt
// out over the daemons in turn, so most relays cross from one daemon to
// another.
//
//   bench_server_load [--seconds=S] [--interval-ms=N] [--scenarios=50x30,1x200]
//                     [--server-threads=N] [--board-threads=N] [--daemons=N] [--redis]
//                     [--roomd=PATH]
//                     [benchmark options]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"

namespace {

using namespace slatix::wire;
using Clock = std::chrono::steady_clock;

struct Settings
{
    double seconds = 3;
    int intervalMs = 100;
    int serverThreads = 2;
    int boardThreads = 2;
    int daemons = 1;
    bool redis = false;
    std::string roomd = SLATIX_ROOMD_PATH;  // --roomd=PATH: another build, for side-by-side runs
    std::vector<std::pair<int, int>> scenarios{{50, 30}, {1, 200}};
};
Settings g_settings;

// User plus system CPU time of a process so far.
double cpuSecondsOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// The kernel threads that take over network processing the kernel could not
// finish where the packets were sent or received. They run at ordinary
// priority: on a busy machine, packets wait for them behind everything else,
// and relays with them.
std::vector<pid_t> ksoftirqdPids()
{
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (std::getline(comm, command) && command.rfind("ksoftirqd/", 0) == 0) pids.push_back(pid_t(std::stoi(name)));
    }
    return pids;
}

// CPU time the hypervisor gave to others while this machine's CPUs wanted to
// run ("steal" in /proc/stat), in seconds, all CPUs together.
double stealSeconds()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    unsigned long long v[8] = {};
    stat >> cpu;
    for (auto& x : v) stat >> x;
    return double(v[7]) / double(::sysconf(_SC_CLK_TCK));
}

// A thread that sleeps 1 ms at a time and keeps how far each sleep overran.
// It does no work, so an overrun of tens of milliseconds, on a machine with a
// CPU to spare, is time when nothing of ours could run: the whole machine was
// held (a virtual machine's CPUs not scheduled by its host, say). Relays in
// flight then are late by as much, wherever they were.
class StallProbe
{
public:
    StallProbe()
        : m_thread([this] {
              while (!m_stop) {
                  const auto before = Clock::now();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const auto over = Clock::now() - before - std::chrono::milliseconds(1);
                  m_longest = std::max(m_longest.load(), over);
                  if (over >= std::chrono::milliseconds(5)) {
                      m_stalled = m_stalled.load() + over;
                      std::lock_guard lock(m_mutex);
                      m_stalls.emplace_back(before + std::chrono::milliseconds(1),
                                            before + std::chrono::milliseconds(1) + over);
                  }
              }
          })
    {
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;
    ~StallProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    double LongestMs() const { return std::chrono::duration<double, std::milli>(m_longest.load()).count(); }
    // Summed over the overruns of 5 ms or more.
    double StalledMs() const { return std::chrono::duration<double, std::milli>(m_stalled.load()).count(); }
    // Those overruns, in time order.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> Stalls() const
    {
        std::lock_guard lock(m_mutex);
        return m_stalls;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<Clock::duration> m_longest{Clock::duration::zero()};
    std::atomic<Clock::duration> m_stalled{Clock::duration::zero()};
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> m_stalls;  // guarded by m_mutex
    std::thread m_thread;
};

// A server child process, stopped with SIGTERM and reaped when the measurement
// is over; the subclass starts it and learns its port.
class ChildServer
{
public:
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;
    ~ChildServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status;
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::uint16_t Port() const { return m_port; }
    double CpuSeconds() const { return cpuSecondsOf(m_pid); }

protected:
    ChildServer() = default;

    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// A private redis-server without persistence on a free loopback port.
class RedisServerProcess : public ChildServer
{
public:
    RedisServerProcess()
    {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        m_port = probe.local_endpoint().port();
        probe.close();
        const std::string port = std::to_string(m_port);
        const char* argv[] = {"redis-server", "--port", port.c_str(), "--bind",  "127.0.0.1", "--save", "",
                              "--appendonly", "no",     "--loglevel", "warning", nullptr};
        m_pid = ::fork();
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execvp(argv[0], const_cast<char**>(argv));
            ::_exit(127);
        }
        // Ready once it accepts a connection.
        for (int i = 0; i < 250; ++i) {
            asio::ip::tcp::socket s(io);
            asio::error_code ec;
            s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), m_port), ec);
            if (!ec) return;
            ::usleep(20000);
        }
        m_port = 0;
    }
};

// The room server as a child process.
class RoomServerProcess : public ChildServer
{
public:
    RoomServerProcess(int threads, std::uint16_t redisPort)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        const std::string threadArg = std::to_string(threads);
        const std::string redisArg = "127.0.0.1:" + std::to_string(redisPort);
        std::vector<const char*> argv = {
            g_settings.roomd.c_str(), "--port",  "0",         "--bind",          "127.0.0.1",
            "--max-connections",      "1000000", "--threads", threadArg.c_str(), "--quiet"};
        if (redisPort != 0) {
            argv.push_back("--redis");
            argv.push_back(redisArg.c_str());
        }
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(pipeFds[1], 1);
            ::close(pipeFds[0]);
            ::execv(argv[0], const_cast<char**>(argv.data()));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        std::string line;
        char c;
        while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(pipeFds[0]);
        if (line.rfind("port ", 0) == 0) m_port = std::uint16_t(std::stoi(line.substr(5)));
    }
};

// CLOCK_REALTIME minus the steady clock, in nanoseconds: the kernel stamps
// received data by the real-time clock, the boards time relays by the steady one.
std::int64_t realtimeMinusSteadyNs()
{
    timespec real{};
    ::clock_gettime(CLOCK_REALTIME, &real);
    const auto steady = Clock::now().time_since_epoch();
    return std::int64_t(real.tv_sec) * 1'000'000'000 + real.tv_nsec -
           std::chrono::duration_cast<std::chrono::nanoseconds>(steady).count();
}

// What every lane shares: written before the teachers start, read-only after.
struct Run
{
    std::atomic<int> joined{0};
    std::atomic<int> failed{0};
    Clock::time_point windowStart = Clock::time_point::max();
    Clock::time_point windowEnd = Clock::time_point::max();
    std::int64_t realtimeOffsetNs = 0;
};

// One event loop of boards on a thread of its own; its figures are touched by
// that thread only until it is joined.
struct Lane
{
    asio::io_context io;
    std::thread thread;
    std::vector<std::uint32_t> latenciesUs;  // send to handled
    std::vector<Clock::time_point> sentAt;   // of each of latenciesUs, in the same order
    std::vector<std::uint32_t> toSocketUs;   // send to the kernel's stamp on the relayed frame
    std::vector<std::uint32_t> boardUs;      // the kernel's stamp to handled
    std::vector<std::uint32_t> tickLateUs;   // a teacher's timer behind its expiry
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};

// One board: joins its room, a teacher sends on a timer, everybody measures
// the drawing commands that reach it.
class Board : public std::enable_shared_from_this<Board>
{
public:
    Board(Lane& lane, Run& run, int room, bool teacher)
        : m_socket(lane.io),
          m_timer(lane.io),
          m_lane(lane),
          m_run(run),
          m_room(room),
          m_teacher(teacher),
          m_assembler(1 << 20)
    {
    }
    // Both on the lane's thread.
    void Start(const asio::ip::tcp::endpoint& server);
    void StartSending(Clock::duration offset);
    void Stop()
    {
        m_timer.cancel();
        asio::error_code ignored;
        m_socket.close(ignored);
    }

private:
    void read();
    void drain();
    void onBody(std::span<const std::uint8_t> body, Clock::time_point stamped, Clock::time_point handled);
    void send(std::vector<std::uint8_t> frame);
    void tick();

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    Lane& m_lane;
    Run& m_run;
    int m_room;
    bool m_teacher;
    FrameAssembler m_assembler;
    std::array<std::uint8_t, 65536> m_buffer{};
    std::uint32_t m_userId = 0;
};

void Board::Start(const asio::ip::tcp::endpoint& server)
{
    m_socket.async_connect(server, [self = shared_from_this()](const asio::error_code& ec) {
        if (ec) {
            self->m_run.failed++;
            return;
        }
        self->m_socket.set_option(asio::ip::tcp::no_delay(true));
        const int on = 1;
        ::setsockopt(self->m_socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        self->m_socket.non_blocking(true);
        self->send(EncodeGetUserId());
        self->read();
    });
}

void Board::read()
{
    m_socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->drain();
    });
}

// Reads what is there with the kernel's receive stamp. For TCP the stamp is
// that of the last segment a read took, so a read that takes several frames
// gives the earlier ones a later stamp: their time before the stamp can only
// be overstated, never their time in this process.
void Board::drain()
{
    for (;;) {
        iovec iov{m_buffer.data(), m_buffer.size()};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control{};
        msghdr message{};
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t n = ::recvmsg(m_socket.native_handle(), &message, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return;
        const Clock::time_point handled = Clock::now();
        Clock::time_point stamped = handled;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec t{};
            std::memcpy(&t, CMSG_DATA(c), sizeof t);
            const std::int64_t realNs = std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
            stamped = Clock::time_point(std::chrono::nanoseconds(realNs - m_run.realtimeOffsetNs));
        }
        m_assembler.Feed(std::span(m_buffer).first(std::size_t(n)),
                         [&](std::span<const std::uint8_t> body) { onBody(body, stamped, handled); });
    }
    read();
}

void Board::onBody(std::span<const std::uint8_t> body, Clock::time_point stamped, Clock::time_point handled)
{
    const std::uint8_t code = body[0] & kCodeMask;
    if (code == GET_USERID && m_userId == 0) {
        m_userId = *ParseUserIdReply(body);
        send(EncodeJoin({"room" + std::to_string(m_room), m_userId, "board" + std::to_string(m_userId)}));
        m_run.joined++;
        return;
    }
    if (code != CC_DRAWENTITY) return;
    const auto payload = CommandPayload(body);
    if (!payload || payload->size() < 8) return;
    std::int64_t sentNs;
    std::memcpy(&sentNs, payload->data(), sizeof sentNs);
    const Clock::time_point sentAt{std::chrono::nanoseconds(sentNs)};
    if (sentAt < m_run.windowStart || sentAt >= m_run.windowEnd) return;
    auto us = [](Clock::duration d) {
        return std::uint32_t(
            std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
    };
    m_lane.received++;
    m_lane.latenciesUs.push_back(us(handled - sentAt));
    m_lane.sentAt.push_back(sentAt);
    m_lane.toSocketUs.push_back(us(stamped - sentAt));
    m_lane.boardUs.push_back(us(handled - stamped));
}

void Board::send(std::vector<std::uint8_t> frame)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(frame));
    asio::async_write(m_socket, asio::buffer(*bytes), [bytes](const asio::error_code&, std::size_t) {});
}

void Board::StartSending(Clock::duration offset)
{
    if (!m_teacher) return;
    m_timer.expires_after(offset);
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->tick();
    });
}

void Board::tick()
{
    // A drawing command of a typical size: a small compressed entity.
    std::vector<std::uint8_t> payload(200, 0x42);
    // The send time is read here, not taken from the timer: a timer that fired
    // late delays the command, not its relay.
    const Clock::time_point now = Clock::now();
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::memcpy(payload.data(), &ns, sizeof ns);
    if (now >= m_run.windowStart && now < m_run.windowEnd) {
        m_lane.sent++;
        m_lane.tickLateUs.push_back(std::uint32_t(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::microseconds>(now - m_timer.expiry()).count())));
    }
    send(EncodeCommandFrame(CC_DRAWENTITY, payload));
    m_timer.expires_at(m_timer.expiry() + std::chrono::milliseconds(g_settings.intervalMs));
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->tick();
    });
}

void WaitUntil(Clock::time_point deadline, const std::function<bool()>& done)
{
    while (Clock::now() < deadline && !(done && done())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<std::uint32_t> merged(const std::vector<std::unique_ptr<Lane>>& lanes,
                                  std::vector<std::uint32_t> Lane::*field)
{
    std::vector<std::uint32_t> all;
    for (const auto& lane : lanes) all.insert(all.end(), ((*lane).*field).begin(), ((*lane).*field).end());
    std::sort(all.begin(), all.end());
    return all;
}

double percentile(const std::vector<std::uint32_t>& sorted, double p)
{
    return sorted.empty() ? 0.0 : double(sorted[std::size_t(p * double(sorted.size() - 1))]);
}

void BM_RoomServerLoad(benchmark::State& state, int rooms, int boardsPerRoom)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (auto _ : state) {
        std::unique_ptr<RedisServerProcess> redis;
        if (g_settings.daemons > 1 || g_settings.redis) {
            redis = std::make_unique<RedisServerProcess>();
            if (redis->Port() == 0) {
                state.SkipWithError("redis-server did not start");
                return;
            }
        }
        std::vector<std::unique_ptr<RoomServerProcess>> servers;
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (int d = 0; d < g_settings.daemons; ++d) {
            servers.push_back(std::make_unique<RoomServerProcess>(g_settings.serverThreads, redis ? redis->Port() : 0));
            if (servers.back()->Port() == 0) {
                state.SkipWithError("the room server did not start");
                return;
            }
            endpoints.emplace_back(asio::ip::make_address("127.0.0.1"), servers.back()->Port());
        }
        auto serverCpu = [&] {
            double total = 0;
            for (const auto& s : servers) total += s->CpuSeconds();
            return total;
        };
        Run run;
        run.realtimeOffsetNs = realtimeMinusSteadyNs();
        std::vector<std::unique_ptr<Lane>> lanes;
        lanes.reserve(std::size_t(g_settings.boardThreads));
        for (int t = 0; t < g_settings.boardThreads; ++t) lanes.push_back(std::make_unique<Lane>());
        std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
        work.reserve(lanes.size());
        for (auto& lane : lanes) {
            work.push_back(asio::make_work_guard(lane->io));
            lane->thread = std::thread([&io = lane->io] { io.run(); });
        }
        auto finish = [&] {
            for (auto& w : work) w.reset();
            for (auto& lane : lanes) {
                lane->io.stop();
                if (lane->thread.joinable()) lane->thread.join();
            }
        };
        std::vector<std::shared_ptr<Board>> boards;
        for (int r = 0; r < rooms; ++r) {
            Lane& lane = *lanes[std::size_t(r) % lanes.size()];
            for (int b = 0; b < boardsPerRoom; ++b) boards.push_back(std::make_shared<Board>(lane, run, r, b == 0));
        }
        auto onLane = [&](std::size_t board, auto task) {
            asio::post(lanes[(board / std::size_t(boardsPerRoom)) % lanes.size()]->io, std::move(task));
        };
        // Connect in batches so the listen queue never overflows.
        const int total = rooms * boardsPerRoom;
        for (int i = 0; i < total; i += 100) {
            // Dealt out over the daemons: a room's boards sit on all of them.
            for (int k = i; k < std::min(total, i + 100); ++k) {
                onLane(std::size_t(k), [board = boards[std::size_t(k)],
                                        to = endpoints[std::size_t(k) % endpoints.size()]] { board->Start(to); });
            }
            const int batchEnd = std::min(total, i + 100);
            WaitUntil(Clock::now() + std::chrono::seconds(10), [&] { return run.joined + run.failed >= batchEnd; });
            if (run.joined < batchEnd) break;  // refused or stuck: no use waiting for the rest
        }
        if (run.joined != total) {
            finish();
            state.SkipWithError("not every board could join");
            return;
        }
        WaitUntil(Clock::now() + std::chrono::milliseconds(300), {});

        // Warm up for one second, then measure. The window is set before any
        // teacher starts, so the lanes only ever read it.
        run.windowStart = Clock::now() + std::chrono::seconds(1);
        run.windowEnd = run.windowStart + std::chrono::milliseconds(std::int64_t(g_settings.seconds * 1000));
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> spread(0, g_settings.intervalMs - 1);
        for (std::size_t k = 0; k < boards.size(); ++k) {
            const auto offset = std::chrono::milliseconds(spread(rng));
            onLane(k, [board = boards[k], offset] { board->StartSending(offset); });
        }
        WaitUntil(run.windowStart, {});
        const double clientBefore = cpuSecondsOf(::getpid());
        const double cpuBefore = serverCpu();
        const double redisBefore = redis ? redis->CpuSeconds() : 0;
        const auto softirqThreads = ksoftirqdPids();
        auto softirqCpu = [&] {
            double total = 0;
            for (const pid_t pid : softirqThreads) total += cpuSecondsOf(pid);
            return total;
        };
        const double softirqBefore = softirqCpu();
        const double stealBefore = stealSeconds();
        std::optional<StallProbe> probe;
        probe.emplace();
        WaitUntil(run.windowEnd, {});
        const double cpuAfter = serverCpu();
        const double clientAfter = cpuSecondsOf(::getpid());
        const double redisAfter = redis ? redis->CpuSeconds() : 0;
        const double softirqAfter = softirqCpu();
        const double stealAfter = stealSeconds();
        const double stallLongestMs = probe->LongestMs();
        const double stalledMs = probe->StalledMs();
        const auto stalls = probe->Stalls();
        probe.reset();
        // Let the last commands of the window arrive.
        WaitUntil(run.windowEnd + std::chrono::milliseconds(500), {});
        for (std::size_t k = 0; k < boards.size(); ++k) onLane(k, [board = boards[k]] { board->Stop(); });
        WaitUntil(Clock::now() + std::chrono::milliseconds(100), {});
        finish();

        std::uint64_t sent = 0;
        std::uint64_t received = 0;
        for (const auto& lane : lanes) {
            sent += lane->sent;
            received += lane->received;
        }
        const auto l = merged(lanes, &Lane::latenciesUs);
        const auto toSocket = merged(lanes, &Lane::toSocketUs);
        const auto board = merged(lanes, &Lane::boardUs);
        const auto tickLate = merged(lanes, &Lane::tickLateUs);
        // The relays that no stall of the machine overlapped: what the daemon
        // and the boards did with the time they had. A busy machine of our own
        // making stalls the probe too, so these hide overload as well: read
        // them only beside the share they leave out.
        std::vector<std::uint32_t> outside;
        for (const auto& lane : lanes) {
            for (std::size_t i = 0; i < lane->latenciesUs.size(); ++i) {
                const Clock::time_point from = lane->sentAt[i];
                const Clock::time_point to = from + std::chrono::microseconds(lane->latenciesUs[i]);
                // The first stall ending after the send; it overlaps when it begins before the relay ended.
                const auto it =
                    std::lower_bound(stalls.begin(), stalls.end(), from,
                                     [](const auto& stall, Clock::time_point t) { return stall.second < t; });
                if (it == stalls.end() || it->first > to) outside.push_back(lane->latenciesUs[i]);
            }
        }
        std::sort(outside.begin(), outside.end());
        state.SetIterationTime(g_settings.seconds);
        state.counters["p50_us"] = percentile(l, 0.50);
        state.counters["p99_us"] = percentile(l, 0.99);
        state.counters["max_us"] = l.empty() ? 0.0 : double(l.back());
        // The two parts of a relay, each its own distribution (the slowest
        // relays of one need not be those of the other).
        state.counters["p99_to_socket_us"] = percentile(toSocket, 0.99);
        state.counters["p99_board_us"] = percentile(board, 0.99);
        state.counters["p99_tick_late_us"] = percentile(tickLate, 0.99);
        state.counters["server_cpu_pct"] = 100.0 * (cpuAfter - cpuBefore) / g_settings.seconds;
        // All board threads together: near 100 per thread the figures show the
        // load generator's limit, not the server's.
        state.counters["boards_cpu_pct"] = 100.0 * (clientAfter - clientBefore) / g_settings.seconds;
        if (redis) state.counters["redis_cpu_pct"] = 100.0 * (redisAfter - redisBefore) / g_settings.seconds;
        state.counters["relayed_per_s"] = double(received) / g_settings.seconds;
        // What one delivered relay costs the daemons, reading the sender's
        // frame and the publishing through Redis included.
        state.counters["server_us_per_relay"] = received == 0 ? 0.0 : 1e6 * (cpuAfter - cpuBefore) / double(received);
        state.counters["ksoftirqd_cpu_pct"] = 100.0 * (softirqAfter - softirqBefore) / g_settings.seconds;
        // 100 = one CPU's worth of the window taken by the host.
        state.counters["steal_pct"] = 100.0 * (stealAfter - stealBefore) / g_settings.seconds;
        state.counters["stall_longest_ms"] = stallLongestMs;
        state.counters["p99_outside_stalls_us"] = percentile(outside, 0.99);
        state.counters["in_stalls_pct"] =
            l.empty() ? 0.0 : 100.0 * double(l.size() - outside.size()) / double(l.size());
        state.counters["stalled_ms"] = stalledMs;
        state.counters["missing"] = double(sent * std::uint64_t(boardsPerRoom - 1)) - double(received);
    }
}

bool takeOption(std::string_view arg, std::string_view name, std::string& value)
{
    if (arg.substr(0, name.size()) != name) return false;
    value = std::string(arg.substr(name.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (takeOption(argv[i], "--seconds=", value)) {
            g_settings.seconds = std::max(0.5, std::stod(value));
        } else if (takeOption(argv[i], "--interval-ms=", value)) {
            g_settings.intervalMs = std::max(1, std::stoi(value));
        } else if (takeOption(argv[i], "--server-threads=", value)) {
            g_settings.serverThreads = std::max(1, std::stoi(value));
        } else if (takeOption(argv[i], "--board-threads=", value)) {
            g_settings.boardThreads = std::clamp(std::stoi(value), 1, 64);
        } else if (takeOption(argv[i], "--daemons=", value)) {
            g_settings.daemons = std::clamp(std::stoi(value), 1, 16);
        } else if (takeOption(argv[i], "--roomd=", value)) {
            g_settings.roomd = value;
        } else if (std::string_view(argv[i]) == "--redis") {
            g_settings.redis = true;
        } else if (takeOption(argv[i], "--scenarios=", value)) {
            g_settings.scenarios.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');) {
                const auto x = item.find('x');
                if (x != std::string::npos)
                    g_settings.scenarios.emplace_back(std::stoi(item.substr(0, x)), std::stoi(item.substr(x + 1)));
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (const auto& [rooms, boards] : g_settings.scenarios) {
        std::string name = "RoomServerLoad/" + std::to_string(rooms) + "rooms_x_" + std::to_string(boards) + "boards";
        if (g_settings.daemons > 1 || g_settings.redis)
            name += "/" + std::to_string(g_settings.daemons) + "daemons_redis";
        benchmark::RegisterBenchmark(name.c_str(), BM_RoomServerLoad, rooms, boards)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

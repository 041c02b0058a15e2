// Load on the room server: many rooms of boards on loopback, each teacher
// sending one drawing command per interval; every other board of the room
// measures how long the relay took. The server runs as its own process so its
// CPU time can be read from /proc.
//
// With --daemons=N (N > 1) or --redis, a private redis-server is started and N
// room daemons share the rooms through it; the boards of every room are dealt
// out over the daemons in turn, so most relays cross from one daemon to
// another.
//
//   bench_server_load [--seconds=S] [--interval-ms=N] [--scenarios=50x30,1x200]
//                     [--server-threads=N] [--daemons=N] [--redis] [--roomd=PATH]
//                     [benchmark options]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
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

struct Run;

// One board: joins its room, a teacher sends on a timer, everybody measures
// the drawing commands that reach it.
class Board : public std::enable_shared_from_this<Board>
{
public:
    Board(asio::io_context& io, Run& run, int room, bool teacher)
        : m_socket(io), m_timer(io), m_run(run), m_room(room), m_teacher(teacher), m_assembler(1 << 20)
    {
    }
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
    void onBody(std::span<const std::uint8_t> body);
    void send(std::vector<std::uint8_t> frame);
    void tick();

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    Run& m_run;
    int m_room;
    bool m_teacher;
    FrameAssembler m_assembler;
    std::array<std::uint8_t, 65536> m_buffer{};
    std::uint32_t m_userId = 0;
};

struct Run
{
    int joined = 0;
    int failed = 0;
    bool measuring = false;
    Clock::time_point windowStart;
    Clock::time_point windowEnd;
    std::vector<std::uint32_t> latenciesUs;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
};

void Board::Start(const asio::ip::tcp::endpoint& server)
{
    m_socket.async_connect(server, [self = shared_from_this()](const asio::error_code& ec) {
        if (ec) {
            self->m_run.failed++;
            return;
        }
        self->m_socket.set_option(asio::ip::tcp::no_delay(true));
        self->send(EncodeGetUserId());
        self->read();
    });
}

void Board::read()
{
    m_socket.async_read_some(
        asio::buffer(m_buffer), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
            if (ec) return;
            self->m_assembler.Feed(std::span(self->m_buffer).first(n),
                                   [&](std::span<const std::uint8_t> body) { self->onBody(body); });
            self->read();
        });
}

void Board::onBody(std::span<const std::uint8_t> body)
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
    if (m_run.measuring && sentAt >= m_run.windowStart && sentAt < m_run.windowEnd) {
        m_run.received++;
        m_run.latenciesUs.push_back(
            std::uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sentAt).count()));
    }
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
    const Clock::time_point now = Clock::now();
    const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::memcpy(payload.data(), &ns, sizeof ns);
    if (m_run.measuring && now >= m_run.windowStart && now < m_run.windowEnd) m_run.sent++;
    send(EncodeCommandFrame(CC_DRAWENTITY, payload));
    m_timer.expires_at(m_timer.expiry() + std::chrono::milliseconds(g_settings.intervalMs));
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->tick();
    });
}

void RunUntil(asio::io_context& io, Clock::time_point deadline, const std::function<bool()>& done)
{
    while (Clock::now() < deadline && !(done && done())) {
        io.run_for(std::chrono::milliseconds(20));
        if (io.stopped()) io.restart();
    }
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
        asio::io_context io;
        Run run;
        std::vector<std::shared_ptr<Board>> boards;
        for (int r = 0; r < rooms; ++r)
            for (int b = 0; b < boardsPerRoom; ++b) boards.push_back(std::make_shared<Board>(io, run, r, b == 0));
        // Connect in batches so the listen queue never overflows.
        const int total = rooms * boardsPerRoom;
        for (int i = 0; i < total; i += 100) {
            // Dealt out over the daemons: a room's boards sit on all of them.
            for (int k = i; k < std::min(total, i + 100); ++k)
                boards[std::size_t(k)]->Start(endpoints[std::size_t(k) % endpoints.size()]);
            const int batchEnd = std::min(total, i + 100);
            RunUntil(io, Clock::now() + std::chrono::seconds(10), [&] { return run.joined + run.failed >= batchEnd; });
            if (run.joined < batchEnd) break;  // refused or stuck: no use waiting for the rest
        }
        if (run.joined != total) {
            state.SkipWithError("not every board could join");
            return;
        }
        RunUntil(io, Clock::now() + std::chrono::milliseconds(300), {});

        std::mt19937 rng(1);
        std::uniform_int_distribution<int> spread(0, g_settings.intervalMs - 1);
        for (auto& b : boards) b->StartSending(std::chrono::milliseconds(spread(rng)));
        // Warm up for one second, then measure.
        run.windowStart = Clock::now() + std::chrono::seconds(1);
        run.windowEnd = run.windowStart + std::chrono::milliseconds(std::int64_t(g_settings.seconds * 1000));
        run.measuring = true;
        RunUntil(io, run.windowStart, {});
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
        RunUntil(io, run.windowEnd, {});
        const double cpuAfter = serverCpu();
        const double clientAfter = cpuSecondsOf(::getpid());
        const double redisAfter = redis ? redis->CpuSeconds() : 0;
        const double softirqAfter = softirqCpu();
        // Let the last commands of the window arrive.
        RunUntil(io, run.windowEnd + std::chrono::milliseconds(500), {});
        for (auto& b : boards) b->Stop();
        io.run_for(std::chrono::milliseconds(100));

        auto& l = run.latenciesUs;
        std::sort(l.begin(), l.end());
        auto pct = [&](double p) { return l.empty() ? 0.0 : double(l[std::size_t(p * double(l.size() - 1))]); };
        state.SetIterationTime(g_settings.seconds);
        state.counters["p50_us"] = pct(0.50);
        state.counters["p99_us"] = pct(0.99);
        state.counters["max_us"] = l.empty() ? 0.0 : double(l.back());
        state.counters["server_cpu_pct"] = 100.0 * (cpuAfter - cpuBefore) / g_settings.seconds;
        // The boards run in this one thread: near 100 % the figures show the
        // load generator's limit, not the server's.
        state.counters["boards_cpu_pct"] = 100.0 * (clientAfter - clientBefore) / g_settings.seconds;
        if (redis) state.counters["redis_cpu_pct"] = 100.0 * (redisAfter - redisBefore) / g_settings.seconds;
        state.counters["relayed_per_s"] = double(run.received) / g_settings.seconds;
        // What one delivered relay costs the daemons, reading the sender's
        // frame and the publishing through Redis included.
        state.counters["server_us_per_relay"] =
            run.received == 0 ? 0.0 : 1e6 * (cpuAfter - cpuBefore) / double(run.received);
        state.counters["ksoftirqd_cpu_pct"] = 100.0 * (softirqAfter - softirqBefore) / g_settings.seconds;
        state.counters["missing"] = double(run.sent * std::uint64_t(boardsPerRoom - 1)) - double(run.received);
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

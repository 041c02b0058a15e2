// slatix-roomd: the room server of the collaborative whiteboard.

#include <cstdio>
#include <memory>
#include <string>

#include "lib/wire/room_messages.h"
#include "server/core/daemon.h"
#include "server/core/log.h"
#include "server/core/options.h"
#include "server/roomd/cluster.h"
#include "server/roomd/room_service.h"

int main(int argc, char** argv)
{
    using namespace slatix::server;
    CommonOptions options;
    RoomServiceConfig config;
    ClusterConfig clusterConfig;
    bool clustered = false;
    OptionParser parser;
    AddCommonOptions(parser, options);
    // Repeatable: each use adds one file server, and a host longer than kMaxFileServerHost makes
    // the option fail.
    parser.Add(
        "file-server", "HOST:PORT",
        "file server announced to boards (host at most 20 characters); repeat it to share rooms among several",
        [&config](std::string_view v) {
            FileServerAddress address;
            if (!ParseHostPort(v, address.host, address.port) || address.host.size() > slatix::wire::kMaxFileServerHost)
                return false;
            config.fileServers.push_back(std::move(address));
            return true;
        });
    // Zero is refused along with anything ParseSize does not accept.
    parser.Add("max-name", "BYTES", "longest participant name kept (default 1024)",
               [&config](std::string_view v) { return ParseSize(v, config.maxNameBytes) && config.maxNameBytes > 0; });
    parser.Add("redis", "HOST:PORT", "serve rooms together with the other room daemons on this Redis",
               [&](std::string_view v) {
                   // clustered follows the parse result, so a bad address fails the option.
                   clustered = ParseHostPort(v, clusterConfig.host, clusterConfig.port);
                   return clustered;
               });
    parser.Add("presence-expiry", "S",
               "with --redis: a daemon silent this long is taken for dead and its boards logged out (default 10)",
               [&clusterConfig](std::string_view v) {
                   // Anything below 200 ms is refused; the heartbeat and sweep intervals derived
                   // from it never drop under 50 ms.
                   return ParseSeconds(v, clusterConfig.presenceExpiry) &&
                          clusterConfig.presenceExpiry >= std::chrono::milliseconds(200);
               });
    std::string error;
    if (!parser.Parse(argc, argv, error)) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        std::fputs(parser.Usage("slatix-roomd").c_str(), error.empty() ? stdout : stderr);
        // A failed parse with an empty error prints usage to stdout and exits 0; a real error goes
        // to stderr with exit code 2.
        return error.empty() ? 0 : 2;
    }
    if (!options.portGiven) {
        std::fprintf(stderr, "--port is required (0 picks a free port)\n");
        return 2;
    }
    // The room server keeps nothing on disk; --data is accepted for symmetry
    // with the file server.
    ServerStats stats;
    Daemon daemon(options, stats);
    std::unique_ptr<Cluster> cluster;
    if (clustered) {
        // Frames from the bus are checked against the same frame limit as the common options set.
        clusterConfig.maxFrameBody = options.limits.maxFrame;
        cluster = std::make_unique<Cluster>(daemon.Io().get_executor(), clusterConfig, stats);
        // Cluster shutdown is left until the daemon has drained, and it runs the daemon's
        // completion callback once Redis has answered what was queued, or at once when not
        // connected.
        daemon.SetDrainedHook([&cluster](std::function<void()> done) { cluster->Shutdown(std::move(done)); });
        cluster->Start();
    }
    // A null cluster pointer means a standalone daemon; the service, declared after the cluster,
    // is destroyed before it.
    RoomService service(daemon.Io().get_executor(), config, stats, cluster.get());
    if (config.fileServers.empty()) LogLine("no --file-server given: GET_FILE_SERVER stays unanswered");
    return daemon.Run([&service](const std::shared_ptr<Peer>& peer) { return service.NewSession(peer); }, {});
}

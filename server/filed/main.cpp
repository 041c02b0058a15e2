// slatix-filed: the file server of the collaborative whiteboard.

#include <algorithm>
#include <cstdio>
#include <string>

#include "server/core/daemon.h"
#include "server/core/log.h"
#include "server/core/options.h"
#include "server/filed/file_service.h"

int main(int argc, char** argv)
{
    using namespace slatix::server;
    // Each option handler returns false to refuse its value.
    CommonOptions options;
    FileServiceConfig config;
    OptionParser parser;
    AddCommonOptions(parser, options);
    parser.Add("max-file", "BYTES", "largest picture or snapshot accepted (default 64M)",
               [&config](std::string_view v) {
                   std::size_t n = 0;
                   // Picture and snapshot sizes are handled as 32-bit values in the upload code,
                   // so larger limits are refused.
                   if (!ParseSize(v, n) || n == 0 || n > 0xFFFFFFFFull) return false;
                   config.maxFileBytes = n;
                   return true;
               });
    parser.Add("max-message", "BYTES", "largest message put together from segments (default 16M)",
               [&config](std::string_view v) {
                   return ParseSize(v, config.segments.maxMessageBytes) && config.segments.maxMessageBytes > 0;
               });
    parser.Add("max-segments", "N", "segments waiting per connection (default 8192)", [&config](std::string_view v) {
        std::uint64_t n = 0;
        if (!ParseUnsigned(v, 1u << 24, n) || n == 0) return false;
        config.segments.maxSegments = n;
        return true;
    });
    parser.Add("max-rooms", "N", "rooms kept at once (default 100000)", [&config](std::string_view v) {
        std::uint64_t n = 0;
        if (!ParseUnsigned(v, 1u << 30, n) || n == 0) return false;
        config.maxRooms = n;
        return true;
    });
    parser.Add("log-sync", "S", "how often command logs are fsynced (default 1; 0 = only at shutdown)",
               [&config](std::string_view v) { return ParseSeconds(v, config.logSyncInterval); });
    std::string error;
    // A false return with no error prints the usage to stdout and exits 0. With an error, the
    // usage goes to stderr and the exit code is 2.
    if (!parser.Parse(argc, argv, error)) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        std::fputs(parser.Usage("slatix-filed").c_str(), error.empty() ? stdout : stderr);
        return error.empty() ? 0 : 2;
    }
    // Port 0 is valid, so the flag rather than the value tells whether a port was given.
    if (!options.portGiven || options.dataDir.empty()) {
        std::fprintf(stderr, "--port and --data are required (port 0 picks a free port)\n");
        return 2;
    }
    config.dataDir = options.dataDir;
    // The buffered limit is raised to at least the message limit; for example, --max-message 48M
    // lifts the default 32M buffered cap to 48M.
    config.segments.maxBufferedBytes = std::max(config.segments.maxBufferedBytes, config.segments.maxMessageBytes);

    ServerStats stats;
    Daemon daemon(options, stats);
    FileService service(daemon.Io().get_executor(), config, stats);
    // Problems found while loading rooms are logged but do not stop the server.
    for (const auto& problem : service.Load()) LogLine(problem);
    service.Start();
    // Run is given the session factory and the stop callback, which makes every log durable.
    return daemon.Run([&service](const std::shared_ptr<Peer>& peer) { return service.NewSession(peer); },
                      [&service] { service.Stop(); });
}

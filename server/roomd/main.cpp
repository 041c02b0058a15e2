// slatix-roomd: the room server of the collaborative whiteboard.

#include <cstdio>
#include <string>

#include "lib/wire/room_messages.h"
#include "server/core/daemon.h"
#include "server/core/log.h"
#include "server/core/options.h"
#include "server/roomd/room_service.h"

int main(int argc, char** argv)
{
    using namespace slatix::server;
    CommonOptions options;
    RoomServiceConfig config;
    OptionParser parser;
    AddCommonOptions(parser, options);
    parser.Add("file-server", "HOST:PORT", "file server announced to boards (host at most 20 characters)",
               [&config](std::string_view v) {
                   return ParseHostPort(v, config.fileServerHost, config.fileServerPort) &&
                          config.fileServerHost.size() <= slatix::wire::kMaxFileServerHost;
               });
    parser.Add("max-name", "BYTES", "longest participant name kept (default 1024)",
               [&config](std::string_view v) { return ParseSize(v, config.maxNameBytes) && config.maxNameBytes > 0; });
    std::string error;
    if (!parser.Parse(argc, argv, error)) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        std::fputs(parser.Usage("slatix-roomd").c_str(), error.empty() ? stdout : stderr);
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
    RoomService service(daemon.Io().get_executor(), config, stats);
    if (config.fileServerHost.empty()) LogLine("no --file-server given: GET_FILE_SERVER stays unanswered");
    return daemon.Run([&service](const std::shared_ptr<Peer>& peer) { return service.NewSession(peer); }, {});
}

#pragma once
// Command-line options of the daemons: "--name value" or "--name=value".

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/connection.h"

namespace slatix::server {

class OptionParser
{
public:
    using Setter = std::function<bool(std::string_view value)>;

    void Add(std::string name, std::string valueName, std::string help, Setter set);
    void AddFlag(std::string name, std::string help, std::function<void()> set);

    // False with `error` set on an unknown option, a missing value or a value
    // its setter refused; false with `error` empty after --help.
    bool Parse(int argc, const char* const* argv, std::string& error);
    std::string Usage(std::string_view program) const;

private:
    struct Option
    {
        std::string name;
        std::string valueName;  // empty for flags
        std::string help;
        Setter set;
    };
    std::vector<Option> m_options;
};

// Options shared by both daemons.
struct CommonOptions
{
    std::string bindAddress = "0.0.0.0";
    std::uint16_t port = 0;
    bool portGiven = false;
    std::string dataDir;
    unsigned threads = 2;
    std::size_t maxConnections = 10000;
    ConnectionLimits limits;
    std::chrono::milliseconds statsInterval{0};
    bool quiet = false;
};

void AddCommonOptions(OptionParser& parser, CommonOptions& options);

// "4096", "64K", "8M", "1G" (powers of 1024).
bool ParseSize(std::string_view text, std::size_t& out);
// Seconds, fractions allowed: "10", "2.5", "0.2".
bool ParseSeconds(std::string_view text, std::chrono::milliseconds& out);
bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& out);
// "host:port"; the host must not be empty.
bool ParseHostPort(std::string_view text, std::string& host, std::uint16_t& port);

}  // namespace slatix::server

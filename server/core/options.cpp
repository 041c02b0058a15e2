/*
 * Parses daemon command lines against a list of named options whose setters check and store each
 * value, and builds the usage text from the same list. Parse walks argv once, takes an inline '='
 * value or the next argument, and stops at the first error. The Parse* helpers give setters strict
 * number, size, duration and address checks, and AddCommonOptions registers the options both
 * daemons share into one CommonOptions.
 */
#include "server/core/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace slatix::server {

void OptionParser::Add(std::string name, std::string valueName, std::string help, Setter set)
{
    m_options.push_back({std::move(name), std::move(valueName), std::move(help), std::move(set)});
}

void OptionParser::AddFlag(std::string name, std::string help, std::function<void()> set)
{
    // Flags have an empty value name, so Parse never consumes the following argument for them; the
    // wrapper ignores whatever value it receives.
    m_options.push_back({std::move(name), {}, std::move(help), [set = std::move(set)](std::string_view) {
                             set();
                             return true;
                         }});
}

bool OptionParser::Parse(int argc, const char* const* argv, std::string& error)
{
    error.clear();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Help wins wherever it appears and returns false with error cleared, so the caller can
        // tell it from a failure; options parsed before it have already been applied.
        if (arg == "--help" || arg == "-h") return false;
        if (arg.substr(0, 2) != "--") {
            error = "unexpected argument: " + std::string(arg);
            return false;
        }
        std::string_view name = arg.substr(2);
        std::string_view value;
        bool inlineValue = false;
        // Only the first '=' splits: "--bind=a=b" gives name "bind" and value "a=b".
        if (const auto eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const Option* option = nullptr;
        // There is no break, so if two options share a name, the one added last is used.
        for (const auto& o : m_options)
            if (o.name == name) option = &o;
        if (!option) {
            error = "unknown option: --" + std::string(name);
            return false;
        }
        if (!option->valueName.empty() && !inlineValue) {
            if (i + 1 >= argc) {
                error = "missing value for --" + option->name;
                return false;
            }
            // The next argument is taken as the value even if it starts with "--", so "--data
            // --port" sets the data directory to "--port".
            value = argv[++i];
        }
        if (!option->set(value)) {
            error = "bad value for --" + option->name + ": " + std::string(value);
            return false;
        }
    }
    return true;
}

std::string OptionParser::Usage(std::string_view program) const
{
    std::string text = "usage: " + std::string(program) + " [options]\n";
    for (const auto& o : m_options) {
        std::string head = "  --" + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        // Pads the name column to 32 characters so help texts line up; a longer head is kept whole
        // and followed by one space.
        if (head.size() < 32) head.resize(32, ' ');
        text += head + " " + o.help + "\n";
    }
    return text;
}

bool ParseUnsigned(std::string_view text, std::uint64_t max, std::uint64_t& out)
{
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Rejects empty text, trailing characters, a sign or leading space (from_chars accepts none of
    // these for unsigned types), overflow, and values above max. out is left untouched on any
    // failure.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v > max) return false;
    out = v;
    return true;
}

bool ParseSize(std::string_view text, std::size_t& out)
{
    if (text.empty()) return false;
    std::uint64_t factor = 1;
    switch (text.back()) {
        case 'k':
        case 'K':
            factor = 1024;
            break;
        case 'm':
        case 'M':
            factor = 1024 * 1024;
            break;
        case 'g':
        case 'G':
            factor = 1024 * 1024 * 1024;
            break;
        default:
            break;
    }
    // Only one suffix letter is stripped, so "64K" parses 64 and yields 65536, while "64KB" fails
    // because 'B' stays in the digits.
    if (factor != 1) text.remove_suffix(1);
    std::uint64_t v = 0;
    if (!ParseUnsigned(text, std::uint64_t(1) << 40, v)) return false;
    out = std::size_t(v * factor);
    return true;
}

bool ParseSeconds(std::string_view text, std::chrono::milliseconds& out)
{
    // Text longer than 32 characters is refused before copying; strtod needs the NUL-terminated
    // copy.
    if (text.empty() || text.size() > 32) return false;
    const std::string s(text);
    char* end = nullptr;
    const double seconds = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return false;
    // Rounded to whole milliseconds: "2.5" gives 2500 ms, and "0.0004" gives 0 ms.
    out = std::chrono::milliseconds(std::llround(seconds * 1000));
    return true;
}

bool ParseHostPort(std::string_view text, std::string& host, std::uint16_t& port)
{
    // Splits at the last colon, so a host that contains colons keeps them: "::1:80" gives host
    // "::1" and port 80. ":80" and port 0 are refused.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::uint64_t p = 0;
    if (!ParseUnsigned(text.substr(colon + 1), 65535, p) || p == 0) return false;
    host = std::string(text.substr(0, colon));
    port = std::uint16_t(p);
    return true;
}

// Every setter captures o by reference, so o must outlive the parser's Parse call.
void AddCommonOptions(OptionParser& parser, CommonOptions& o)
{
    // Unlike ParseHostPort, this accepts 0; portGiven records that a port was set explicitly.
    parser.Add("port", "N", "TCP port; 0 binds a free port and prints \"port N\" first", [&o](std::string_view v) {
        std::uint64_t p = 0;
        if (!ParseUnsigned(v, 65535, p)) return false;
        o.port = std::uint16_t(p);
        o.portGiven = true;
        return true;
    });
    parser.Add("bind", "ADDR", "address to listen on (default 0.0.0.0)", [&o](std::string_view v) {
        o.bindAddress = std::string(v);
        return !v.empty();
    });
    parser.Add("data", "DIR", "data directory", [&o](std::string_view v) {
        o.dataDir = std::string(v);
        return !v.empty();
    });
    parser.Add("threads", "N", "I/O threads (default 2)", [&o](std::string_view v) {
        std::uint64_t n = 0;
        if (!ParseUnsigned(v, 256, n) || n == 0) return false;
        o.threads = unsigned(n);
        return true;
    });
    parser.Add("max-connections", "N", "connections accepted at once (default 10000)", [&o](std::string_view v) {
        std::uint64_t n = 0;
        if (!ParseUnsigned(v, 1000000, n) || n == 0) return false;
        o.maxConnections = n;
        return true;
    });
    parser.Add("max-frame", "BYTES", "largest incoming frame body (default 64K)",
               [&o](std::string_view v) { return ParseSize(v, o.limits.maxFrame) && o.limits.maxFrame >= 16; });
    parser.Add("queue-soft", "BYTES", "per-client send queue soft limit (default 1M)",
               [&o](std::string_view v) { return ParseSize(v, o.limits.queueSoftBytes); });
    parser.Add("queue-soft-seconds", "S", "time a client may stay above the soft limit (default 3)",
               [&o](std::string_view v) { return ParseSeconds(v, o.limits.softDuration); });
    parser.Add("queue-hard", "BYTES", "per-client send queue hard limit (default 8M)",
               [&o](std::string_view v) { return ParseSize(v, o.limits.queueHardBytes); });
    parser.Add("write-timeout", "S", "longest time one write may take (default 10)", [&o](std::string_view v) {
        // The timeout must still be positive after rounding, so a value such as "0.0004", which
        // becomes 0 ms, is refused.
        return ParseSeconds(v, o.limits.writeTimeout) && o.limits.writeTimeout.count() > 0;
    });
    parser.Add("socket-buffer", "BYTES", "kernel send buffer per client (default: the system's)",
               [&o](std::string_view v) {
                   return ParseSize(v, o.limits.socketSendBuffer) && o.limits.socketSendBuffer <= (1u << 30);
               });
    parser.Add("stats-interval", "S", "print a statistics line this often (default off; SIGUSR1 prints one)",
               [&o](std::string_view v) { return ParseSeconds(v, o.statsInterval); });
    parser.AddFlag("quiet", "no diagnostics on standard error", [&o] { o.quiet = true; });
}

}  // namespace slatix::server

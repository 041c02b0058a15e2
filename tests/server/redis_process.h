#pragma once
// A private redis-server for a test, on a free loopback port, without
// persistence. It can be stopped and started again on the same port.

#include <cstdint>
#include <string>

namespace slatix::server::test {

class RedisProcess
{
public:
    RedisProcess();
    ~RedisProcess();
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    bool Running() const { return m_pid > 0; }
    std::uint16_t Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Kills it at once (no chance to say goodbye to clients).
    void Kill();
    // Starts again on the same port; true once it answers.
    bool Start();
    // One command on a fresh connection, inline syntax; the raw reply.
    std::string Command(const std::string& line) const;

private:
    int m_pid = -1;
    std::uint16_t m_port = 0;
};

}  // namespace slatix::server::test

#pragma once
// What the protocol logic of a server sees of a connection.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace slatix::server {

// A frame encoded once and shared by every recipient; the bytes never change
// after they are made.
using SharedFrame = std::shared_ptr<const std::vector<std::uint8_t>>;

inline SharedFrame MakeFrame(std::vector<std::uint8_t> bytes)
{
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Something frames can be sent to. Thread-safe; neither call blocks.
class Peer
{
public:
    virtual ~Peer() = default;
    // Queues the frame behind earlier ones. Frames are never dropped: a peer
    // that cannot keep up is disconnected instead.
    virtual void Deliver(SharedFrame frame) = 0;
    virtual void Disconnect() = 0;
    virtual std::uint64_t PeerId() const = 0;
    // Runs the task where the session's handler runs, one at a time with its
    // calls, unless the connection has closed by then.
    virtual void Post(std::function<void()> task)
    {
        auto run = std::move(task);
        run();
    }
};

// Protocol state of one connection. Called on the connection's strand, one
// body at a time; the body is valid only during the call.
class SessionHandler
{
public:
    virtual ~SessionHandler() = default;
    virtual void OnBody(std::span<const std::uint8_t> body) = 0;
    // Called once, after the last OnBody.
    virtual void OnClosed() = 0;
};

}  // namespace slatix::server

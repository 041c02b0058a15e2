#pragma once
// What the room connection tells the control's container. Fired synchronously
// on the UI thread; the control turns each into its event of the same name.

#include <cstdint>
#include <string>

#include "platform/net/async_socket.h"

namespace slatix {

class IRoomEvents
{
public:
    virtual ~IRoomEvents() = default;
    virtual void OnSocketConnect(int error, net::SOCKET socket) = 0;
    virtual void OnSocketDisConnect() = 0;
    virtual void OnUserLogin(std::uint32_t userId, const std::u16string& name) = 0;
    virtual void OnUserLogout(std::uint32_t userId, const std::u16string& name) = 0;
    // One line per participant: decimal id, "|", name, CR LF.
    virtual void OnUserList(const std::u16string& list, int count) = 0;
    virtual void OnRecvMessage(std::uint32_t userId, const std::u16string& name, const std::u16string& text) = 0;
    virtual void OnRequestExit(int exit) = 0;
};

}  // namespace slatix

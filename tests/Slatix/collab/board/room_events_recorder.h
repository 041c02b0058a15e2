/*
 * Turns each room-events callback into one RoomEvent appended to a public vector, tagged by a
 * short name such as "login", "list" or "message", so tests can check what arrived and in what
 * order with Count and Last.
 */
#pragma once
// Records what a board tells its container, in order.

#include <string>
#include <vector>

#include "Slatix/collab/board/room_events.h"

namespace slatix::test {

struct RoomEvent
{
    std::string name;
    // Holds the user id, connect error, list count or exit value, whichever the event carries;
    // unused events leave 0.
    long long number = 0;
    std::u16string text;
    std::u16string text2;
};

class RoomEventsRecorder : public IRoomEvents
{
public:
    void OnSocketConnect(int error, net::SOCKET) override { events.push_back({"connect", error, {}, {}}); }
    void OnSocketDisConnect() override { events.push_back({"disconnect", 0, {}, {}}); }
    void OnUserLogin(std::uint32_t id, const std::u16string& name) override
    {
        events.push_back({"login", id, name, {}});
    }
    void OnUserLogout(std::uint32_t id, const std::u16string& name) override
    {
        events.push_back({"logout", id, name, {}});
    }
    void OnUserList(const std::u16string& list, int count) override { events.push_back({"list", count, list, {}}); }
    void OnRecvMessage(std::uint32_t id, const std::u16string& name, const std::u16string& text) override
    {
        events.push_back({"message", id, name, text});
    }
    void OnRequestExit(int exit) override { events.push_back({"exit", exit, {}, {}}); }

    int Count(const std::string& name) const
    {
        int n = 0;
        for (const auto& e : events) n += e.name == name;
        return n;
    }
    // Scans from the newest entry back and returns nullptr if the name never occurred; the pointer
    // goes stale once events grows.
    const RoomEvent* Last(const std::string& name) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == name) return &*it;
        }
        return nullptr;
    }

    std::vector<RoomEvent> events;
};

}  // namespace slatix::test

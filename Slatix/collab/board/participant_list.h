#pragma once
// The room's participants as the room server last listed them, with the joins
// and logouts it announced since. Each change fires the container's event of
// the same name, while the list is locked.
//
// Changed on the UI thread by the session; Snapshot may be called from any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Slatix/collab/board/room_events.h"
#include "lib/wire/room_messages.h"

namespace slatix {

constexpr std::size_t kMaxUserName = 127;

struct UserInfo
{
    std::uint32_t userId = 0;
    std::u16string name;  // at most kMaxUserName characters
};

class ParticipantList
{
public:
    // Observed, not owned; null fires nothing.
    void SetEvents(IRoomEvents* events) { m_pEvents = events; }

    // The server's whole list (names in CP936): replaces what an earlier one said
    // and fires OnUserList with one "id|name\r\n" line per participant.
    void ReplaceAll(const std::vector<wire::Participant>& participants);
    // Fires OnUserLogin, then lists the user once, under its latest name.
    void Joined(std::uint32_t userId, std::string_view cp936Name);
    // Fires OnUserLogout for every entry of that user, removing it.
    void LoggedOut(std::uint32_t userId);

    // Empty for somebody not listed.
    std::u16string NameOf(std::uint32_t userId) const;
    std::vector<UserInfo> Snapshot() const;

private:
    IRoomEvents* m_pEvents = nullptr;
    // Recursive: an event handler may read the list back.
    mutable std::recursive_mutex m_lock;
    std::vector<UserInfo> m_users;  // guarded by m_lock
};

}  // namespace slatix

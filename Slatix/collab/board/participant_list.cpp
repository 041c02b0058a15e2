/*
 * Keeps the room's participant list under a recursive lock. ReplaceAll rebuilds the list from a
 * server list, and Joined and LoggedOut edit it; each of them calls the observer while the lock is
 * still held. NameOf and Snapshot read the list under the same lock. Names arrive in CP936 and are
 * converted to UTF-16 and clipped before they are stored.
 */
#include "Slatix/collab/board/participant_list.h"

#include <algorithm>

#include "lib/text/cp936.h"

namespace slatix {

namespace {
std::u16string displayName(std::string_view cp936)
{
    std::u16string name = wire::Cp936ToUtf16(cp936);
    // The clip counts UTF-16 code units, so a 130-unit name keeps only its first 127.
    if (name.size() > kMaxUserName) name.resize(kMaxUserName);
    return name;
}

std::u16string decimal(std::uint64_t v)
{
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}
}  // namespace

void ParticipantList::ReplaceAll(const std::vector<wire::Participant>& participants)
{
    std::lock_guard guard(m_lock);
    m_users.clear();
    std::u16string list;
    for (const auto& p : participants) {
        const std::u16string name = displayName(p.name);
        // Each participant adds one line to the text handed to OnUserList: user 42 named "ab"
        // gives "42|ab\r\n". An empty server list clears m_users and fires an empty string.
        list += decimal(p.userId) + u"|" + name + u"\r\n";
        m_users.push_back({p.userId, name});
    }
    if (m_pEvents) m_pEvents->OnUserList(list, 0);
}

void ParticipantList::Joined(std::uint32_t userId, std::string_view cp936Name)
{
    const std::u16string name = displayName(cp936Name);
    std::lock_guard guard(m_lock);
    if (m_pEvents) m_pEvents->OnUserLogin(userId, name);
    // Any earlier entry for the id is dropped first, so a repeated join leaves one entry, moved to
    // the end under the newer name.
    std::erase_if(m_users, [&](const UserInfo& u) { return u.userId == userId; });
    m_users.push_back({userId, name});
}

void ParticipantList::LoggedOut(std::uint32_t userId)
{
    std::lock_guard guard(m_lock);
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (it->userId != userId) {
            ++it;
            continue;
        }
        const UserInfo gone = *it;
        // erase returns the next position, so the loop goes on past the removed entry and catches
        // any further entries with the same id.
        it = m_users.erase(it);
        if (m_pEvents) m_pEvents->OnUserLogout(gone.userId, gone.name);
    }
}

std::u16string ParticipantList::NameOf(std::uint32_t userId) const
{
    std::lock_guard guard(m_lock);
    for (const UserInfo& u : m_users) {
        if (u.userId == userId) return u.name;
    }
    return {};
}

std::vector<UserInfo> ParticipantList::Snapshot() const
{
    std::lock_guard guard(m_lock);
    return m_users;
}

}  // namespace slatix

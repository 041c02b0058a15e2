/*
 * Keeps the two download stages behind separate mutexes: picture requests in arrival order, and
 * shared receive records matched by file id. In every method here the two locks are never held
 * together. IsWaiting and StateText release the first lock before the call that takes the second
 * one.
 */
#include "Slatix/collab/board/download_list.h"

#include <algorithm>

namespace slatix {

namespace {
// Negative values print as 0.
std::u16string decimal(std::int64_t v)
{
    const std::string s = std::to_string(std::max<std::int64_t>(0, v));
    return {s.begin(), s.end()};
}

// Builds one report line. For example, name a.png, size 10, block 2 of 5 and try 1 give
// "FileName:a.png, FileSizze:10, CurBlock/TotalBlock=2/5, try=1".
std::u16string line(const std::u16string& name, std::int64_t size, std::int64_t block, std::int64_t blocks,
                    std::int64_t tries)
{
    return u"FileName:" + name + u", FileSizze:" + decimal(size) + u", CurBlock/TotalBlock=" + decimal(block) + u"/" +
           decimal(blocks) + u", try=" + decimal(tries) + u"\n";
}
}  // namespace

void DownloadList::AddPicture(PictureRequest request)
{
    const std::lock_guard lock(m_picturesLock);
    // Appended at the end, so TakePictures hands out the oldest first.
    m_syncFileList.push_back(std::move(request));
}

std::vector<PictureRequest> DownloadList::Pictures() const
{
    const std::lock_guard lock(m_picturesLock);
    return m_syncFileList;
}

bool DownloadList::IsWaiting(std::uint32_t entityId) const
{
    {
        const std::lock_guard lock(m_picturesLock);
        if (std::any_of(m_syncFileList.begin(), m_syncFileList.end(),
                        [&](const PictureRequest& p) { return p.entityId == entityId; })) {
            return true;
        }
    }
    // The receive lock is taken only after the picture lock above has been released.
    return FindReceive(entityId) != nullptr;
}

std::vector<PictureRequest> DownloadList::TakePictures(std::size_t count)
{
    const std::lock_guard lock(m_picturesLock);
    // A count larger than the list takes it all, and zero takes nothing.
    const std::size_t n = std::min(count, m_syncFileList.size());
    // Moving the pictures out and erasing them happen under one lock, so an AddPicture from
    // another thread cannot land between the two steps.
    std::vector<PictureRequest> taken(std::make_move_iterator(m_syncFileList.begin()),
                                      std::make_move_iterator(m_syncFileList.begin() + std::ptrdiff_t(n)));
    m_syncFileList.erase(m_syncFileList.begin(), m_syncFileList.begin() + std::ptrdiff_t(n));
    return taken;
}

bool DownloadList::AddReceive(std::shared_ptr<ReceiveRecord> record)
{
    const std::lock_guard lock(m_receivesLock);
    // Duplicates are judged by FileId, and the record is dereferenced, so it must not be null.
    const bool known = std::any_of(m_recvList.begin(), m_recvList.end(),
                                   [&](const auto& r) { return r->FileId() == record->FileId(); });
    if (known) return false;
    m_recvList.push_back(std::move(record));
    return true;
}

std::size_t DownloadList::ReceiveCount() const
{
    const std::lock_guard lock(m_receivesLock);
    return m_recvList.size();
}

std::shared_ptr<ReceiveRecord> DownloadList::FindReceive(std::uint32_t fileId) const
{
    const std::lock_guard lock(m_receivesLock);
    const auto it =
        std::find_if(m_recvList.begin(), m_recvList.end(), [&](const auto& r) { return r->FileId() == fileId; });
    return it == m_recvList.end() ? nullptr : *it;
}

std::shared_ptr<ReceiveRecord> DownloadList::PickReceive(const std::function<bool(const ReceiveRecord&)>& prefer,
                                                         bool fallback) const
{
    const std::lock_guard lock(m_receivesLock);
    for (const auto& r : m_recvList) {
        // Records are tried in list order, and requeued records sit at the end, so they are
        // offered after the others.
        if (prefer(*r)) return r;
    }
    if (fallback && !m_recvList.empty()) return m_recvList.front();
    return nullptr;
}

bool DownloadList::RemoveReceive(const std::shared_ptr<ReceiveRecord>& record)
{
    const std::lock_guard lock(m_receivesLock);
    // Matches by pointer identity, not by file id.
    const auto it = std::find(m_recvList.begin(), m_recvList.end(), record);
    if (it == m_recvList.end()) return false;
    m_recvList.erase(it);
    return true;
}

bool DownloadList::RequeueReceive(const std::shared_ptr<ReceiveRecord>& record, std::int32_t maxTries)
{
    const std::lock_guard lock(m_receivesLock);
    const auto it = std::find(m_recvList.begin(), m_recvList.end(), record);
    // Erasing first means a record never appears twice. Example: with maxTries 3, tries 2 becomes
    // 3 and the record is dropped, so the call returns false.
    if (it != m_recvList.end()) m_recvList.erase(it);
    ++record->tries;
    if (record->tries >= maxTries) return false;
    m_recvList.push_back(record);
    return true;
}

std::u16string DownloadList::StateText() const
{
    std::u16string text;
    {
        const std::lock_guard lock(m_receivesLock);
        for (const auto& f : m_recvList) {
            // Integer division of the position by the block size gives the index of the current
            // block.
            text += line(f->path, f->Size(), f->Position() / ReceiveRecord::kBlockSize, f->BlockCount(), f->tries);
        }
    }
    // Pictures copies the list under the picture lock, which is taken only after the receive lock
    // has been released.
    for (const PictureRequest& p : Pictures()) text += line(p.name, 0, 0, 0, p.tries);
    return text;
}

}  // namespace slatix

#include "Slatix/collab/board/download_list.h"

#include <algorithm>

namespace slatix {

namespace {
std::u16string decimal(std::int64_t v)
{
    const std::string s = std::to_string(std::max<std::int64_t>(0, v));
    return {s.begin(), s.end()};
}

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
    m_syncFileList.push_back(std::move(request));
}

std::vector<PictureRequest> DownloadList::Pictures() const
{
    const std::lock_guard lock(m_picturesLock);
    return m_syncFileList;
}

bool DownloadList::AddReceive(FileReceiveState record)
{
    const std::lock_guard lock(m_receivesLock);
    const bool known = std::any_of(m_recvList.begin(), m_recvList.end(),
                                   [&](const FileReceiveState& r) { return r.fileId == record.fileId; });
    if (known) return false;
    m_recvList.push_back(std::move(record));
    return true;
}

std::vector<FileReceiveState> DownloadList::Receives() const
{
    const std::lock_guard lock(m_receivesLock);
    return m_recvList;
}

std::u16string DownloadList::StateText() const
{
    std::u16string text;
    for (const FileReceiveState& f : Receives()) {
        const std::int64_t current = f.blockSize > 0 ? f.position / f.blockSize : 0;
        text += line(f.path, f.fileSize, current, f.blockCount, f.tries);
    }
    for (const PictureRequest& p : Pictures()) text += line(p.name, 0, 0, 0, p.tries);
    return text;
}

}  // namespace slatix

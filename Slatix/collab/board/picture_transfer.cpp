/*
 * Moves pictures between this board and the file server using two worker threads. Socket sends and
 * engine calls happen on the UI thread. Each worker chooses a job, posts a step message to the
 * notify window, and waits on m_wake under m_waitLock until one of three things happens: the
 * UI-side handler signals the job's serial or file id, the wait times out, or Stop sets m_quit. An
 * upload sends a file-info record, then one block per server acknowledgement. A download first
 * asks for file info on the pictures queued in the download list, then requests blocks for the
 * receive records, preferring the current page. A 100 ms timer copies the room connection state
 * and the current page into fields the workers read.
 */
#include "Slatix/collab/board/picture_transfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "Slatix/contract/contract.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/received_files.h"
#include "lib/archive/atomic_file.h"
#include "lib/text/cp936.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/safe_name.h"
#include "platform/core/tick_count.h"
#include "platform/core/trace.h"
#include "platform/net/socket_errors.h"
#include "platform/settings/paths.h"

namespace slatix {

namespace {
constexpr auto kMirrorPeriod = std::chrono::milliseconds(100);

std::string localPath(const std::u16string& path)
{
    // QFile::encodeName gives the local 8-bit form of the path that the file functions below
    // expect.
    return QFile::encodeName(QString::fromStdU16String(path)).toStdString();
}

// The name the file server keeps for an upload: the path's last part, either
// slash counting as a separator. A name the file server would refuse (not
// CP936, or not a plain base name) travels as the entity id instead.
std::string uploadName(const std::u16string& path, std::uint32_t entityId)
{
    // find_last_of accepts either slash, so both "C:\pics\a.png" and "C:/pics/a.png" give "a.png".
    const std::size_t cut = path.find_last_of(u"\\/");
    const std::u16string base = cut == std::u16string::npos ? path : path.substr(cut + 1);
    // The name must survive a strict round trip through CP936 unchanged; a character CP936 cannot
    // hold breaks the round trip and sends the name to the fallback.
    if (const auto strict = wire::Cp936ToUtf16Strict(wire::Utf16ToCp936(base)); strict && *strict == base) {
        std::string name = wire::Utf16ToCp936(base);
        if (wire::IsSafeBaseNameCp936(name)) return name;
    }
    const QString ext = SafePictureExtension(QFileInfo(QString::fromStdU16String(base)).suffix());
    // With the fallback, entity 7 is uploaded as "7." followed by whatever SafePictureExtension
    // returns for the suffix.
    return std::to_string(entityId) + "." + ext.toStdString();
}

CEntityImage* findPicture(CElectronicPenCore& core, std::uint32_t id)
{
    // dynamic_cast yields null both for an unknown id and for an entity that is not a picture.
    return dynamic_cast<CEntityImage*>(core.Entities().FindEntity(-1, id));
}
}  // namespace

PictureTransfer::PictureTransfer(CElectronicPenCore& core, CSockBoard& fileSock, DownloadList& downloads,
                                 TrafficStats& stats, HWND notifyWnd, std::function<bool()> roomConnected)
    : m_core(core),
      m_fileSock(fileSock),
      m_downloads(downloads),
      m_stats(stats),
      m_hNotifyWnd(notifyWnd),
      m_roomConnectedQuery(std::move(roomConnected))
{
    // The mirror is filled before the workers start, so their first pass sees real values.
    refreshMirror();
    QObject::connect(&m_mirror, &QTimer::timeout, [this] { refreshMirror(); });
    m_mirror.start(kMirrorPeriod);
    // The workers start last, once every field they read is set.
    m_uploadWorker = std::thread([this] { uploadLoop(); });
    m_downloadWorker = std::thread([this] { downloadLoop(); });
}

PictureTransfer::~PictureTransfer() { Stop(); }

void PictureTransfer::Stop()
{
    {
        // m_quit is set under m_waitLock, so a worker between checking its wait predicate and
        // going to sleep cannot miss the notify.
        const std::lock_guard lock(m_waitLock);
        m_quit = true;
    }
    m_wake.notify_all();
    // A joined thread is no longer joinable, so the destructor's second call to Stop joins
    // nothing.
    if (m_uploadWorker.joinable()) m_uploadWorker.join();
    if (m_downloadWorker.joinable()) m_downloadWorker.join();
    m_mirror.stop();
}

void PictureTransfer::SetTimings(const TransferTimings& timings)
{
    {
        const std::lock_guard lock(m_waitLock);
        m_timings = timings;
    }
    // A worker asleep on the old times starts its next wait with the new ones.
    m_wake.notify_all();
}

TransferTimings PictureTransfer::timings() const
{
    // The timings are copied under the lock, so each worker pass uses one consistent set.
    const std::lock_guard lock(m_waitLock);
    return m_timings;
}

bool PictureTransfer::sleepFor(std::chrono::milliseconds ms)
{
    std::unique_lock lock(m_waitLock);
    // The result is false only when Stop asked to quit. A timeout, or a wake from SetTimings,
    // still returns true.
    m_wake.wait_for(lock, ms, [this] { return m_quit; });
    return !m_quit;
}

void PictureTransfer::refreshMirror()
{
    // Without a query the room counts as not connected, and both workers idle.
    m_roomConnected = m_roomConnectedQuery && m_roomConnectedQuery();
    m_currentPage = m_core.CurrentPageId();
}

std::size_t PictureTransfer::PendingUploads() const
{
    const std::lock_guard lock(m_uploadsLock);
    return m_uploads.size();
}

// ---- upload ----

void PictureTransfer::queueUpload(std::uint32_t entityId, int pageId, const std::u16string& path, const RECT& rect)
{
    auto entry = std::make_shared<UploadEntry>();
    entry->entityId = entityId;
    entry->record.path = path;
    entry->record.pageId = pageId;
    // Width and height come from the rectangle: left 10, right 110, top 20, bottom 70 gives 100 by
    // 50.
    entry->record.width = rect.right - rect.left;
    entry->record.height = rect.bottom - rect.top;
    const std::lock_guard lock(m_uploadsLock);
    // Serials are handed out under the list lock, so concurrent queueing never gives two entries
    // the same serial.
    entry->serial = m_nextSerial++;
    m_uploads.push_back(std::move(entry));
}

void PictureTransfer::SendImage(std::uint32_t entityId, int pageId, const std::u16string& path, bool showTip,
                                const RECT& rect)
{
    Trace("CElectronicPenCore::SendImage, EntityId=%d,Page=%d,FileName=%s", int(entityId), pageId,
          localPath(path).c_str());
    // first is taken before queueing and only changes the trace wording.
    const bool first = PendingUploads() == 0;
    queueUpload(entityId, pageId, path, rect);
    Trace(first ? "CElectronicPenCore::SendImage AddToFileList first file=%s"
                : "CElectronicPenCore::SendImage AddToFileList file=%s",
          localPath(path).c_str());
    // The tip shows only when the caller asks for it and a status hook is set.
    if (showTip && m_status) m_status(std::u16string(kSyncingTip), kSyncingTipMs);
}

void PictureTransfer::SendImageBK(std::uint32_t entityId, int pageId, const std::u16string& path, const RECT& rect)
{
    queueUpload(entityId, pageId, path, rect);
    Trace("CElectronicPenCore::SendImageBK AddToFileList file=%s", localPath(path).c_str());
}

void PictureTransfer::uploadLoop()
{
    for (;;) {
        const TransferTimings t = timings();
        std::shared_ptr<UploadEntry> entry;
        // Steps go out on the file connection: before the file server accepted
        // this board's join it drops them, and the step would only wait out its
        // time.
        if (m_roomConnected && m_fileJoined) {
            // The front entry is only looked at here, not removed. It stays queued while its step
            // runs, and the outcome below decides whether it leaves.
            const std::lock_guard lock(m_uploadsLock);
            if (!m_uploads.empty()) entry = m_uploads.front();
        }
        if (!entry) {
            if (!sleepFor(t.uploadIdle)) return;
            continue;
        }
        // Each step waits uploadPause first. Stop during that wait ends the thread.
        if (!sleepFor(t.uploadPause)) return;
        const auto remove = [&] {
            const std::lock_guard lock(m_uploadsLock);
            const auto it = std::find(m_uploads.begin(), m_uploads.end(), entry);
            if (it != m_uploads.end()) m_uploads.erase(it);
        };
        // An entry with no path cannot be read, so it is dropped without a step.
        if (entry->record.path.empty()) {
            remove();
            continue;
        }
        Outcome outcome = Outcome::kNone;
        {
            std::unique_lock lock(m_waitLock);
            // Both signals are reset before posting, so a late signal from an earlier step cannot
            // match. The wait predicate also compares serials.
            m_uploadSignalled = 0;
            m_uploadOutcome = Outcome::kNone;
            m_activeUpload = entry->serial;
            // The message is posted while m_waitLock is held. finishUpload needs that lock, so the
            // UI thread cannot signal until this wait has released it.
            PostMessage(m_hNotifyWnd, kMsgUploadStep, WPARAM(entry->serial), 0);
            m_wake.wait_for(lock, t.uploadWait, [&] { return m_quit || m_uploadSignalled == entry->serial; });
            // Clearing m_activeUpload makes uploadStep and onUploadAck ignore any later message or
            // ack for this serial.
            m_activeUpload = 0;
            if (m_quit) return;
            // On a timeout the outcome stays kNone, and the entry is handled like an unanswered
            // step: queued again.
            if (m_uploadSignalled == entry->serial) outcome = m_uploadOutcome;
        }
        if (outcome == Outcome::kCompleted) {
            // The page step and the freeing happen on the UI thread, in this order.
            {
                const std::lock_guard lock(m_uploadsLock);
                const auto it = std::find(m_uploads.begin(), m_uploads.end(), entry);
                if (it != m_uploads.end()) m_uploads.erase(it);
                // The entry moves from m_uploads to m_completed under one lock, so it is never
                // seen in both lists or in neither.
                m_completed.push_back(std::move(entry));
            }
            PostMessage(m_hNotifyWnd, kMsgUploadDone, 0, 0);
            continue;
        }
        // An upload of an unreadable file is dropped. Any other failure goes back in the queue.
        if (outcome == Outcome::kFailed) {
            // The file cannot be read: trying again cannot help.
            remove();
            continue;
        }
        {
            // Retries go to the back of the queue. With uploadTries of 3, an entry whose count
            // reaches 3 on this failure is dropped instead of requeued.
            const std::lock_guard lock(m_uploadsLock);
            const auto it = std::find(m_uploads.begin(), m_uploads.end(), entry);
            if (it != m_uploads.end()) m_uploads.erase(it);
            if (++entry->record.tries < t.uploadTries) m_uploads.push_back(entry);
        }
        // The pause after a failure also spaces out repeated attempts against a server that is not
        // answering.
        if (!sleepFor(t.uploadRetryPause)) return;
    }
}

void PictureTransfer::uploadStep(std::uint64_t serial)
{
    std::shared_ptr<UploadEntry> entry;
    {
        const std::lock_guard lock(m_uploadsLock);
        const auto it =
            std::find_if(m_uploads.begin(), m_uploads.end(), [&](const auto& e) { return e->serial == serial; });
        if (it != m_uploads.end()) entry = *it;
    }
    // Only the step the worker is waiting for goes on. A posted message whose wait already timed
    // out is dropped.
    if (!entry || m_activeUpload != serial) return;
    // m_current is the step that acks, connection changes and finishUpload act on.
    m_current = entry;
    UploadRecord& record = entry->record;
    // An entry whose file info was already accepted skips re-sending it on a retry.
    if (record.HasData() && entry->recordAccepted) {
        // A retry: on from the first block the file server did not acknowledge.
        if (const auto block = record.NextBlock()) {
            // The retry sends the next unacknowledged block. A record with no block left is
            // complete.
            sendUploadBlock(*entry, *block);
        } else {
            finishUpload(Outcome::kCompleted);
        }
        return;
    }
    if (!record.HasData()) {
        // The file is read whole, up to ReceiveRecord::kMaxFileSize. A missing or empty result
        // counts as failed, which drops the entry.
        auto data = ReadWholeFile(localPath(record.path), ReceiveRecord::kMaxFileSize);
        if (!data || data->empty()) {
            Trace("Open file %s failed", localPath(record.path).c_str());
            finishUpload(Outcome::kFailed);
            return;
        }
        record.Reset(entry->entityId, std::move(*data));
    }
    Trace("Uploading File: size=%d, blocks=%d, blocksize=%d", int(record.Size()), int(record.BlockCount()),
          int(UploadRecord::kBlockSize));
    wire::FileRecord info;
    info.code = wire::SOCK_FILEINFO;
    info.size = record.Size();
    info.fileId = entry->entityId;
    info.name = uploadName(record.path, entry->entityId);
    // The same name goes into both name fields of the record.
    info.secondName = info.name;
    // After the file info, blocks go out one per acknowledgement, driven by onUploadAck.
    sendUpload(wire::EncodeFileRecord(info), "SOCK_FILEINFO");
}

bool PictureTransfer::sendUpload(std::span<const std::uint8_t> frame, const char* what)
{
    // A would-block error is not treated as a failure.
    if (m_fileSock.Send(frame, 0, true) >= 0 || m_fileSock.LastError() == net::WSAEWOULDBLOCK) return true;
    Trace("sendFile:Send %s error,errorcode = %d", what, m_fileSock.LastError());
    // Nothing can answer a step that did not go out: it ends now and is tried
    // again once the file server is joined, rather than after the whole wait.
    finishUpload(Outcome::kNone);
    return false;
}

void PictureTransfer::sendUploadBlock(UploadEntry& entry, const UploadRecord::Block& block)
{
    Trace("Send block=%d, fileid=%d", int(block.index), int(entry.entityId));
    // m_blocksSent counts blocks handed to sendUpload, whether or not the send succeeds.
    ++m_blocksSent;
    sendUpload(wire::EncodeUploadBlock(wire::SOCK_FILEBODY, block.position, entry.record.FileId(), block.bytes),
               "SOCK_FILEBODY");
}

void PictureTransfer::finishUpload(Outcome outcome)
{
    const std::uint64_t serial = m_current ? m_current->serial : 0;
    // m_current is cleared before the worker is woken, so later acks find no step.
    m_current.reset();
    {
        const std::lock_guard lock(m_waitLock);
        m_uploadSignalled = serial;
        m_uploadOutcome = outcome;
    }
    m_wake.notify_all();
}

void PictureTransfer::onUploadAck(std::span<const std::uint8_t> body)
{
    const auto ack = wire::ParseUploadAck(body, wire::SOCK_FILEBODY);
    // Acks that fail to parse, or that arrive with no step under way, are ignored.
    if (!ack || !m_current) return;
    // The worker gave up on this step: the record waits in the list for its retry.
    if (m_current->serial != m_activeUpload) {
        // Clearing m_current here means any further acks for the abandoned step are dropped as
        // well.
        m_current.reset();
        return;
    }
    UploadRecord& record = m_current->record;
    if (!record.HasData()) return;
    // The first ack carrying the record's file id marks the file info accepted. A retry then
    // resumes with blocks instead of starting over.
    if (ack->fileId == record.FileId()) m_current->recordAccepted = true;
    // OnAck may return the next block to send. If it returns none and the record is complete, the
    // step ends; if it returns none and the record is not complete, the step keeps waiting.
    if (const auto block = record.OnAck(ack->position, ack->fileId)) {
        sendUploadBlock(*m_current, *block);
    } else if (record.IsComplete()) {
        finishUpload(Outcome::kCompleted);
    }
}

void PictureTransfer::uploadsDone()
{
    for (;;) {
        std::shared_ptr<UploadEntry> entry;
        {
            const std::lock_guard lock(m_uploadsLock);
            if (m_completed.empty()) return;
            // Entries are taken one at a time under the lock, and the engine is called outside it.
            entry = std::move(m_completed.front());
            m_completed.pop_front();
        }
        m_core.SetPageAvailable(true, 1, entry->record.pageId);
    }
}

// ---- download ----

void PictureTransfer::downloadLoop()
{
    // backoff controls how often the worker checks again while the room is down.
    std::chrono::milliseconds backoff = timings().backoffStart;
    int sleeps = 0;
    int passesWithoutCurrent = 0;
    for (;;) {
        const TransferTimings t = timings();
        if (!m_roomConnected) {
            if (!sleepFor(backoff)) return;
            if (++sleeps >= t.backoffSleeps) {
                sleeps = 0;
                // After every backoffSleeps sleeps the pause doubles up to the cap: starting at
                // 500 ms with a 4000 ms cap, it goes 500, 1000, 2000, 4000 and stays at 4000.
                backoff = backoff < t.backoffMax ? backoff * 2 : t.backoffMax;
            }
            continue;
        }
        // A connected room resets the backoff, so the next outage starts from backoffStart again.
        backoff = t.backoffStart;
        sleeps = 0;

        if (m_fileJoined) {
            // At most fileInfoBatch pictures are taken per pass. One whose tries have reached
            // fileInfoTries is taken but not asked for, so it leaves the list.
            for (const PictureRequest& request : m_downloads.TakePictures(t.fileInfoBatch)) {
                if (request.tries >= t.fileInfoTries) continue;
                std::unique_lock lock(m_waitLock);
                m_fileInfoSignalled = false;
                // As with uploads, the message is posted while the lock is held, so the UI
                // thread's signal cannot arrive before the wait starts.
                PostMessage(m_hNotifyWnd, kMsgFileInfo, WPARAM(request.entityId), LPARAM(request.tries));
                const bool answered =
                    m_wake.wait_for(lock, t.fileInfoWait, [&] { return m_quit || m_fileInfoSignalled; });
                if (m_quit) return;
                // No answer at all (the file connection went away meanwhile):
                // it counts as a refused try, so the picture is asked for again.
                if (!answered) m_downloads.AddPicture({request.entityId, request.tries + 1, request.name});
            }
        }

        if (!sleepFor(t.downloadPass)) return;
        // With nothing to receive, the worker sleeps an extra downloadIdle before checking again.
        if (m_downloads.ReceiveCount() == 0) {
            if (!sleepFor(t.downloadIdle)) return;
            continue;
        }
        const int current = m_currentPage;
        // Records for the page on screen are picked first, so a visible picture arrives before
        // pictures on other pages.
        auto record = m_downloads.PickReceive([&](const ReceiveRecord& r) { return r.pageId == current; }, false);
        if (!record) {
            // Only after otherPagePasses passes without a current-page record is the fallback pick
            // tried. With a value of 5, four passes skip and the fifth tries it.
            if (++passesWithoutCurrent < t.otherPagePasses) continue;
            passesWithoutCurrent = 0;
            record = m_downloads.PickReceive([](const ReceiveRecord&) { return false; }, true);
            if (!record) continue;
        }
        bool done = false;
        {
            std::unique_lock lock(m_waitLock);
            m_downloadSignalled = 0;
            // The step is keyed by file id, and signalDownload must report that same id to end the
            // wait.
            PostMessage(m_hNotifyWnd, kMsgDownloadStep, WPARAM(record->FileId()), 0);
            done = m_wake.wait_for(lock, t.downloadWait,
                                   [&] { return m_quit || m_downloadSignalled == record->FileId(); });
            if (m_quit) return;
        }
        if (done) {
            // Once the step is signalled the record leaves the list. A file that then turns out to
            // be missing is only traced.
            m_downloads.RemoveReceive(record);
            if (!QFile::exists(QString::fromStdU16String(record->path))) {
                Trace("file not found: path=%s", localPath(record->path).c_str());
            }
        } else {
            Trace("file not downloaded: file=%s", localPath(record->path).c_str());
            // An unsignalled step goes back in the list, subject to the downloadTries limit.
            m_downloads.RequeueReceive(record, t.downloadTries);
        }
        if (!sleepFor(t.downloadPause)) return;
    }
}

void PictureTransfer::fileInfoStep(std::uint32_t entityId, std::int32_t tries)
{
    Trace("SendRequestFileInfo: fileid=%d, reties=%d", int(entityId), tries);
    // The request carries the picture's id and its try count.
    const wire::Frame frame = wire::EncodeIdPair(wire::CS_GETFILEINFO, {entityId, std::uint32_t(tries)});
    if (m_fileSock.Send(frame, 0, true) < 0) Trace("SendRequestFileInfo: error %d", m_fileSock.LastError());
}

void PictureTransfer::onFileInfo(std::span<const std::uint8_t> body)
{
    // Every path through this handler ends with signalFileInfo, including a malformed record, so
    // the worker's wait ends at once.
    const auto info = wire::ParseFileRecord(body);
    if (!info) {
        Trace("SOCK_FILEINFO: malformed file record");
        signalFileInfo();
        return;
    }
    Trace("Recv SOCK_FILEINFO, dwTimeId=%u, dwRecvFileSize=%d, filename=%s", info->fileId, int(info->size),
          info->secondName.c_str());
    // The name decides where the file is written: only a plain base name will do.
    const auto name = wire::SafeBaseNameCp936(info->secondName);
    // The picture must still exist on this board, because its page decides the record's priority.
    CEntityImage* picture = findPicture(m_core, info->fileId);
    auto record = std::make_shared<ReceiveRecord>();
    if (!name) {
        Trace("SOCK_FILEINFO: file name refused, fileid=%u", info->fileId);
    } else if (!picture) {
        Trace("Image entity not found: fileid=%d, filename=%s", int(info->fileId), info->secondName.c_str());
    } else if (info->size == 0 || !record->Reset(info->fileId, info->size)) {
        Trace("SOCK_FILEINFO: size %u refused, fileid=%u", info->size, info->fileId);
    } else {
        Trace("Start Recv Image:pageid=%d, fileid=%d, filename=%s", picture->m_nPageId, int(info->fileId),
              info->secondName.c_str());
        // Named by id as well: two pictures of the same name must not share a file.
        const QString folder = paths::RecvFolder();
        // mkpath creates any missing folders on the path.
        QDir().mkpath(folder);
        // The id prefix keeps names apart: file 42 named "a.png" is written as
        // "<RecvFolder>/42_a.png".
        record->path = (folder + QLatin1Char('/') + QString::number(info->fileId) + QLatin1Char('_') +
                        QString::fromStdU16String(*name))
                           .toStdU16String();
        // A nonzero reserved value later stops attach from placing the file on a picture.
        record->reserved = info->reservedB;
        record->pageId = picture->m_nPageId;
        // lastBlockTime starts at the moment the record is created.
        record->lastBlockTime = GetTickCount();
        // AddReceive refuses a record for a file already in the list; this is only traced.
        if (m_downloads.AddReceive(record)) {
            Trace("Recv FileInfo, ID=%d, FileName=%s", int(info->fileId), info->secondName.c_str());
        } else {
            Trace("SOCK_FILEINFO, file already in RecvList, dwFileID=%d", int(info->fileId));
        }
    }
    signalFileInfo();
}

void PictureTransfer::onFileInfoFailed(std::span<const std::uint8_t> body)
{
    const auto failed = wire::ParseIdPair(body, wire::SOCK_FILEINFOFAILED);
    if (!failed) return;
    // The name defaults to the id in decimal, and is replaced by the file name from the picture's
    // path when there is one.
    std::u16string name = QString::number(failed->first).toStdU16String();
    if (CEntityImage* picture = findPicture(m_core, failed->first)) {
        picture->m_strTip = std::u16string(CEntityImage::kRetryingTip);
        if (!picture->m_strPath.isEmpty()) name = QFileInfo(picture->m_strPath).fileName().toStdU16String();
        // Only a change to the page on screen needs a redraw.
        if (picture->m_nPageId == m_core.CurrentPageId()) m_core.Redraw(true);
    }
    Trace("Add to faillist, fileid=%u", failed->first);
    // The count reported back is raised by one. downloadLoop stops asking once the count reaches
    // fileInfoTries.
    m_downloads.AddPicture({failed->first, std::int32_t(failed->second) + 1, name});
    signalFileInfo();
}

void PictureTransfer::downloadStep(std::uint32_t fileId)
{
    const auto record = m_downloads.FindReceive(fileId);
    if (!record) return;
    // A file already on disk is attached without downloading it again, and the step ends at once.
    if (QFile::exists(QString::fromStdU16String(record->path))) {
        attach(*record);
        signalDownload(fileId);
        return;
    }
    if (!record->IsComplete()) {
        requestBlock(*record);
        return;
    }
    // A record that is complete but has no file on disk is written now.
    completeDownload(*record);
}

void PictureTransfer::requestBlock(const ReceiveRecord& record)
{
    Trace("SendRequestFileBody, CurBlock=%d, BlockSize=%d", int(record.FirstMissing()), int(ReceiveRecord::kBlockSize));
    // The request is for kBlockSize bytes starting at the record's current position.
    const wire::Frame frame = wire::EncodeBlockRequest(wire::CC_REQUESTFILEBODY,
                                                       {record.FileId(), record.Position(), ReceiveRecord::kBlockSize});
    if (m_fileSock.Send(frame, 0, true) < 0) Trace("SendRequestFileBody: error %d", m_fileSock.LastError());
}

void PictureTransfer::onFileBody(std::span<const std::uint8_t> body)
{
    const auto block = wire::ParseBlockData(body, wire::CC_REQUESTFILEBODY_ACK);
    if (!block) return;
    Trace("CC_REQUESTFILEBODY_ACK, dwFileID=%d, dwCurPos=%d, dwBlockSize=%d", int(block->fileId), int(block->position),
          int(block->data.size()));
    const auto record = m_downloads.FindReceive(block->fileId);
    if (!record) {
        Trace("CC_REQUESTFILEBODY_ACK, not found in RecvList, dwFileID=%d, dwCurPos=%d, dwBlockSize=%d",
              int(block->fileId), int(block->position), int(block->data.size()));
        return;
    }
    // An empty block ends the wait as if the download were done, so the worker removes the record
    // without a file.
    if (block->data.empty()) {
        Trace("file block receive error: file=%s blocksize=%d", localPath(record->path).c_str(), 0);
        signalDownload(record->FileId());
        return;
    }
    // Only the block asked for, whole, is taken: anything else would leave a
    // hole or a stray byte in the file. The download then waits for its retry,
    // which asks for the first missing block again.
    const std::uint32_t expected = std::min(ReceiveRecord::kBlockSize, record->Size() - record->Position());
    if (record->IsComplete() || block->position != record->Position() || block->data.size() != expected) {
        Trace("file=%s, curpos=%d, dwBlockSize=%d, filesize=%d", localPath(record->path).c_str(), int(block->position),
              int(block->data.size()), int(record->Size()));
        return;
    }
    record->OnBlock(block->position, block->data);
    // lastBlockTime is updated only for a block that was accepted.
    record->lastBlockTime = GetTickCount();
    Trace("index = %d, pInfo->nCurBlock=%d, pInfo->nFileSize=%d", int(record->FirstMissing()), int(record->Position()),
          int(record->Size()));
    // The next request goes out straight from the UI thread, so one worker step can fetch the
    // whole file within downloadWait.
    if (record->IsComplete()) {
        completeDownload(*record);
    } else {
        requestBlock(*record);
    }
}

void PictureTransfer::completeDownload(ReceiveRecord& record)
{
    // The file is written in a single atomic step. A failure is traced and still signals the
    // worker, which removes the record; only a successful write is attached.
    const std::string failure = WriteFileAtomically(localPath(record.path), record.Data());
    if (!failure.empty()) {
        Trace("file not written: %s", failure.c_str());
    } else {
        Trace("file downloaded, path=%s", localPath(record.path).c_str());
        attach(record);
    }
    signalDownload(record.FileId());
}

void PictureTransfer::attach(const ReceiveRecord& record)
{
    // Records with a nonzero reserved value are written to disk but never placed on a picture.
    if (record.reserved != 0) return;
    CEntityImage* picture = findPicture(m_core, record.FileId());
    if (!picture) {
        Trace("Can't Find Enity, EntityId = %d", int(record.FileId()));
        return;
    }
    Trace("Find Image Entity, pageid=%d, entityid=%d, file=%s", picture->m_nPageId, int(record.FileId()),
          localPath(record.path).c_str());
    picture->SetImageFile(QString::fromStdU16String(record.path));
    // Create runs after SetImageFile, so the picture is built from the new file.
    picture->Create();
    m_stats.Count(TrafficStats::kPictureReceived);
    // Only a picture on the page being shown triggers a redraw.
    if (picture->m_nPageId == m_core.CurrentPageId()) m_core.Redraw(true);
}

void PictureTransfer::signalFileInfo()
{
    {
        // Setting the flag under m_waitLock ensures that a worker checking its predicate cannot
        // miss it.
        const std::lock_guard lock(m_waitLock);
        m_fileInfoSignalled = true;
    }
    m_wake.notify_all();
}

void PictureTransfer::signalDownload(std::uint32_t fileId)
{
    {
        // The file id is stored so that the worker's predicate matches only its own download.
        const std::lock_guard lock(m_waitLock);
        m_downloadSignalled = fileId;
    }
    m_wake.notify_all();
}

// ---- entry points ----

bool PictureTransfer::OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Each view message also refreshes the mirror, so the workers see fresher values than the 100
    // ms timer alone would give.
    refreshMirror();
    switch (msg) {
        case kMsgUploadStep:
            uploadStep(std::uint64_t(wParam));
            return true;
        case kMsgUploadDone:
            uploadsDone();
            return true;
        case kMsgFileInfo:
            fileInfoStep(std::uint32_t(wParam), std::int32_t(lParam));
            return true;
        case kMsgDownloadStep:
            downloadStep(std::uint32_t(wParam));
            return true;
        default:
            // Messages that are not ours return false, and the caller handles them.
            return false;
    }
}

void PictureTransfer::OnFileReply(std::span<const std::uint8_t> body)
{
    // An empty body is ignored. Otherwise the masked first byte picks the handler, and unknown
    // codes are dropped.
    if (body.empty()) return;
    switch (body[0] & wire::kCodeMask) {
        case wire::SOCK_FILEINFO:
            onFileInfo(body);
            return;
        case wire::SOCK_FILEINFOFAILED:
            onFileInfoFailed(body);
            return;
        case wire::CC_REQUESTFILEBODY_ACK:
            onFileBody(body);
            return;
        case wire::SOCK_FILEBODY:
            onUploadAck(body);
            return;
        default:
            return;
    }
}

void PictureTransfer::OnFileConnectionChanged(bool joined)
{
    // The upload worker takes new entries only while this flag is set, and the download worker
    // asks for file info only while it is set.
    m_fileJoined = joined;
    // The step under way lost its connection: no answer can come, so it ends
    // now and goes on after the next join from where the server got to.
    if (!joined && m_current && m_current->serial == m_activeUpload) finishUpload(Outcome::kNone);
}

}  // namespace slatix

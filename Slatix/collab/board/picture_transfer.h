#pragma once
// Picture files between the board and the room's file server: the upload of
// pictures put on this board and the download of pictures other boards put on
// theirs, each paced by a worker thread of its own.
//
// Threads. Both workers only move records between lists, wait and post
// numbered messages to the board's message window; every send on the file
// connection and every change to the board runs on the UI thread, in
// OnViewMessage and OnFileReply. Posted messages carry ids, never pointers, so
// a message that arrives after its record went is harmless. What the workers
// need from the UI thread (is the room connected, which page is shown) is
// mirrored into atomics by the UI thread. The page-available step that follows
// a completed upload is handed back to the UI thread too, in order: the page
// becomes available and CC_PAGEAVAILABLY goes out before the record is freed.
//
// Lifetime. Owned by CBoardSession, declared after everything it uses; Stop
// (and the destructor) wakes both workers from any wait and joins them.

#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/file_server_link.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/traffic_stats.h"
#include "Slatix/collab/board/transfer_blocks.h"
#include "lib/core/wintypes.h"
#include "platform/win/messages.h"

namespace slatix {

class CElectronicPenCore;

// The workers' waits and limits. The defaults are the product's; tests shorten
// the waits.
struct TransferTimings
{
    using ms = std::chrono::milliseconds;
    ms uploadIdle{1000};        // nothing to upload, or the room is not connected
    ms uploadPause{20};         // before each upload step
    ms uploadWait{60000};       // for one upload step to complete
    ms uploadRetryPause{50};    // after a step that timed out
    ms fileInfoWait{2000};      // for the answer to one CS_GETFILEINFO
    ms downloadPass{300};       // every pass of the download worker
    ms downloadIdle{500};       // nothing being downloaded
    ms downloadWait{60000};     // for one download to complete
    ms downloadPause{500};      // after each download
    ms backoffStart{200};       // first sleep while the room is not connected
    ms backoffMax{5000};        // the back-off stops doubling here
    int backoffSleeps = 11;     // sleeps between doublings
    int otherPagePasses = 120;  // passes without a current-page file before another page is served
    int uploadTries = 20;
    int downloadTries = 3;
    int fileInfoTries = 10;  // a picture is asked for with tries 1 .. fileInfoTries - 1
    std::size_t fileInfoBatch = 8;
};

class PictureTransfer final : public IFileTransferReplies
{
public:
    // `roomConnected` is asked on the UI thread only. `fileSock` is written
    // directly (stop-and-wait blocks bypass its queue). Starts both workers.
    PictureTransfer(CElectronicPenCore& core, CSockBoard& fileSock, DownloadList& downloads, TrafficStats& stats,
                    HWND notifyWnd, std::function<bool()> roomConnected);
    ~PictureTransfer() override;
    PictureTransfer(const PictureTransfer&) = delete;
    PictureTransfer& operator=(const PictureTransfer&) = delete;

    // Wakes both workers and joins them; nothing is posted afterwards.
    void Stop();
    void SetTimings(const TransferTimings& timings);
    void SetStatusHook(std::function<void(const std::u16string& text, int ms)> hook) { m_status = std::move(hook); }

    // ---- UI thread ----
    // Queues a picture file for upload (SendImage shows the tip when asked).
    void SendImage(std::uint32_t entityId, int pageId, const std::u16string& path, bool showTip, const RECT& rect);
    void SendImageBK(std::uint32_t entityId, int pageId, const std::u16string& path, const RECT& rect);
    // The workers' steps (WM_USER + 120, + 121, + 122 and the upload's end);
    // false for any other message.
    bool OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // SOCK_FILEINFO, SOCK_FILEINFOFAILED, CC_REQUESTFILEBODY_ACK, SOCK_FILEBODY.
    void OnFileReply(std::span<const std::uint8_t> body) override;
    void OnFileConnectionChanged(bool joined) override;

    // Pictures waiting to go up (the one under way included).
    std::size_t PendingUploads() const;
    // A picture upload step is under way (UI thread).
    bool UploadUnderWay() const { return m_current != nullptr; }
    // SOCK_FILEBODY blocks written since the start, for tests and reports.
    std::uint64_t UploadBlocksSent() const { return m_blocksSent; }

    static constexpr std::u16string_view kSyncingTip = u"文档或图片正在同步中，请稍后...";
    static constexpr int kSyncingTipMs = 43200000;

private:
    struct UploadEntry
    {
        std::uint64_t serial = 0;
        std::uint32_t entityId = 0;
        UploadRecord record;  // blocks and data: UI thread; tries: upload worker
        // The file server acknowledged the file record (UI thread). Until then
        // a retry starts with the record again: blocks of an upload the server
        // never heard of are dropped there.
        bool recordAccepted = false;
    };
    enum class Outcome { kNone, kCompleted, kFailed };

    void queueUpload(std::uint32_t entityId, int pageId, const std::u16string& path, const RECT& rect);
    void uploadLoop();
    void downloadLoop();
    // Sleeps, or waits for `done`, until quit; false when quitting.
    bool sleepFor(std::chrono::milliseconds ms);
    TransferTimings timings() const;
    void refreshMirror();

    // UI thread steps.
    void uploadStep(std::uint64_t serial);
    bool sendUpload(std::span<const std::uint8_t> frame, const char* what);
    void sendUploadBlock(UploadEntry& entry, const UploadRecord::Block& block);
    void finishUpload(Outcome outcome);
    void onUploadAck(std::span<const std::uint8_t> body);
    void uploadsDone();
    void fileInfoStep(std::uint32_t entityId, std::int32_t tries);
    void onFileInfo(std::span<const std::uint8_t> body);
    void onFileInfoFailed(std::span<const std::uint8_t> body);
    void downloadStep(std::uint32_t fileId);
    void onFileBody(std::span<const std::uint8_t> body);
    void requestBlock(const ReceiveRecord& record);
    void completeDownload(ReceiveRecord& record);
    void attach(const ReceiveRecord& record);
    void signalFileInfo();
    void signalDownload(std::uint32_t fileId);

    CElectronicPenCore& m_core;
    CSockBoard& m_fileSock;
    DownloadList& m_downloads;
    TrafficStats& m_stats;
    const HWND m_hNotifyWnd;
    std::function<bool()> m_roomConnectedQuery;
    std::function<void(const std::u16string&, int)> m_status;

    // The upload list, oldest first; the worker takes the front record.
    mutable std::mutex m_uploadsLock;
    std::deque<std::shared_ptr<UploadEntry>> m_uploads;    // guarded by m_uploadsLock
    std::deque<std::shared_ptr<UploadEntry>> m_completed;  // guarded by m_uploadsLock; page step pending
    std::uint64_t m_nextSerial = 1;                        // guarded by m_uploadsLock

    // Waits and the three events.
    mutable std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_quit = false;                       // guarded by m_waitLock
    TransferTimings m_timings;                 // guarded by m_waitLock
    std::uint64_t m_uploadSignalled = 0;       // guarded by m_waitLock: serial of the step that ended
    Outcome m_uploadOutcome = Outcome::kNone;  // guarded by m_waitLock
    std::uint32_t m_downloadSignalled = 0;     // guarded by m_waitLock: file id of the download that ended
    bool m_fileInfoSignalled = false;          // guarded by m_waitLock

    // Mirrors of UI-thread state for the workers.
    std::atomic<bool> m_roomConnected{false};
    std::atomic<bool> m_fileJoined{false};
    std::atomic<int> m_currentPage{0};
    std::atomic<std::uint64_t> m_activeUpload{0};  // serial the upload worker waits for; 0 none
    std::atomic<std::uint64_t> m_blocksSent{0};

    std::shared_ptr<UploadEntry> m_current;  // UI thread: the upload under way
    QTimer m_mirror;

    std::thread m_uploadWorker;
    std::thread m_downloadWorker;
};

}  // namespace slatix

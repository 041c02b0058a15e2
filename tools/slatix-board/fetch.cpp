#include "fetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "exit_status.h"
#include "platform/win/messages.h"
#include "platform/win/prompter.h"

namespace slatix {
namespace {

constexpr int kDefaultTimeoutS = 60;
constexpr int kMaxTimeoutS = 24 * 3600;
// A guest: it never uploads a board of its own to the room.
constexpr int kGuestRole = 1;

constexpr char kUsageText[] = "usage: slatix-board fetch HOST:PORT ROOM -o FILE.ep [--name NAME] [--timeout SECONDS]\n";

int usage(const QString& problem)
{
    std::fprintf(stderr, "slatix-board: %s\n%s", qPrintable(problem), kUsageText);
    return kUsage;
}

struct FetchOptions
{
    QString host;
    int port = 0;
    QString room;
    QString output;
    QString name = QStringLiteral("slatix-board fetch");
    int timeoutS = kDefaultTimeoutS;
};

std::optional<FetchOptions> parseFetch(const QStringList& args)
{
    // args[0] is "fetch".
    FetchOptions o;
    QStringList positional;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "-o" || a == "--output") && hasValue) {
            o.output = args[++i];
        } else if (a == "--name" && hasValue) {
            o.name = args[++i];
        } else if (a == "--timeout" && hasValue) {
            bool ok = false;
            o.timeoutS = args[++i].toInt(&ok);
            if (!ok || o.timeoutS < 1 || o.timeoutS > kMaxTimeoutS) {
                usage(QStringLiteral("--timeout takes seconds from 1 to %1").arg(kMaxTimeoutS));
                return std::nullopt;
            }
        } else if (a.startsWith('-') && a.size() > 1) {
            usage(QStringLiteral("unexpected argument \"%1\"").arg(a));
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) {
        usage(QStringLiteral("the room server's HOST:PORT and the room are needed"));
        return std::nullopt;
    }
    const qsizetype colon = positional[0].lastIndexOf(':');
    bool portOk = false;
    if (colon > 0) o.port = positional[0].mid(colon + 1).toInt(&portOk);
    if (!portOk || o.port < 1 || o.port > 65535) {
        usage(QStringLiteral("\"%1\" is not HOST:PORT").arg(positional[0]));
        return std::nullopt;
    }
    o.host = positional[0].left(colon);
    o.room = positional[1];
    if (o.output.isEmpty()) {
        usage(QStringLiteral("-o FILE.ep is needed"));
        return std::nullopt;
    }
    return o;
}

// Nobody sits in front of a fetch: what a board would show in a message box
// goes to stderr, and every question is answered with its default button.
class StderrPrompter final : public Prompter
{
public:
    int MessageBox(QWidget* /*parent*/, const QString& text, const QString& caption, unsigned type) override
    {
        std::fprintf(stderr, "slatix-board: room says (%s): %s\n", qPrintable(caption), qPrintable(text));
        const std::vector<int> buttons = MessageBoxButtons(type);
        const unsigned def = (type & MB_DEFMASK) >> 8;
        return def < buttons.size() ? buttons[def] : IDOK;
    }
    std::optional<QString> OpenFile(QWidget* /*parent*/, const FileDialogRequest& /*request*/) override { return {}; }
    std::optional<QString> SaveFile(QWidget* /*parent*/, const FileDialogRequest& /*request*/) override { return {}; }
    std::optional<QColor> ChooseColor(QWidget* /*parent*/, const QColor& /*initial*/) override { return {}; }
    std::optional<QFont> ChooseFont(QWidget* /*parent*/, const QFont& /*initial*/) override { return {}; }
    bool ChoosePrinter(QWidget* /*parent*/, QPrinter& /*printer*/, int /*minPage*/, int /*maxPage*/) override
    {
        return false;
    }
};

// The board without a window: an engine, the message window the room's
// notifications and timers reach, and the room session.
class HeadlessBoard
{
public:
    HeadlessBoard()
        : m_window(nullptr,
                   [this](UINT msg, WPARAM w, LPARAM l) {
                       if (msg == kMsgRoomConnected) m_connectError = int(w);
                       return LRESULT(m_session && m_session->OnViewMessage(msg, w, l));
                   }),
          m_session(std::make_unique<CBoardSession>(core, m_window.Handle()))
    {
        core.SetUiOn(false);
        core.SetRole(kGuestRole);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, m_window.Handle(), 100);
        core.SetLink(m_session.get());
    }
    ~HeadlessBoard()
    {
        m_session->DisConnectServer();
        core.SetLink(nullptr);
        m_session.reset();
    }
    HeadlessBoard(const HeadlessBoard&) = delete;
    HeadlessBoard& operator=(const HeadlessBoard&) = delete;

    CBoardSession& Session() { return *m_session; }
    std::optional<int> ConnectError() const { return m_connectError; }

    // Pictures on the board whose file has not arrived, by entity id, with
    // the name they carry.
    std::map<std::uint32_t, QString> MissingPictures() const
    {
        std::map<std::uint32_t, int> pictures;
        core.Entities().GetSyncImageEntity(pictures);
        std::map<std::uint32_t, QString> missing;
        for (const auto& [entityId, pageId] : pictures) {
            const auto* picture = dynamic_cast<const CEntityImage*>(core.Entities().FindEntity(pageId, entityId));
            if (picture && picture->Bitmap().isNull()) missing[entityId] = QFileInfo(picture->m_strPath).fileName();
        }
        return missing;
    }

    CElectronicPenCore core;

private:
    std::optional<int> m_connectError;
    MessageWindow m_window;
    std::unique_ptr<CBoardSession> m_session;
};

void waitUntil(const QElapsedTimer& clock, qint64 deadlineMs, const std::function<bool()>& done)
{
    while (!done() && clock.elapsed() < deadlineMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int FetchBoard(const QStringList& args)
{
    const auto o = parseFetch(args);
    if (!o) return kUsage;
    StderrPrompter prompter;
    const ScopedPrompter scope(prompter);
    HeadlessBoard board;
    CBoardSession& session = board.Session();
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(o->timeoutS) * 1000;

    session.ConnectToServer(o->host.toStdU16String(), o->port, o->room.toStdU16String(), o->name.toStdU16String());
    // Joined, and the participant list has come (or the room was empty).
    waitUntil(clock, deadline, [&] {
        return board.ConnectError().value_or(0) != 0 ||
               (session.IsJoined() && (session.IsSynchronised() || !session.Participants().empty()));
    });
    if (board.ConnectError().value_or(0) != 0 || !session.IsJoined()) {
        std::fprintf(stderr, "slatix-board: cannot join room %s at %s:%d\n", qPrintable(o->room), qPrintable(o->host),
                     o->port);
        return kFailed;
    }
    // The room server answers in order: once this ping is back, the file server
    // (if the room has one) has been announced. The board's own ping, sent with
    // the participant list before it asked for the file server, may be back
    // already, so the wait counts replies rather than looking for any.
    session.SendPing();
    const std::uint32_t pingsSent = session.PingsSent();
    waitUntil(clock, deadline, [&] { return session.PingsReturned() >= pingsSent; });
    FileServerLink& files = session.FileLink();
    bool received = false;
    if (!files.Host().empty()) {
        // As every board joining late: the room's newest snapshot and the log after it.
        waitUntil(clock, deadline, [&] { return files.IsJoined(); });
        if (files.IsJoined() && (files.SyncId() != 0 || session.Participants().empty())) {
            waitUntil(clock, deadline, [&] {
                return files.SnapshotsLoaded() > 0 && files.ReplaysEnded() > 0 && board.MissingPictures().empty();
            });
            received = files.SnapshotsLoaded() > 0 && files.ReplaysEnded() > 0;
            if (!received) {
                std::fprintf(stderr, "slatix-board: room %s: %s within %d s\n", qPrintable(o->room),
                             files.SyncId() == 0            ? "the file server has no board yet"
                             : files.SnapshotsLoaded() == 0 ? "the board did not arrive from the file server"
                                                            : "the file server's log did not end",
                             o->timeoutS);
                return kFailed;
            }
        } else if (!files.IsJoined()) {
            std::fprintf(stderr, "slatix-board: cannot join the file server %s:%d of room %s\n", files.Host().c_str(),
                         int(files.Port()), qPrintable(o->room));
            return kFailed;
        }
    }
    if (!received) {
        // No board kept on a file server: another board of the room gives its own.
        if (session.Participants().empty()) {
            std::fprintf(stderr, "slatix-board: room %s is empty: nobody has a board to give\n", qPrintable(o->room));
            return kFailed;
        }
        const std::size_t loadsBefore = session.BoardsLoaded();
        session.RequestSync();
        waitUntil(clock, deadline, [&] {
            return session.BoardsLoaded() > loadsBefore && !session.IsSynchronising() &&
                   board.MissingPictures().empty();
        });
        if (session.BoardsLoaded() == loadsBefore) {
            std::fprintf(stderr, "slatix-board: no board arrived from room %s within %d s (%d refusals)\n",
                         qPrintable(o->room), o->timeoutS, int(session.SyncFailures()));
            return kFailed;
        }
    }
    // What arrived is kept even when pictures are missing: it is all there is.
    if (!board.core.OpenOrSave(o->output, false, false, false, false)) {
        std::fprintf(stderr, "slatix-board: cannot write %s\n", qPrintable(o->output));
        return kFailed;
    }
    const auto missing = board.MissingPictures();
    if (!missing.empty()) {
        std::fprintf(stderr, "slatix-board: %d picture(s) did not arrive within %d s; %s lacks them:\n",
                     int(missing.size()), o->timeoutS, qPrintable(o->output));
        for (const auto& [id, name] : missing) {
            std::fprintf(stderr, "  picture %u%s%s\n", id, name.isEmpty() ? "" : " ", qPrintable(name));
        }
        return kFailed;
    }
    return kOk;
}

}  // namespace slatix

/*
 * Turns a typed command word into a numeric code sent to the room together with this board's id,
 * and acts on codes that arrive. Each received code either appends the statistics text to a file
 * named after this board's id, resets the counters, asks the container to leave or exit, or
 * answers the sender with the state of its downloads. The sender's id read from the payload is
 * where that state answer goes.
 */
#include "Slatix/collab/board/remote_test_commands.h"

#include <QDir>
#include <QFile>

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/collab/board/room_connection.h"
#include "lib/text/cp936.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "platform/core/trace.h"
#include "platform/settings/paths.h"

namespace slatix {

RemoteTestCommands::RemoteTestCommands(CSockBoard& room, const RoomConnection& connection, TrafficStats& stats,
                                       const DownloadList& downloads, std::function<std::u16string()> totalInfo)
    : m_sock(room), m_connection(connection), m_stats(stats), m_downloads(downloads), m_totalInfo(std::move(totalInfo))
{
}

int RemoteTestCommands::ControlCode(std::u16string_view cmd)
{
    // Only ASCII A–Z are folded, so "SaveResult" and "SAVERESULT" both give kTestSaveResult, while
    // any other character must match exactly.
    std::u16string folded(cmd);
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    }
    if (folded == u"saveresult") return kTestSaveResult;
    if (folded == u"reset") return kTestReset;
    if (folded == u"disconnect") return kTestDisconnect;
    if (folded == u"exit") return kTestExit;
    if (folded == u"recvstate") return kTestRecvState;
    return kTestOther;
}

std::int32_t RemoteTestCommands::Send(const std::u16string& cmd)
{
    if (cmd.empty()) return -1;
    // Not connected the command would go nowhere: the caller learns so.
    if (!m_connection.IsConnected()) return -2;
    // The payload holds the code first and this board's id second, the same order OnReceived reads
    // back as code and sender.
    wire::NetPacket payload;
    payload.WriteInt32(ControlCode(cmd));
    payload.WriteUInt32(m_connection.UserId());
    SendCommand(m_sock, wire::CC_TESTCONTROL, payload.Bytes(), 0);
    return 0;
}

void RemoteTestCommands::OnReceived(std::span<const std::uint8_t> payload)
{
    PayloadReader in(payload);
    const std::int32_t code = in.i32();
    const std::int32_t sender = in.i32();
    // Unknown codes, kTestOther included, are ignored, so a board that gets a command it does not
    // know does nothing.
    switch (code) {
        case kTestSaveResult:
            saveResult();
            break;
        case kTestReset:
            m_stats.Reset();
            break;
        case kTestDisconnect:
            // Leaving and exiting differ only in the argument passed to the container: 0 for
            // leave, 1 for exit.
            if (m_pEvents) m_pEvents->OnRequestExit(0);
            break;
        case kTestExit:
            if (m_pEvents) m_pEvents->OnRequestExit(1);
            break;
        case kTestRecvState:
            answerRecvState(std::uint32_t(sender));
            break;
        default:
            break;
    }
}

void RemoteTestCommands::saveResult()
{
    QDir().mkpath(paths::SlatixFolder());
    std::u16string text = m_totalInfo();
    // The text is cut to kMaxStatisticsChars UTF-16 units before it is converted to CP936, so one
    // line can take more bytes than that.
    if (text.size() > kMaxStatisticsChars) text.resize(kMaxStatisticsChars);
    const std::string bytes = wire::Utf16ToCp936(text) + "\r\n";
    QFile file(paths::StatisticsFile(m_connection.UserId()));
    // Append mode keeps earlier results, one CRLF-terminated line per save.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Trace("SaveResult: cannot write %s", qPrintable(file.fileName()));
        return;
    }
    file.write(bytes.data(), qint64(bytes.size()));
}

void RemoteTestCommands::answerRecvState(std::uint32_t sender)
{
    const std::u16string lines = m_downloads.StateText();
    // With no receptions under way nothing is sent, so the asker gets no answer instead of an
    // empty one.
    if (lines.empty()) return;
    const std::string text = wire::Utf16ToCp936(lines);
    wire::NetPacket payload;
    payload.WriteUInt32(m_connection.UserId());
    payload.WriteBlob({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // The reply goes to the asking board only, because its id is passed as the target.
    SendCommand(m_sock, wire::CC_MESSAGE, payload.Bytes(), sender);
}

}  // namespace slatix

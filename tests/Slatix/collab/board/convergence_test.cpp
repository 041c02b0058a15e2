// Several boards in one room of the real room server follow a seeded random
// script: drawing, erasing, layer moves, rotations, pages made, switched and
// removed, pictures, and faults (a board dropped and back, a late joiner, the
// room server restarted, a board re-sent to the room). Whenever the room has
// settled, and at the end, every board holds the same board.
//
// Who may act while a board catches up: the room server answers a request with
// the board of the teacher who joined first. A command that board sent less
// than a round trip before it got the request may be both in the board it
// sends and among what the asker replays; nothing on the wire tells them apart.
// The script therefore lets only the others act while a request is under way.

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <sstream>

#include "Slatix/collab/board/file_server_link.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/shape_entities.h"
#include "lib/wire/room_messages.h"
#include "platform/win/prompter.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::ServerProcess;

constexpr int kTeacher = 0;     // joined first: the board the room server hands out
constexpr int kCoTeacher = 1;   // draws too
constexpr int kGuest = 2;       // watches
constexpr int kLateJoiner = 3;  // comes in somewhere along the script
constexpr int kBoards = 4;
constexpr int kMaxPages = 6;
constexpr int kSettleMs = 20000;

struct Seat
{
    std::unique_ptr<test::TestBoard> board;
    std::u16string name;
    bool joined = false;   // in the room and caught up
    bool dropped = false;  // lost its connection, comes back later
};

// What the boards must agree on: pages and their entities in z-order, and the
// background. Which page a board shows, its zoom and scroll are its own.
std::vector<std::uint8_t> Fingerprint(CElectronicPenCore& core)
{
    std::vector<std::uint8_t> out;
    auto put = [&](std::int64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    put(core.BackgroundColor());
    put(core.BackgroundTransparent());
    for (auto& [id, page] : core.Entities().Pages()) {
        put(id);
        put(page.mode);
        put(std::int64_t(page.name.size()));
        for (char16_t c : page.name) put(c);
        put(std::int64_t(page.entities.size()));
        for (auto& e : page.entities) {
            // Pictures without their file: the file server brings the bytes.
            const auto bytes = e->SerializeToBytes(true);
            put(std::int64_t(bytes.size()));
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

std::string Describe(CElectronicPenCore& core)
{
    std::ostringstream s;
    for (auto& [id, page] : core.Entities().Pages()) {
        s << " p" << id << "[";
        for (auto& e : page.entities) {
            const auto bytes = e->SerializeToBytes(true);
            s << e->m_dwId % 10000 << '#' << std::hex << (qHashBits(bytes.data(), bytes.size()) & 0xFFF) << std::dec
              << ' ';
        }
        s << "]";
    }
    return s.str();
}

class Classroom
{
public:
    Classroom(std::uint32_t seed, bool turn, bool files) : m_rng(seed), m_seed(seed), m_bTurn(turn)
    {
        if (files) {
            m_files = std::make_unique<ServerProcess>(
                SLATIX_FILED_PATH, std::vector<std::string>{"--port", "0", "--quiet", "--data", m_data.Path()});
            m_roomArgs = {"--file-server", "127.0.0.1:" + std::to_string(m_files->Port())};
        }
        std::vector<std::string> args{"--port", "0", "--quiet"};
        args.insert(args.end(), m_roomArgs.begin(), m_roomArgs.end());
        m_server = std::make_unique<ServerProcess>(SLATIX_ROOMD_PATH, args);
        m_port = m_server->Port();
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 200));
        m_picture = m_scratch.filePath(QStringLiteral("picture.png"));
        picture.save(m_picture);
        const char16_t* names[kBoards] = {u"T", u"C", u"G", u"L"};
        for (int i = 0; i < kBoards; ++i) {
            m_seats[i].board = std::make_unique<test::TestBoard>();
            m_seats[i].name = names[i];
            test::TestBoard& b = *m_seats[i].board;
            b.core.SetRole(i == kTeacher || i == kCoTeacher ? 0 : 1);
            b.core.InitCanvas(kCanvasWidth, kCanvasHeight, b.window.Handle(), 100);
            b.core.NewPage(0, {}, kPageWhiteboard, false, false);
        }
    }

    void NoRestarts() { m_bRestarts = false; }
    bool Started() const { return m_server->Started() && (!m_files || m_files->Started()); }

    // The whole script; false (with the reason recorded) at the first room
    // that does not settle on one board.
    bool Run(int bursts)
    {
        if (!join(kTeacher, false)) return false;
        if (m_files && !QTest::qWaitFor([&] { return session(kTeacher).FileLink().SnapshotsStored() > 0; }, kSettleMs))
            return fail("the teacher's first snapshot was not stored");
        for (int i : {kCoTeacher, kGuest}) {
            if (!join(i, !m_files)) return false;
        }
        bool lateJoined = false;
        for (int burst = 0; burst < bursts; ++burst) {
            m_where = "burst " + std::to_string(burst);
            m_log += " |";
            // Boards act one at a time between settled rooms: two boards moving
            // layers at once apply each other's moves in different orders,
            // which no board can undo.
            int actor = pick(0, 2) == 0 ? kCoTeacher : kTeacher;
            const int roll = pick(0, 99);
            if (!lateJoined && burst >= bursts / 3 && roll < 25) {
                lateJoined = true;
                m_log += " late";
                if (!join(kLateJoiner, !m_files, false)) return false;
                actor = kCoTeacher;
            } else if (roll < 8 && m_bRestarts) {
                m_log += " restart";
                if (!restartServer()) return false;
            } else if (roll < 16) {
                m_log += " resend";
                if (!resend()) return false;
                actor = kCoTeacher;
            } else if (roll < 30) {
                m_log += " drop/return";
                if (!dropOrReturn()) return false;
                // The teacher answers a returning board: it waits meanwhile.
                if (m_asking) actor = kCoTeacher;
                if (m_seats[actor].dropped) actor = kTeacher;
            }
            m_asking = false;
            for (int k = pick(1, 4); k > 0; --k) {
                act(actor);
                m_log += "{" + Describe(core(actor)) + (session(actor).IsSynchronising() ? " S" : "") + "}";
            }
            if (!settle()) return false;
        }
        m_where = "end";
        for (int i = 0; i < kBoards; ++i) {
            if (m_seats[i].dropped && !comeBack(i, false)) return false;
            if (!m_seats[i].joined && !join(i, true)) return false;
        }
        return settle(true);
    }

    std::string Failure() const { return m_failure; }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }
    CElectronicPenCore& core(int i) { return m_seats[i].board->core; }
    CBoardSession& session(int i) { return *m_seats[i].board->session; }

    bool fail(const std::string& what)
    {
        m_failure = "seed " + std::to_string(m_seed) + ", " + m_where + ": " + what + "\n  script:" + m_log;
        return false;
    }

    // Into the room; with ask, catching up as the synchronise command does.
    bool join(int i, bool ask, bool wait = true)
    {
        Seat& seat = m_seats[i];
        if (!test::Join(*seat.board, m_port, seat.name)) return fail("board " + std::to_string(i) + " cannot join");
        seat.joined = true;
        if (ask) return askForBoard(i, wait);
        if (m_files && i != kTeacher) {
            // Caught up from the file server before anybody acts: a snapshot
            // that lands after live drawing was applied has been seen to lose it.
            FileServerLink& link = session(i).FileLink();
            if (!QTest::qWaitFor([&] { return link.SnapshotsLoaded() > 0 && link.ReplaysEnded() > 0; }, kSettleMs))
                return fail("board " + std::to_string(i) + " did not catch up from the file server");
        }
        return true;
    }

    bool askForBoard(int i, bool wait)
    {
        const std::size_t before = session(i).BoardsLoaded();
        session(i).RequestSync();
        if (!wait) return true;
        if (!QTest::qWaitFor([&] { return session(i).BoardsLoaded() > before; }, kSettleMs))
            return fail("board " + std::to_string(i) + " got no board");
        return true;
    }

    // One change by one board, sent to the room.
    void act(int i)
    {
        CElectronicPenCore& c = core(i);
        const int page = c.CurrentPageId();
        PageRecord* record = c.Entities().GetPage(page);
        if (!record) return;
        auto someEntity = [&]() -> CEntity* {
            if (record->entities.empty()) return nullptr;
            return record->entities[std::size_t(pick(0, int(record->entities.size()) - 1))].get();
        };
        const int roll = pick(0, 99);
        m_log += " " + std::to_string(i) + ":" + std::to_string(roll);
        if (roll < 35 || record->entities.empty()) {
            const int x = pick(0, 900);
            const int y = pick(0, 900);
            c.MutableAttributes().SetRect(kAttrDragRect, RECT{x, y, x + pick(20, 200), y + pick(20, 200)});
            c.MutableAttributes().SetColor(kAttrPenColor, RGB(pick(0, 255), pick(0, 255), pick(0, 255)));
            auto shape = std::make_unique<CRectangle>(page, 0, m_seats[i].board->window.Handle(), &c);
            shape->LoadAttributes();
            shape->Create();
            shape->Send(0, false);
            c.Entities().AddEntity(page, std::move(shape));
        } else if (roll < 50) {
            if (CEntity* e = someEntity()) {
                const int op = pick(0, 3);
                m_log += "(layer " + std::to_string(op) + " " + std::to_string(e->m_dwId % 10000) + ")";
                c.LayerOperation(op, page, e->m_dwId, true);
            }
        } else if (roll < 57) {
            if (CEntity* e = someEntity()) c.LayerOperation(kLayerDelete, page, e->m_dwId, true);
        } else if (roll < 65) {
            CEntity* e = someEntity();
            if (e && m_bTurn) c.RotateByAngle(*e, pick(0, 1) ? 90.0f : -45.0f, true);
        } else if (roll < 73) {
            const int x = pick(0, 900);
            const int y = pick(0, 900);
            c.ApplyErase(1, page, {x, y}, {x + 150, y + 150}, {}, 0, true);
        } else if (i != kTeacher) {
            // Pages are the teacher's: two boards making pages at once would pick one id.
            act(i);
        } else if (roll < 80) {
            if (int(c.Entities().Pages().size()) < kMaxPages) c.NewPage(0, u"p", kPageWhiteboard, false, true);
        } else if (roll < 88) {
            const auto& pages = c.Entities().Pages();
            auto it = pages.begin();
            std::advance(it, pick(0, int(pages.size()) - 1));
            c.GotoPage(it->first, -1, true);
        } else if (roll < 93) {
            if (page != 1) c.RemovePage(page, true);
        } else {
            c.AddImage(0, m_picture, false, true, false, false);
        }
    }

    // A board other than the teacher loses its connection, or one that did
    // comes back and asks for the room's board.
    bool dropOrReturn()
    {
        for (int i : {kCoTeacher, kGuest}) {
            if (m_seats[i].dropped) {
                m_asking = true;
                return comeBack(i, false);
            }
        }
        const int i = pick(0, 1) ? kCoTeacher : kGuest;
        if (!m_seats[i].joined) return true;
        session(i).DisconnectRoom();
        m_seats[i].joined = false;
        m_seats[i].dropped = true;
        return true;
    }

    bool comeBack(int i, bool wait)
    {
        Seat& seat = m_seats[i];
        // Its reconnect timer, without waiting five seconds for it.
        SendMessage(seat.board->window.Handle(), WM_TIMER, kTimerReconnect, 0);
        if (!QTest::qWaitFor([&] { return session(i).IsJoined(); }, kSettleMs))
            return fail("board " + std::to_string(i) + " did not come back");
        seat.dropped = false;
        seat.joined = true;
        return askForBoard(i, wait);
    }

    // The room server stops and starts again on its port; the teacher may draw
    // meanwhile. Everybody comes back, the teacher first, and the others catch up.
    bool restartServer()
    {
        m_server->Stop(SIGTERM);
        for (int i = 0; i < kBoards; ++i) {
            if (m_seats[i].joined) {
                if (!QTest::qWaitFor([&] { return !session(i).IsJoined(); }, kSettleMs))
                    return fail("board " + std::to_string(i) + " did not notice the server going");
                m_seats[i].joined = false;
                m_seats[i].dropped = true;
            }
        }
        if (pick(0, 1)) act(kTeacher);
        std::vector<std::string> args{"--port", std::to_string(m_port), "--quiet"};
        args.insert(args.end(), m_roomArgs.begin(), m_roomArgs.end());
        m_server = std::make_unique<ServerProcess>(SLATIX_ROOMD_PATH, args);
        if (!m_server->Started()) return fail("the room server did not start again");
        if (!m_seats[kTeacher].dropped) return fail("the teacher was not in the room");
        SendMessage(m_seats[kTeacher].board->window.Handle(), WM_TIMER, kTimerReconnect, 0);
        if (!QTest::qWaitFor([&] { return session(kTeacher).IsJoined() && session(kTeacher).IsSynchronised(); },
                             kSettleMs))
            return fail("the teacher did not come back");
        m_seats[kTeacher].dropped = false;
        m_seats[kTeacher].joined = true;
        for (int i = 1; i < kBoards; ++i) {
            if (m_seats[i].dropped && !comeBack(i, true)) return false;
        }
        return true;
    }

    // The room server asks the teacher to send its board to everybody; the
    // others act once they know it is coming (a change already on its way
    // when the teacher saved is lost to the boards that load it).
    bool resend()
    {
        std::vector<std::size_t> before;
        before.reserve(kBoards);
        for (int i = 0; i < kBoards; ++i) before.push_back(session(i).BoardsLoaded());
        m_seats[kTeacher].board->Receive(wire::EncodeCodeOnly(wire::REQUEST_RESYNC));
        const bool announced = QTest::qWaitFor(
            [&] {
                for (int i = 1; i < kBoards; ++i) {
                    if (m_seats[i].joined && !session(i).IsResyncing() && session(i).BoardsLoaded() == before[i])
                        return false;
                }
                return true;
            },
            kSettleMs);
        return announced || fail("the re-sent board was not announced");
    }

    // Everybody in the room holds the teacher's board, nobody waits.
    bool settle(bool everybody = false)
    {
        auto settled = [&] {
            const auto reference = Fingerprint(core(kTeacher));
            for (int i = 0; i < kBoards; ++i) {
                if (!m_seats[i].joined && !everybody) continue;
                if (session(i).IsSynchronising() || session(i).DeferredCount() != 0) return false;
                if (Fingerprint(core(i)) != reference) return false;
            }
            return true;
        };
        // Equal boards are not enough: a change that altered nothing on its
        // sender's board may still be on its way to the others. A chat
        // message from every board, relayed after everything it sent before,
        // shows that nothing is left on the way.
        auto flushed = [&] {
            std::vector<int> heard(kBoards);
            int present = 0;
            for (int i = 0; i < kBoards; ++i) {
                heard[std::size_t(i)] = m_seats[i].board->events.Count("message");
                if (m_seats[i].joined) ++present;
            }
            for (int i = 0; i < kBoards; ++i) {
                if (m_seats[i].joined) test::SendChat(*m_seats[i].board, 0, "settled?");
            }
            return QTest::qWaitFor(
                [&] {
                    for (int i = 0; i < kBoards; ++i) {
                        if (m_seats[i].joined &&
                            m_seats[i].board->events.Count("message") < heard[std::size_t(i)] + present - 1)
                            return false;
                    }
                    return true;
                },
                kSettleMs);
        };
        if (QTest::qWaitFor(settled, kSettleMs) && flushed() && settled()) return true;
        std::string boards;
        for (int i = 0; i < kBoards; ++i) {
            boards += "\n  board " + std::to_string(i) + (m_seats[i].joined ? "" : " (away)") +
                      (session(i).IsSynchronising() ? " (synchronising)" : "") + ":" + Describe(core(i));
        }
        return fail("the boards differ" + boards);
    }

    std::mt19937 m_rng;
    std::uint32_t m_seed;
    bool m_bTurn;
    bool m_bRestarts = true;
    server::test::TempDir m_data;
    std::unique_ptr<ServerProcess> m_files;  // with a file server: late joiners catch up from it
    std::vector<std::string> m_roomArgs;
    std::unique_ptr<ServerProcess> m_server;
    std::uint16_t m_port = 0;
    QTemporaryDir m_scratch;
    QString m_picture;
    Seat m_seats[kBoards];
    std::string m_where = "start";
    bool m_asking = false;  // a board asked for the room's board in this burst
    std::string m_log;      // what the script did, for a failure's report
    std::string m_failure;
};

void RunSeed(std::uint32_t seed, int bursts, bool turn, bool files = false, bool restarts = true)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    QTemporaryDir received;
    qputenv("SLATIX_RECV_DIR", received.path().toLocal8Bit());
    Classroom room(seed, turn, files);
    if (!restarts) room.NoRestarts();
    ASSERT_TRUE(room.Started());
    EXPECT_TRUE(room.Run(bursts)) << room.Failure();
    qunsetenv("SLATIX_RECV_DIR");
}

// More seeds for a hunt: SLATIX_CONVERGENCE_SEEDS=FIRST-LAST.
TEST(Convergence, SeededScripts)
{
    std::uint32_t first = 1;
    std::uint32_t last = 3;
    const QByteArray range = qgetenv("SLATIX_CONVERGENCE_SEEDS");
    if (const auto dash = range.indexOf('-'); dash > 0) {
        first = range.left(dash).toUInt();
        last = range.mid(dash + 1).toUInt();
    }
    for (std::uint32_t seed = first; seed <= last; ++seed) {
        SCOPED_TRACE(seed);
        RunSeed(seed, 30, true);
    }
}

// With the room's file server: boards joining late catch up from its newest
// snapshot and the log after it; returning boards ask a board of the room.
TEST(Convergence, SeededScriptsWithAFileServer)
{
    for (std::uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        RunSeed(seed, 30, true, true, false);
    }
}

// Found by seed 37: a shape turned, the board re-sent to the room, then turned
// again ended differently on the boards that loaded the re-sent board than on
// its sender, whose turned outline held fractions of a pixel the board file
// does not carry. A turned outline now keeps whole pixels on every board.
TEST(Convergence, Seed37ATurnedShapeTurnsAlikeAfterItsBoardWasReSent) { RunSeed(37, 30, true); }

}  // namespace
}  // namespace slatix

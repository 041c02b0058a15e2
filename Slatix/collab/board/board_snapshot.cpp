/*
 * Compresses the saved board for sending, and loads a received compressed board. Loading
 * decompresses it under kMaxBoardBytes and checks that it reads to its end in a scratch engine. It
 * then writes the board to a fresh numbered file in the doc folder and opens that file through the
 * engine. After a successful open, picture entities that have no bitmap are entered in the
 * download list. Each failed step returns a short reason, and success returns an empty string.
 */
#include "Slatix/collab/board/board_snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <map>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/received_files.h"
#include "lib/archive/atomic_file.h"
#include "lib/compress/compression.h"
#include "platform/settings/paths.h"

namespace slatix {

namespace {
// The reader keeps what came before damage; a board that does not read to its
// end in a scratch engine must not replace the one on screen.
bool readsWhole(const std::vector<std::uint8_t>& bytes)
{
    CElectronicPenCore scratch;
    Archive ar = Archive::ForLoading(bytes);
    return BoardSerialize(scratch, ar, false, false).complete;
}
}  // namespace

std::vector<std::uint8_t> CompressedBoard(CElectronicPenCore& core)
{
    return wire::CompressBuffer(SaveBoardToBytes(core, false, false));
}

std::string LoadCompressedBoard(CElectronicPenCore& core, DownloadList& downloads,
                                std::span<const std::uint8_t> compressed)
{
    // An empty result from decompression is treated as failure before anything else is tried.
    const std::vector<std::uint8_t> bytes = wire::DecompressBuffer(compressed, kMaxBoardBytes);
    if (bytes.empty()) return "not a compressed board";
    // The scratch read runs only on data already recognised as board data, and it must complete
    // for the load to go ahead.
    if (!IsBoardData(bytes) || !readsWhole(bytes)) return "not a whole board";
    const QString path = FreshNumberedFileName(paths::DocFolder(), QStringLiteral("ept"));
    if (path.isEmpty()) return "no free file name in the doc folder";
    const std::string failure = WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes);
    if (!failure.empty()) return failure;
    // The engine opens boards from a path, so the bytes pass through a temporary file, which is
    // removed on the next line whether or not the open succeeded.
    const bool loaded = core.OpenOrSave(path, true, false, false, false);
    QFile::remove(path);
    if (!loaded) return "the board file could not be opened";
    // Pictures that came without their file wait for it in the download list.
    std::map<std::uint32_t, int> pictures;
    core.Entities().GetSyncImageEntity(pictures);
    for (const auto& [entityId, pageId] : pictures) {
        // Only image entities whose bitmap is still null are queued. Entities that are missing or
        // not images are skipped.
        const auto* picture = dynamic_cast<const CEntityImage*>(core.Entities().FindEntity(pageId, entityId));
        if (!picture || !picture->Bitmap().isNull()) continue;
        // Without a stored path the report name is the entity id in decimal, e.g. entity 42 gives
        // "42".
        const QString name =
            picture->m_strPath.isEmpty() ? QString::number(entityId) : QFileInfo(picture->m_strPath).fileName();
        downloads.AddPicture({entityId, 1, name.toStdU16String()});
    }
    return {};
}

}  // namespace slatix

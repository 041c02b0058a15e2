#pragma once
// A loaded board as JSON, for `slatix-board info`.

#include <QJsonObject>

#include "Slatix/engine/file/board_file.h"

namespace slatix {

class CElectronicPenCore;

QJsonObject BoardToJson(const CElectronicPenCore& core, const BoardReadResult& read);

}  // namespace slatix

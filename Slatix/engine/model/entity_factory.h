#pragma once
// Entities from their serialised form: the type code, then the body. Used by the
// board file reader and by whoever receives drawing-entity messages.

#include <memory>

#include "Slatix/engine/model/entity.h"

namespace slatix {

enum class ReadStatus {
    Entity,  // an entity was read
    End,     // type code 0: the sequence is over
    Bad,     // unknown type code, a body that disagrees with it, or damaged bytes
};

// The stream form of a type code (type 1 reads as CEntityPen); null for codes
// outside 1 … 11.
std::unique_ptr<CEntity> MakeEntityForType(int type);

// Reads one type code and, unless it is 0, the body. The entity is final
// (created flag set) and knows its owner and view. Never throws: damage gives
// Bad and the archive's position is then unspecified.
std::unique_ptr<CEntity> ReadEntity(Archive& ar, IEntityOwner* owner, HWND view, ReadStatus* status = nullptr);

// One entity from the bytes a drawing-entity message carries (type code first);
// null unless the bytes hold exactly one entity.
std::unique_ptr<CEntity> ReadEntityFromBytes(std::span<const std::uint8_t> bytes, IEntityOwner* owner, HWND view);

}  // namespace slatix

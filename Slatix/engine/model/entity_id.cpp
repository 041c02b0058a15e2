/*
 * Ids follow the tick count; when it has not passed the last id, last + 1 keeps them rising.
 */
#include "Slatix/engine/model/entity_id.h"

#include "platform/core/tick_count.h"

namespace slatix {

std::uint32_t NextEntityId()
{
    static std::uint32_t last = 0;
    std::uint32_t id = GetTickCount();
    if (last >= id) id = last + 1;
    last = id;
    return id;
}

}  // namespace slatix

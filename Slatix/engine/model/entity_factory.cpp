/*
 * Makes an empty stream-form entity for each type code and reads whole entities from an archive.
 * ReadEntity reads the code, builds the matching kind, marks it created, attaches owner and view,
 * then lets Serialize read the body. ReadEntityFromBytes wraps this for one message and also
 * demands that no bytes are left over. Archive errors and allocation failures come back as null
 * with Bad instead of escaping.
 */
#include "Slatix/engine/model/entity_factory.h"

#include <new>

#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/model/text_entity.h"

namespace slatix {

std::unique_ptr<CEntity> MakeEntityForType(int type)
{
    switch (type) {
        case kEntityPen:
            return std::make_unique<CEntityPen>();
        case kEntityBrush:
            return std::make_unique<CEntityBrush>();
        case kEntityColorPen:
            return std::make_unique<CColorPen>();
        case kEntityLine:
            return std::make_unique<CLine>();
        case kEntityTriangle:
            return std::make_unique<CTriangle>();
        case kEntityCircle:
            return std::make_unique<CCircle>();
        case kEntityRectangle:
            return std::make_unique<CRectangle>();
        case kEntityMultiangle:
            return std::make_unique<CMultiangle>();
        case kEntityText:
            return std::make_unique<CText>();
        case kEntityImage:
            return std::make_unique<CEntityImage>();
        case kEntityResImage:
            return std::make_unique<CResImage>();
        default:
            return nullptr;
    }
}

std::unique_ptr<CEntity> ReadEntity(Archive& ar, IEntityOwner* owner, HWND view, ReadStatus* status)
{
    // Without a caller's status the result goes to a local, so every path below can write one.
    ReadStatus dummy = ReadStatus::Bad;
    ReadStatus& result = status ? *status : dummy;
    // Bad until shown otherwise: each early return that sets nothing else reports Bad.
    result = ReadStatus::Bad;
    try {
        const std::int32_t type = ar.ReadI32();
        if (type == kEntityEnd) {
            result = ReadStatus::End;
            return nullptr;
        }
        std::unique_ptr<CEntity> entity = MakeEntityForType(type);
        // Unknown type code: null, status Bad.
        if (!entity) return nullptr;
        // Set before the body is read; the created flag makes the entity final rather than a
        // tool's preview.
        entity->m_bCreated = 1;
        entity->m_pOwner = owner;
        entity->m_hView = view;
        // A body whose own type field disagrees with the code is rejected, for example code 4 with
        // a body that says 7.
        if (!entity->Serialize(ar) || entity->m_nType != type) return nullptr;
        result = ReadStatus::Entity;
        return entity;
    } catch (const ArchiveError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CEntity> ReadEntityFromBytes(std::span<const std::uint8_t> bytes, IEntityOwner* owner, HWND view)
{
    Archive ar = Archive::ForLoading(bytes);
    ReadStatus status = ReadStatus::Bad;
    std::unique_ptr<CEntity> entity = ReadEntity(ar, owner, view, &status);
    // An end code, damage, or any bytes left after the one entity reject the whole message.
    if (status != ReadStatus::Entity || ar.Remaining() != 0) return nullptr;
    return entity;
}

}  // namespace slatix

// The archive read the way the entity and board readers read it, in an order
// the bytes themselves choose. Nothing may be read past the end, no count may
// allocate more than the data can back, and every value read must come back
// unchanged when written and read again.

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "lib/archive/archive.h"

using slatix::Archive;
using slatix::ArchiveError;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

enum Op : std::uint8_t { kU8, kU16, kU32, kI32, kBytes, kString, kRequire, kOpCount };

using Value = std::variant<std::uint32_t, std::vector<std::uint8_t>, std::u16string>;

struct Step
{
    std::uint8_t op;
    Value value;
};

// One read chosen by op; the counts of kBytes and kRequire come from the data.
Value readOne(Archive& ar, std::uint8_t op, std::size_t total)
{
    switch (op % kOpCount) {
        case kU8:
            return ar.ReadU8();
        case kU16:
            return ar.ReadU16();
        case kU32:
            return ar.ReadU32();
        case kI32:
            return static_cast<std::uint32_t>(ar.ReadI32());
        case kBytes: {
            const std::uint16_t n = ar.ReadU16();
            auto bytes = ar.ReadBytes(n);
            check(bytes.size() == n);
            return bytes;
        }
        case kString: {
            const std::size_t before = ar.Position();
            auto s = ar.ReadString();
            // At least one byte per character: a length field cannot outrun the data.
            check(s.size() <= ar.Position() - before);
            return s;
        }
        default: {
            const std::uint32_t count = ar.ReadU32();
            const std::uint8_t size = ar.ReadU8();
            ar.RequireAvailable(count, size);
            check(size == 0 || std::uint64_t(count) * size <= total - ar.Position());
            return count;
        }
    }
}

void writeOne(Archive& ar, std::uint8_t op, const Value& value)
{
    switch (op % kOpCount) {
        case kU8:
            ar.WriteU8(std::uint8_t(std::get<std::uint32_t>(value)));
            break;
        case kU16:
            ar.WriteU16(std::uint16_t(std::get<std::uint32_t>(value)));
            break;
        case kU32:
            ar.WriteU32(std::get<std::uint32_t>(value));
            break;
        case kI32:
            ar.WriteI32(static_cast<std::int32_t>(std::get<std::uint32_t>(value)));
            break;
        case kBytes: {
            const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
            ar.WriteU16(std::uint16_t(bytes.size()));
            ar.WriteBytes(bytes);
            break;
        }
        case kString:
            ar.WriteString(std::get<std::u16string>(value));
            break;
        default:
            // Only the count was kept; the element size 0 asks for nothing.
            ar.WriteU32(std::get<std::uint32_t>(value));
            ar.WriteU8(0);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Archive ar = Archive::ForLoading(std::span(data, size));
    std::vector<Step> steps;
    try {
        while (ar.Remaining() > 0) {
            const std::uint8_t op = ar.ReadU8();
            steps.push_back({op, readOne(ar, op, size)});
            check(ar.Position() + ar.Remaining() == size);
        }
    } catch (const ArchiveError&) {
        check(ar.Position() <= size);
    }
    try {
        ar.WriteU8(0);
        std::abort();  // a loading archive takes no writes
    } catch (const ArchiveError&) {
    }

    Archive out = Archive::ForStoring();
    for (const Step& s : steps) {
        out.WriteU8(s.op);
        writeOne(out, s.op, s.value);
    }
    Archive again = Archive::ForLoading(out.TakeBuffer());
    for (const Step& s : steps) {
        check(again.ReadU8() == s.op);
        check(readOne(again, s.op, again.Position() + again.Remaining()) == s.value);
    }
    check(again.Remaining() == 0);
    return 0;
}

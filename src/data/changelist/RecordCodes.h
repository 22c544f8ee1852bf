/*
 * These values go into the stream as single bytes exactly as they stand, so renumbering one
 * changes the encoding itself.
 */
#pragma once
// Record type codes of the binary object-graph format, shared by the reader and the writer.
#include <cstdint>

namespace ChangeList::record_codes {

inline constexpr std::uint8_t kSerializedStreamHeader = 0;
inline constexpr std::uint8_t kClassWithId = 1;
inline constexpr std::uint8_t kSystemClassWithMembers = 2;
inline constexpr std::uint8_t kClassWithMembers = 3;
// The writer uses this code for a class without a library name and the next one for a class with a
// library, whose id then ends the description.
inline constexpr std::uint8_t kSystemClassWithMembersAndTypes = 4;
inline constexpr std::uint8_t kClassWithMembersAndTypes = 5;
inline constexpr std::uint8_t kBinaryObjectString = 6;
inline constexpr std::uint8_t kBinaryArray = 7;
inline constexpr std::uint8_t kMemberPrimitiveTyped = 8;
inline constexpr std::uint8_t kMemberReference = 9;
inline constexpr std::uint8_t kObjectNull = 10;
inline constexpr std::uint8_t kMessageEnd = 11;
inline constexpr std::uint8_t kBinaryLibrary = 12;
// Followed by a one-byte count, so it covers at most 255 nulls; the next code carries a four-byte
// count.
inline constexpr std::uint8_t kObjectNullMultiple256 = 13;
inline constexpr std::uint8_t kObjectNullMultiple = 14;
inline constexpr std::uint8_t kArraySinglePrimitive = 15;
inline constexpr std::uint8_t kArraySingleObject = 16;
inline constexpr std::uint8_t kArraySingleString = 17;

// Array shapes of a BinaryArray record.
inline constexpr std::uint8_t kArraySingle = 0;
// Written when the elements are themselves object, string or primitive arrays.
inline constexpr std::uint8_t kArrayJagged = 1;
inline constexpr std::uint8_t kArrayRectangularOffset = 5;

}  // namespace ChangeList::record_codes

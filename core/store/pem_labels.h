// The element types of a PEM list and the labels of their BEGIN and END lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krynt::store {

inline constexpr uint32_t kFirstElementType = 1;
inline constexpr uint32_t kLastElementType = 8;

// The label written for a type of 1 to 8; empty for any other.
std::string_view LabelOfType(uint32_t type);

// The type of a label line (the text after "BEGIN "): matched by its start,
// so the closing dashes and a carriage return may follow. 0 for a label
// outside the table.
uint32_t TypeOfLabel(std::string_view label_line);

}  // namespace krynt::store

#pragma once
// Helpers both store back ends use (stored_settings_common.cpp). Private to this folder.
#include <string>
#include <string_view>
#include <vector>

namespace vigil::storage_detail {

// A key from the store, quoted on one printable line (control bytes escaped, long keys cut).
std::string QuoteForLog(std::string_view text);
// One error line naming the records of `where` that are not 32-bit integers (nothing if none).
void LogNotIntegers(const std::vector<std::string>& bad, const std::string& where);

}  // namespace vigil::storage_detail

#pragma once

#include <string>
#include <vector>

namespace halvio {

// One entry of a lecture's table of contents: its text as stored (CP949 bytes), the 1-based page
// it leads to, and its sub-entries in order.
struct ContentsEntry {
    std::string text;
    int page = 0;
    std::vector<ContentsEntry> children;
};

}  // namespace halvio

#pragma once

// The common record of every page object, in file order, with the values an object has before it
// is read. Colours are 0x00BBGGRR colour references stored as signed 32-bit values; -1 means none.
// Texts are CP949 bytes as stored.

#include <array>
#include <cstdint>
#include <string>

namespace halvio {

// Page units; not normalised (a line's corners are its two end points).
struct PageRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const PageRect&, const PageRect&) = default;
};

struct ObjectRecord {
    std::int32_t reservedA = 1;  // read, never used
    std::int32_t fillColor = -1;
    std::int32_t lineColor = 0;
    std::int32_t lineWidth = 0;  // pen width in page units
    std::int32_t reservedB = 0;  // read, never used
    PageRect rect;
    std::string fileName;  // relative to the lecture folder, '\' separated; empty if none
    std::string name;      // the authoring tool's name; the kind's display name until read
    // Present in lectures of version above 0.7:
    std::string link;  // opened on a click; empty = none
    // Above 0.85: two values never used, then the link window's size (0, 0: open with the shell).
    std::array<std::int32_t, 2> linkReserved{0, 0};
    std::int32_t linkWidth = 0;
    std::int32_t linkHeight = 0;
    std::int32_t lineStyle = 0;  // above 1.08: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
    std::int32_t pageLink = 0;   // above 1.09: 1-based page shown on a click; 0 = none

    friend bool operator==(const ObjectRecord&, const ObjectRecord&) = default;
};

}  // namespace halvio

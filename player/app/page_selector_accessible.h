#pragma once

// The page selector as assistive technology sees it: a tab list whose tabs are named "N쪽", the
// current one selected. Tabs are made as a client reads them, so that a lecture of thousands of
// pages costs nothing until they are read.

namespace halvio {

// Registers the factory for CPageSelector. Once per process.
void InstallPageSelectorAccessibility();

}  // namespace halvio

// The oracle that both import fuzz targets share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "datatool/rows_out.h"

namespace ds::fuzz {

void CheckImport(const uint8_t* data, size_t size, datatool::Format format);

}  // namespace ds::fuzz

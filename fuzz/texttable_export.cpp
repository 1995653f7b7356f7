// Fuzz target: text tables in the database-export layout, read through the file
// layer from a real file. The input follows an opened export root, so
// that mutations start deep inside the layout.

#include "fuzz/common/TableFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  table_fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return table_fuzz::ParseWithHeader("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataroot>\n", data, size);
}

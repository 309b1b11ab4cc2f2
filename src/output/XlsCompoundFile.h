#pragma once
// A compound document (the OLE2 container of .xls files) holding one stream under the root storage:
// 512-byte sectors (version 3), a mini stream for streams under 4096 bytes, DIFAT sectors when the
// allocation table outgrows the header.
#include <string>
#include <string_view>

namespace usws::xls {

// The whole file: header, stream data, allocation tables and directory.
std::string compoundFileWithStream(std::u16string_view streamName, std::string_view stream);

}  // namespace usws::xls

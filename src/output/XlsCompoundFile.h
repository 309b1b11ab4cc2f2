#pragma once
// A compound document (the OLE2 container of .xls files) holding one stream under the root storage:
// 512-byte sectors (version 3), a mini stream for streams under 4096 bytes, DIFAT sectors when the
// allocation table outgrows the header.
#include <string>
#include <string_view>

namespace usws::xls {

// The whole file: header, stream data, allocation tables and directory.
std::string compoundFileWithStream(std::u16string_view streamName, std::string_view stream);

// The header fills the first 512 bytes and the stream follows it in either layout, so a large stream
// can be built in place, behind room left for the header, and never copied: `file` holds those
// 512 bytes (any) and then the stream; this writes the header and appends the tables and directory.
constexpr std::size_t kCompoundHeaderSize = 512;
void completeCompoundFile(std::string& file, std::u16string_view streamName);

}  // namespace usws::xls

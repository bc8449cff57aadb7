// The cache files of the metadata databases: a SerialBuffer content in the driver's common
// folder, stamped with the time of the archive it was built from.
#pragma once

#include <string>

#include "core/locked_file.h"
#include "core/platform.h"
#include "storage/serial_buffer.h"

namespace faxapi {

// Takes the file into the buffer when its last-write time equals archive_time and its checksum
// holds; false (the buffer empty) otherwise.
bool LoadMetadataCache(const WString& path, const DateTimeStamp& archive_time,
                       SerialBuffer& buffer);
// Finishes the built buffer, writes it as the whole file and stamps the file with archive_time.
// False when the buffer cannot be finished or the file not written; the buffer keeps the built
// payload unread either way, so that it can be read from memory.
bool SaveMetadataCache(const WString& path, SerialBuffer& buffer,
                       const DateTimeStamp& archive_time);

}  // namespace faxapi

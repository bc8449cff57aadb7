// Test support for the file functions of the stand-in machine.
#pragma once

namespace winapi_internal {

// The process ends itself, as if killed, at its step-th change of a file from now on (1: the
// next). Each CreateFileW with write access, WriteFile, MoveFileExW and DeleteFileW is one change;
// the process ends before it, except that a WriteFile first writes the first half of its bytes,
// as a write cut short. 0 disarms.
void EndProcessAtFileChange(int step);

}  // namespace winapi_internal

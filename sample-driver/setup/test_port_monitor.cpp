// A port monitor for tests. Its ports are the subkeys of its registry key's "Ports"; each port's
// "Replies" value names a folder whose files are the port's transceive replies, each file named by
// its command ("GetConfigInfo", "DeviceID"): the file's bytes are the reply. A command without a
// file answers ERROR_NOT_SUPPORTED. Jobs written to a port are accepted and dropped.
#include <windows.h>

#include <winsplp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module_export.h"

namespace {

// Relative to HKEY_LOCAL_MACHINE. The monitor's name is part of the path and has to match
// kTestMonitorName in sample_setup.h.
constexpr wchar_t kPortsKey[] =
    L"System\\CurrentControlSet\\Control\\Print\\Monitors\\TOLVA Test Port\\Ports";

// Reads the registry on each call, so an added port shows up without reloading the monitor. A
// missing key gives an empty list, not an error.
std::vector<std::wstring> PortNames() {
  std::vector<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    // Reset on every pass, because RegEnumKeyExW replaces the capacity with the length of the name
    // it found, without the terminator.
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

// The reply folder of a port; empty when the port is not one of this monitor's.
std::wstring ReplyFolder(const std::wstring& port) {
  const std::wstring path = std::wstring(kPortsKey) + L"\\" + port;
  wchar_t folder[MAX_PATH] = {};
  // Counted in bytes, one character short of the array. A folder path that does not fit makes the
  // call fail, and the port then counts as unknown.
  DWORD size = sizeof folder - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), L"Replies", RRF_RT_REG_SZ, nullptr, folder,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return folder;
}

// Stands behind the handles of both OpenPort and XcvOpenPort; the matching close function deletes
// it. The folder is fixed when the handle is opened.
struct Channel {
  std::wstring folder;
};

// Fills one block: first the array of records, then the names they point to. For ports "A" and
// "BC" at level 1 with 8-byte pointers that is 2 * 8 + (2 + 3) * 2 = 26 bytes.
BOOL WINAPI EnumPorts(HANDLE, LPWSTR, DWORD level, LPBYTE ports, DWORD size, LPDWORD needed,
                      LPDWORD returned) {
  if (level != 1 && level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  const std::vector<std::wstring> names = PortNames();
  const std::size_t record = level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  DWORD total = 0;
  for (const std::wstring& name : names) {
    total += static_cast<DWORD>(record + (name.size() + 1) * sizeof(wchar_t));
  }
  *needed = total;
  *returned = 0;
  // The needed size is already stored, so the caller can come back with a large enough buffer.
  // Without ports the total is 0, and even a null buffer succeeds.
  if (size < total || (!ports && total > 0)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* text = reinterpret_cast<wchar_t*>(ports + record * names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::memcpy(text, names[i].c_str(), (names[i].size() + 1) * sizeof(wchar_t));
    if (level == 1) {
      reinterpret_cast<PORT_INFO_1W*>(ports)[i] = {text};
    } else {
      // Zeroed first, so the monitor name and description stay null.
      PORT_INFO_2W info = {};
      info.pPortName = text;
      info.fPortType = PORT_TYPE_WRITE;
      reinterpret_cast<PORT_INFO_2W*>(ports)[i] = info;
    }
    text += names[i].size() + 1;
  }
  *returned = static_cast<DWORD>(names.size());
  return TRUE;
}

// A port exists only if its key has a non-empty "Replies" value, even for printing, which never
// uses the folder.
BOOL WINAPI OpenPort(HANDLE, LPWSTR name, PHANDLE port) {
  if (!name || !port || ReplyFolder(name).empty()) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  *port = new Channel{ReplyFolder(name)};
  return TRUE;
}

BOOL WINAPI StartDocPort(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) { return TRUE; }

// Reports the full size as written, so the caller sees no short write and the job runs to its end.
BOOL WINAPI WritePort(HANDLE, LPBYTE, DWORD size, LPDWORD written) {
  *written = size;
  return TRUE;
}

BOOL WINAPI EndDocPort(HANDLE) { return TRUE; }

BOOL WINAPI ClosePort(HANDLE port) {
  delete static_cast<Channel*>(port);
  return TRUE;
}

// A null object leaves the folder empty and is refused like an unknown port. The requested access
// is not looked at.
BOOL WINAPI XcvOpenPort(HANDLE, LPCWSTR object, ACCESS_MASK, PHANDLE channel) {
  const std::wstring folder = object ? ReplyFolder(object) : std::wstring();
  if (folder.empty() || !channel) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return FALSE;
  }
  *channel = new Channel{folder};
  return TRUE;
}

// The command becomes a file name in the channel's folder and the file is read anew each time, so
// a changed reply takes effect on an open channel. The outcome is the return value, not the last
// error.
DWORD WINAPI XcvDataPort(HANDLE channel, LPCWSTR command, PBYTE, DWORD, PBYTE output,
                         DWORD output_size, PDWORD needed) {
  if (!channel || !command || !needed) return ERROR_INVALID_PARAMETER;
  const std::wstring file = static_cast<Channel*>(channel)->folder + L"\\" + command;
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  if (!in) return ERROR_NOT_SUPPORTED;
  const std::vector<char> reply(std::istreambuf_iterator<char>(in), {});
  *needed = static_cast<DWORD>(reply.size());
  // A 10-byte reply with room for 4 sets needed to 10 and copies nothing; a second call with 10
  // bytes gets it whole. An empty file is a valid reply of length 0, even with a null output.
  if (reply.size() > output_size || (!output && !reply.empty())) return ERROR_INSUFFICIENT_BUFFER;
  if (!reply.empty()) std::memcpy(output, reply.data(), reply.size());
  return ERROR_SUCCESS;
}

BOOL WINAPI XcvClosePort(HANDLE channel) {
  delete static_cast<Channel*>(channel);
  return TRUE;
}

// Nothing to release: the port list is not cached, and channels belong to their handles.
VOID WINAPI Shutdown(HANDLE) {}

// cbSize tells the spooler which form of the structure this is. Callbacks not set here stay null.
MONITOR2 MakeMonitor() {
  MONITOR2 monitor = {};
  monitor.cbSize = sizeof monitor;
  monitor.pfnEnumPorts = EnumPorts;
  monitor.pfnOpenPort = OpenPort;
  monitor.pfnStartDocPort = StartDocPort;
  monitor.pfnWritePort = WritePort;
  monitor.pfnEndDocPort = EndDocPort;
  monitor.pfnClosePort = ClosePort;
  monitor.pfnXcvOpenPort = XcvOpenPort;
  monitor.pfnXcvDataPort = XcvDataPort;
  monitor.pfnXcvClosePort = XcvClosePort;
  monitor.pfnShutdown = Shutdown;
  return monitor;
}

// Must outlive InitializePrintMonitor2, since the spooler keeps calling through the returned
// pointer.
MONITOR2 the_monitor = MakeMonitor();

}  // namespace

// The monitor handle is just the structure's address; the callbacks that receive it ignore it. The
// init data is ignored too, as the registry path is the constant kPortsKey.
SAMPLE_EXPORT LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE monitor) {
  if (monitor) *monitor = &the_monitor;
  return &the_monitor;
}

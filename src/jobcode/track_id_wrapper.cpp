#include "jobcode/track_id_wrapper.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>

#include "core/dll_file.h"
#include "core/errors.h"
#include "core/module_ini.h"
#include "jobcode/track_id_module.h"

namespace faxapi {
namespace {

// Calls the track-ID module once; the module is freed when this returns. The track ID as a new[]
// text of the area's size and a terminator, null when the module makes none.
char* MakeTrackID(HMODULE config_module) {
  const WString path = ResolveIniPath(config_module, WT("TrackID_DllName"), WT("gr_scope"));
  if (path.empty()) return nullptr;
  const std::unique_ptr<DllFile> module(DllFile::Create(path.c_str()));
  if (!module || !module->Load()) return nullptr;
  const auto make = reinterpret_cast<TIMakeTrackID_F>(
      reinterpret_cast<void (*)()>(GetProcAddress(module->module(), "TIMakeTrackID")));
  if (!make) return nullptr;

  std::array<char, kTrackIDAreaSize> area{};
  DWORD length = kTrackIDAreaSize;  // what the module writes back here is not trusted
  if (make(0, area.data(), &length) != 0) return nullptr;
  if (area[0] == '\0') return nullptr;  // "success" without a track ID

  char* track_id = new (std::nothrow) char[kTrackIDAreaSize + 1]();
  if (!track_id) ThrowBadAllocation("Bad Allocation : m_track_id.");
  std::copy(area.begin(), area.end(), track_id);  // the last byte stays the terminator
  return track_id;
}

}  // namespace

TrackIDWrapper* TrackIDWrapper::Create(HMODULE config_module) {
  if (!config_module) return nullptr;
  try {
    auto* wrapper = new (std::nothrow) TrackIDWrapper(config_module);
    if (!wrapper) ThrowBadAllocation("Bad Allocation : TrackIDWrapper");
    return wrapper;
  } catch (...) {
    return nullptr;
  }
}

TrackIDWrapper::~TrackIDWrapper() { delete[] m_track_id; }

const char* TrackIDWrapper::GetTrackID() {
  if (m_track_id) return m_track_id;
  try {
    m_track_id = MakeTrackID(config_module_);
  } catch (...) {
    m_track_id = nullptr;
  }
  return m_track_id;
}

}  // namespace faxapi

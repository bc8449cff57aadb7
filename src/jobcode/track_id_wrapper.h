// The track-ID provider over the driver's track-ID module.
#pragma once

#include "core/platform.h"

namespace faxapi {

// Asks the track-ID module, which the ini key "TrackID_DllName" in "gr_scope" names beside the
// configuration module, for a track ID and keeps it. The module is loaded only for its call.
class TrackIDWrapper {
 public:
  // Null for a null module handle or when memory is short.
  static TrackIDWrapper* Create(HMODULE config_module);

  // Frees the kept track ID.
  virtual ~TrackIDWrapper();
  TrackIDWrapper(const TrackIDWrapper&) = delete;
  TrackIDWrapper& operator=(const TrackIDWrapper&) = delete;

  // The kept track ID, at most 21 characters; made on the first call. Null when none can be made
  // (no module, no entry point, a refusal or an empty text); the next call asks again. Never
  // throws.
  virtual const char* GetTrackID();

 private:
  explicit TrackIDWrapper(HMODULE config_module) : config_module_(config_module) {}

  HMODULE config_module_;
  char* m_track_id = nullptr;  // new[], NUL-terminated
};

}  // namespace faxapi

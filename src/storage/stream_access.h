// A view over a job-code blob held in a caller's vector: a compressed UTF-8 JSON object of
// settings-item names and text values, read and changed member by member and written back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faxapi {

class JsonHelper;

// Used by one thread. Nothing here throws.
class StreamAccess {
 public:
  // Null for an empty vector or a blob that does not decompress to a non-empty JSON document.
  // The vector is borrowed and must outlive the view.
  static std::unique_ptr<StreamAccess> Create(std::vector<std::uint8_t>& blob);

  explicit StreamAccess(std::vector<std::uint8_t>& blob);
  // Flushes, then drops the document.
  virtual ~StreamAccess();
  StreamAccess(const StreamAccess&) = delete;
  StreamAccess& operator=(const StreamAccess&) = delete;

  // The text of the top-level member; empty for an empty key, a missing member or one that is
  // not text.
  std::u16string GetString(const std::u16string& key);
  // Sets the member at the path "." followed by the key, so dots address nested members; true
  // when the text reads back unchanged. False for an empty key.
  bool SetString(const std::u16string& key, const std::u16string& value);
  // The top-level member names in the document's member order; false when there are none.
  bool GetKeys(std::vector<std::u16string>& keys);
  // After a change, replaces the caller's vector with the document written compactly (ending
  // with a line feed) and compressed; on any failure the vector keeps its content.
  void Flush();

 private:
  bool Load();

  std::vector<std::uint8_t>* blob_;
  std::unique_ptr<JsonHelper> json_;
  bool changed_ = false;
};

}  // namespace faxapi

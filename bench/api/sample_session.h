// A warm session on the sample printer for the benchmarks: open, ten setters, lock, unlock,
// close, through the library's exports.
#pragma once

#include <faxapi.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi::bench {

// The folder of the sample printer's records, as a Windows path.
inline const std::u16string kSampleRecordFolder =
    u"C:\\ProgramData\\TOLVA_DRV\\TOLVA FAX Sample\\TOLVA FAX";

template <std::size_t N>
void PutText(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::strncpy(slot, text, N - 1);
}

// The values the session sets.
struct Job {
  Job() {
    PutText(names.company, "Tolva Inc.");
    PutText(names.contact, "A. Reader");
    const char address[] = "03-1111-2222";
    destination.resize(sizeof(std::uint32_t) + sizeof address);
    const std::uint32_t line = IFX_LINE_G3;
    std::memcpy(destination.data(), &line, sizeof line);
    std::memcpy(destination.data() + sizeof line, address, sizeof address);
    PutText(from.company, "Example Ltd.");
    PutText(from.contact, "B. Writer");
    PutText(from.fax_number, "03-9999-0000");
    PutText(to.company, "Tolva Inc.");
    PutText(to.contact, "A. Reader");
  }
  IfxDestinationNameRecord names{};
  std::vector<char> destination;
  IfxCoverPageFromRecord from{};
  IfxCoverPageToRecord to{};
};

// The ten setters of the session on an open handle; false when any fails.
inline bool ApplySettings(IFXHANDLE h, const Job& job) {
  const auto* destination = reinterpret_cast<const IfxDestinationRecord*>(job.destination.data());
  const int32_t codes[] = {
      IfxSenderIndiv(h, destination, &job.names),
      IfxCoverPage(h, 2, 1),
      IfxCoverPageFrom(h, &job.from),
      IfxCoverPageTo(h, &job.to),
      IfxCoverPageMessage(h, "Please find the offer attached."),
      IfxSpecifyCoverPage(h, "C:\\sheets\\offer.fcp"),
      IfxStartTime(h, 1, 1830),
      IfxTTI(h, 2),
      IfxUserCode(h, "0042"),
      IfxUserID(h, "reader"),
  };
  for (const int32_t code : codes) {
    if (code != 0) return false;
  }
  return true;
}

// One session on printer; false when any call fails.
inline bool RunSession(const Job& job, const char* printer = faxapi::testing::kSamplePrinter) {
  IFXHANDLE h = IfxOpenEx(printer);
  if (!h) return false;
  const bool set = ApplySettings(h, job);
  const bool locked = IfxLock(h) == 0;
  const bool unlocked = IfxUnlock(h) == 0;
  return IfxClose(h) == 0 && set && locked && unlocked;
}

// A machine with the sample printer, its record folder made by one session.
class SampleMachine {
 public:
  SampleMachine() {
    faxapi::testing::InstallSampleDriver();
    ok_ = RunSession(job_);
  }
  bool ok() const { return ok_; }
  const Job& job() const { return job_; }
  const faxapi::testing::ScopedMachine& machine() const { return machine_; }

 private:
  faxapi::testing::ScopedMachine machine_;
  Job job_;
  bool ok_ = false;
};

}  // namespace faxapi::bench

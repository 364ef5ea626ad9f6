/*
 * Passes each event of the run on to the matching callback of the recorder last installed, which
 * one process-wide pointer holds for all the Record functions.
 */
#include "services/run_record.h"

namespace services {

namespace {
const RunRecorder* g_recorder = nullptr;
}  // namespace

void InstallRunRecorder(const RunRecorder* recorder) { g_recorder = recorder; }

void RecordVirusFound() {
  // The pointer is tested before its field is read, and each callback on its own, so a recorder
  // may leave some null.
  if (g_recorder != nullptr && g_recorder->virus_found != nullptr) g_recorder->virus_found();
}

void RecordConsequencesDone() {
  if (g_recorder != nullptr && g_recorder->consequences_done != nullptr) {
    g_recorder->consequences_done();
  }
}

void RecordQuarantineTemp(std::string_view temp) {
  if (g_recorder != nullptr && g_recorder->quarantine_temp != nullptr) {
    g_recorder->quarantine_temp(temp);
  }
}

void RecordConverting(std::string_view target) {
  if (g_recorder != nullptr && g_recorder->converting != nullptr) g_recorder->converting(target);
}

void RecordConverted() {
  if (g_recorder != nullptr && g_recorder->converted != nullptr) g_recorder->converted();
}

}  // namespace services

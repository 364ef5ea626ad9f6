// What the steps tell the record of the run as they go (the node's journal,
// run/journal.h), so that a run killed half-way can be finished by the next
// one: a virus found, the temporary name of a quarantine move, how far the
// conversion got. run/ installs the recorder at start-up, as the console
// installs the message display; without one nothing is recorded.
#pragma once

#include <string_view>

namespace services {

struct RunRecorder {
  // The scan found a virus: the quarantine and its consequences are due.
  void (*virus_found)();
  // The consequences (bulletin, levels) are done.
  void (*consequences_done)();
  // A quarantine move goes in under temp (a DOS path); "" once it is over.
  void (*quarantine_temp)(std::string_view temp);
  // The conversion makes target (a name in the upload directory), which did
  // not exist before; done: target is whole, and the original is to go.
  void (*converting)(std::string_view target);
  void (*converted)();
};

// recorder must outlive its use; nullptr removes it.
void InstallRunRecorder(const RunRecorder* recorder);

void RecordVirusFound();
void RecordConsequencesDone();
void RecordQuarantineTemp(std::string_view temp);
void RecordConverting(std::string_view target);
void RecordConverted();

}  // namespace services

/*
 * Holds the journal's text form to two promises: an entry comes back from its text unchanged, and
 * a text that is not a sound journal is refused. The first test builds the states a run passes
 * through from one sample and sends each through JournalText and ParseJournal. The second feeds
 * ParseJournal texts mostly written out by hand, so a change made to writer and reader alike still
 * shows.
 */
#include "run/journal.h"

#include <string>

#include "gtest/gtest.h"

namespace run {
namespace {

// Leaves the other fields at their defaults: unchecked, virus 'N', no conversion. The lower-case
// name differs from the path's FOO.ZIP, so storing one for the other would fail the comparison.
JournalEntry Sample() {
  JournalEntry e;
  e.upload = "C:\\BBS\\DL\\FOO.ZIP";
  e.name_at_start = "foo.zip";
  e.dir_text = "DIR1";
  e.user = "2";
  return e;
}

// Whatever a journal records, its text has one length: a rewrite never
// leaves a mix of an old and a new text behind for whoever takes it over.
TEST(JournalTextTest, EveryStateRoundTripsAtOneLength) {
  JournalEntry checked = Sample();
  checked.checked = true;
  JournalEntry virus = Sample();
  virus.virus = 'Y';
  virus.description = "A fine archive";
  virus.quarantine = "C:\\VIRUS\\FOO.$Q12";
  // Keeps the description but drops the quarantine name: an emptied field must take as much room
  // as a filled one.
  JournalEntry done = virus;
  done.virus = 'D';
  done.quarantine.clear();
  JournalEntry converting = checked;
  converting.converting = "FOO.ARJ";
  JournalEntry converted = converting;
  converted.converted = true;
  const std::size_t length = JournalText(Sample()).size();
  for (const JournalEntry& e : {Sample(), checked, virus, done, converting, converted}) {
    const std::string text = JournalText(e);
    EXPECT_EQ(text.size(), length);
    // Fresh for each state, so a field the parser leaves unset cannot pass on the previous round's
    // value.
    JournalEntry back;
    ASSERT_TRUE(ParseJournal(text, &back)) << text;
    EXPECT_EQ(back.upload, e.upload);
    EXPECT_EQ(back.name_at_start, e.name_at_start);
    EXPECT_EQ(back.dir_text, e.dir_text);
    EXPECT_EQ(back.checked, e.checked);
    EXPECT_EQ(back.user, e.user);
    EXPECT_EQ(back.virus, e.virus);
    EXPECT_EQ(back.description, e.description);
    EXPECT_EQ(back.quarantine, e.quarantine);
    EXPECT_EQ(back.converting, e.converting);
    EXPECT_EQ(back.converted, e.converted);
  }
}

TEST(JournalTextTest, AnEarlierJournalAndDamagedOnesAreReadSafely) {
  const std::string heading = "Kelvorn v6.95: the upload this run works on, until it ends";
  JournalEntry e;
  // Written before the virus and the conversion were recorded.
  ASSERT_TRUE(ParseJournal(heading + "\r\nUpload=C:\\BBS\\DL\\FOO.ZIP\r\nNameAtStart=FOO.ZIP\r\n"
                                     "DirFile=DIR1\r\nChecked=N\r\n",
                           &e));
  EXPECT_EQ(e.virus, 'N');
  EXPECT_TRUE(e.converting.empty());
  EXPECT_FALSE(e.converted);
  // The last case has a valid path but a Converting value that is no plain name: from C:\BBS\DL it
  // leads to C:\KELVORN\KVORN695.DAT, outside the upload directory.
  struct Case {
    const char* what;
    std::string text;
  } refused[] = {
      {"no heading", "Upload=C:\\BBS\\DL\\FOO.ZIP\r\n"},
      {"no path", heading + "\r\nUpload=FOO.ZIP\r\nNameAtStart=FOO.ZIP\r\nDirFile=DIR1\r\nChecked=N\r\n"},
      {"cut short", JournalText(Sample()).substr(0, 80)},
      {"a converted name that reaches out",
       heading + "\r\nUpload=C:\\BBS\\DL\\FOO.ZIP\r\nNameAtStart=FOO.ZIP\r\nDirFile=DIR1\r\n"
                 "Checked=Y\r\nConverting=..\\..\\KELVORN\\KVORN695.DAT\r\nConverted=Y\r\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    JournalEntry entry;
    EXPECT_FALSE(ParseJournal(c.text, &entry));
  }
}

}  // namespace
}  // namespace run

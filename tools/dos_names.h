// DOS 8.3 names for what comes out of an archive, so that every member lands
// under a name DOS can use, that no later command line can misread, and that
// hides no other member.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <string>
#include <string_view>

namespace tools {

// The valid upper-case DOS 8.3 name for a member's name. Only the last name
// of a path counts (after the last '/' or '\'). Letters are upper-cased;
// every character DOS does not allow in a name (blanks, controls, the
// characters "*+,./:;<=>?[\]|, and anything outside ASCII, one "_" per
// character) becomes "_"; the base before the last dot is cut to 8
// characters and the extension after it to 3. An empty base becomes "_",
// and a device name (CON, NUL, COM1, ...) gets a "_" appended, so the result
// always names an ordinary file.
std::string MakeDosName(std::string_view member_name);

// The names taken in one directory, and a free one for every name asked for,
// in time that does not grow with the names taken before it.
class DosNameSet {
 public:
  // Marks name (upper case) as taken.
  void Take(const std::string& name);
  bool Taken(const std::string& name) const { return taken_.count(name) != 0; }
  // name itself when it is free, else the first free name made from it by
  // putting "~1", "~2", ... at the end of its base (cut so the base stays
  // within 8 characters); the extension is kept, so a nested archive keeps
  // its type. The name returned is taken.
  // REQUIRES: name is a result of MakeDosName.
  std::string Claim(const std::string& name);
  // Gives back what the last Claim took, as if it had not been made: the
  // name it returned is free again and is the one a claim of the same name
  // returns next. REQUIRES: Claim was called since the last undo.
  void UndoLastClaim();

 private:
  std::unordered_set<std::string> taken_;
  // What the last Claim changed: the name asked for and the one taken, and
  // the number its next_ held before (0: none).
  std::string last_asked_, last_taken_;
  unsigned long last_next_ = 0;
  // For each name claimed more than once: the number to try next.
  std::unordered_map<std::string, unsigned long> next_;
};

// True when base (upper case, without extension) is a DOS device name.
bool IsDosDeviceName(std::string_view base);

}  // namespace tools

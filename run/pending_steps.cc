// PLACEHOLDERS: the screening and finishing steps of the main sequence that
// are not built yet. Each does nothing (or the least that keeps a run going)
// and is deleted from this file when its real routine lands in its folder.
#include "finishing/archive_comments.h"
#include "finishing/conversion.h"
#include "finishing/dir_file.h"
#include "finishing/gif_compression.h"
#include "finishing/trashcan_fil.h"
#include "screening/crc_test.h"
#include "screening/extraction.h"
#include "screening/nested_search.h"
#include "screening/trash_lists.h"
#include "screening/upload_check.h"
#include "screening/virus_scan.h"
#include "screening/work_dirs.h"

namespace screening {


}  // namespace screening

namespace finishing {


}  // namespace finishing
